/*
 * Shows one advertisement in a small toast window. showAd stores the ad, works out its seconds on
 * screen and its picture address, starts a size-limited download, places the window at the owner's
 * bottom-right corner and starts two timers. The single-shot close timer ends the toast through
 * dismiss, while the repeating countdown timer only updates the label. A finished download is
 * decoded on a worker thread and checked against pictureGeneration_ twice, so a picture from an
 * earlier showAd never replaces a newer one.
 */
#include "web/SplashAdWidget.h"

#include "engine/GuardedNetworkAccess.h"
#include "engine/ReplyLimits.h"

#include <QBuffer>
#include <QDebug>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

const QString kPlaceholderText = QStringLiteral("광고");
constexpr int kDefaultSeconds = 3;
constexpr QSize kPictureSize(296, 60);

QString countdownText(int seconds)
{
    return QStringLiteral("광고 %1초 후 종료").arg(seconds);
}

// Decodes the picture scaled to the label, away from the GUI thread.
QImage decodePicture(const QByteArray &bytes, const QSize &box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A body that is not a readable image gives a null image here, which the watcher in
    // onImageLoaded turns into the placeholder text.
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

SplashAdWidget::SplashAdWidget(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , opener_([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , thumbnailHost_(QStringLiteral("https://img.youtube.com"))
    , closeTimer_(new QTimer(this))
    , countdownTimer_(new QTimer(this))
    , network_(new GuardedNetworkAccess(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A toast does not take the keyboard away from the player.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(320, 90);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    pictureLabel_ = new QLabel(this);
    pictureLabel_->setObjectName(QStringLiteral("adPicture"));
    pictureLabel_->setFixedSize(kPictureSize);
    pictureLabel_->setAlignment(Qt::AlignCenter);
    pictureLabel_->setStyleSheet(QStringLiteral("background: #111; border-radius: 4px;"));
    layout->addWidget(pictureLabel_);
    countdownLabel_ = new QLabel(this);
    countdownLabel_->setObjectName(QStringLiteral("adCountdown"));
    countdownLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countdownLabel_->setStyleSheet(QStringLiteral("color: #444; font-size: 11px; background: transparent;"));
    layout->addWidget(countdownLabel_);

    closeTimer_->setSingleShot(true);
    connect(closeTimer_, &QTimer::timeout, this, &SplashAdWidget::onTimeout);
    connect(countdownTimer_, &QTimer::timeout, this, &SplashAdWidget::onCountdownTick);
    // The toast stays hidden until showAd places and shows it.
    hide();
}

void SplashAdWidget::prepareWindow()
{
    // Once the native window exists, repeat calls return at once; polishing and activating the
    // layout first means create() builds the window at its final styled size.
    if (testAttribute(Qt::WA_WState_Created))
        return;
    ensurePolished();
    layout()->activate();
    create();
}

QString SplashAdWidget::youtubeVideoId(const QString &address)
{
    const QUrl url(address);
    if (url.hasQuery())
        return QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    return url.path().split(QLatin1Char('/'), Qt::KeepEmptyParts).constLast();
}

QUrl SplashAdWidget::pictureUrl(const QJsonObject &ad, const QUrl &thumbnailHost)
{
    const QString type = ad.value(QStringLiteral("type")).toString();
    const QString media = ad.value(QStringLiteral("media_url")).toString();
    // Any other type, or a missing media address, means no download and the placeholder text.
    if (media.isEmpty() || (type != QLatin1String("image") && type != QLatin1String("youtube")))
        return {};
    // A YouTube address whose id comes out empty falls through, and the media address itself is
    // fetched as the picture.
    if (type == QLatin1String("youtube")) {
        const QString id = youtubeVideoId(media);
        if (!id.isEmpty()) {
            QUrl thumbnail = thumbnailHost;
            // setPath replaces any path the host has; id "abc" gives the path
            // "/vi/abc/mqdefault.jpg" on that host.
            thumbnail.setPath(QStringLiteral("/vi/%1/mqdefault.jpg").arg(id));
            return thumbnail;
        }
    }
    return QUrl(media);
}

// toInt falls back to 3 when the value is missing or not a number; 0 becomes 1 and 120 becomes 30.
int SplashAdWidget::shownSeconds(const QJsonObject &ad)
{
    // However long the advertisement asks for, the toast closes on its own.
    return std::clamp(ad.value(QStringLiteral("duration_sec")).toInt(kDefaultSeconds), kMinSeconds, kMaxSeconds);
}

void SplashAdWidget::showAd(const QJsonObject &ad)
{
    if (ad.isEmpty())
        return;
    prepareWindow();
    currentAd_ = ad;
    remainingSeconds_ = shownSeconds(ad);
    countdownLabel_->setText(countdownText(remainingSeconds_));

    // The generation is raised before the download starts, so every reply from an earlier showAd
    // carries a smaller number and is dropped.
    const quint64 generation = ++pictureGeneration_;
    pictureLabel_->clear();
    const QUrl picture = pictureUrl(ad);
    if (picture.isEmpty()) {
        showPlaceholder();
    } else {
        QNetworkRequest request(picture);
        GuardedNetworkAccess::setBodyLimit(request, ReplyLimits::Picture);
        QNetworkReply *reply = network_->get(request);
        reply->setProperty("adGeneration", generation);
        connect(reply, &QNetworkReply::finished, this, &SplashAdWidget::onImageLoaded);
    }

    // Example: an owner at global (100, 100) of size 800 x 600 has right 899 and bottom 699, so
    // the toast moves to (571, 601).
    if (QWidget *owner = parentWidget()) {
        const QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
        move(area.right() - width() - 8, area.bottom() - height() - 8);
    }
    show();
    raise();
    // With 5 seconds and secondMs 1000, the toast closes after 5000 ms and the label ticks every
    // 1000 ms; a new showAd restarts both timers.
    closeTimer_->start(remainingSeconds_ * timing_.secondMs);
    countdownTimer_->start(timing_.secondMs);
}

void SplashAdWidget::onCountdownTick()
{
    --remainingSeconds_;
    countdownLabel_->setText(countdownText(remainingSeconds_));
    // Stopping at zero only ends the ticks; the close timer, not this one, closes the toast.
    if (remainingSeconds_ <= 0)
        countdownTimer_->stop();
}

void SplashAdWidget::showPlaceholder()
{
    pictureLabel_->setText(kPlaceholderText);
}

void SplashAdWidget::onImageLoaded()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Deletion is deferred, so reading the body further down is still valid.
    reply->deleteLater();
    const quint64 generation = reply->property("adGeneration").toULongLong();
    if (generation != pictureGeneration_)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        showPlaceholder();
        return;
    }
    auto *watcher = new QFutureWatcher<QImage>(this);
    // The decode can finish after a newer showAd, so the captured generation is checked again
    // here.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != pictureGeneration_)
            return;
        const QImage image = watcher->result();
        if (image.isNull())
            showPlaceholder();
        else
            pictureLabel_->setPixmap(QPixmap::fromImage(image));
    });
    // The image is decoded scaled to the label's size, 296 x 60, keeping its aspect ratio.
    watcher->setFuture(QtConcurrent::run(decodePicture, reply->readAll(), pictureLabel_->size()));
}

// Both the timeout and a click come through here, so closed is emitted once per shown toast either
// way.
void SplashAdWidget::dismiss()
{
    countdownTimer_->stop();
    closeTimer_->stop();
    hide();
    emit closed();
}

void SplashAdWidget::onTimeout()
{
    dismiss();
}

void SplashAdWidget::mousePressEvent(QMouseEvent *event)
{
    // Other buttons neither open anything nor close the toast.
    if (event->button() != Qt::LeftButton)
        return;
    const QString clickUrl = currentAd_.value(QStringLiteral("click_url")).toString();
    if (!clickUrl.isEmpty()) {
        const QUrl target(clickUrl);
        const QString scheme = target.scheme().toLower();
        // Only web addresses: an advertisement must not make the desktop open
        // a local file or start a program through another scheme.
        if (target.isValid() && !target.host().isEmpty()
            && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            opener_(target);
        else
            qWarning() << "[Ad] 웹 주소가 아닌 광고 링크는 열지 않습니다";
    }
    // The click is reported even when the address was missing or refused; a missing id reports 0.
    emit clicked(currentAd_.value(QStringLiteral("id")).toInt(0),
                 currentAd_.value(QStringLiteral("slot")).toString());
    dismiss();
}

void SplashAdWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(10, 10, 10, 230));
    painter.setPen(QColor(30, 30, 30, 255));
    // Inset by one pixel so the border pen stays inside the widget; with the translucent
    // background set in the constructor, the corners outside the rounded rectangle stay
    // see-through.
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 8, 8);
}
