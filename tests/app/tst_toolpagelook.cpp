// The tool panel's pages as the user sees them in the real window: dark
// between their controls at the default and a large window size, the
// shortcut page's labels readable, and the file and message dialogs a page
// opens in the application's own look (not in the page's colours).
#include "app/MainWindow.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "tools/ProFeaturesWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

using quenlark::test::MainWindowFixture;

namespace {

// A dark theme's surfaces and lines stay well below this lightness (0 black
// .. 255 white); Qt's default light palette (window #efefef) is far above it.
constexpr int kLightLimit = 140;

// The lightest pixel of `image` inside `area`, as HSL lightness, and where.
struct Lightest
{
    int lightness = -1;
    QPoint at;
};
Lightest lightestIn(const QImage &image, const QRegion &area)
{
    Lightest most;
    for (const QRect &rect : area) {
        const QRect inside = rect.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const int lightness = image.pixelColor(x, y).lightness();
                if (lightness > most.lightness)
                    most = {lightness, QPoint(x, y)};
            }
    }
    return most;
}

int darkestIn(const QImage &image, const QRect &rect)
{
    int least = 255;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            least = std::min(least, image.pixelColor(x, y).lightness());
    return least;
}

// Widgets that only hold others: rows of a layout, the pages of a tab
// widget or a stack, the panes of a splitter, a scrolled area.
bool isContainer(const QWidget *widget)
{
    return widget->metaObject() == &QWidget::staticMetaObject || qobject_cast<const QStackedWidget *>(widget)
           || qobject_cast<const QTabWidget *>(widget) || qobject_cast<const QSplitter *>(widget)
           || qobject_cast<const QScrollArea *>(widget);
}

// Where `page` shows its own background inside `viewport`: the viewport
// less every control of the page. Containers are not controls: what they
// do not paint is the page's background.
QRegion backgroundOf(QWidget *page, QWidget *viewport)
{
    QRegion area(viewport->rect());
    for (QWidget *child : page->findChildren<QWidget *>()) {
        if (!child->isVisible() || isContainer(child))
            continue;
        area -= QRect(child->mapTo(viewport, QPoint(0, 0)), child->size());
    }
    return area;
}

// How far the text of `widget` stands out from what it is drawn on: the
// greatest lightness difference from the most common lightness inside
// `inset` pixels of its edges (the face, under the text).
int textContrast(QWidget *widget, int inset)
{
    const QImage face = widget->grab().toImage();
    const QRect inner = face.rect().adjusted(inset, inset, -inset, -inset);
    QList<int> counts(256, 0);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[face.pixelColor(x, y).lightness()];
    const int ground = int(std::max_element(counts.cbegin(), counts.cend()) - counts.cbegin());
    int most = 0;
    for (int lightness = 0; lightness < 256; ++lightness)
        if (counts.at(lightness) > 0)
            most = std::max(most, std::abs(lightness - ground));
    return most;
}

// What a dialog looks like against the application's own look: its
// background is the application's window colour, and the text of its
// labels and enabled buttons stands out as the application's does (not
// pale on light grey). Empty when it does.
QString lookProblem(QDialog *dialog)
{
    const QImage shot = dialog->grab().toImage();
    const QColor background = shot.pixelColor(3, 3);
    const QColor expected = QApplication::palette().color(QPalette::Window);
    if (std::abs(background.lightness() - expected.lightness()) > 16)
        return QStringLiteral("dialog background %1, the application's %2").arg(background.name(), expected.name());
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().trimmed().isEmpty())
            continue;
        const int contrast = textContrast(label, 0);
        if (contrast < 100)
            return QStringLiteral("label \"%1\": text contrast %2").arg(label->text()).arg(contrast);
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (!button->isVisible() || !button->isEnabled() || button->text().isEmpty())
            continue;
        const int contrast = textContrast(button, 5);
        if (contrast < 100)
            return QStringLiteral("button \"%1\": text contrast %2").arg(button->text()).arg(contrast);
    }
    return {};
}

