// The phone remote control, started shortly after the window when the user
// has switched it on. Only a phone that opened the pairing address (it carries
// the token) can drive playback or read what is playing.
#include "app/MainWindow.h"
#include "base/FileNames.h"

#include "app/TransportLink.h"
#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "online/RemoteControlServer.h"

#include <QFileInfo>
#include <QtDebug>

namespace {
// The notice that the remote could not start stays long enough to be read.
constexpr int kRemoteNoticeMs = 6000;
} // namespace

void MainWindow::startRemoteServer()
{
    if (!SettingKeys::RemoteEnabled.read(settings_) || remoteServer_ || remoteStarting_)
        return;
    if (!remoteToken_.isEmpty()) {
        listenForRemote(remoteToken_);
        return;
    }
    // The pairing token comes from the secret store, a moment later.
    remoteStarting_ = true;
    remoteTokenError_.clear();
    RemoteControlServer::readToken(this, [this](const QString &token, const QString &error) {
        remoteStarting_ = false;
        if (token.isEmpty()) {
            qWarning().noquote() << "[Remote] 페어링 정보를 읽을 수 없어 리모컨 서버를 시작하지 않음:" << error;
            // Switched on, yet nothing listens: the user is told why.
            remoteTokenError_ = error.isEmpty() ? QStringLiteral("비밀 정보를 저장하지 못했습니다.") : error;
            showOsdMessage(RemoteControlServer::tokenUnavailableNotice(remoteTokenError_), kRemoteNoticeMs);
            if (remoteStateShown_)
                remoteStateShown_();
            return;
        }
        remoteToken_ = token;
        // Switched off again meanwhile: nothing to start.
        if (SettingKeys::RemoteEnabled.read(settings_) && !remoteServer_)
            listenForRemote(token);
        if (remoteStateShown_)
            remoteStateShown_();
    });
}

void MainWindow::readRemoteToken()
{
    if (remoteToken_.isEmpty()) {
        RemoteControlServer::readToken(this, [this](const QString &token, const QString &) {
            if (!token.isEmpty())
                remoteToken_ = token;
        });
    }
}

void MainWindow::listenForRemote(const QString &token)
{
    remoteServer_ = new RemoteControlServer(token, this);
    remoteServer_->setStatusProvider([this] {
        RemoteControlServer::Status status;
        // A web address may carry credentials in its query; they stay here.
        status.title = currentName_;
        MpvCore *core = engine();
        // As libmpv announced them: a phone asking every second must not
        // hold the window while libmpv's core is busy.
        if (core && core->isInitialized()) {
            status.position = core->announcedPosition();
            status.duration = core->announced(MpvProperty::Duration).toDouble();
            status.paused = core->announcedPaused();
            status.volume = core->announcedVolume();
        }
        return status;
    });
    remoteServer_->setCommandHandler([this](RemoteControlServer::Command command, double argument) {
        return onRemoteCommand(command, argument);
    });
    if (!remoteServer_->listen(remotePort_, remoteAddress_))
        return; // port in use: the server stays idle
    remoteListening_ = true;
    qInfo().noquote() << QStringLiteral("[Remote] HTTP 리모컨 서버 시작: 포트 %1").arg(remoteServer_->port());
}

void MainWindow::applyRemoteSetting()
{
    const bool wanted = SettingKeys::RemoteEnabled.read(settings_);
    if (remoteServer_ && (!wanted || !remoteServer_->isListening())) {
        // Closed now, so that the port is free for a new start at once.
        delete remoteServer_;
        remoteServer_ = nullptr;
        if (remoteListening_)
            qInfo() << "[Remote] HTTP 리모컨 서버 중지";
        remoteListening_ = false;
    }
    if (wanted)
        startRemoteServer();
}

bool MainWindow::onRemoteCommand(RemoteControlServer::Command command, double argument)
{
    MpvCore *core = engine();
    if (!core || !core->isInitialized())
        return false;
    switch (command) {
    case RemoteControlServer::Command::Play: requestPlay(); break;
    case RemoteControlServer::Command::Pause: core->pause(); break;
    case RemoteControlServer::Command::Toggle: requestPlayPause(); break;
    case RemoteControlServer::Command::Next: Transport::next(core); break;
    case RemoteControlServer::Command::Prev: Transport::previous(core); break;
    case RemoteControlServer::Command::Seek: requestSeek(argument); break;
    case RemoteControlServer::Command::Volume: core->setVolume(int(argument)); break;
    }
    return true;
}
