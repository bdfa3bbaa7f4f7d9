// The right-click menu, built from the engine's state and inspected while
// open: its entries in order, their enabling, track labels, recent files,
// window sizes from the video size, and what its items do.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <memory>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;

namespace {

// Returns the first submenu whose entry text equals the title exactly, or nullptr when none does,
// so the title must match to the letter, including the doubled spaces and key hints some entries
// carry.
QMenu *submenu(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

// Returns the first non-separator entry with exactly this text, with or without a submenu, or
// nullptr; separators are skipped because their empty text could otherwise match an empty request.
QAction *item(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && action->text() == text)
            return action;
    return nullptr;
}

// The entries as shown, separators as "-".
QStringList texts(QMenu *menu)
{
    QStringList list;
    // Entries are listed in menu order, so comparing the whole list checks both the order and
    // where the separators fall.
    for (QAction *action : menu->actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// Collects the texts of checked entries in menu order; an empty list means no entry in that menu
// is checked.
QStringList checkedTexts(QMenu *menu)
{
    QStringList list;
    for (QAction *action : menu->actions())
        if (action->isChecked())
            list << action->text();
    return list;
}

} // namespace

// One window fixture serves every test function: it is built in initTestCase and dropped in
// cleanupTestCase, so state carries from one slot to the next, and cleanup, load and stopped bring
// it back to a known state.
class TestMainWindowMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture_;

    MainWindow *window() const { return fixture_->window(); }
    MpvCore *core() const { return fixture_->engine(); }
    // Reads a libmpv property as text through mpvText, which yields values such as "yes" and "no"
    // for idle-active, pause or mute, and "no" for an unset ab-loop point.
    QString text(const char *name) const { return mpvText(*core(), name); }

    // The menu, built and shown the way a right click shows it (without the
    // modal loop), so its state is inspected while open.
    std::unique_ptr<QMenu> openMenu()
    {
        // The built menu belongs to the caller; the unique_ptr deletes it when the test's scope
        // ends, closing it.
        std::unique_ptr<QMenu> menu(window()->buildContextMenu());
        // popup returns at once, unlike a modal exec, so the test keeps running while the menu
        // stays open at the window's centre.
        menu->popup(window()->mapToGlobal(window()->rect().center()));
        return menu;
    }

    // Loads the file and waits for libmpv to report that very file loaded.
    bool load(const QString &path)
    {
        // When engine and window already hold this path and libmpv is not idle, nothing is
        // reopened, so tests that share one file do not reload it.
        if (core()->currentPath() == path && window()->currentFile() == path
            && text("idle-active") == QLatin1String("no"))
            return true;
        // The spy exists before openFiles so a fileLoaded emitted during the call is still
        // recorded.
        QSignalSpy loaded(core(), &MpvCore::fileLoaded);
        window()->openFiles({path});
        return QTest::qWaitFor([&] {
            // Only a signal whose first argument is this path counts, so a late load of some
            // earlier file does not end the wait.
            for (const QList<QVariant> &signal : loaded)
                if (signal.value(0).toString() == path)
                    return true;
            return false;
        }, quenlark::test::kEventPatienceMs);
    }

    // Stops only when libmpv is not already idle, then waits until both the property reads "yes"
    // and the core has announced idle.
    bool stopped()
    {
        if (text("idle-active") != QLatin1String("yes"))
            core()->stop();
        // The menu is built from what libmpv announced.
        return QTest::qWaitFor([&] { return text("idle-active") == QLatin1String("yes") && core()->announcedIdle(); },
                               quenlark::test::kEventPatienceMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Settings are reset before the window exists so it starts with nothing resumed; both
        // media files are made here so a failure to make them stops the run at once.
        MainWindowFixture::useFreshSettingsWithoutResume();
        QVERIFY(!WindowTestMedia::longWithChapters().isEmpty());
        QVERIFY(!WindowTestMedia::fullHd().isEmpty());
        fixture_ = std::make_unique<MainWindowFixture>();
        QVERIFY(fixture_->showAndWaitReady());
    }

    void cleanupTestCase() { fixture_.reset(); }

    // After each test the recent list is cleared and fullscreen is left, so the next menu starts
    // from the windowed labels and an empty history.
    void cleanup()
    {
        SettingsStores::player().remove(QStringLiteral("recent/files"));
        if (window()->isFullscreenMode())
            window()->toggleFullscreen();
    }

    void entriesWithoutMedia()
    {
        // Nothing is loaded and the history is empty, so every entry shows its no-media state.
        QVERIFY(stopped());
        SettingsStores::player().remove(QStringLiteral("recent/files"));
        const std::unique_ptr<QMenu> menu = openMenu();

        QCOMPARE(texts(menu.get()),
                 QStringList({QStringLiteral("파일 열기..."), QStringLiteral("새 플레이어 창 열기 (공유 PCM 다중 재생)"),
                              QStringLiteral("URL 열기... (YouTube/스트리밍)"), QStringLiteral("최근 파일"),
                              QStringLiteral("-"), QStringLiteral("재생"), QStringLiteral("정지"),
                              QStringLiteral("이전"), QStringLiteral("다음"), QStringLiteral("음소거"),
                              QStringLiteral("-"), QStringLiteral("오디오 트랙"), QStringLiteral("자막"),
                              QStringLiteral("-"), QStringLiteral("화면 크기"), QStringLiteral("화면 비율"),
                              QStringLiteral("멀티뷰"), QStringLiteral("전체화면  (F)"), QStringLiteral("-"),
                              QStringLiteral("화면 캐치  (C)"), QStringLiteral("구간 반복 (A-B)"),
                              QStringLiteral("재생 속도"), QStringLiteral("-"), QStringLiteral("환경 설정..."),
                              QStringLiteral("-"), QStringLiteral("푸레담솔 종료")}));

        // With nothing loaded, exactly the four transport entries and mute are disabled; the open
        // entries and every submenu stay enabled.
        QStringList disabled;
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && !action->isEnabled())
                disabled << action->text();
        QCOMPARE(disabled, QStringList({QStringLiteral("재생"), QStringLiteral("정지"), QStringLiteral("이전"),
                                        QStringLiteral("다음"), QStringLiteral("음소거")}));

        // Only these four entries print a shortcut; printedKeysWorkFromTheWindow expects this very
        // set in this order.
        QCOMPARE(item(menu.get(), QStringLiteral("파일 열기..."))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(item(menu.get(), QStringLiteral("URL 열기... (YouTube/스트리밍)"))->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+U")));
        QCOMPARE(item(menu.get(), QStringLiteral("환경 설정..."))->shortcut(), QKeySequence(QStringLiteral("F5")));
        QCOMPARE(item(menu.get(), QStringLiteral("푸레담솔 종료"))->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
        QCOMPARE(item(menu.get(), QStringLiteral("새 플레이어 창 열기 (공유 PCM 다중 재생)"))->toolTip(),
                 QStringLiteral("현재 창을 포함한 모든 푸레담솔를 공유 PCM으로 전환해 동시에 재생합니다."));
        QVERIFY(!menu->styleSheet().isEmpty());

        // The empty recent list: one disabled line and nothing to clear.
        QMenu *recent = submenu(menu.get(), QStringLiteral("최근 파일"));
        QCOMPARE(texts(recent), QStringList{QStringLiteral("최근 파일 없음")});
        QVERIFY(!recent->actions().first()->isEnabled());

        QMenu *audio = submenu(menu.get(), QStringLiteral("오디오 트랙"));
        QCOMPARE(texts(audio), QStringList{QStringLiteral("오디오 트랙 없음")});
        QVERIFY(!audio->actions().first()->isEnabled());

        QMenu *subs = submenu(menu.get(), QStringLiteral("자막"));
        QCOMPARE(texts(subs), QStringList({QStringLiteral("자막 자동 검색 (OpenSubtitles)"), QStringLiteral("-"),
                                           QStringLiteral("자막 끄기"), QStringLiteral("-"),
                                           QStringLiteral("자막 트랙 없음")}));
        QVERIFY(!item(subs, QStringLiteral("자막 자동 검색 (OpenSubtitles)"))->isEnabled());
        QVERIFY(!item(subs, QStringLiteral("자막 트랙 없음"))->isEnabled());

        QCOMPARE(texts(submenu(menu.get(), QStringLiteral("멀티뷰"))),
                 QStringList({QStringLiteral("단일 화면"), QStringLiteral("2분할 (좌우)"), QStringLiteral("2분할 (상하)"),
                              QStringLiteral("PIP (화면 속 화면)"), QStringLiteral("4분할")}));
        QCOMPARE(texts(submenu(menu.get(), QStringLiteral("구간 반복 (A-B)"))),
                 QStringList({QStringLiteral("A 지점 설정  (A)"), QStringLiteral("B 지점 설정  (B)"),
                              QStringLiteral("구간 반복 해제")}));

        // Without a video size the window-size items do nothing.
        const QSize size = window()->size();
        // The menu is still open and triggering it directly runs the same handler a click would.
        item(submenu(menu.get(), QStringLiteral("화면 크기")), QStringLiteral("200%"))->trigger();
        QCOMPARE(window()->size(), size);
    }

    void transportFollowsPlayback()
    {
        QVERIFY(load(WindowTestMedia::longWithChapters()));
        core()->setProperty(QStringLiteral("pause"), QStringLiteral("no"));
        {
            const std::unique_ptr<QMenu> menu = openMenu();
            // Index 5 follows the three open entries, the recent submenu and a separator; its text
            // follows the pause state, "일시정지" while playing and "재생" while paused.
            QAction *first = menu->actions().at(5);
            QCOMPARE(first->text(), QStringLiteral("일시정지"));
            // Indices 5 to 9 are play, stop, previous, next and mute, all enabled once a file is
            // loaded.
            for (int i = 5; i <= 9; ++i)
                QVERIFY2(menu->actions().at(i)->isEnabled(), qPrintable(menu->actions().at(i)->text()));
        }
        core()->setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
        core()->setProperty(QStringLiteral("mute"), QStringLiteral("no"));
        const std::unique_ptr<QMenu> menu = openMenu();
        QAction *play = menu->actions().at(5);
        QCOMPARE(play->text(), QStringLiteral("재생"));
        QVERIFY(play->isEnabled());
        QAction *mute = item(menu.get(), QStringLiteral("음소거"));
        QVERIFY(mute->isCheckable());
        QVERIFY(!mute->isChecked());
        // The entries of a menu still open stay live, so mute and play act on libmpv and the test
        // waits on the properties they change.
        mute->trigger();
        QTRY_COMPARE(text("mute"), QStringLiteral("yes"));
        play->trigger();
        QTRY_COMPARE(text("pause"), QStringLiteral("no"));
        // In windowed mode the entry keeps its plain label; after toggleFullscreen the rebuilt
        // menu offers "전체화면 해제  (F)" instead, and cleanup leaves fullscreen again.
        QCOMPARE(item(menu.get(), QStringLiteral("전체화면  (F)"))->text(), QStringLiteral("전체화면  (F)"));
        core()->setProperty(QStringLiteral("mute"), QStringLiteral("no"));

        window()->toggleFullscreen();
        const std::unique_ptr<QMenu> fullscreenMenu = openMenu();
        QVERIFY(item(fullscreenMenu.get(), QStringLiteral("전체화면 해제  (F)")));
    }

    void trackLabelsAndChoices()
    {
        QVERIFY(load(WindowTestMedia::longWithChapters()));
        // The subtitle track is set, then awaited twice: first as libmpv reads it back, then as
        // the core announced it, since the menu is built from the announced value.
        core()->setProperty(QStringLiteral("sid"), QStringLiteral("1"));
        QTRY_COMPARE(text("sid"), QStringLiteral("1"));
        // The menu shows the track as libmpv announced it; the file's own
        // track comes on once it has been read.
        QTRY_COMPARE(core()->announced(MpvProperty::Sid).toLongLong(), 1LL);
        {
            const std::unique_ptr<QMenu> menu = openMenu();
            QMenu *audio = submenu(menu.get(), QStringLiteral("오디오 트랙"));
            // Track labels join codec, language and channel count or a flag such as SDH with " ·
            // "; the file has one audio track and two subtitle tracks.
            QCOMPARE(texts(audio), QStringList{QStringLiteral("AAC · eng · 2ch")});
            QCOMPARE(checkedTexts(audio), QStringList{QStringLiteral("AAC · eng · 2ch")});

            QMenu *subs = submenu(menu.get(), QStringLiteral("자막"));
            QCOMPARE(texts(subs), QStringList({QStringLiteral("자막 자동 검색 (OpenSubtitles)"), QStringLiteral("-"),
                                               QStringLiteral("자막 끄기"), QStringLiteral("-"),
                                               QStringLiteral("SUBRIP · kor"), QStringLiteral("SUBRIP · eng · SDH")}));
            QVERIFY(item(subs, QStringLiteral("자막 자동 검색 (OpenSubtitles)"))->isEnabled());
            QCOMPARE(checkedTexts(subs), QStringList{QStringLiteral("SUBRIP · kor")});

            // The check mark moves within the same open submenu, so the subtitle entries behave as
            // one exclusive group.
            item(subs, QStringLiteral("SUBRIP · eng · SDH"))->trigger();
            QTRY_COMPARE(text("sid"), QStringLiteral("2"));
            QCOMPARE(checkedTexts(subs), QStringList{QStringLiteral("SUBRIP · eng · SDH")});
        }

        // Subtitles off: "자막 끄기" is the checked entry of the group.
        core()->setProperty(QStringLiteral("sid"), QStringLiteral("no"));
        QTRY_COMPARE(text("sid"), QStringLiteral("no"));
        const std::unique_ptr<QMenu> menu = openMenu();
        QMenu *subs = submenu(menu.get(), QStringLiteral("자막"));
        // With sid "no", the off entry is the checked one; choosing a track and then the off entry
        // again moves sid to "1" and back to "no".
        QCOMPARE(checkedTexts(subs), QStringList{QStringLiteral("자막 끄기")});
        item(subs, QStringLiteral("SUBRIP · kor"))->trigger();
        QTRY_COMPARE(text("sid"), QStringLiteral("1"));
        item(subs, QStringLiteral("자막 끄기"))->trigger();
        QTRY_COMPARE(text("sid"), QStringLiteral("no"));
    }

    void windowSizesFromTheVideo_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QSize>("size");
        // Width is the 1920-pixel picture width times the factor; height is the 1080-pixel picture
        // height times the factor plus 62 in every row, e.g. 1080 × 0.5 + 62 = 602.
        QTest::newRow("50%") << QStringLiteral("50%") << QSize(960, 602);
        QTest::newRow("100%") << QStringLiteral("100%") << QSize(1920, 1142);
        QTest::newRow("150%") << QStringLiteral("150%") << QSize(2880, 1682);
        QTest::newRow("200%") << QStringLiteral("200%") << QSize(3840, 2222);
    }

    void windowSizesFromTheVideo()
    {
        QFETCH(QString, entry);
        QFETCH(QSize, size);
        QVERIFY(load(WindowTestMedia::fullHd()));
        core()->setProperty(QStringLiteral("pause"), QStringLiteral("yes")); // keep the picture
        // The sizes come from the picture size libmpv has announced.
        QTRY_COMPARE(core()->announced(MpvProperty::VideoParamsWidth).toInt(), 1920);
        QCOMPARE(core()->announced(MpvProperty::VideoParamsHeight).toInt(), 1080);
        // A start size that matches no row, so every entry has to change the window.
        window()->resize(800, 500);
        QTRY_COMPARE(window()->size(), QSize(800, 500));
        const std::unique_ptr<QMenu> menu = openMenu();
        QMenu *sizes = submenu(menu.get(), QStringLiteral("화면 크기"));
        QCOMPARE(texts(sizes), QStringList({QStringLiteral("50%"), QStringLiteral("100%"),
                                            QStringLiteral("150%"), QStringLiteral("200%")}));
        item(sizes, entry)->trigger();
        QTRY_COMPARE(window()->size(), size);
        // Leaves a neutral size behind for the tests that follow.
        window()->resize(1000, 700);
    }

    void aspectSpeedAndLoopItems()
    {
        QVERIFY(load(WindowTestMedia::longWithChapters()));
        const std::unique_ptr<QMenu> menu = openMenu();

        QMenu *aspect = submenu(menu.get(), QStringLiteral("화면 비율"));
        QCOMPARE(texts(aspect), QStringList({QStringLiteral("원본 비율 (자동)"), QStringLiteral("16:9"),
                                             QStringLiteral("4:3"), QStringLiteral("2.35:1 (시네마스코프)"),
                                             QStringLiteral("1:1")}));
        item(aspect, QStringLiteral("4:3"))->trigger();
        // The override reads back as decimal text, so 4:3 is compared within 0.001 of 1.3333.
        QTRY_VERIFY(std::abs(text("video-aspect-override").toDouble() - 4.0 / 3.0) < 0.001);
        item(aspect, QStringLiteral("2.35:1 (시네마스코프)"))->trigger();
        QTRY_VERIFY(std::abs(text("video-aspect-override").toDouble() - 2.35) < 0.001);
        item(aspect, QStringLiteral("원본 비율 (자동)"))->trigger();
        // The automatic entry makes the override read back as -1.
        QTRY_COMPARE(text("video-aspect-override").toDouble(), -1.0);

        QMenu *speed = submenu(menu.get(), QStringLiteral("재생 속도"));
        // Seven speed entries, and none of them is checked in this menu.
        QCOMPARE(speed->actions().size(), 7);
        QVERIFY(checkedTexts(speed).isEmpty());
        item(speed, QStringLiteral("1.5x  (빠르게)"))->trigger();
        QTRY_COMPARE(text("speed").toDouble(), 1.5);
        item(speed, QStringLiteral("0.25x (매우 느리게)"))->trigger();
        QTRY_COMPARE(text("speed").toDouble(), 0.25);
        item(speed, QStringLiteral("1.0x  (정상)"))->trigger();
        QTRY_COMPARE(text("speed").toDouble(), 1.0);

        // Clearing takes both points away even when only A was set.
        core()->setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
        // Paused at 42 s, the announced position is awaited within 0.3 s, since the A point is
        // taken from where playback stands.
        core()->seek(42, false);
        QTRY_VERIFY(std::abs(core()->announcedPosition() - 42) < 0.3);
        QMenu *loop = submenu(menu.get(), QStringLiteral("구간 반복 (A-B)"));
        item(loop, QStringLiteral("A 지점 설정  (A)"))->trigger();
        QTRY_VERIFY(std::abs(text("ab-loop-a").toDouble() - 42) < 0.3);
        QCOMPARE(text("ab-loop-b"), QStringLiteral("no"));
        item(loop, QStringLiteral("구간 반복 해제"))->trigger();
        QTRY_COMPARE(text("ab-loop-a"), QStringLiteral("no"));
        QCOMPARE(text("ab-loop-b"), QStringLiteral("no"));
    }

    void recentFiles()
    {
        const QString existing = MediaFixtures::clip();
        // A name made unique by the process id in the temp directory and never created, so this
        // history entry names a file that is not there.
        const QString gone = QDir::temp().filePath(QStringLiteral("gone-%1.mkv").arg(QCoreApplication::applicationPid()));
        SettingsStores::player().setValue(QStringLiteral("recent/files"), QStringList{gone, existing});
        QVERIFY(stopped());
        const std::unique_ptr<QMenu> menu = openMenu();
        QMenu *recent = submenu(menu.get(), QStringLiteral("최근 파일"));
        // The history shows file names in stored order, missing file included, then a separator
        // and the clear entry; tooltips hold the full paths.
        QCOMPARE(texts(recent), QStringList({QFileInfo(gone).fileName(), QStringLiteral("clip.mp4"), QStringLiteral("-"),
                                             QStringLiteral("목록 지우기")}));
        QCOMPARE(recent->actions().at(0)->toolTip(), gone);
        QCOMPARE(recent->actions().at(1)->toolTip(), existing);

        // A file that is gone opens nothing and stays listed.
        const int queued = int(window()->queue()->entries().size());
        // Choosing the missing file queues nothing and leaves both entries stored.
        recent->actions().at(0)->trigger();
        QCOMPARE(int(window()->queue()->entries().size()), queued);
        QCOMPARE(SettingsStores::player().value(QStringLiteral("recent/files")).toStringList().size(), 2);

        // The spy is made before the trigger so the load of the existing file is caught.
        QSignalSpy loaded(core(), &MpvCore::fileLoaded);
        recent->actions().at(1)->trigger();
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), existing);

        item(recent, QStringLiteral("목록 지우기"))->trigger();
        // Clearing removes the settings key itself, not just its contents.
        QVERIFY(!SettingsStores::player().contains(QStringLiteral("recent/files")));
    }

    // After Stop nothing is loaded, yet "재생" stays offered: it starts the
    // last file again.
    void playIsOfferedAfterStop()
    {
        const QString file = WindowTestMedia::longWithChapters();
        QVERIFY(load(file));
        QVERIFY(stopped());
        const std::unique_ptr<QMenu> menu = openMenu();
        // After Stop, index 5 still reads "재생" and is enabled, while stop is disabled.
        QAction *play = menu->actions().at(5);
        QCOMPARE(play->text(), QStringLiteral("재생"));
        QVERIFY(play->isEnabled());
        QVERIFY(!item(menu.get(), QStringLiteral("정지"))->isEnabled());
        QSignalSpy loaded(core(), &MpvCore::fileLoaded);
        play->trigger();
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.last().at(0).toString(), file);
    }

