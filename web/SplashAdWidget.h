#pragma once

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QNetworkAccessManager;
class QTimer;

// The advertisement toast: a frameless 320 x 90 window at the bottom right of
// the main window that shows one advertisement for a few seconds with a
// countdown, and opens the advertiser's address when clicked.
class SplashAdWidget : public QWidget
{
    Q_OBJECT

public:
    // The toast's clock. The default is the player's; tests shorten it.
    struct Timing
    {
        int secondMs = 1000; // one second of the countdown
    };
    // The longest and shortest time on screen, whatever the advertisement says.
    static constexpr int kMinSeconds = 1;
    static constexpr int kMaxSeconds = 30;

    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit SplashAdWidget(QWidget *parent = nullptr);

    void setTiming(const Timing &timing) { timing_ = timing; }
    // Opens click addresses; the default hands them to the desktop's browser.
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }
    // Where YouTube's thumbnail images are fetched from.
    void setThumbnailHost(const QUrl &host) { thumbnailHost_ = host; }

    void showAd(const QJsonObject &ad);
    // Makes and styles the toast's window ahead of its use, so an advertisement
    // arriving in the middle of playback does not pay for it. Idempotent;
    // showAd does it itself when it has not happened.
    void prepareWindow();

    int remainingSeconds() const { return remainingSeconds_; }
    // The picture the toast fetches for an advertisement; empty when it shows
    // the text "광고" without fetching anything.
    QUrl pictureUrl(const QJsonObject &ad) const { return pictureUrl(ad, thumbnailHost_); }
    // The same, with YouTube's thumbnails from `thumbnailHost`.
    static QUrl pictureUrl(const QJsonObject &ad, const QUrl &thumbnailHost);
    // How many seconds the toast shows the advertisement.
    static int shownSeconds(const QJsonObject &ad);
    // The video id of a YouTube address: its "v" query item when it has a
    // query, else the last segment of its path (empty after a trailing "/").
    static QString youtubeVideoId(const QString &address);

Q_SIGNALS:
    void clicked(int adId, const QString &slot);
    void closed();

public Q_SLOTS:
    void onImageLoaded();
    void onTimeout();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onCountdownTick();
    void showPlaceholder();
    void dismiss();

    Timing timing_;
    UrlOpener opener_;
    QUrl thumbnailHost_;
    QLabel *pictureLabel_ = nullptr;
    QLabel *countdownLabel_ = nullptr;
    QTimer *closeTimer_ = nullptr;
    QTimer *countdownTimer_ = nullptr;
    QNetworkAccessManager *network_ = nullptr;
    QJsonObject currentAd_;
    int remainingSeconds_ = 3;
    // Which showAd a picture belongs to: a late picture of an earlier
    // advertisement is dropped.
    quint64 pictureGeneration_ = 0;
};
