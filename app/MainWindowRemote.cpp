// The phone remote control, started shortly after the window when the user
// has switched it on; only devices the user allowed can drive playback.
#include "app/MainWindow.h"

#include "app/RemoteControlServer.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtDebug>

void MainWindow::startRemoteServer()
{
    if (!settings_.value(QStringLiteral("remote/enabled"), false).toBool() || remoteServer_)
        return;
    remoteServer_ = new RemoteControlServer(this);
    remoteServer_->setStatusProvider([this] {
        RemoteControlServer::Status status;
        status.title = currentFile_.isEmpty() ? QString() : QFileInfo(currentFile_).fileName();
        if (MpvCore *core = engine()) {
            status.position = core->position();
            status.duration = core->duration();
            status.paused = core->isPaused();
            status.volume = core->volume();
        }
        return status;
    });
    connect(remoteServer_, &RemoteControlServer::commandReceived, this, &MainWindow::onRemoteCommand);
    connect(remoteServer_, &RemoteControlServer::pairingRequested, this, &MainWindow::askRemotePairing);
    if (!remoteServer_->listen(remotePort_))
        return;
    remoteListening_ = true;
    qInfo() << "[Remote] HTTP 리모컨 서버 시작: 포트 7373";
}

void MainWindow::onRemoteCommand(RemoteControlServer::Command command, double argument)
{
    MpvCore *core = engine();
    if (!core)
        return;
    switch (command) {
    case RemoteControlServer::Command::Play: core->play(); break;
    case RemoteControlServer::Command::Pause: core->pause(); break;
    case RemoteControlServer::Command::Toggle: core->togglePause(); break;
    case RemoteControlServer::Command::Next: core->command({QStringLiteral("playlist-next")}); break;
    case RemoteControlServer::Command::Prev: core->command({QStringLiteral("playlist-prev")}); break;
    case RemoteControlServer::Command::Seek: core->seek(argument, false); break;
    case RemoteControlServer::Command::Volume: core->setVolume(int(argument)); break;
    }
}

void MainWindow::askRemotePairing(const QString &requestId, const QString &peerAddress)
{
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("리모컨 연결 요청"),
                                QStringLiteral("%1 기기가 스마트폰 리모컨으로 연결하려고 합니다.\n"
                                               "이 기기가 재생을 제어하도록 허용할까요?")
                                    .arg(peerAddress),
                                QMessageBox::NoButton, this);
    QPushButton *allow = box->addButton(QStringLiteral("허용"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("거부"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, allow, requestId] {
        if (!remoteServer_)
            return;
        if (box->clickedButton() == allow)
            remoteServer_->approvePairing(requestId);
        else
            remoteServer_->rejectPairing(requestId);
    });
    box->open(); // never blocks the window while the phone waits
}
