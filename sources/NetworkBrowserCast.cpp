// The cast tab of the network page: finds a Chromecast receiver by asking
// every address of this machine's /24 for the receiver's device information,
// and asks a receiver over HTTP to launch its player with a stream address.
#include "sources/NetworkBrowserWidget.h"

#include "base/NextTurn.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/MpvCore.h"
#include "engine/ReplyLimits.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// One style shared by the intro and the status label, so hints and results look alike.
const QString kCastHintStyle = QStringLiteral("color:#888; font-size:11px; background:transparent;");

} // namespace

// Builds the cast page and keeps the address field, the cast button and the status label in
// members, which scanForChromecast and onCastStart read and write. The scan button is reached only
// through its connection. The page is returned without a parent, so the caller must take ownership
// of it.
QWidget *NetworkBrowserWidget::buildCastTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *intro = new QLabel(QStringLiteral("재생 중인 미디어를 스마트 TV나 오디오 기기로 무선 캐스팅합니다.\n"
                                            "크롬캐스트: 같은 Wi-Fi에 연결된 기기의 IP를 입력하세요.\n"
                                            "AirPlay: Apple TV 또는 AirPlay 지원 기기의 IP를 입력하세요."));
    intro->setWordWrap(true);
    intro->setStyleSheet(kCastHintStyle);
    // The device on the left, the search and what happened on the right.
    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    left->addWidget(intro);

    auto *deviceGroup = new QGroupBox(QStringLiteral("캐스팅 대상 기기"));
    QVBoxLayout *deviceLayout = groupLayout(deviceGroup);
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("기기 IP:"));
    caption->setFixedWidth(60);
    row->addWidget(caption);
    castIpEdit_ = new QLineEdit;
    castIpEdit_->setObjectName(QStringLiteral("castIpEdit"));
    castIpEdit_->setPlaceholderText(QStringLiteral("192.168.1.xxx"));
    row->addWidget(castIpEdit_, 1);
    deviceLayout->addLayout(row);
    castButton_ = new QPushButton(QStringLiteral("캐스팅 시작"));
    castButton_->setObjectName(QStringLiteral("castButton"));
    castButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background:#1565c0; color:#fff; border:none;  border-radius:4px; padding:6px 16px; "
        "font-size:12px; font-weight:600; }QPushButton:hover { background:#1976d2; }"
        "QPushButton:disabled { background:#1a1a1a; color:#444; }"));
    deviceLayout->addWidget(castButton_);
    left->addWidget(deviceGroup);
    left->addStretch();

    auto *guideGroup = new QGroupBox(QStringLiteral("캐스팅 안내"));
    QVBoxLayout *guideLayout = groupLayout(guideGroup);
    auto *guide = new QLabel(QStringLiteral("크롬캐스트 네이티브 Cast 프로토콜로 미디어를 전송합니다.\n"
                                            "같은 Wi-Fi 네트워크에 연결된 크롬캐스트 기기의 IP를 입력하거나\n"
                                            "아래 검색 버튼으로 자동 검색합니다. (포트: 8009)"));
    guide->setWordWrap(true);
    guide->setStyleSheet(QStringLiteral("color:#555; font-size:10px; background:transparent;"));
    guideLayout->addWidget(guide);
    auto *scanButton = new QPushButton(QStringLiteral("크롬캐스트 자동 검색"));
    scanButton->setStyleSheet(QStringLiteral(
        "QPushButton { background:#1a3a5c; color:#4fc3f7; border:1px solid #4fc3f7;  border-radius:4px; "
        "padding:5px 14px; font-size:11px; }QPushButton:hover { background:#1e4a6e; }"));
    guideLayout->addWidget(scanButton, 0, Qt::AlignLeft);
    right->addWidget(guideGroup);

    castStatusLabel_ = new QLabel;
    castStatusLabel_->setObjectName(QStringLiteral("castStatusLabel"));
    castStatusLabel_->setWordWrap(true);
    castStatusLabel_->setStyleSheet(kCastHintStyle);
    right->addWidget(castStatusLabel_);
    right->addStretch();
    // Both columns get a stretch of 1, so they share the width evenly.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns);
    layout->addStretch();

    connect(castButton_, &QPushButton::clicked, this, &NetworkBrowserWidget::onCastStart);
    connect(scanButton, &QPushButton::clicked, this, &NetworkBrowserWidget::scanForChromecast);
    return page;
}

