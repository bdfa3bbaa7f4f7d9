// Keyboard and wheel around the tool panel and the settings pages: the
// player's keys work whatever tool page was clicked last (text fields and the
// shortcut page's key capture keep theirs), and a control inside a scrolling
// page takes the wheel only once it has the focus. The real window, engine
// and pages under Xvfb.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/WheelGuard.h"
#include "player/ControlBar.h"
#include "settings/SettingsDialog.h"
#include "settings/ShortcutConfigWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;

namespace {

const QStringList kToolPages{
    QStringLiteral("전문 기능"),       QStringLiteral("AI 자막"),          QStringLiteral("화질 개선"),
    QStringLiteral("챕터/북마크"),     QStringLiteral("하이엔드 오디오"),  QStringLiteral("하이엔드 비디오"),
    QStringLiteral("네트워크"),        QStringLiteral("미디어 라이브러리"), QStringLiteral("자막 편집기"),
    QStringLiteral("재생 통계"),       QStringLiteral("⌨ 단축키"),         QStringLiteral("🎥 화면 녹화"),
    QStringLiteral("🎙 음성 제어"),    QStringLiteral("☁ 클라우드")};

// The controls of a page a click could give the focus to, one of each kind.
QList<QWidget *> clickableControls(QWidget *page)
{
    QList<QWidget *> found;
    QAbstractButton *button = nullptr;
    QAbstractButton *check = nullptr;
    QAbstractSlider *slider = nullptr;
    QComboBox *combo = nullptr;
    QAbstractItemView *list = nullptr;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        // A control that takes no focus from a click cannot take keys either.
        if (!w->isVisibleTo(page) || !w->isEnabled() || !(w->focusPolicy() & Qt::ClickFocus))
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            if (b->isCheckable() && !check)
                check = b;
            else if (!b->isCheckable() && !button)
                button = b;
        } else if (auto *s = qobject_cast<QAbstractSlider *>(w); s && !slider
                   && !qobject_cast<QAbstractScrollArea *>(s->parentWidget())) {
            slider = s;
        } else if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable() && !combo) {
            combo = c;
        } else if (auto *v = qobject_cast<QAbstractItemView *>(w); v && !list) {
            list = v;
        }
    }
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(check), static_cast<QWidget *>(slider),
                       static_cast<QWidget *>(combo), static_cast<QWidget *>(list)})
        if (w)
            found << w;
    return found;
}

QString describe(QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        text = b->text();
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() + QLatin1Char(' ')
        + text;
}

// What a control holds that a key would change.
QString stateOf(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return QString::number(b->isChecked());
    if (auto *s = qobject_cast<QAbstractSlider *>(w))
        return QString::number(s->value());
    if (auto *c = qobject_cast<QComboBox *>(w))
        return QString::number(c->currentIndex());
    if (auto *v = qobject_cast<QAbstractItemView *>(w))
        return QString::number(v->currentIndex().row());
    return {};
}

// One notch of a real mouse wheel, turned down, over the middle of `w`.
void turnWheel(QWidget *w)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As the window system sends it (sendEvent would make it synthetic):
    // it gives focus and travels up to the parents.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(w, &wheel);
}

// Makes `window` the active window, as a click on it would (without a
// window manager, a dialog that closes hands the activation to no one).
bool activate(QWidget *window)
{
    return QTest::qWaitFor(
        [window] {
            if (QApplication::activeWindow() != window)
                window->activateWindow();
            return QApplication::activeWindow() == window;
        },
        kEventPatienceMs);
}

QScrollBar *pageScrollBar(QWidget *inside)
{
    for (QWidget *up = inside->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up))
            return area->verticalScrollBar();
    return nullptr;
}

} // namespace

class TestMainWindowInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture_;

    MpvCore *core() const { return fixture_->engine(); }
    ProFeaturesWidget *panel() const { return fixture_->window()->findChild<ProFeaturesWidget *>(); }

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::useHeadlessVideo();
        MainWindowFixture::useFreshSettingsWithoutResume();
        fixture_ = std::make_unique<MainWindowFixture>();
        fixture_->window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture_->showAndWaitReady());
        QVERIFY(fixture_->openAndWaitLoaded({MediaFixtures::clip()}));
        core()->setProperty(MpvProperty::LoopFile, QStringLiteral("inf"));
        fixture_->window()->toggleProFeatures();
        QVERIFY(panel());
    }

    // Keys go to the focus, which only the active window has.
    void init() { QVERIFY(activate(fixture_->window())); }

    void cleanupTestCase() { fixture_.reset(); }

    // Whatever control of whatever tool page had the focus, Space plays or
    // pauses and Up raises the volume; the control itself does not move.
    void playerKeysWorkOnEveryToolPage_data()
    {
        QTest::addColumn<QString>("page");
        for (const QString &page : kToolPages)
            QTest::newRow(qPrintable(page)) << page;
    }

    void playerKeysWorkOnEveryToolPage()
    {
        QFETCH(QString, page);
        QTabWidget *tabs = panel()->tabWidget();
        int index = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == page)
                index = i;
        QVERIFY(index >= 0);
        tabs->setCurrentIndex(index);
        QWidget *shown = tabs->widget(index);
        QTRY_VERIFY(shown->isVisible());
        // (The expert panel's own controls take no focus at all.)
        const QList<QWidget *> controls = clickableControls(shown);

        for (QWidget *control : controls) {
            const QString name = describe(control);
            control->setFocus(Qt::MouseFocusReason); // as a click leaves it
            QVERIFY2(QApplication::focusWidget() == control, qPrintable(name));
            const QString before = stateOf(control);
            QSignalSpy clicked(control, SIGNAL(pressed()));

            const bool paused = core()->isPaused();
            QTest::keyClick(control, Qt::Key_Space);
            QTRY_VERIFY2(core()->isPaused() != paused, qPrintable(name));

            const int volume = core()->volume();
            QTest::keyClick(control, Qt::Key_Up);
            QTRY_VERIFY2(core()->volume() == std::min(volume + 5, 200), qPrintable(name));
            QTest::keyClick(control, Qt::Key_Down);
            QTRY_VERIFY2(core()->volume() == volume, qPrintable(name));

            QVERIFY2(clicked.isEmpty(), qPrintable(name));
            QCOMPARE(stateOf(control), before);
            QCOMPARE(QApplication::focusWidget(), control);
        }
    }

    // Scrolling the 오디오 settings page over its volume slider and its combo
    // boxes scrolls the page and changes nothing; a slider that was clicked
    // (has the focus) takes the wheel.
    void theWheelScrollsSettingsPages()
    {
        bool ran = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<SettingsDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Closed however this ends, so a failed check does not leave it waiting.
            const auto closeDialog = qScopeGuard([dialog] { dialog->reject(); });
            auto *tabs = dialog->findChild<QTabWidget *>();
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == QStringLiteral("오디오"))
                    tabs->setCurrentIndex(i);
            dialog->resize(dialog->width(), 420); // short enough for the page to scroll
            QSlider *volume = nullptr;
            for (QSlider *slider : tabs->currentWidget()->findChildren<QSlider *>())
                if (slider->maximum() == 200)
                    volume = slider;
            QVERIFY(volume);
            QTRY_VERIFY(volume->isVisible());
            QScrollBar *bar = pageScrollBar(volume);
            QVERIFY(bar && bar->maximum() > 0);
            const int value = volume->value();

            bar->setValue(0);
            turnWheel(volume);
            QCOMPARE(volume->value(), value);
            QVERIFY(bar->value() > 0);

            for (QComboBox *combo : tabs->currentWidget()->findChildren<QComboBox *>()) {
                if (!combo->isVisible() || !combo->isEnabled())
                    continue;
                const int index = combo->currentIndex();
                const int before = bar->value();
                turnWheel(combo);
                QCOMPARE(combo->currentIndex(), index);
                QVERIFY(!combo->hasFocus()); // the wheel did not give it the focus
                QVERIFY(bar->value() > before || bar->value() == bar->maximum());
            }

            // A click on the slider gives it the focus (the dialog is the
            // active window then).
            QVERIFY(activate(dialog));
            volume->setFocus(Qt::MouseFocusReason);
            QVERIFY(volume->hasFocus());
            turnWheel(volume);
            QVERIFY(volume->value() != value);
            ran = true;
        });
        QMetaObject::invokeMethod(fixture_->window(), "onSettingsRequested");
        QVERIFY(ran);
    }

    // The same on the recorder's page in the tool panel; the transport bar's
    // volume, on no scrolling page, keeps the wheel.
    void theWheelScrollsToolPages()
    {
        QTabWidget *tabs = panel()->tabWidget();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("🎥 화면 녹화"))
                tabs->setCurrentIndex(i);
        auto *target = tabs->currentWidget()->findChild<QComboBox *>(QStringLiteral("recTarget"));
        QVERIFY(target);
        QTRY_VERIFY(target->isVisible());
        QVERIFY(WheelGuard::onScrollingPage(target));
        target->clearFocus(); // a click elsewhere
        const int index = target->currentIndex();
        turnWheel(target);
        QCOMPARE(target->currentIndex(), index);
        QVERIFY(!target->hasFocus());

        // The expert panel's own strip scrolls only sideways: its picture
        // sliders keep the wheel.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("전문 기능"))
                tabs->setCurrentIndex(i);
        QSlider *picture = nullptr;
        for (QSlider *slider : tabs->currentWidget()->findChildren<QSlider *>())
            if (!picture && slider->maximum() == 100)
                picture = slider;
        QVERIFY(picture);
        QTRY_VERIFY(picture->isVisible());
        QVERIFY(!WheelGuard::onScrollingPage(picture));
        turnWheel(picture);
        QVERIFY(picture->value() != 0);
        picture->setValue(0);

        auto *transport = fixture_->window()->findChild<ControlBar *>()->findChild<QSlider *>(QStringLiteral("volumeSlider"));
        QVERIFY(transport && transport->isVisible());
        const int volume = transport->value();
        turnWheel(transport);
        QVERIFY(transport->value() != volume);
    }

    // A text field keeps the keys typing needs; the shortcut page, waiting
    // for a key, gets the key.
    void textAndKeyCaptureKeepTheirKeys()
    {
        QTabWidget *tabs = panel()->tabWidget();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("네트워크"))
                tabs->setCurrentIndex(i);
        QLineEdit *field = nullptr;
        for (QLineEdit *edit : tabs->currentWidget()->findChildren<QLineEdit *>())
            if (!field && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly())
                field = edit;
        QVERIFY(field);
        field->setFocus(Qt::MouseFocusReason);
        field->clear();
        const bool paused = core()->isPaused();
        const int volume = core()->volume();
        QTest::keyClicks(field, QStringLiteral("a b"));
        QTest::keyClick(field, Qt::Key_Left);
        QCOMPARE(field->text(), QStringLiteral("a b"));
        QCOMPARE(field->cursorPosition(), 2);
        QCOMPARE(core()->isPaused(), paused);
        QCOMPARE(core()->volume(), volume);

        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("⌨ 단축키"))
                tabs->setCurrentIndex(i);
        auto *shortcuts = fixture_->window()->findChild<ShortcutConfigWidget *>();
        auto *table = shortcuts->findChild<QTableWidget *>();
        QVERIFY(table);
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0) && table->item(r, 0)->text() == QStringLiteral("스크린샷"))
                row = r;
        QVERIFY(row >= 0);
        QTRY_VERIFY(table->isVisible());
        emit table->cellDoubleClicked(row, 1);
        QTRY_VERIFY(QApplication::focusWidget() == shortcuts);
        QTest::keyClick(shortcuts, Qt::Key_F2);
        QCOMPARE(table->item(row, 1)->text(), QKeySequence(Qt::Key_F2).toString(QKeySequence::NativeText));
        QCOMPARE(core()->isPaused(), paused);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowInput)
#include "tst_mainwindowinput.moc"
