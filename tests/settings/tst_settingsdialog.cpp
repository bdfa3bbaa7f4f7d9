// The settings dialog: window limits, enabling rules and notices, the device
// list, the subtitle preview, the recent-scrobble list, Apply and reopen for
// every control, secrets, and what Apply leaves in a real libmpv engine.
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "online/ScrobbleManager.h"
#include "platform/PlatformDefaults.h"
#include "platform/SecretStore.h"
#include "settings/AudioAdvancedWidget.h"
#include "settings/SettingsDialog.h"
#include "settings/VideoAdvancedWidget.h"
#include "support/BoxedLabels.h"
#include "support/FreshStores.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/SecretValues.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QStandardItemModel>
#include <QTabWidget>

#include <memory>

using quenlark::test::LogCapture;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::mpvText;

namespace {

// Returns the first child of type T, searched through the whole subtree of root, whose text()
// equals text exactly, or nullptr when none does. The match is case-sensitive and whole, so a
// change of even one character in a label, such as a dropped colon, makes the lookup miss. Callers
// that dereference the result at once depend on the label being present.
template <typename T>
T *byText(const QWidget &root, const QString &text)
{
    // findChildren searches recursively, so widgets inside scroll areas and on tabs that are not
    // current are found as well.
    for (T *widget : root.findChildren<T *>()) {
        if (widget->text() == text)
            return widget;
    }
    // No child of that type carries this text; comboAfter and fieldAfter turn this into their own
    // nullptr.
    return nullptr;
}

// The combo of a form row, found by the row's label text.
QComboBox *comboAfter(const QWidget &root, const QString &label)
{
    // A form row is reached through its label: the QLabel with this exact text, then its buddy,
    // the widget the label was tied to. When the label is missing or was never given a buddy,
    // there is nothing to follow and the result is nullptr.
    QLabel *name = byText<QLabel>(root, label);
    if (!name || !name->buddy())
        return nullptr;
    // The buddy may be the combo itself; qobject_cast gives null for any other type, and the
    // search then goes on among the buddy's children.
    if (auto *combo = qobject_cast<QComboBox *>(name->buddy()))
        return combo;
    // The buddy is a container, such as a row holding the combo beside other widgets; the first
    // QComboBox found beneath it is taken, or nullptr if it holds none.
    return name->buddy()->findChild<QComboBox *>();
}

// Works the same way as comboAfter for any widget type; the tests use it for QSlider and QLineEdit
// rows, where the buddy is either the field or a container around it.
template <typename T>
T *fieldAfter(const QWidget &root, const QString &label)
{
    // Exact label text, including a trailing colon such as "크기:", selects the row.
    QLabel *name = byText<QLabel>(root, label);
    if (!name || !name->buddy())
        return nullptr;
    // The buddy is returned directly when it already has the requested type.
    if (auto *field = qobject_cast<T *>(name->buddy()))
        return field;
    // Otherwise the first child of the requested type under the buddy is returned, or nullptr.
    return name->buddy()->findChild<T *>();
}

// The exclusive-mode check box is matched by the end of its text only, so whatever text comes
// before "Exclusive Mode (독점 모드)" does not affect the lookup.
QCheckBox *exclusiveCheck(const QWidget &root)
{
    // The first check box with a matching ending wins, so its text ending has to stay unique among
    // the dialog's check boxes.
    for (QCheckBox *check : root.findChildren<QCheckBox *>()) {
        if (check->text().endsWith(QStringLiteral("Exclusive Mode (독점 모드)")))
            return check;
    }
    // No such box: callers that dereference the result straight away rely on its being there.
    return nullptr;
}

// The OpenSubtitles key field is found by its placeholder text rather than by a form label; a
// change to that placeholder makes this return nullptr.
QLineEdit *osKeyEdit(const QWidget &root)
{
    for (QLineEdit *edit : root.findChildren<QLineEdit *>()) {
        if (edit->placeholderText() == QStringLiteral("여기에 API 키를 입력하세요..."))
            return edit;
    }
    return nullptr;
}

// Sends a real left-button press and release, so the widget reacts through the same signal path as
// a user's click and not through setChecked.
void click(QWidget *widget)
{
    // On a null widget QVERIFY records the failure and returns from this helper only, before any
    // click is sent.
    QVERIFY(widget);
    // The point lies 8 px from the left edge at half height, inside the widget's rectangle, where
    // a press and release toggles a check box or triggers a button.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

// Reads one secret through the asynchronous SecretStore and turns the answer into a plain return
// value for the comparisons. The result is the stored text, or "<no answer>" when no successful
// answer arrives in time.
QString readSecret(const QString &key)
{
    SecretStore store;
    QString value;
    // done is set only when the answer reports success, so a failed read leaves it false.
    bool done = false;
    // The callback writes into the locals above through a by-reference capture; value is taken
    // even from a failed answer, but only ok releases the wait.
    store.read(key, &store, [&](const SecretStore::Result &r) {
        value = r.value;
        done = r.ok;
    });
    // qWaitFor keeps processing events while it polls, which is what lets the store's answer reach
    // the callback on this thread. A timeout and a failed read both end here, so callers cannot
    // tell them apart.
    if (!QTest::qWaitFor([&] { return done; }, quenlark::test::kEventPatienceMs))
        return QStringLiteral("<no answer>");
    return value;
}

// Gives the whole file, or an empty array when the file cannot be opened; the secret check treats
// an empty array as a failure.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Covers the settings dialog and the hi-fi pages against the real stores, the secret store and, in
// several cases, a live libmpv engine. Every test function begins from stores emptied by init.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

    static void clearStores()
    {
        // Empties the player stores through the shared helper; the account store and the secrets
        // fallback file are cleared here as well.
        quenlark::test::clearPlayerStores();
        QSettings account = SettingsStores::account();
        // clear() followed by sync() writes the empty account store to disk at once, so a later
        // rereadStoresFromDisk cannot bring back keys left there by an earlier test.
        account.clear();
        account.sync();
        // Secrets kept in the fallback file from an earlier test would otherwise turn up in this
        // test's readSecret answers.
        QFile::remove(SecretStore::fallbackFilePath());
    }

private Q_SLOTS:
    // Runs before every test function, so each one starts with empty stores and no secrets
    // fallback file whatever the order.
    void init()
    {
        clearStores();
        quenlark::test::useHeadlessVideo();
    }

    // Expected window sizes for a given screen area. Each maximum is the area less 40 px each way:
    // 1024x600 gives 984x560. The 560 px maximum height also caps the initial height, which is 640
    // without a screen. At 600x400 the minimum of 640x420 would exceed the 560x360 maximum, so
    // minimum and initial are pulled down to it. At 30x20 the area less 40 px would be negative,
    // and every size comes out 1x1.
    void sizeLimits_data()
    {
        QTest::addColumn<bool>("hasScreen");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("initial");
        QTest::newRow("1024x600") << true << QSize(1024, 600) << QSize(984, 560) << QSize(640, 420)
                                  << QSize(760, 560);
        QTest::newRow("600x400") << true << QSize(600, 400) << QSize(560, 360) << QSize(560, 360)
                                 << QSize(560, 360);
        QTest::newRow("no screen") << false << QSize() << QSize(1240, 680) << QSize(640, 420) << QSize(760, 640);
        QTest::newRow("tiny") << true << QSize(30, 20) << QSize(1, 1) << QSize(1, 1) << QSize(1, 1);
    }

    // Checks only the pure size calculation; no dialog is built.
    void sizeLimits()
    {
        QFETCH(bool, hasScreen);
        QFETCH(QSize, area);
        // An empty optional stands for no screen at all; the area column is ignored in that row.
        const auto limits =
            SettingsDialog::sizeLimitsFor(hasScreen ? std::optional<QSize>(area) : std::optional<QSize>());
        QTEST(limits.maximum, "maximum");
        QTEST(limits.minimum, "minimum");
        QTEST(limits.initial, "initial");
    }

    // The dialog built without an engine: its title, the five tabs in a fixed order, the default
    // button, and the Last.fm box when no scrobbler is passed.
    void framePagesAndButtons()
    {
        SettingsDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("푸레담솔 설정"));
        auto *tabs = dialog.findChild<QTabWidget *>();
        // Exactly five tabs; a tab added or moved changes both this count and the indexes that
        // labelsShowTheGroupBehindThem uses.
        QCOMPARE(tabs->count(), 5);
        const QStringList titles{QStringLiteral("오디오"), QStringLiteral("비디오"), QStringLiteral("자막"),
                                 QStringLiteral("일반"), QStringLiteral("📻 Last.fm")};
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->tabText(i), titles.at(i));
            // Every tab page is the scroll area named settingsTabScroll;
            // labelsShowTheGroupBehindThem relies on this when it casts the tab widget to
            // QScrollArea.
            QCOMPARE(tabs->widget(i)->objectName(), QStringLiteral("settingsTabScroll"));
        }
        // As the default button, btnOk is the one pressed by Enter in the dialog.
        QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("btnOk"))->isDefault());
        // Without a Last.fm client the account box stays as built.
        QVERIFY(byText<QPushButton>(dialog, QStringLiteral("Last.fm 계정 연결")));
        // With no scrobbler, clicking connect changes nothing: the status stays "연결되지 않음" and
        // logout stays greyed.
        click(byText<QPushButton>(dialog, QStringLiteral("Last.fm 계정 연결")));
        QVERIFY(byText<QLabel>(dialog, QStringLiteral("연결되지 않음")));
        QVERIFY(!byText<QPushButton>(dialog, QStringLiteral("로그아웃"))->isEnabled());
    }

    // Form labels and check-box rows sit on their group box's colour, not
    // each on a darker box of the page's: every settings page, and the
    // hi-fi pages that share its style.
    void labelsShowTheGroupBehindThem_data()
    {
        // Each negative value builds a standalone page instead of opening a dialog tab.
        QTest::addColumn<int>("tab"); // -1, -2: the hi-fi audio and video pages
        QTest::newRow("오디오") << 0;
        QTest::newRow("비디오") << 1;
        QTest::newRow("자막") << 2;
        QTest::newRow("일반") << 3;
        QTest::newRow("하이엔드 오디오") << -1;
        QTest::newRow("하이엔드 비디오") << -2;
    }

    // boxedLabels looks at the widgets as laid out and reports each offending label, and the
    // report is joined into the failure message. Each row passes it the same single name,
    // settingsPath.
    void labelsShowTheGroupBehindThem()
    {
        QFETCH(int, tab);
        // The same one-entry list is handed to boxedLabels for every row.
        const QStringList framed{QStringLiteral("settingsPath")};
        if (tab < 0) {
            std::unique_ptr<QWidget> page;
            if (tab == -1)
                page = std::make_unique<AudioAdvancedWidget>(nullptr);
            else
                page = std::make_unique<VideoAdvancedWidget>(nullptr);
            // The page is given a fixed size and shown, and the check waits until it is exposed,
            // so layout and style are in effect before the labels are inspected.
            page->resize(1152, 700);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page.get()));
            const QStringList boxed = quenlark::test::boxedLabels(page.get(), framed);
            QVERIFY2(boxed.isEmpty(), qPrintable(boxed.join(QStringLiteral("; "))));
            return;
        }
        // The dialog itself is shown and exposed for the same reason before any tab is inspected.
        SettingsDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *tabs = dialog.findChild<QTabWidget *>();
        // The tab is made current first, so its page is the one laid out on screen.
        tabs->setCurrentIndex(tab);
        // The content to check is the widget inside the tab's scroll area, not the scroll area
        // itself.
        QWidget *content = qobject_cast<QScrollArea *>(tabs->widget(tab))->widget();
        const QStringList boxed = quenlark::test::boxedLabels(content, framed);
        QVERIFY2(boxed.isEmpty(), qPrintable(boxed.join(QStringLiteral("; "))));
    }

    // The subtitle fonts offered are this system's own, and the one shown is
    // the one libmpv draws: a stored family that is not installed (the
    // default "맑은 고딕", a Windows font, or "Arial") shows its installed
    // stand-in.
    void subtitleFontsAreThisSystems_data()
    {
        // Each row stores a family and names the entry expected to show; an empty value accepts
        // any installed family.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown"); // empty: any installed stand-in
        QTest::newRow("the default") << QStringLiteral("맑은 고딕") << QString();
        QTest::newRow("a Windows font") << QStringLiteral("Arial") << QString();
        QTest::newRow("an installed one") << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("Noto Sans CJK JP");
        // Qt's name for a family two foundries install, as an earlier
        // version stored it: the family itself is meant.
        QTest::newRow("with a foundry") << QStringLiteral("DejaVu Sans [PfEd]") << QStringLiteral("DejaVu Sans");
    }

    // Runs against a real engine, so the shown entry can be compared with libmpv's sub-font
    // property.
    void subtitleFontsAreThisSystems()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Installed families as fontconfig names them, without Qt's
        // "[foundry]" for a family more than one foundry installs.
        QStringList installed;
        // section(" [", 0, 0) cuts at the first " [": "DejaVu Sans [PfEd]" becomes "DejaVu Sans",
        // and a name without a bracket comes through unchanged.
        for (const QString &family : QFontDatabase::families())
            installed << family.section(QStringLiteral(" ["), 0, 0);
        {
            // Written in its own scope, so the QSettings object is destroyed, and its change
            // saved, before the engine and the dialog read the stored font.
            QSettings s = SettingsStores::player();
            SettingKeys::SubtitleFont.write(s, stored);
        }
        MpvCore core;
        QVERIFY(core.initialize(0));
        // Pushes the stored style into libmpv first, so sub-font holds the family the engine
        // really draws with when the dialog is compared against it.
        core.applySubtitleStyle();
        SettingsDialog dialog(&core);
        QComboBox *fonts = comboAfter(dialog, QStringLiteral("폰트:"));
        QVERIFY(fonts->count() > 0);
        QSet<QString> offered;
        // Every entry must be installed, free of any "[foundry]" suffix, and offered once only,
        // which the QSet tracks.
        for (int i = 0; i < fonts->count(); ++i) {
            QVERIFY2(installed.contains(fonts->itemText(i)), qPrintable(fonts->itemText(i)));
            QVERIFY2(!fonts->itemText(i).contains(QLatin1Char('[')), qPrintable(fonts->itemText(i)));
            QVERIFY2(!offered.contains(fonts->itemText(i)), qPrintable(fonts->itemText(i)));
            offered.insert(fonts->itemText(i));
        }
        // A default family counts only when it is missing; when it is installed here, the check is
        // skipped for it.
        for (const QString &missing : {QStringLiteral("맑은 고딕"), QStringLiteral("Segoe UI"), QStringLiteral("Arial")}) {
            if (!installed.contains(missing))
                QCOMPARE(fonts->findText(missing), -1);
        }
        QCOMPARE(fonts->currentText(), mpvText(core, "sub-font"));
        QVERIFY(installed.contains(fonts->currentText()));
        if (!shown.isEmpty())
            QCOMPARE(fonts->currentText(), shown);

        // Another offered family is what libmpv then draws, and what is kept.
        const QString other = fonts->itemText(fonts->currentIndex() == 0 ? 1 : 0);
        fonts->setCurrentText(other);
        // onApply both sets the engine property and stores the family under subtitle/font, and the
        // two comparisons that follow check each.
        dialog.onApply();
        QCOMPARE(mpvText(core, "sub-font"), other);
        QCOMPARE(SettingsStores::player().value(QStringLiteral("subtitle/font")).toString(), other);
    }

    // Only fonts that draw text are offered: not the symbol fonts that come
    // with Ghostscript (D050000L draws dingbats where the letters belong,
    // Standard Symbols PS Greek letters and signs), nor fontconfig's
    // generic names, which Qt lists as families of their own; the fonts
    // that draw Hangul come first.
    void subtitleFontsDrawLetters()
    {
        // As fontconfig names them, without Qt's "[foundry]".
        QStringList installed;
        // The same foundry-stripped list of installed families as in the test above.
        for (const QString &family : QFontDatabase::families())
            installed << family.section(QStringLiteral(" ["), 0, 0);
        const QStringList notText{QStringLiteral("D050000L"), QStringLiteral("Standard Symbols PS"),
                                  QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")};
        // The excluded families must be installed, or their absence from the list would prove
        // nothing; a missing one fails with the package name given in the message.
        for (const QString &family : notText)
            QVERIFY2(installed.contains(family), qPrintable(family + QStringLiteral(" (fonts-urw-base35) is missing")));
        MpvCore core;
        QVERIFY(core.initialize(0));
        SettingsDialog dialog(&core);
        QComboBox *fonts = comboAfter(dialog, QStringLiteral("폰트:"));
        QStringList offered;
        for (int i = 0; i < fonts->count(); ++i)
            offered << fonts->itemText(i);
        // The colour emoji family is refused as well, beside the five that do not draw text.
        for (const QString &family : notText + QStringList{QStringLiteral("Noto Color Emoji")})
            QVERIFY2(!offered.contains(family), qPrintable(family));
        // Fonts that draw ordinary text stay on offer, from the CJK families to the monospaced
        // ones.
        for (const QString &family : {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans Mono")})
            QVERIFY2(offered.contains(family), qPrintable(family));
        // Families that draw Hangul come earlier in the list than those that do not, for both
        // serif and sans-serif families.
        QVERIFY(offered.indexOf(QStringLiteral("Noto Serif CJK KR")) < offered.indexOf(QStringLiteral("DejaVu Sans")));
        QVERIFY(offered.indexOf(QStringLiteral("Noto Sans CJK KR")) < offered.indexOf(QStringLiteral("Nimbus Sans")));
    }

    // Follows the enabling chain one click at a time: the exclusive box enables pass-through,
    // pass-through enables its five codecs, and the two notices swap with exclusive mode.
    void enablingRulesAndNotices()
    {
        SettingsDialog dialog(nullptr);
        // The device source stands in for the engine's device list, in libmpv's form: maps with
        // "name" and "description". Its one ALSA hw device is one on which exclusive output is
        // possible.
        dialog.setDeviceSource([] {
            return QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("alsa/hw:1,0")},
                                            {QStringLiteral("description"), QStringLiteral("USB DAC")}}};
        });
        // Index 0 is the default entry, so index 1 is the injected device; choosing it makes the
        // exclusive box usable.
        comboAfter(dialog, QStringLiteral("출력 장치:"))->setCurrentIndex(1);
        // isVisible is false for every widget while its window is hidden, so the dialog has to be
        // shown before the notices' visibility means anything.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *exclusive = exclusiveCheck(dialog);
        QVERIFY(exclusive);
        auto *passthrough = byText<QCheckBox>(dialog, QStringLiteral("패스스루 활성화 (AV 리시버 디코딩)"));
        const QList<QCheckBox *> codecs{byText<QCheckBox>(dialog, QStringLiteral("Dolby Digital (AC3)")),
                                        byText<QCheckBox>(dialog, QStringLiteral("Dolby Digital+ (E-AC3)")),
                                        byText<QCheckBox>(dialog, QStringLiteral("DTS Core")),
                                        byText<QCheckBox>(dialog, QStringLiteral("DTS-HD MA")),
                                        byText<QCheckBox>(dialog, QStringLiteral("TrueHD / Atmos"))};
        QLabel *exclusiveNotice = nullptr;
        QLabel *sharedNotice = nullptr;
        // Both notices are found by the opening words of their text and must both exist, even
        // while one of them is hidden.
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->text().startsWith(QStringLiteral("독점 모드에서는")))
                exclusiveNotice = label;
            if (label->text().startsWith(QStringLiteral("공유 모드 기본값")))
                sharedNotice = label;
        }
        QVERIFY(exclusiveNotice && sharedNotice);
        // Counts how many of the five codec boxes can be used, from 0 to 5.
        auto codecsEnabled = [&] {
            int n = 0;
            for (QCheckBox *c : codecs)
                n += c->isEnabled() ? 1 : 0;
            return n;
        };
        // Before exclusive mode, pass-through and every codec are greyed and only the shared-mode
        // notice shows.
        QVERIFY(!passthrough->isEnabled());
        QCOMPARE(codecsEnabled(), 0);
        QVERIFY(sharedNotice->isVisible() && !exclusiveNotice->isVisible());

        // Exclusive mode enables pass-through but not yet the codecs, which wait for pass-through
        // itself.
        click(exclusive);
        QVERIFY(exclusive->isChecked());
        QVERIFY(passthrough->isEnabled());
        QCOMPARE(codecsEnabled(), 0);
        QVERIFY(exclusiveNotice->isVisible() && !sharedNotice->isVisible());

        // With pass-through ticked, all five codec boxes become usable.
        click(passthrough);
        QCOMPARE(codecsEnabled(), 5);

        // Leaving exclusive mode greys pass-through and the codecs again, but pass-through keeps
        // its tick.
        click(exclusive);
        QVERIFY(passthrough->isChecked());
        QVERIFY(!passthrough->isEnabled());
        QCOMPARE(codecsEnabled(), 0);
        QVERIFY(sharedNotice->isVisible() && !exclusiveNotice->isVisible());
    }

    // Exclusive output, and so bit-perfect output, exists here only on an
    // ALSA hardware device; for every other device the box is greyed with
    // the reason, and the stored wish stays for when such a device is chosen.
    void exclusiveFollowsTheDevice_data()
    {
        // Only the "alsa/hw:" row allows exclusive output; plughw and default, though ALSA too,
        // count as mixing devices.
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("possible");
        QTest::newRow("default chain") << "auto" << false;
        QTest::newRow("PulseAudio") << "pulse/usb-dac" << false;
        QTest::newRow("PipeWire") << "pipewire/speakers" << false;
        QTest::newRow("ALSA plug") << "alsa/plughw:CARD=DAC,DEV=0" << false;
        QTest::newRow("ALSA mixing default") << "alsa/default" << false;
        QTest::newRow("ALSA hardware") << "alsa/hw:CARD=DAC,DEV=0" << true;
    }

    // Exclusive is stored as wanted for every row; only the chosen device decides whether the box
    // can show it.
    void exclusiveFollowsTheDevice()
    {
        QFETCH(QString, device);
        QFETCH(bool, possible);
        {
            // Both values are saved before the dialog is built, since it reads them while it is
            // constructed.
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/device"), device);
            s.setValue(QStringLiteral("audio/exclusive"), true);
        }
        SettingsDialog dialog(nullptr);
        const QStringList names{QStringLiteral("pulse/usb-dac"), QStringLiteral("pipewire/speakers"),
                                QStringLiteral("alsa/plughw:CARD=DAC,DEV=0"), QStringLiteral("alsa/default"),
                                QStringLiteral("alsa/hw:CARD=DAC,DEV=0")};
        // The list is built from the names above, each used as its own description, so every row's
        // stored device is on offer.
        dialog.setDeviceSource([&] {
            QVariantList list;
            for (const QString &name : names)
                list << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("description"), name}};
            return list;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *combo = comboAfter(dialog, QStringLiteral("출력 장치:"));
        // The stored device is the one selected; "auto" matches the default entry's data.
        QCOMPARE(combo->currentData().toString(), device);
        auto *exclusive = exclusiveCheck(dialog);
        auto *reason = dialog.findChild<QLabel *>(QStringLiteral("settingsExclusiveUnavailable"));
        QVERIFY(exclusive && reason);
        // Enabled, ticked and the reason label all follow whether the device allows it: on any
        // other device the box shows unticked though the store says true.
        QCOMPARE(exclusive->isEnabled(), possible);
        QCOMPARE(exclusive->isChecked(), possible);
        QCOMPARE(reason->isVisible(), !possible);
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("공유 모드 기본값")))
                QCOMPARE(label->isVisible(), false); // it recommends exclusive output
        // The box carries a tooltip exactly when it is greyed.
        QCOMPARE(exclusive->toolTip().isEmpty(), possible);
        if (!possible) {
            QVERIFY(reason->text().contains(PlatformDefaults::exclusiveOutputUnavailableReason()));
            // Pass-through rides on exclusive output: greyed with it.
            QVERIFY(!byText<QCheckBox>(dialog, QStringLiteral("패스스루 활성화 (AV 리시버 디코딩)"))->isEnabled());
        }

        // Applied as shown, the wish is kept for a device that can have it.
        click(dialog.findChild<QPushButton *>(QStringLiteral("btnApply")));
        // Apply with the box shown unticked still leaves exclusive stored as true.
        QCOMPARE(SettingsStores::player().value(QStringLiteral("audio/exclusive")).toBool(), true);

        // Choosing the hardware device offers the box again, ticked as wished.
        combo->setCurrentIndex(combo->findData(QStringLiteral("alsa/hw:CARD=DAC,DEV=0")));
        // Once the hardware device is chosen the box comes back ticked, with no reapply needed.
        QVERIFY(exclusive->isEnabled() && exclusive->isChecked());
        QVERIFY(!reason->isVisible());
    }

    // After filtering, the list is auto, pulse/usb-dac and pipewire/speakers, so
    // "pipewire/speakers" selects index 2. Matching is case-sensitive, so "PipeWire/speakers"
    // finds nothing and falls to index 0, as do an absent device, "auto" and an empty value.
    void deviceListAndSelection_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::newRow("listed device") << "pipewire/speakers" << 2;
        QTest::newRow("stored device absent") << "pulse/unplugged" << 0;
        QTest::newRow("auto") << "auto" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("other case") << "PipeWire/speakers" << 0;
    }

    // Stored before the dialog opens; selection is checked only after the device source is set.
    void deviceListAndSelection()
    {
        QFETCH(QString, stored);
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/device"), stored);
        }
        SettingsDialog dialog(nullptr);
        auto *combo = comboAfter(dialog, QStringLiteral("출력 장치:"));
        QVERIFY(combo);
        // With no engine and no source, only the default entry exists.
        QCOMPARE(combo->count(), 1); // no engine: the default entry only
        auto device = [](const char *name, const char *description) {
            return QVariant(QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)},
                                        {QStringLiteral("description"), QString::fromUtf8(description)}});
        };
        // Of these seven entries only two are listed. Setting the source refills the combo at once
        // and selects the stored device again. An "auto" entry, one whose prefix has the wrong
        // letter case, "jack", a nameless one and an empty map are all dropped. An empty
        // description shows the name instead.
        dialog.setDeviceSource([&] {
            return QVariantList{device("pulse/usb-dac", ""),          device("auto", "Autoselect device"),
                                device("pipewire/speakers", "스피커"), device("Pulse/odd", "Wrong case"),
                                device("jack", "JACK"),               device("", "nameless"),
                                QVariant(QVariantMap())};
        });
        QStringList texts;
        QStringList names;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
            names << combo->itemData(i).toString();
        }
        // The label is made of a backend word taken from the name's prefix and then the
        // description, or the name when the description is empty.
        QCOMPARE(texts, (QStringList{QStringLiteral("기본 장치 (auto)"), QStringLiteral("PulseAudio: pulse/usb-dac"),
                                     QStringLiteral("PipeWire: 스피커")}));
        QCOMPARE(names, (QStringList{QStringLiteral("auto"), QStringLiteral("pulse/usb-dac"),
                                     QStringLiteral("pipewire/speakers")}));
        QTEST(combo->currentIndex(), "selected");
    }

    // The expected pixel sizes are two thirds of the slider value, truncated, but never below 12:
    // 20 gives 13, 36 gives 24 and 72 gives 48, while 12 stays 12 where two thirds would be 8.
    // Each colour index goes with the colour string listed in its row.
    void subtitlePreview_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("colour");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("72 caps at 48") << 72 << 0 << false << true
                                       << QStringList{"font-size:48px;", "color:#ffffff;", "font-weight:normal;",
                                                      "text-shadow: 1px 1px 3px #000000;"};
        QTest::newRow("12 stays 12") << 12 << 1 << true << false
                                     << QStringList{"font-size:12px;", "color:#ffff00;", "font-weight:bold;"};
        QTest::newRow("20 gives 13") << 20 << 2 << false << false << QStringList{"font-size:13px;", "color:#87ceeb;"};
        QTest::newRow("light green") << 36 << 3 << false << false << QStringList{"font-size:24px;", "color:#90ee90;"};
    }

    // Each control is set directly and the preview label's stylesheet is read back, with no Apply
    // in between.
    void subtitlePreview()
    {
        QFETCH(int, size);
        QFETCH(int, colour);
        QFETCH(bool, bold);
        QFETCH(bool, shadow);
        QFETCH(QStringList, expected);
        SettingsDialog dialog(nullptr);
        fieldAfter<QSlider>(dialog, QStringLiteral("크기:"))->setValue(size);
        comboAfter(dialog, QStringLiteral("색상:"))->setCurrentIndex(colour);
        byText<QCheckBox>(dialog, QStringLiteral("굵게"))->setChecked(bold);
        byText<QCheckBox>(dialog, QStringLiteral("그림자 효과"))->setChecked(shadow);
        QLabel *preview = dialog.findChild<QLabel *>(QStringLiteral("settingsSubtitlePreview"));
        const QString style = preview->styleSheet();
        // Each expected fragment must appear somewhere in the stylesheet; the failure message
        // prints the whole of it.
        for (const QString &part : expected)
            QVERIFY2(style.contains(part), qPrintable(style));
        // The text-shadow declaration appears exactly when the shadow box is ticked.
        QCOMPARE(style.contains(QStringLiteral("text-shadow")), shadow);
        // In the font subtitles are drawn with: the default "맑은 고딕" is not
        // installed here, its stand-in is.
        QCOMPARE(style, SettingsDialog::subtitlePreviewStyle(PlatformDefaults::singleFontFamily(QStringLiteral("맑은 고딕")),
                                                             size, bold, colour, shadow));
    }

    // 31 scrobbles are emitted and the list keeps 30, newest first: item 0 is the 31st, item 29
    // the 2nd, and the first scrobble has dropped out.
    void recentScrobblesKeepThirtyNewestFirst()
    {
        ScrobbleManager scrobbler;
        SettingsDialog dialog(nullptr, &scrobbler);
        for (int i = 1; i <= 31; ++i)
            Q_EMIT scrobbler.scrobbled(QStringLiteral("곡 %1").arg(i), QStringLiteral("가수 %1").arg(i));
        auto *list = dialog.findChild<QListWidget *>();
        // The first QListWidget in the dialog is taken to be the recent-scrobble list.
        QCOMPARE(list->count(), 30);
        QVERIFY(list->item(0)->text().endsWith(QStringLiteral("곡 31 — 가수 31")));
        QVERIFY(list->item(29)->text().endsWith(QStringLiteral("곡 2 — 가수 2")));
        // Each entry begins with "[hh:mm] ", two digits on either side of the colon.
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d\\] ")).match(list->item(0)->text()).hasMatch());
    }

    // Sets every control, applies once, rereads the files from disk, then checks both the stored
    // values and a freshly opened dialog. Several stored values differ from their labels: "Vulkan
    // (실험적)" is stored as "vulkan", the scaling entry at index 5 as "ewa_lanczossharp", and the
    // API URL loses its surrounding spaces.
    void applyThenReopenKeepsEveryControl()
    {
        // The temporary folder exists, so the screenshot folder set below is a real directory.
        const QString shotDir = QDir::tempPath();
        {
            SettingsDialog dialog(nullptr);
            dialog.setDeviceSource([] {
                return QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("alsa/hw:1,0")},
                                                {QStringLiteral("description"), QStringLiteral("USB DAC")}}};
            });
            comboAfter(dialog, QStringLiteral("출력 장치:"))->setCurrentIndex(1);
            // Index 1 is the injected ALSA hardware device, on which exclusive, and with it
            // pass-through and the codecs, can be set.
            exclusiveCheck(dialog)->setChecked(true); // exclusive
            byText<QCheckBox>(dialog, QStringLiteral("패스스루 활성화 (AV 리시버 디코딩)"))->setChecked(true);
            byText<QCheckBox>(dialog, QStringLiteral("DTS Core"))->setChecked(false);
            fieldAfter<QSlider>(dialog, QStringLiteral("볼륨:"))->setValue(150);
            comboAfter(dialog, QStringLiteral("DSD 출력 모드:"))->setCurrentIndex(0);
            byText<QCheckBox>(dialog, QStringLiteral("리모컨 서버 활성화 (포트 7373)"))->setChecked(true);
            comboAfter(dialog, QStringLiteral("하드웨어 디코딩:"))->setCurrentText(QStringLiteral("nvdec-copy"));
            comboAfter(dialog, QStringLiteral("GPU API:"))->setCurrentText(QStringLiteral("Vulkan (실험적)"));
            comboAfter(dialog, QStringLiteral("렌더링 프로파일:"))->setCurrentIndex(0);
            comboAfter(dialog, QStringLiteral("업스케일링:"))->setCurrentIndex(5);
            byText<QCheckBox>(dialog, QStringLiteral("디밴딩 (밴딩 노이즈 제거)"))->setChecked(true);
            comboAfter(dialog, QStringLiteral("디밴딩 강도:"))->setCurrentIndex(2);
            byText<QCheckBox>(dialog, QStringLiteral("모션 스무딩 (프레임 보간, 24fps→매끄러운 재생)"))->setChecked(true);
            comboAfter(dialog, QStringLiteral("폰트:"))->setCurrentText(QStringLiteral("Noto Sans CJK JP"));
            fieldAfter<QSlider>(dialog, QStringLiteral("크기:"))->setValue(50);
            byText<QCheckBox>(dialog, QStringLiteral("굵게"))->setChecked(true);
            comboAfter(dialog, QStringLiteral("색상:"))->setCurrentIndex(3);
            byText<QCheckBox>(dialog, QStringLiteral("그림자 효과"))->setChecked(false);
            byText<QCheckBox>(dialog, QStringLiteral("동영상과 같은 폴더에서 자막 자동 로드"))->setChecked(false);
            fieldAfter<QLineEdit>(dialog, QStringLiteral("파파고 Client ID:"))->setText(QStringLiteral("naver-id"));
            byText<QCheckBox>(dialog, QStringLiteral("재생 위치 기억 (이어보기)"))->setChecked(false);
            byText<QCheckBox>(dialog, QStringLiteral("마지막 재생 파일 자동 재개"))->setChecked(true);
            fieldAfter<QLineEdit>(dialog, QStringLiteral("저장 폴더:"))->setText(shotDir);
            comboAfter(dialog, QStringLiteral("파일 형식:"))->setCurrentText(QStringLiteral("WEBP"));
            fieldAfter<QLineEdit>(dialog, QStringLiteral("API URL:"))
                ->setText(QStringLiteral("  http://127.0.0.1:9/api/songs.json  "));
            byText<QCheckBox>(dialog, QStringLiteral("Last.fm 스크로블링 활성화"))->setChecked(true);
            fieldAfter<QLineEdit>(dialog, QStringLiteral("API 키:"))->setText(QStringLiteral("my-lastfm-key"));

            // settingsApplied fires once for one Apply click.
            QSignalSpy applied(&dialog, &SettingsDialog::settingsApplied);
            click(dialog.findChild<QPushButton *>(QStringLiteral("btnApply")));
            QCOMPARE(applied.count(), 1);
        }
        // What the next start reads: the files as written, parsed anew.
        quenlark::test::rereadStoresFromDisk();
        {
            // Stored values are checked after the files are parsed anew, not read from the objects
            // in memory.
            QSettings player = SettingsStores::player();
            QCOMPARE(player.value(QStringLiteral("audio/device")).toString(), QStringLiteral("alsa/hw:1,0"));
            QCOMPARE(player.value(QStringLiteral("video/hwdec")).toString(), QStringLiteral("nvdec-copy"));
            QCOMPARE(player.value(QStringLiteral("video/gpu_api")).toString(), QStringLiteral("vulkan"));
            QCOMPARE(player.value(QStringLiteral("video/vo_index")).toInt(), 3);
            QCOMPARE(player.value(QStringLiteral("video/scaling")).toString(), QStringLiteral("ewa_lanczossharp"));
            QCOMPARE(player.value(QStringLiteral("originals/api_url")).toString(),
                     QStringLiteral("http://127.0.0.1:9/api/songs.json"));
            // Last.fm settings go to the account store, never the player store.
            QVERIFY(!player.contains(QStringLiteral("lastfm/enabled")));
            QSettings account = SettingsStores::account();
            QCOMPARE(account.value(QStringLiteral("lastfm/enabled")).toBool(), true);
            QCOMPARE(account.value(QStringLiteral("lastfm/api_key")).toString(), QStringLiteral("my-lastfm-key"));
        }

        // Opening again with the same device source means the stored device is listed and can be
        // shown.
        SettingsDialog dialog(nullptr);
        dialog.setDeviceSource([] {
            return QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("alsa/hw:1,0")},
                                            {QStringLiteral("description"), QStringLiteral("USB DAC")}}};
        });
        // The entry's text comes from the description, "USB DAC", after the backend word.
        QCOMPARE(comboAfter(dialog, QStringLiteral("출력 장치:"))->currentText(), QStringLiteral("ALSA: USB DAC"));
        QVERIFY(exclusiveCheck(dialog)->isChecked());
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("패스스루 활성화 (AV 리시버 디코딩)"))->isChecked());
        QVERIFY(!byText<QCheckBox>(dialog, QStringLiteral("DTS Core"))->isChecked());
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("TrueHD / Atmos"))->isChecked());
        // TrueHD is usable again without any click, because the stored exclusive and pass-through
        // enable the codecs when the dialog opens.
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("TrueHD / Atmos"))->isEnabled());
        QCOMPARE(fieldAfter<QSlider>(dialog, QStringLiteral("볼륨:"))->value(), 150);
        // The label beside the volume slider shows the stored value as a percentage.
        QVERIFY(byText<QLabel>(dialog, QStringLiteral("150%")));
        QCOMPARE(comboAfter(dialog, QStringLiteral("DSD 출력 모드:"))->currentIndex(), 0);
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("리모컨 서버 활성화 (포트 7373)"))->isChecked());
        QCOMPARE(comboAfter(dialog, QStringLiteral("하드웨어 디코딩:"))->currentText(), QStringLiteral("nvdec-copy"));
        QCOMPARE(comboAfter(dialog, QStringLiteral("GPU API:"))->currentText(), QStringLiteral("Vulkan (실험적)"));
        QCOMPARE(comboAfter(dialog, QStringLiteral("렌더링 프로파일:"))->currentIndex(), 0);
        QCOMPARE(comboAfter(dialog, QStringLiteral("업스케일링:"))->currentIndex(), 5);
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("디밴딩 (밴딩 노이즈 제거)"))->isChecked());
        QCOMPARE(comboAfter(dialog, QStringLiteral("디밴딩 강도:"))->currentIndex(), 2);
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("모션 스무딩 (프레임 보간, 24fps→매끄러운 재생)"))->isChecked());
        QCOMPARE(comboAfter(dialog, QStringLiteral("폰트:"))->currentText(), QStringLiteral("Noto Sans CJK JP"));
        QCOMPARE(fieldAfter<QSlider>(dialog, QStringLiteral("크기:"))->value(), 50);
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("굵게"))->isChecked());
        QCOMPARE(comboAfter(dialog, QStringLiteral("색상:"))->currentIndex(), 3);
        QVERIFY(!byText<QCheckBox>(dialog, QStringLiteral("그림자 효과"))->isChecked());
        QVERIFY(!byText<QCheckBox>(dialog, QStringLiteral("동영상과 같은 폴더에서 자막 자동 로드"))->isChecked());
        QCOMPARE(fieldAfter<QLineEdit>(dialog, QStringLiteral("파파고 Client ID:"))->text(), QStringLiteral("naver-id"));
        QVERIFY(!byText<QCheckBox>(dialog, QStringLiteral("재생 위치 기억 (이어보기)"))->isChecked());
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("마지막 재생 파일 자동 재개"))->isChecked());
        QCOMPARE(fieldAfter<QLineEdit>(dialog, QStringLiteral("저장 폴더:"))->text(), shotDir);
        QCOMPARE(comboAfter(dialog, QStringLiteral("파일 형식:"))->currentText(), QStringLiteral("WEBP"));
        QCOMPARE(fieldAfter<QLineEdit>(dialog, QStringLiteral("API URL:"))->text(),
                 QStringLiteral("http://127.0.0.1:9/api/songs.json"));
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("Last.fm 스크로블링 활성화"))->isChecked());
        QCOMPARE(fieldAfter<QLineEdit>(dialog, QStringLiteral("API 키:"))->text(), QStringLiteral("my-lastfm-key"));

        // A blank address keeps the stored one; an empty API key falls back
        // to the built-in key.
        fieldAfter<QLineEdit>(dialog, QStringLiteral("API URL:"))->setText(QStringLiteral("   "));
        // Cleared entirely, where the address above was only blanked with spaces.
        fieldAfter<QLineEdit>(dialog, QStringLiteral("API 키:"))->clear();
        dialog.onApply();
        QSettings player = SettingsStores::player();
        QCOMPARE(player.value(QStringLiteral("originals/api_url")).toString(),
                 QStringLiteral("http://127.0.0.1:9/api/songs.json"));
        QSettings account = SettingsStores::account();
        // The cleared key is removed from the account store instead of being stored empty.
        QVERIFY(!account.contains(QStringLiteral("lastfm/api_key")));
    }

    // Every key of the settings table, in each store, comes back from the
    // file as it was written, as the next start reads it.
    void everyKeyRoundTrips_data()
    {
        // Each row names a store, a key and a value. The values cover booleans, integers, strings,
        // a string list, a QSize and a QPoint, grouped by the store they live in.
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // Names each row "store key", so a failing key is shown by name.
        const auto row = [](const char *store, const char *key, const QVariant &value) {
            QTest::addRow("%s %s", store, key) << QString::fromLatin1(store) << QString::fromLatin1(key) << value;
        };
        for (const char *key : {"audio/exclusive", "audio/passthrough", "audio/pt_ac3", "audio/pt_eac3", "audio/pt_dts",
                                "audio/pt_dtshd", "audio/pt_truehd", "video/deband", "video/motion_smoothing",
                                "general/remember_pos", "general/resume", "remote/enabled", "subtitle/bold",
                                "subtitle/shadow", "subtitle/auto_load", "video_advanced/lut_enabled",
                                "audio_advanced/conv_enabled", "network/vr360_enabled"})
            row("player", key, true);
        for (const char *key : {"audio/volume", "audio/dsd_mode", "video/vo_index", "video/render_profile",
                                "video/deband_strength", "subtitle/size", "subtitle/color",
                                "video_advanced/colorspace_idx"})
            row("player", key, 2);
        for (const char *key : {"audio/device", "video/gpu_api", "video/hwdec", "video/scaling",
                                "general/screenshot_dir", "general/screenshot_format", "subtitle/font",
                                "subtitle/papago_client_id", "originals/api_url", "video_advanced/lut_path",
                                "audio_advanced/ir_path", "network/cast_ip", "webdav/url", "webdav/user",
                                "recent/files", "window/alwaysOnTop"})
            row("player", key, QStringLiteral("값 %1").arg(QLatin1String(key)));
        row("player", "library/folders", QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
        row("player", "window/size", QSize(1152, 720));
        row("player", "window/pos", QPoint(10, 20));
        for (const char *key : {"lastfm/enabled"})
            row("account", key, true);
        for (const char *key : {"lastfm/api_key", "shortcuts/screenshot", "whisper/translateApiUrl"})
            row("account", key, QStringLiteral("값"));
        row("account", "lrc_offset/0123abcd", 500);
        row("defaults", "playbackQueue/repeatMode", 2);
        // The trap itself, whatever the letter case, in every store.
        row("player", "General/resume", false);
        row("account", "general/anything", QStringLiteral("x"));
        row("defaults", "GENERAL/anything", 7);
    }

    // storedKey is applied both when writing and when reading, so the check is that the value
    // survives the file under whatever name it is stored as.
    void everyKeyRoundTrips()
    {
        QFETCH(QString, store);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Any store name other than player or account opens the defaults store.
        const auto open = [&] {
            return store == QLatin1String("player")    ? SettingsStores::player()
                   : store == QLatin1String("account") ? SettingsStores::account()
                                                       : SettingsStores::defaults();
        };
        {
            // Written in its own scope, so the QSettings object is destroyed and saved before the
            // stores are reread.
            QSettings written = open();
            written.setValue(SettingsStores::storedKey(key), value);
        }
        quenlark::test::rereadStoresFromDisk();
        const QSettings read = open();
        QCOMPARE(read.value(SettingsStores::storedKey(key)), value);
    }

    // Earlier versions wrote the general keys into INI's "[%General]"
    // section: the next start reads them as they were.
    void earlierVersionsGeneralSectionIsRead()
    {
        // The player file is overwritten with raw INI text. QSettings reads a "[%General]" section
        // as a group literally named "General", while "[General]" is its section for keys with no
        // group.
        const QString path = SettingsStores::player().fileName();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[%General]\nremember_pos=false\nresume=true\nscreenshot_format=WEBP\n"
                   "screenshot_dir=/tmp/old-shots\n\n[audio]\nvolume=80\n");
        file.close();
        quenlark::test::rereadStoresFromDisk();

        const QSettings store = SettingsStores::player();
        // Reading through SettingKeys finds the values stored under the "General" group.
        QCOMPARE(SettingKeys::GeneralRememberPos.read(store), false);
        QCOMPARE(SettingKeys::GeneralResume.read(store), true);
        SettingsDialog dialog(nullptr);
        // The dialog shows the section's values, and the ordinary "[audio]" section's volume of 80
        // alongside them.
        QVERIFY(!byText<QCheckBox>(dialog, QStringLiteral("재생 위치 기억 (이어보기)"))->isChecked());
        QVERIFY(byText<QCheckBox>(dialog, QStringLiteral("마지막 재생 파일 자동 재개"))->isChecked());
        QCOMPARE(comboAfter(dialog, QStringLiteral("파일 형식:"))->currentText(), QStringLiteral("WEBP"));
        QCOMPARE(fieldAfter<QLineEdit>(dialog, QStringLiteral("저장 폴더:"))->text(), QStringLiteral("/tmp/old-shots"));
        QCOMPARE(fieldAfter<QSlider>(dialog, QStringLiteral("볼륨:"))->value(), 80);

        // 확인 keeps them as they were, for the start after.
        dialog.onOk();
        // After 확인 writes the settings, the file is read back from disk to see what the next start
        // would get.
        quenlark::test::rereadStoresFromDisk();
        const QSettings after = SettingsStores::player();
        QCOMPARE(SettingKeys::GeneralRememberPos.read(after), false);
        QCOMPARE(SettingKeys::GeneralResume.read(after), true);
        QCOMPARE(SettingKeys::GeneralScreenshotFormat.read(after), QStringLiteral("WEBP"));
    }

    // The remote's pairing token lives in the desktop's keyring, and its
    // first read makes it: while the remote is off, opening the settings
    // must not (a keyring that does not exist yet would ask the user for a
    // password). Switching the remote on here, or opening with it on, makes
    // it. Each check reads twice: the second read comes after anything the
    // dialog wrote in answer to a read of its own.
    void remoteTokenIsMadeOnlyWhileTheRemoteIsOn_data()
    {
        // The token must be made when the remote is stored on or switched on in the dialog, and
        // not while it stays off.
        QTest::addColumn<bool>("storedOn");
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<bool>("made");
        QTest::newRow("off") << false << false << false;
        QTest::newRow("switched on") << false << true << true;
        QTest::newRow("on") << true << false << true;
    }

    // An empty token read back means none was made.
    void remoteTokenIsMadeOnlyWhileTheRemoteIsOn()
    {
        QFETCH(bool, storedOn);
        QFETCH(bool, switchedOn);
        QFETCH(bool, made);
        // A token an earlier dialog is still making lands before this
        // read's answer; then it goes.
        (void)readSecret(SecretStore::RemoteToken);
        // The token is reset to empty before the dialog opens, so any token found afterwards was
        // made during this row.
        QVERIFY(quenlark::test::putSecret(SecretStore::RemoteToken, QString()));
        {
            QSettings player = SettingsStores::player();
            SettingKeys::RemoteEnabled.write(player, storedOn);
        }
        SettingsDialog dialog(nullptr);
        auto *remote = byText<QCheckBox>(dialog, QStringLiteral("리모컨 서버 활성화 (포트 7373)"));
        QVERIFY(remote);
        // The box shows the stored state before any switching.
        QCOMPARE(remote->isChecked(), storedOn);
        if (switchedOn)
            remote->setChecked(true);
        (void)readSecret(SecretStore::RemoteToken);
        // This second read is the one judged; it comes after anything the dialog wrote in answer
        // to the first.
        const QString token = readSecret(SecretStore::RemoteToken);
        // "<no answer>" means the store either failed or did not answer in time.
        QVERIFY(token != QStringLiteral("<no answer>"));
        QCOMPARE(!token.isEmpty(), made);
    }

    // "D3D12" in capitals is not a name the dialog knows, so it goes by the stored vo_index, where
    // 2 is the OpenGL entry.
    void unknownGpuApiFallsBackToIndex()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("video/gpu_api"), QStringLiteral("D3D12"));
            s.setValue(QStringLiteral("video/vo_index"), 2);
        }
        SettingsDialog dialog(nullptr);
        QCOMPARE(comboAfter(dialog, QStringLiteral("GPU API:"))->currentText(), QStringLiteral("OpenGL (호환성)"));
    }

    // The video page offers this system's decoders and graphics interfaces
    // by their own names, none of Windows'; a value stored where DirectX
    // decodes (or the keys' defaults) reads as the nearest entry here, and
    // the stored graphics interface keeps its name.
    void videoPageOffersThisSystemsNames_data()
    {
        // Stored values map onto local entries: "d3d11va-copy" shows as "vaapi-copy" and
        // "dxva2-copy" as "auto", while with nothing stored the entry is "vaapi (VA-API)". A
        // stored "d3d12" shows the automatic interface.
        QTest::addColumn<QString>("storedHwdec"); // empty: nothing stored
        QTest::addColumn<QString>("storedGpuApi");
        QTest::addColumn<QString>("shownHwdec");
        QTest::addColumn<QString>("shownGpuApi");
        QTest::newRow("defaults") << QString() << QString() << "vaapi (VA-API)" << "자동 (기본, 안정적)";
        QTest::newRow("d3d11va-copy, d3d12") << "d3d11va-copy" << "d3d12" << "vaapi-copy" << "자동 (기본, 안정적)";
        QTest::newRow("dxva2, opengl") << "dxva2-copy" << "opengl" << "auto" << "OpenGL (호환성)";
        QTest::newRow("vdpau-copy, vulkan") << "vdpau-copy" << "vulkan" << "vdpau-copy" << "Vulkan (실험적)";
    }

    void videoPageOffersThisSystemsNames()
    {
        QFETCH(QString, storedHwdec);
        QFETCH(QString, storedGpuApi);
        {
            QSettings s = SettingsStores::player();
            // The hwdec and graphics interface keys are written only for rows that store
            // something; the defaults row leaves both absent.
            if (!storedHwdec.isEmpty()) {
                s.setValue(QStringLiteral("video/hwdec"), storedHwdec);
                s.setValue(QStringLiteral("video/gpu_api"), storedGpuApi);
            }
        }
        // Read before the dialog opens, since Apply below may replace it.
        const QString gpuApiBefore = SettingsStores::player().value(QStringLiteral("video/gpu_api")).toString();
        SettingsDialog dialog(nullptr);
        QComboBox *hwdec = comboAfter(dialog, QStringLiteral("하드웨어 디코딩:"));
        QComboBox *gpuApi = comboAfter(dialog, QStringLiteral("GPU API:"));
        QTEST(hwdec->currentText(), "shownHwdec");
        QTEST(gpuApi->currentText(), "shownGpuApi");
        // No entry in either combo may use any of the listed words.
        for (QComboBox *combo : {hwdec, gpuApi})
            for (int i = 0; i < combo->count(); ++i)
                for (const char *word : {"d3d", "D3D", "DirectX", "dxva", "DXVA"})
                    QVERIFY2(!combo->itemText(i).contains(QLatin1String(word)), qPrintable(combo->itemText(i)));
        // The labels of the video page are searched for the same words.
        QWidget *page = dialog.findChild<QWidget *>(QStringLiteral("settingsVideoPage"));
        QVERIFY(page);
        for (QLabel *label : page->findChildren<QLabel *>())
            for (const char *word : {"D3D", "DirectX"})
                QVERIFY2(!label->text().contains(QLatin1String(word)), qPrintable(label->text()));

        // Applied unchanged, the graphics interface keeps the name it had.
        dialog.onApply();
        // An empty stored value and "d3d12" both come back stored as "d3d11"; any other stored
        // name, such as "opengl" or "vulkan", is kept exactly.
        QCOMPARE(SettingsStores::player().value(QStringLiteral("video/gpu_api")).toString(),
                 gpuApiBefore.isEmpty() || gpuApiBefore == QLatin1String("d3d12") ? QStringLiteral("d3d11")
                                                                                  : gpuApiBefore);
    }

    // Three keys typed into the dialog end up in the secret store and in neither settings file;
    // they are shown again, survive an early Apply, and a cleared key is removed.
    void secretsGoToTheSecretStore()
    {
        {
            SettingsDialog dialog(nullptr);
            // keyClicks types through key events, so the field gets the same signals as a user's
            // typing, textEdited among them, which setText would not emit.
            QTest::keyClicks(osKeyEdit(dialog), QStringLiteral("os-secret-1"));
            QTest::keyClicks(fieldAfter<QLineEdit>(dialog, QStringLiteral("DeepL API Key:")),
                             QStringLiteral("deepl-secret-2"));
            QTest::keyClicks(fieldAfter<QLineEdit>(dialog, QStringLiteral("파파고 Secret:")),
                             QStringLiteral("papago-secret-3"));
            // The OpenSubtitles key is typed into a masked field.
            QCOMPARE(osKeyEdit(dialog)->echoMode(), QLineEdit::Password);
            dialog.onOk();
        } // the writes finish after the dialog has gone
        // readSecret waits for each answer in turn, which gives the writes started by onOk time to
        // finish.
        QCOMPARE(readSecret(SecretStore::OpenSubtitlesApiKey), QStringLiteral("os-secret-1"));
        QCOMPARE(readSecret(SecretStore::DeeplApiKey), QStringLiteral("deepl-secret-2"));
        QCOMPARE(readSecret(SecretStore::PapagoClientSecret), QStringLiteral("papago-secret-3"));
        // Every secret typed contains "secret", so that word in either settings file would mean a
        // value was written there in plain text.
        for (const QString &path : {SettingsStores::player().fileName(), SettingsStores::account().fileName()}) {
            const QByteArray bytes = fileBytes(path);
            QVERIFY(!bytes.isEmpty());
            QVERIFY2(!bytes.contains("secret"), qPrintable(path));
        }

        // Shown again when the dialog opens; an Apply that comes before the
        // store has answered does not wipe them.
        {
            // Apply straight after construction comes before the store has answered; QTRY_COMPARE
            // then waits until the field is filled.
            SettingsDialog dialog(nullptr);
            dialog.onApply();
            QTRY_COMPARE(fieldAfter<QLineEdit>(dialog, QStringLiteral("DeepL API Key:"))->text(),
                         QStringLiteral("deepl-secret-2"));
        }
        // The early Apply did not overwrite the stored key with the field's still-empty text.
        QCOMPARE(readSecret(SecretStore::DeeplApiKey), QStringLiteral("deepl-secret-2"));

        // Cleared by the user: removed.
        {
            // The field is filled from the store first, so the clearing below is a real change
            // made by the user.
            SettingsDialog dialog(nullptr);
            QLineEdit *edit = fieldAfter<QLineEdit>(dialog, QStringLiteral("DeepL API Key:"));
            QTRY_COMPARE(edit->text(), QStringLiteral("deepl-secret-2"));
            // Selecting all and pressing Delete clears the field the way a user would.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            dialog.onApply();
        }
        // The cleared DeepL key reads back empty, while the OpenSubtitles key is left as it was.
        QCOMPARE(readSecret(SecretStore::DeeplApiKey), QString());
        QCOMPARE(readSecret(SecretStore::OpenSubtitlesApiKey), QStringLiteral("os-secret-1"));
    }

    // Each entry's text goes with the value sent to libmpv: the "-copy" suffix and any text in
    // brackets are dropped, so "vaapi-copy" sends "vaapi" and "no (소프트웨어)" sends "no".
    void applyReachesTheEngine_data()
    {
        QTest::addColumn<QString>("hwdecEntry");
        QTest::addColumn<QString>("hwdecSent");
        QTest::newRow("nvdec-copy") << "nvdec-copy" << "nvdec";
        QTest::newRow("nvdec") << "nvdec (NVIDIA)" << "nvdec";
        QTest::newRow("vaapi") << "vaapi (VA-API)" << "vaapi";
        QTest::newRow("vaapi-copy") << "vaapi-copy" << "vaapi";
        QTest::newRow("vdpau") << "vdpau (VDPAU)" << "vdpau";
        QTest::newRow("vdpau-copy") << "vdpau-copy" << "vdpau";
        QTest::newRow("auto") << "auto" << "auto";
        QTest::newRow("software") << "no (소프트웨어)" << "no";
    }

    // Besides hwdec, every subtitle, volume, profile, scaler, deband and tone-mapping setting set
    // here is checked on the live engine after Apply.
    void applyReachesTheEngine()
    {
        QFETCH(QString, hwdecEntry);
        {
            // The entry is one the user changes to: what is not changed is not sent.
            QSettings s = SettingsStores::player();
            // The stored hwdec always differs from the entry chosen: nvdec-copy for the "auto"
            // row, "auto" for all the others.
            SettingKeys::VideoHwdec.write(s, hwdecEntry == QLatin1String("auto") ? QStringLiteral("nvdec-copy")
                                                                                  : QStringLiteral("auto"));
        }
        MpvCore core;
        QVERIFY(core.initialize(0));
        SettingsDialog dialog(&core);
        comboAfter(dialog, QStringLiteral("하드웨어 디코딩:"))->setCurrentText(hwdecEntry);
        // The index-2 colour, #87ceeb in the preview, comes back from libmpv with an FF alpha byte
        // in front; toUpper evens out the letter case.
        comboAfter(dialog, QStringLiteral("색상:"))->setCurrentIndex(2);
        byText<QCheckBox>(dialog, QStringLiteral("동영상과 같은 폴더에서 자막 자동 로드"))->setChecked(false);
        byText<QCheckBox>(dialog, QStringLiteral("굵게"))->setChecked(true);
        fieldAfter<QSlider>(dialog, QStringLiteral("크기:"))->setValue(40);
        fieldAfter<QSlider>(dialog, QStringLiteral("볼륨:"))->setValue(70);
        // The profile comes last: Eco's own scaler and deband win.
        comboAfter(dialog, QStringLiteral("렌더링 프로파일:"))->setCurrentIndex(0);
        comboAfter(dialog, QStringLiteral("업스케일링:"))->setCurrentText(QStringLiteral("ewa_lanczossharp"));
        byText<QCheckBox>(dialog, QStringLiteral("디밴딩 (밴딩 노이즈 제거)"))->setChecked(true);
        comboAfter(dialog, QStringLiteral("HDR 톤매핑:"))->setCurrentText(QStringLiteral("hable"));
        dialog.onApply();

        QTEST(mpvText(core, "hwdec"), "hwdecSent");
        // The store keeps the entry as shown, not the value sent to the engine.
        QCOMPARE(SettingsStores::player().value(QStringLiteral("video/hwdec")).toString(), hwdecEntry);
        QCOMPARE(mpvText(core, "sub-color").toUpper(), QStringLiteral("#FF87CEEB"));
        QCOMPARE(mpvText(core, "sub-auto"), QStringLiteral("no"));
        QCOMPARE(mpvText(core, "sub-bold"), QStringLiteral("yes"));
        QCOMPARE(mpvText(core, "sub-font-size").toDouble(), 40.0);
        QCOMPARE(mpvText(core, "scale"), QStringLiteral("bilinear"));
        QCOMPARE(mpvText(core, "deband"), QStringLiteral("no"));
        QCOMPARE(mpvText(core, "tone-mapping"), QStringLiteral("hable"));
        // Volume is polled with QTRY_COMPARE, while the other properties are compared at once
        // after onApply.
        QTRY_COMPARE(mpvText(core, "volume").toDouble(), 70.0);

        // Balanced keeps deband on; "clip (끄기)" leaves the tone mapping alone.
        comboAfter(dialog, QStringLiteral("렌더링 프로파일:"))->setCurrentIndex(1);
        comboAfter(dialog, QStringLiteral("HDR 톤매핑:"))->setCurrentText(QStringLiteral("clip (끄기)"));
        byText<QCheckBox>(dialog, QStringLiteral("굵게"))->setChecked(false);
        dialog.onApply();
        QCOMPARE(mpvText(core, "scale"), QStringLiteral("spline36"));
        QCOMPARE(mpvText(core, "deband"), QStringLiteral("yes"));
        QCOMPARE(mpvText(core, "tone-mapping"), QStringLiteral("hable"));
        QCOMPARE(mpvText(core, "sub-bold"), QStringLiteral("no"));
    }

    // "디밴딩 강도" is stored and reaches libmpv's deband options, after the
    // profile (whose own options it replaces), under any profile.
    void debandStrengthReachesTheEngine_data()
    {
        // Expected iterations, threshold, range and grain for each strength index; the profile
        // chosen in each row does not change them.
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("profile");
        QTest::addColumn<QStringList>("expected"); // iterations, threshold, range, grain
        QTest::newRow("약하게, Quality") << 0 << 2 << QStringList{"1", "32", "16", "16"};
        QTest::newRow("보통, HiEnd") << 1 << 3 << QStringList{"1", "48", "16", "32"};
        QTest::newRow("강하게, Balanced") << 2 << 1 << QStringList{"4", "64", "20", "32"};
    }

    // The strength combo starts at index 1; the strength and then the profile are chosen before a
    // single Apply.
    void debandStrengthReachesTheEngine()
    {
        QFETCH(int, strength);
        QFETCH(int, profile);
        QFETCH(QStringList, expected);
        // The engine outlives the dialog, so the options are read after the dialog is gone.
        MpvCore core;
        QVERIFY(core.initialize(0));
        {
            SettingsDialog dialog(&core);
            QComboBox *combo = comboAfter(dialog, QStringLiteral("디밴딩 강도:"));
            QCOMPARE(combo->currentIndex(), 1);
            combo->setCurrentIndex(strength);
            comboAfter(dialog, QStringLiteral("렌더링 프로파일:"))->setCurrentIndex(profile);
            byText<QCheckBox>(dialog, QStringLiteral("디밴딩 (밴딩 노이즈 제거)"))->setChecked(true);
            dialog.onApply();
        }
        QStringList read;
        for (const char *name : {"deband-iterations", "deband-threshold", "deband-range", "deband-grain"})
            read << QString::number(mpvText(core, name).toDouble()); // libmpv prints the two floats as such
        QCOMPARE(read, expected);
        QCOMPARE(mpvText(core, "deband"), QStringLiteral("yes"));
        // The reopened dialog reads the strength from the files on disk, not from the engine.
        quenlark::test::rereadStoresFromDisk();
        SettingsDialog reopened(&core);
        QCOMPARE(comboAfter(reopened, QStringLiteral("디밴딩 강도:"))->currentIndex(), strength);
    }

    // Only what exists here is offered: DSD is converted to PCM (the other
    // modes are shown greyed, with the reason); the interface is Korean.
    void onlyWhatThisSystemHasIsOffered()
    {
        {
            // DSD mode 1 is stored, but only index 0 is possible here, so the dialog shows index
            // 0.
            QSettings s = SettingsStores::player();
            SettingKeys::AudioDsdMode.write(s, 1);
        }
        SettingsDialog dialog(nullptr);
        QComboBox *dsd = comboAfter(dialog, QStringLiteral("DSD 출력 모드:"));
        // All three modes are listed; the two that cannot be used are greyed.
        QCOMPARE(dsd->count(), 3);
        QCOMPARE(dsd->currentIndex(), 0); // a stored DoP plays as PCM here: shown as such
        auto *model = qobject_cast<QStandardItemModel *>(dsd->model());
        QVERIFY(model);
        QVERIFY(model->item(0)->isEnabled());
        for (int mode : {1, 2}) {
            QVERIFY(!model->item(mode)->isEnabled());
            // Each greyed mode carries the reason as its tooltip, and the same text also appears
            // as a label.
            QCOMPARE(dsd->itemData(mode, Qt::ToolTipRole).toString(), PlatformDefaults::dsdModeUnavailableReason());
        }
        QVERIFY(byText<QLabel>(dialog, PlatformDefaults::dsdModeUnavailableReason()));

        QComboBox *language = comboAfter(dialog, QStringLiteral("인터페이스 언어:"));
        // One language only, with no restart notice.
        QCOMPARE(language->count(), 1);
        QCOMPARE(language->itemText(0), QStringLiteral("한국어"));
        QVERIFY(!byText<QLabel>(dialog, QStringLiteral("* 언어 변경은 재시작 후 적용됩니다.")));
    }

    // The sign-in succeeds but the session cannot be kept (the keyring
    // prompt cancelled, the secrets file unusable): the page shows the
    // account as connected for this run, with the failure beside it, and
    // logout works. A logout that cannot reach the store says so too.
    void lastfmSessionThatCannotBeKept()
    {
        // The loopback server stands in for the Last.fm API and auth pages, whose URLs are stored
        // in the account store before the scrobbler loads them.
        LoopbackHttpServer server;
        QVERIFY(server.start());
        {
            QSettings account = SettingsStores::account();
            SettingKeys::LastfmApiUrl.write(account, server.baseUrl().toString() + QStringLiteral("/2.0/"));
            SettingKeys::LastfmAuthUrl.write(account, server.baseUrl().toString() + QStringLiteral("/api/auth/"));
        }
        ScrobbleManager scrobbler;
        // A poll every millisecond, for at most 50 polls, keeps the session wait short.
        scrobbler.setTiming({.sessionPollMs = 1, .sessionPollLimit = 50});
        // The URL opener reports success without opening anything.
        scrobbler.setUrlOpener([](const QUrl &) { return true; });
        scrobbler.loadCredentials();
        QTRY_VERIFY(scrobbler.credentialsLoaded());
        // The secrets' folder becomes unusable from now on.
        const QString folder = QFileInfo(SecretStore::fallbackFilePath()).absolutePath();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto restore = qScopeGuard([folder] { QFile::remove(folder); });

        // This route answers every POST to /2.0/ with a token until the handler below replaces it.
        server.route("POST", QStringLiteral("/2.0/"), QByteArray(R"({"token":"tok-1"})"));
        // The handler swaps the route as soon as the getSession request arrives, so that request,
        // and any after it, receive the session.
        connect(&server, &LoopbackHttpServer::requestReceived, this, [&server](const LoopbackHttpServer::Request &r) {
            // Routes are read after this: the session request gets the session.
            if (r.body.contains("method=auth.getSession"))
                server.route("POST", QStringLiteral("/2.0/"),
                             QByteArray(R"({"session":{"name":"user","key":"sk-unsaved","subscriber":0}})"));
        });
        SettingsDialog dialog(nullptr, &scrobbler);
        auto *status = dialog.findChild<QLabel *>(QStringLiteral("lastfmStatus"));
        auto *logout = dialog.findChild<QPushButton *>(QStringLiteral("btnLastfmLogout"));
        // The status starts as not connected, and onLastfmAuth switches it to the waiting text.
        QCOMPARE(status->text(), QStringLiteral("연결되지 않음"));
        dialog.onLastfmAuth();
        QCOMPARE(status->text(), QStringLiteral("브라우저에서 Last.fm 로그인 후 돌아오세요..."));

        // Connected, with the failure to keep the session in the keyring shown after it.
        QTRY_VERIFY(status->text().startsWith(QStringLiteral("✅ Last.fm 계정 연결됨\n⚠ 로그인은 되었지만 세션을 키링에 "
                                                             "저장하지 못해 다음 실행 때 다시 연결해야 합니다: ")));
        QVERIFY(logout->isEnabled());
        // The session is held in memory for this run even though it could not be stored.
        QCOMPARE(scrobbler.sessionKey(), QStringLiteral("sk-unsaved"));

        // Logout clears the in-memory key and greys the button, and the status later adds the
        // failure to remove the session from the keyring.
        click(logout);
        QVERIFY(scrobbler.sessionKey().isEmpty());
        QVERIFY(!logout->isEnabled());
        QTRY_VERIFY(status->text().startsWith(
            QStringLiteral("연결되지 않음\n⚠ 키링에서 세션을 지우지 못해 다음 실행 때 다시 연결될 수 있습니다: ")));
    }

    // In a shared multi-player session the dialog greys every output control; Apply still stores
    // the volume but leaves the stored device, pass-through and codec settings and the engine's
    // device untouched.
    void sharedSessionLeavesTheOutputAlone()
    {
        {
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("audio/device"), QStringLiteral("pulse/stored"));
            s.setValue(QStringLiteral("audio/passthrough"), true);
            s.setValue(QStringLiteral("audio/pt_dts"), false);
        }
        MpvCore core;
        QVERIFY(core.initialize(0));
        // The engine is switched into the shared PCM session mode before the dialog reads it.
        core.setAudioSessionMode(MultiSharedPcm, false);
        // Recorded before the dialog opens, so Apply can be shown not to change the device.
        const QString deviceBefore = mpvText(core, "audio-device");
        LogCapture log;
        SettingsDialog dialog(&core);
        auto *exclusive = exclusiveCheck(dialog);
        // The exclusive box is neither ticked nor usable in this mode, nor are the device combo
        // and the TrueHD box.
        QVERIFY(!exclusive->isChecked() && !exclusive->isEnabled());
        QVERIFY(!comboAfter(dialog, QStringLiteral("출력 장치:"))->isEnabled());
        QVERIFY(!byText<QCheckBox>(dialog, QStringLiteral("TrueHD / Atmos"))->isEnabled());
        bool sessionText = false;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            sessionText = sessionText || (label->text().startsWith(QStringLiteral("다중 재생 세션")) && !label->isHidden());
        QVERIFY(sessionText);

        fieldAfter<QSlider>(dialog, QStringLiteral("볼륨:"))->setValue(42);
        click(dialog.findChild<QPushButton *>(QStringLiteral("btnApply")));

        QSettings s = SettingsStores::player();
        // Volume is the one audio setting stored from this Apply.
        QCOMPARE(s.value(QStringLiteral("audio/volume")).toInt(), 42);
        QCOMPARE(s.value(QStringLiteral("audio/device")).toString(), QStringLiteral("pulse/stored"));
        QCOMPARE(s.value(QStringLiteral("audio/passthrough")).toBool(), true);
        QCOMPARE(s.value(QStringLiteral("audio/pt_dts")).toBool(), false);
        // Exclusive is not written at all, not even as false.
        QVERIFY(!s.contains(QStringLiteral("audio/exclusive")));
        // Neither blocked switch is logged, so Apply never tried to change the exclusive or
        // pass-through output.
        QCOMPARE(log.count(QStringLiteral("exclusive 전환 차단")), 0);
        QCOMPARE(log.count(QStringLiteral("패스스루 전환 차단")), 0);
        QCOMPARE(mpvText(core, "audio-device"), deviceBefore);
        // The new volume reaches the engine, polled because it arrives later than the Apply call.
        QTRY_COMPARE(mpvText(core, "volume").toDouble(), 42.0);
    }

    // Kept last on purpose: the dialog goes while its reads and writes are
    // still waiting on the store, and the program ends before they answer.
    // The sanitizer build's leak check at exit is what judges this case.
    void closingBeforeTheStoreAnswersLeavesNothingBehindAtExit()
    {
        // onOk starts a secret write, and the dialog is destroyed before the store answers.
        SettingsDialog dialog(nullptr);
        QTest::keyClicks(osKeyEdit(dialog), QStringLiteral("os-secret-at-exit"));
        dialog.onOk();
        // Outside the address sanitizer build the case ends as skipped after the dialog closes.
        if (!quenlark::test::kAddressSanitizer)
            QSKIP("What the store's late answers leave behind at exit is seen only by the address sanitizer "
                  "build's leak check, which runs this test (scripts/test.sh): here the dialog only closes");
    }
};

QUENLARK_TEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