    // Every key the menu prints beside an item works from the window itself,
    // where the menu (built only while it is open) is not there to catch it.
    // Alt+F4 closes the window, so this runs last.
    void printedKeysWorkFromTheWindow()
    {
        QList<QKeySequence> printed;
        {
            // Built only to read its shortcuts and deleted at the end of the block, so the key
            // presses below reach the window with no menu open.
            const std::unique_ptr<QMenu> menu(window()->buildContextMenu());
            for (QAction *action : menu->actions())
                if (!action->shortcut().isEmpty())
                    printed << action->shortcut();
        }
        QCOMPARE(printed, (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+O")), QKeySequence(QStringLiteral("Ctrl+U")),
                                               QKeySequence(QStringLiteral("F5")), QKeySequence(QStringLiteral("Alt+F4"))}));

        // The dialogs run modally inside the key press: note each and close it.
        QStringList opened;
        // Every 20 ms while the modal dialogs run inside sendEvent, the timer records the active
        // modal dialog's title and rejects it, which lets sendEvent return to the loop.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&opened] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened << dialog->windowTitle();
                dialog->reject();
            }
        });
        closer.start(20);
        for (const QKeySequence &keys : printed) {
            // Only the first chord of each sequence is sent; each printed shortcut is a single
            // chord.
            const QKeyCombination combo = keys[0];
            QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
            QApplication::sendEvent(window(), &press);
            // An accepted event shows the window itself handled the key.
            QVERIFY2(press.isAccepted(), qPrintable(keys.toString()));
        }
        // Ctrl+O, Ctrl+U and F5 each open one dialog, in the order pressed; Alt+F4 opens none and
        // hides the window instead.
        QCOMPARE(opened, (QStringList{QStringLiteral("파일 열기"), QStringLiteral("URL 열기"), QStringLiteral("푸레담솔 설정")}));
        QTRY_VERIFY(!window()->isVisible()); // Alt+F4
    }
};

QUENLARK_TEST_MAIN(TestMainWindowMenu)
#include "tst_mainwindowmenu.moc"