QWidget *pageOf(QWidget *tabPage)
{
    // The tab holds the panel's scroll area, its holder, and the page in it.
    auto *scroller = qobject_cast<QScrollArea *>(tabPage);
    QWidget *holder = scroller ? scroller->widget() : nullptr;
    return holder ? holder->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

class TestToolPageLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture_;

    // The page of the tab, shown in a window of `size`, laid out and painted.
    QWidget *showPage(const QString &title, QSize size = QSize(1152, 720))
    {
        fixture_->window()->resize(size);
        if (!QTest::qWaitFor([&] { return fixture_->window()->size() == size; }, quenlark::test::kEventPatienceMs))
            return nullptr;
        QWidget *tab = fixture_->showToolPage(title);
        QWidget *page = pageOf(tab);
        if (!page || !QTest::qWaitFor([page] { return page->isVisible(); }, quenlark::test::kEventPatienceMs))
            return nullptr;
        QCoreApplication::sendPostedEvents(); // the layout's own requests
        QCoreApplication::processEvents();
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::clearPlayerStores();
        fixture_ = std::make_unique<MainWindowFixture>();
        QVERIFY(fixture_->showAndWaitReady());
    }

    void cleanupTestCase() { fixture_.reset(); }

    // Between the controls of every page, what shows is the page's own dark
    // background, at the default window size and a large one.
    void pagesAreDarkBetweenTheirControls_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        const QStringList titles{
            QStringLiteral("AI 자막"),          QStringLiteral("화질 개선"),       QStringLiteral("챕터/북마크"),
            QStringLiteral("하이엔드 오디오"),  QStringLiteral("하이엔드 비디오"), QStringLiteral("네트워크"),
            QStringLiteral("미디어 라이브러리"), QStringLiteral("자막 편집기"),     QStringLiteral("재생 통계"),
            QStringLiteral("⌨ 단축키"),         QStringLiteral("🎥 화면 녹화"),    QStringLiteral("🎙 음성 제어"),
            QStringLiteral("☁ 클라우드")};
        for (const QSize size : {QSize(1152, 720), QSize(1600, 1000)})
            for (const QString &title : titles)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(title).arg(size.width()).arg(size.height())))
                    << title << size;
    }

    void pagesAreDarkBetweenTheirControls()
    {
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QWidget *page = showPage(title, size);
        QVERIFY(page);
        auto *scroller = qobject_cast<QScrollArea *>(fixture_->showToolPage(title));
        QWidget *viewport = scroller->viewport();
        const QRegion background = backgroundOf(page, viewport);
        QVERIFY(!background.isEmpty());
        const Lightest most = lightestIn(viewport->grab().toImage(), background);
        QVERIFY2(most.lightness < kLightLimit, qPrintable(QStringLiteral("lightness %1 at %2,%3")
                                                              .arg(most.lightness)
                                                              .arg(most.at.x())
                                                              .arg(most.at.y())));
    }

    // The shortcut page's "기능" column is readable: light text on the dark table.
    void shortcutLabelsAreReadable()
    {
        QWidget *page = showPage(QStringLiteral("⌨ 단축키"));
        QVERIFY(page);
        auto *table = page->findChild<QTableWidget *>(QStringLiteral("shortcutTable"));
        QVERIFY(table && table->rowCount() > 0);
        const QImage shot = table->viewport()->grab().toImage();
        for (int row = 0; row < 3; ++row) {
            const QRect cell = table->visualItemRect(table->item(row, 0));
            QVERIFY(!cell.isEmpty());
            const int text = lightestIn(shot, QRegion(cell.adjusted(1, 1, -1, -1))).lightness;
            const int ground = darkestIn(shot, cell.adjusted(1, 1, -1, -1));
            QVERIFY2(text - ground >= 100, qPrintable(QStringLiteral("row %1: text %2 on %3").arg(row).arg(text).arg(ground)));
        }
    }

    // A page's check boxes show their box, not their text alone: its edge
    // stands out from the page around it.
    void checkBoxesShowTheirBox_data()
    {
        QTest::addColumn<QString>("title");
        for (const char *title : {"🎙 음성 제어", "🎥 화면 녹화", "AI 자막"})
            QTest::newRow(title) << QString::fromUtf8(title);
    }

    void checkBoxesShowTheirBox()
    {
        QFETCH(QString, title);
        QWidget *page = showPage(title);
        QVERIFY(page);
        int shown = 0;
        for (QCheckBox *box : page->findChildren<QCheckBox *>()) {
            if (!box->isVisible())
                continue;
            ++shown;
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QImage shot = box->grab().toImage();
            const int edge = lightestIn(shot, QRegion(indicator)).lightness;
            const int ground = darkestIn(shot, box->rect());
            QVERIFY2(!indicator.isEmpty() && edge - ground >= 40,
                     qPrintable(QStringLiteral("%1: box %2 on %3").arg(box->text()).arg(edge).arg(ground)));
        }
        QVERIFY(shown > 0);
    }

    // A file or message dialog opened from a page looks like the
    // application's: its background and buttons are not the page's colours.
    void dialogsOfAPageHaveTheApplicationsLook_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button"); // the page's button that opens the dialog
        QTest::newRow("AI 자막: SRT export") << "AI 자막" << "SRT 내보내기";
        QTest::newRow("하이엔드 비디오: LUT file") << "하이엔드 비디오" << "찾아보기...";
        QTest::newRow("하이엔드 오디오: IR file") << "하이엔드 오디오" << "찾아보기...";
        QTest::newRow("하이엔드 오디오: plug-in") << "하이엔드 오디오" << "+ 플러그인 추가";
        QTest::newRow("미디어 라이브러리: folder") << "미디어 라이브러리" << "+ 폴더 추가";
        QTest::newRow("화면 녹화: output file") << "🎥 화면 녹화" << "찾아보기";
        QTest::newRow("자막 편집기: save") << "자막 편집기" << "파일로 저장";
    }

    void dialogsOfAPageHaveTheApplicationsLook()
    {
        QFETCH(QString, title);
        QFETCH(QString, button);
        QWidget *page = showPage(title);
        QVERIFY(page);
        QPushButton *opener = nullptr;
        for (QPushButton *candidate : page->findChildren<QPushButton *>())
            if (candidate->text() == button && !opener)
                opener = candidate;
        QVERIFY(opener);

        // The dialog is looked at, and closed, once it is on the screen: a
        // file dialog asked for through Qt's static functions holds the page
        // in its own event loop until then.
        QString problem;
        bool seen = false;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (seen || !dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
                return;
            seen = true;
            problem = lookProblem(dialog);
            dialog->reject();
        });
        watch.start();
        opener->click();
        QTRY_VERIFY_WITH_TIMEOUT(seen, quenlark::test::kEventPatienceMs);
        watch.stop();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QUENLARK_TEST_MAIN(TestToolPageLook)
#include "tst_toolpagelook.moc"
