// What the window shows between handing libmpv a file and libmpv's word on
// it: nothing of the file before (its clock, format and title go at once),
// and for a web address, which may take a minute to answer or fail, a black
// surface with a busy sign and "취소", then, should it fail, why, until the
// user closes it.
#include "app/MainWindow.h"

#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/Redaction.h"
#include "base/WebAddress.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "online/SMTCManager.h"
#include "player/CompactPlayerWidget.h"
#include "player/ControlBar.h"
#include "player/MiniPlayerWidget.h"
#include "player/OpeningPanel.h"
#include "player/TitleBar.h"

void MainWindow::clearClocks()
{
    position_ = 0.0;
    duration_ = 0.0;
    controlBar_->clearMedia();
    if (musicView_)
        musicView_->setPosition(0.0, 0.0);
    if (compactPlayer_)
        compactPlayer_->setPosition(0.0, 0.0);
    if (miniPlayer_)
        miniPlayer_->setPosition(0.0, 0.0);
    if (smtc_)
        smtc_->clearTimeline();
}

void MainWindow::noteHandOver(const QString &url)
{
    clearClocks();
    controlBar_->setPlaying(false); // until libmpv has the new file
    titleBar_->setMediaFormat(QString());
    updateWindowTitle(QString()); // the new file's name comes when libmpv has it
    if (musicView_) {
        // Nor does the music view keep the track before's name and details.
        musicView_->showPendingTrack(QString());
        updatePopupTracks();
    }
    if (smtc_) {
        // Nor the desktop's controls: nothing plays until libmpv has it.
        smtc_->updateMetadata(QString(), QString(), QString(), QPixmap());
        smtc_->setStopped();
    }
    if (!WebAddress::isWebAddress(url) || musicMode_) {
        openingAddress_.clear();
        if (openingPanel_)
            openingPanel_->dismiss();
        return;
    }
    if (!openingPanel_) {
        openingPanel_ = new OpeningPanel(videoWidget_);
        connect(openingPanel_, &OpeningPanel::cancelRequested, this, [this] {
            openingAddress_.clear();
            if (MpvCore *core = engine())
                core->stop();
            showOsdMessage(QStringLiteral("주소 열기를 취소했습니다"), 2000);
        });
        MpvCore *core = engine();
        connect(core, &MpvCore::fileLoaded, openingPanel_, [this] {
            openingAddress_.clear();
            openingPanel_->dismiss();
        });
        connect(core, &MpvCore::playbackStopped, openingPanel_, [this] {
            if (openingPanel_->isOpening()) {
                openingAddress_.clear();
                openingPanel_->dismiss();
            }
        });
        connect(core, &MpvCore::loadFailed, openingPanel_, [this](const QString &path, const QString &reason) {
            if (openingAddress_.isEmpty() || path != openingAddress_)
                return;
            openingAddress_.clear();
            openingPanel_->showFailed(FileNames::shownName(addressAsAsked(path)), reason);
        });
    }
    openingAddress_ = url;
    // libmpv keeps the last frame of the file before until the address
    // answers: the surface shows black, not that file, meanwhile.
    videoWidget_->setPlaceholderVisible(true);
    openingPanel_->showOpening(DisplayText::bounded(redactAddress(addressAsAsked(url))));
}