// Goes through the interfaces in Qt's order, skips any that are down or loopback, and returns the
// first IPv4 address it finds. With no such address it returns an empty string, which callers
// treat as no network.
QString NetworkBrowserWidget::firstLocalIpv4Address()
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
        }
    }
    return {};
}

// localAddress_ is an optional callable; when it is unset, the result is empty, just as if no
// interface were found.
QString NetworkBrowserWidget::localAddress() const
{
    return localAddress_ ? localAddress_() : QString();
}

void NetworkBrowserWidget::scanForChromecast()
{
    castStatusLabel_->setText(QStringLiteral("크롬캐스트 검색 중... (포트 8009)"));
    const QString local = localAddress();
    if (local.isEmpty()) {
        castStatusLabel_->setText(QStringLiteral("네트워크 인터페이스를 찾을 수 없습니다."));
        return;
    }
    const QString prefix = local.left(local.lastIndexOf(QLatin1Char('.')) + 1);
    castStatusLabel_->setText(QStringLiteral("서브넷 %1x 스캔 중... (백그라운드)\n"
                                             "크롬캐스트 발견 시 IP 주소가 자동 입력됩니다.")
                                  .arg(prefix));

    // One state per sweep: a second press starts its own.
    struct Sweep
    {
        bool found = false;
        bool over = false;
        int next = 1; // the next address to probe
    };
    // The sweep lives as long as any queued turn or pending reply holds its pointer, so a page
    // pressed twice runs two independent sweeps.
    auto sweep = std::make_shared<Sweep>();
    QNetworkAccessManager *manager = castManager();
    // Replies are connected with this page as context, so their handlers do not run once the page
    // is gone.
    const auto probe = [this, manager, sweep, prefix](int n) {
        const QString address = prefix + QString::number(n);
        QNetworkRequest request(
            QUrl(QStringLiteral("http://%1:%2/setup/eureka_info").arg(address).arg(castPort_)));
        // An address with no device would otherwise keep its request open; the transfer timeout
        // ends each silent probe with an error, and the reply handler ignores errors.
        request.setTransferTimeout(timing_.probeTimeoutMs);
        GuardedNetworkAccess::setBodyLimit(request, ReplyLimits::DeviceAnswer);
        QNetworkReply *reply = manager->get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply, sweep, address] {
            // deleteLater comes first so the reply is freed on every return path below.
            reply->deleteLater();
            // Only the first good answer counts; after that, or once the sweep time has run out,
            // later replies change nothing.
            if (sweep->found || sweep->over || reply->error() != QNetworkReply::NoError)
                return;
            const QByteArray body = reply->readAll();
            // Either substring is enough, so any successful body that merely contains "name" is
            // also taken as a receiver.
            if (!body.contains("cast_build_revision") && !body.contains("name"))
                return;
            sweep->found = true;
            castIpEdit_->setText(address);
            castStatusLabel_->setText(
                QStringLiteral("크롬캐스트 발견: %1\n기기 IP가 자동 입력되었습니다.").arg(address));
        });
    };
    // All 254 probes go out without waiting for answers, a few per turn of
    // the event loop so that queuing them never holds up the interface. Each
    // turn asks for the next one: turns asked for together would all run in
    // one pass of the loop, with no input or painting between them.
    struct Turn
    {
        std::function<void(int)> probe;
        std::shared_ptr<Sweep> sweep;
        QNetworkAccessManager *manager;
        void operator()() const
        {
            constexpr int kProbesPerTurn = 4;
            // At 4 probes per turn, 254 addresses take 64 turns: 63 full turns reach address 252,
            // and the last turn sends 253 and 254.
            for (int sent = 0; sent < kProbesPerTurn && sweep->next <= 254; ++sent)
                probe(sweep->next++);
            // A turn queues the next one only while addresses remain, so the chain ends by itself
            // after address 254.
            if (sweep->next <= 254)
                runNextTurn(manager, *this);
        }
    };
    runNextTurn(manager, Turn{probe, sweep, manager});
    // The timer only marks the sweep over, which stops late answers from filling the field; turns
    // still queued keep sending their probes.
    QTimer::singleShot(timing_.sweepMs, this, [sweep] { sweep->over = true; });
}

