// The right-click menu of the video surface, rebuilt on every opening from the
// engine's current state as libmpv last announced it: the menu opens at once
// even while libmpv's core is busy (opening a file, loading a subtitle).
#include "app/MainWindow.h"

#include "app/TransportLink.h"
#include "base/DisplayText.h"
#include "base/SettingKeys.h"
#include "engine/KeyBindings.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "kit/Theme.h"
#include "tools/ProFeaturesWidget.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Builds a label of the form "CODEC · language[ · Nch][ · title]" from one libmpv track map. For
// example, codec "aac", no lang, a channel count of 2, withChannels true and no title give "AAC ·
// 언어 미지정 · 2ch"; fallbackCodec stands in only when the codec is empty.
QString trackLabel(const QVariantMap &track, const QString &fallbackCodec, bool withChannels)
{
    QString codec = track.value(QStringLiteral("codec")).toString().toUpper();
    if (codec.isEmpty())
        codec = fallbackCodec;
    QString language = track.value(QStringLiteral("lang")).toString();
    if (language.isEmpty())
        language = QStringLiteral("언어 미지정");
    QString label = QStringLiteral("%1 · %2").arg(codec, language);
    // A missing or non-numeric count reads as 0, so the channel part appears only for a positive
    // count and only when the caller asks for it (audio tracks, not subtitles).
    const int channels = track.value(QStringLiteral("demux-channel-count")).toInt();
    if (withChannels && channels > 0)
        label += QStringLiteral(" · %1ch").arg(channels);
    const QString title = track.value(QStringLiteral("title")).toString();
    if (!title.isEmpty())
        label += QStringLiteral(" · ") + title;
    return label;
}

} // namespace

// exec blocks until the menu closes, so any chosen action has already run when the menu is
// deleted; deleting it also deletes the submenus and action groups parented to it.
void MainWindow::showContextMenu(const QPoint &globalPos)
{
    QMenu *menu = buildContextMenu();
    menu->exec(globalPos);
    delete menu;
}