// Created on first use and parented to this page; the scan and the cast request share it.
QNetworkAccessManager *NetworkBrowserWidget::castManager()
{
    if (!castManager_)
        castManager_ = new GuardedNetworkAccess(this);
    return castManager_;
}

void NetworkBrowserWidget::onCastStart()
{
    // The receiver's address is taken as typed, trimmed, with no check that it is an IP address.
    const QString receiver = castIpEdit_->text().trimmed();
    if (receiver.isEmpty()) {
        castStatusLabel_->setText(QStringLiteral("오류: IP 주소를 입력하세요."));
        return;
    }
    // Without a player core, the method returns without any message, unlike the two checks around
    // it.
    if (!core_)
        return;
    if (core_->currentPath().isEmpty()) {
        castStatusLabel_->setText(QStringLiteral("오류: 재생 중인 파일이 없습니다."));
        return;
    }
    QString local = localAddress();
    // Falls back to the loopback address, which only this machine can reach, so a receiver
    // elsewhere cannot open that stream.
    if (local.isEmpty())
        local = QStringLiteral("127.0.0.1");
    const QString stream = QStringLiteral("http://%1:8080/stream").arg(local);
    castStatusLabel_->setText(QStringLiteral("스트리밍 URL: %1\n크롬캐스트/AirPlay 장치에서 \"Google Home\" 앱 또는\n"
                                             "\"AirPlay\" 설정에서 위 URL을 입력하세요.\n"
                                             "또는 VLC 및 호환 플레이어에서 \"\\\\%2\\stream\" 접속")
                                  .arg(stream, local));

    QNetworkRequest request(QUrl(QStringLiteral("http://%1:%2/apps/ChromeCast").arg(receiver).arg(castPort_)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    GuardedNetworkAccess::setBodyLimit(request, ReplyLimits::DeviceAnswer);
    const QByteArray body = "v=" + stream.toUtf8().toPercentEncoding();
    QNetworkReply *reply = castManager()->post(request, body);
    // The receiver and stream are captured by value, so editing the field before the answer
    // arrives does not change the message.
    connect(reply, &QNetworkReply::finished, this, [this, reply, receiver, stream] {
        // The receiver accepting the launch says nothing about playback: no
        // part of the player serves the stream address.
        if (reply->error() != QNetworkReply::NoError)
            castStatusLabel_->setText(QStringLiteral("Cast 프로토콜 전송 실패. 수동 연결:\n스트리밍 URL: %1\n"
                                                     "크롬캐스트 앱에서 위 URL을 입력하세요.")
                                          .arg(stream));
        else
            castStatusLabel_->setText(QStringLiteral("캐스팅 요청 수락됨: %1\n"
                                                     "기기가 실행 요청을 받았습니다. 재생 여부는 기기에서 "
                                                     "확인하세요.")
                                          .arg(receiver));
        // Frees the reply after its result has been shown; the connection goes with it.
        reply->deleteLater();
    });
    // Emitted as soon as the request is sent, before the receiver answers and whatever it answers.
    Q_EMIT castRequested(stream);
    saveSettings();
}