// Returns a new menu parented to this window that the caller must delete. Every check mark, label
// and enabled state is read once here, so the menu shows the state as announced at the moment it
// opened.
QMenu *MainWindow::buildContextMenu()
{
    MpvCore *core = engine();
    auto *menu = new QMenu(this);
    menu->setStyleSheet(menuStyleSheet());
    menu->setToolTipsVisible(true);

    const bool hasMedia = !core->announcedIdle();
    // Needs both conditions: an idle core reports as not playing even when it is unpaused, so the
    // first item then reads "재생".
    const bool isPlaying = !core->announcedPaused() && hasMedia;

    QAction *open = menu->addAction(QStringLiteral("파일 열기..."), this, &MainWindow::onOpenFile);
    // Shows the key currently bound to the action in the table, so the menu follows the user's
    // rebinding.
    open->setShortcut(keyBindings_->activeKey(QStringLiteral("open_file")));
    QAction *newWindow = menu->addAction(QStringLiteral("새 플레이어 창 열기 (공유 PCM 다중 재생)"), this, [] {
        // Starts a separate copy of this program with --new-window, run from the program's own
        // folder; the result of the launch is not checked.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--new-window")},
                                QCoreApplication::applicationDirPath());
    });
    newWindow->setToolTip(QStringLiteral("현재 창을 포함한 모든 푸레담솔를 공유 PCM으로 전환해 동시에 재생합니다."));
    QAction *openUrl = menu->addAction(QStringLiteral("URL 열기... (YouTube/스트리밍)"), this, &MainWindow::onOpenUrl);
    openUrl->setShortcut(keyBindings_->activeKey(QStringLiteral("open_url")));

    QMenu *recentMenu = menu->addMenu(QStringLiteral("최근 파일"));
    const QStringList recent = SettingKeys::RecentFiles.read(settings_);
    for (const QString &path : recent) {
        // The path is captured by value and checked again when the item is chosen, so a file
        // removed since the list was written does nothing.
        QAction *item = recentMenu->addAction(DisplayText::clean(QFileInfo(path).fileName()), this, [this, path] {
            if (QFileInfo::exists(path))
                openFiles({path});
        });
        item->setToolTip(DisplayText::bounded(path));
    }
    if (recent.isEmpty()) {
        recentMenu->addAction(QStringLiteral("최근 파일 없음"))->setEnabled(false);
    } else {
        recentMenu->addSeparator();
        // Because the menu is rebuilt on every opening, the next opening after this shows "최근 파일
        // 없음".
        recentMenu->addAction(QStringLiteral("목록 지우기"), this,
                              [this] { SettingKeys::RecentFiles.remove(settings_); });
    }
    menu->addSeparator();

    QAction *playPause = menu->addAction(isPlaying ? QStringLiteral("일시정지") : QStringLiteral("재생"), this,
                                         &MainWindow::requestPlayPause);
    QAction *stop = menu->addAction(QStringLiteral("정지"), core, &MpvCore::stop);
    QAction *prev = menu->addAction(QStringLiteral("이전"), core, [core] { Transport::previous(core); });
    QAction *next = menu->addAction(QStringLiteral("다음"), core, [core] { Transport::next(core); });
    QAction *mute = menu->addAction(QStringLiteral("음소거"));
    mute->setCheckable(true);
    mute->setChecked(core->announcedMuted());
    // Follows the item's new checked state instead of flipping the announced mute, so the item and
    // the core agree.
    connect(mute, &QAction::triggered, core, [core](bool checked) { core->setMute(checked); });
    for (QAction *action : {stop, prev, next, mute})
        action->setEnabled(hasMedia);
    // After the end or Stop nothing is loaded, but "재생" starts the last entry again.
    playPause->setEnabled(hasMedia || canRestart());
    menu->addSeparator();

    QMenu *audioMenu = menu->addMenu(QStringLiteral("오디오 트랙"));
    const QVariantList audioTracks = MpvCore::tracksOfType(core->trackList(), QStringLiteral("audio"));
    // Compared with each audio track's id below; the group is exclusive, so at most one item ends
    // up checked.
    const qlonglong aid = core->announced(MpvProperty::Aid).toLongLong(); // 0 for "no"
    // Parented to the submenu, so it is deleted with the menu.
    auto *audioGroup = new QActionGroup(audioMenu);
    audioGroup->setExclusive(true);
    for (const QVariant &value : audioTracks) {
        const QVariantMap track = value.toMap();
        const int id = track.value(QStringLiteral("id")).toInt();
        QAction *item = audioMenu->addAction(trackLabel(track, QStringLiteral("오디오"), true));
        item->setCheckable(true);
        item->setChecked(id == aid);
        audioGroup->addAction(item);
        connect(item, &QAction::triggered, core, [core, id] { core->setAudioTrack(id); });
    }
    if (audioTracks.isEmpty())
        audioMenu->addAction(QStringLiteral("오디오 트랙 없음"))->setEnabled(false);

    QMenu *subMenu = menu->addMenu(QStringLiteral("자막"));
    QAction *search = subMenu->addAction(QStringLiteral("자막 자동 검색 (OpenSubtitles)"), this,
                                         &MainWindow::onSubtitleSearch);
    // An empty string means the search may run; otherwise the same text explains why the item is
    // greyed out.
    const QString searchBlocker = subtitleSearchBlocker(currentFile_);
    search->setEnabled(searchBlocker.isEmpty());
    search->setToolTip(searchBlocker);
    subMenu->setToolTipsVisible(true);
    subMenu->addSeparator();
    auto *subGroup = new QActionGroup(subMenu);
    subGroup->setExclusive(true);
    const qlonglong sid = core->announced(MpvProperty::Sid).toLongLong();
    QAction *off = subMenu->addAction(QStringLiteral("자막 끄기"));
    off->setCheckable(true);
    // The off item shares the exclusive group with the tracks, so it is checked exactly when no
    // subtitle track is selected.
    off->setChecked(sid == 0);
    subGroup->addAction(off);
    connect(off, &QAction::triggered, core, [core] { core->setSubtitleTrack(0); });
    subMenu->addSeparator();
    const QVariantList subTracks = MpvCore::tracksOfType(core->trackList(), QStringLiteral("sub"));
    for (const QVariant &value : subTracks) {
        const QVariantMap track = value.toMap();
        const int id = track.value(QStringLiteral("id")).toInt();
        QAction *item = subMenu->addAction(trackLabel(track, QStringLiteral("자막"), false));
        item->setCheckable(true);
        item->setChecked(id == sid);
        subGroup->addAction(item);
        connect(item, &QAction::triggered, core, [core, id] { core->setSubtitleTrack(id); });
    }
    if (subTracks.isEmpty())
        subMenu->addAction(QStringLiteral("자막 트랙 없음"))->setEnabled(false);
    menu->addSeparator();

    QMenu *sizeMenu = menu->addMenu(QStringLiteral("화면 크기"));
    struct Size { const char *text; int num; int den; };
    // No key sets a size (S stops and 1 does nothing), so the items name none.
    for (const Size &s : {Size{"50%", 1, 2}, Size{"100%", 1, 1}, Size{"150%", 3, 2}, Size{"200%", 2, 1}}) {
        // Copied out because s refers into a temporary initializer list that is gone by the time
        // the lambda runs.
        const int num = s.num;
        const int den = s.den;
        sizeMenu->addAction(QString::fromUtf8(s.text), this, [this, core, num, den] {
            // The size is read when the item is chosen, not when the menu opened; with no video
            // size announced (0) nothing is resized.
            const int w = core->announced(MpvProperty::VideoParamsWidth).toInt();
            const int h = core->announced(MpvProperty::VideoParamsHeight).toInt();
            if (w > 0 && h > 0)
                resize(w * num / den, h * num / den + 62);
        });
    }

    QMenu *aspectMenu = menu->addMenu(QStringLiteral("화면 비율"));
    const std::pair<const char *, const char *> aspects[] = {{"원본 비율 (자동)", "-1"}, {"16:9", "16:9"},
                                                             {"4:3", "4:3"}, {"2.35:1 (시네마스코프)", "2.35:1"},
                                                             {"1:1", "1:1"}};
    for (const auto &[text, value] : aspects) {
        // Copied into a QString because a lambda may not capture a structured binding before
        // C++20; "-1" is libmpv's value for no aspect override.
        const QString aspect = QLatin1String(value);
        aspectMenu->addAction(QString::fromUtf8(text), core, [core, aspect] {
            core->setProperty(MpvProperty::VideoAspectOverride, aspect);
        });
    }

    QMenu *multiMenu = menu->addMenu(QStringLiteral("멀티뷰"));
    multiMenu->addAction(QStringLiteral("단일 화면"), this, [this] { showSingleView(); });
    const std::pair<const char *, int> layouts[] = {{"2분할 (좌우)", 2}, {"2분할 (상하)", 3},
                                                    {"PIP (화면 속 화면)", 1}, {"4분할", 4}};
    for (const auto &[text, layout] : layouts) {
        // Copied into a plain int for the same capture rule; the number is passed on unchanged as
        // a MultiViewLayout.
        const int l = layout;
        multiMenu->addAction(QString::fromUtf8(text), this, [this, l] { toggleMultiView(MultiViewLayout(l)); });
    }

    // The key as bound now.
    const QString fullscreenKey =
        keyBindings_->activeKey(QStringLiteral("fullscreen")).toString(QKeySequence::NativeText);
    menu->addAction((fullscreen_ ? QStringLiteral("전체화면 해제  (%1)") : QStringLiteral("전체화면  (%1)"))
                        .arg(fullscreenKey),
                    this, &MainWindow::toggleFullscreen);
    menu->addSeparator();
    menu->addAction(QStringLiteral("화면 캐치  (C)"), this, &MainWindow::takeScreenshot);

    QMenu *abMenu = menu->addMenu(QStringLiteral("구간 반복 (A-B)"));
    // The keys that set the points are A and B (I shows the position).
    // Through the expert panel, as the keys do, so its A-B display shows
    // the loop whichever way it was set.
    abMenu->addAction(QStringLiteral("A 지점 설정  (A)"), this, [this] {
        // The panel may not exist yet, so it is created (hidden) before toolPanel_ is used.
        ensureProFeaturesPanel();
        toolPanel_->setPointA();
    });
    abMenu->addAction(QStringLiteral("B 지점 설정  (B)"), this, [this] {
        ensureProFeaturesPanel();
        toolPanel_->setPointB();
    });
    abMenu->addAction(QStringLiteral("구간 반복 해제"), this, [this] {
        ensureProFeaturesPanel();
        toolPanel_->clearAbLoop();
    });

    QMenu *speedMenu = menu->addMenu(QStringLiteral("재생 속도"));
    const std::pair<const char *, double> speeds[] = {{"0.25x (매우 느리게)", 0.25}, {"0.5x  (느리게)", 0.5},
                                                      {"0.75x", 0.75}, {"1.0x  (정상)", 1.0}, {"1.25x", 1.25},
                                                      {"1.5x  (빠르게)", 1.5}, {"2.0x  (매우 빠르게)", 2.0}};
    for (const auto &[text, factor] : speeds) {
        // The 'g' format drops trailing zeros, so 1.0 is sent as "1" and 0.25 as "0.25".
        const QString value = QString::number(factor, 'g', 6);
        speedMenu->addAction(QString::fromUtf8(text), core, [core, value] {
            core->command({MpvCommand::Set, MpvProperty::Speed, value});
        });
    }
    menu->addSeparator();
    QAction *settings = menu->addAction(QStringLiteral("환경 설정..."), this, &MainWindow::onSettingsRequested);
    settings->setShortcut(keyBindings_->activeKey(QStringLiteral("settings")));
    menu->addSeparator();
    QAction *quit = menu->addAction(QStringLiteral("푸레담솔 종료"), this, &QWidget::close);
    // Only the label text; keyPressEvent's Alt+F4 case is what closes the window where no window
    // manager does.
    quit->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
    return menu;
}
