#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QTimer;
class SecretStore;

// Last.fm scrobbling client. It reads the user's switch and the API key from
// the account store, and the session key and the API secret from the
// SecretStore, with the built-in application key and secret as defaults.
//
// The main window feeds it: startTrack when a track starts, setPlaying as
// playback pauses and resumes, checkProgress on position reports, endTrack
// when the file goes. A track of more than 30 s is scrobbled once half of it,
// or four minutes, have played, paused time not counted.
//
// Sign-in follows Last.fm's desktop flow: a token from the API, the
// authorisation page opened in the browser with it, then the session fetched
// with the token once the user has allowed access.
class ScrobbleManager : public QObject
{
    Q_OBJECT

public:
    // Where the feeder reads the time; tests drive a clock of their own.
    struct Clock
    {
        std::function<qint64()> monotonicMs; // for played time
        std::function<qint64()> unixSeconds; // the scrobble's timestamp
    };

    // Shipped intervals of the sign-in; tests set shorter ones.
    struct Timing
    {
        int sessionPollMs = 3000; // asks whether the user has allowed access yet
        int sessionPollLimit = 200; // then gives up (10 minutes)
    };

    // Opens an address in the user's browser; true when it could.
    using UrlOpener = std::function<bool(const QUrl &)>;

    using Params = QMap<QString, QString>;

    explicit ScrobbleManager(QObject *parent = nullptr);

    void setClock(const Clock &clock);
    void setTiming(const Timing &timing);
    void setUrlOpener(const UrlOpener &opener);

    bool isEnabled() const { return enabled_; }
    // Reads the switch and the API key from the account store again (the
    // settings dialog has changed them).
    void reloadSettings();
    QString apiKey() const { return apiKey_; }
    QString sessionKey() const { return sessionKey_; }
    // Reads the session key and the API secret from the SecretStore (once;
    // done at construction when scrobbling is switched on); credentialsReady
    // follows.
    void loadCredentials();
    bool credentialsLoaded() const { return secretReads_ == 0; }
    bool isScrobbled() const { return scrobbledFlag_; }
    bool isSigningIn() const { return signingIn_; }

    // Logout: forgets the session key here and in the SecretStore.
    void clearSessionKey();
    // Why the session as it is now could not be kept in (or, after a
    // logout, taken out of) the SecretStore, for the user; empty when it
    // was. A session that could not be saved still works for this run.
    QString sessionStoreProblem() const { return sessionStoreProblem_; }

    // Last.fm's web authorisation page for this application, with the
    // callback the desktop has no handler for; the sign-in uses tokenAuthUrl.
    QUrl authUrl() const;
    // The authorisation page for a token of the desktop flow.
    QUrl tokenAuthUrl(const QString &token) const;

    // Feeding.
    void startTrack(const QString &title, const QString &artist, const QString &album, double durationSec,
                    bool playing);
    void setPlaying(bool playing);
    void checkProgress();
    void endTrack();
    // Milliseconds of the current track played so far.
    qint64 playedMs() const;
    // The track startTrack last fed (empty before any).
    QString currentTitle() const { return title_; }
    QString currentArtist() const { return artist_; }

    // Sign-in through the desktop token flow; ends in sessionKeyFetched or error.
    void startSignIn();
    void cancelSignIn();

    // MD5 of every parameter but "format" as name and value, in name order,
    // followed by the secret; lower-case hexadecimal.
    static QString signature(const Params &params, const QString &secret);
    // The form body: name=value pairs in name order, fully percent-encoded.
    static QByteArray formBody(const Params &params);

    // Built-in application credentials, used when the stores hold none.
    static const QString DefaultApiKey;
    static const QString DefaultApiSecret;
    // Tracks this short are never scrobbled; none waits longer than the cap.
    static constexpr qint64 MinTrackMs = 30000;
    static constexpr qint64 MaxWaitMs = 240000;

Q_SIGNALS:
    void scrobbled(const QString &title, const QString &artist);
    void error(const QString &msg);
    void nowPlayingUpdated(const QString &title, const QString &artist);
    void authRequired(const QString &authUrl);
    void sessionKeyFetched(const QString &sessionKey);
    void credentialsReady();
    // The session key or sessionStoreProblem() changed.
    void sessionStateChanged();

public Q_SLOTS:
    void onScrobbleTimer();

public:
    // What a signed request came back with.
    struct ApiResult
    {
        bool ok = false;
        int apiError = 0;  // Last.fm's error code, 0 for none
        QString message;   // for the user, when !ok
        QJsonObject body;
    };
    // Reads the body of an API reply; networkError is the transport's
    // failure for the user, empty when the request went through.
    static ApiResult readApiReply(const QByteArray &body, const QString &networkError);

private:
    using ResultHandler = std::function<void(const ApiResult &)>;

    void scrobble();
    void sendScrobble();
    void withCredentials(const std::function<void()> &next);
    void requestToken();
    void postSigned(Params params, const ResultHandler &done);
    void arm();
    void requestSession();
    void failSignIn(const QString &message);
    void storeSessionKey(const QString &key);
    static QUrl allowedAddress(const QString &address);

    QNetworkAccessManager *network_ = nullptr;
    QTimer *scrobbleTimer_ = nullptr;
    QTimer *sessionPollTimer_ = nullptr;
    SecretStore *secrets_ = nullptr;
    Clock clock_;
    Timing timing_;
    UrlOpener opener_;

    bool enabled_ = false;
    QString apiKey_;
    QString apiSecret_;
    QString sessionKey_;
    QString sessionStoreProblem_;
    QUrl apiUrl_;
    QUrl authPageUrl_;
    int secretReads_ = -1; // -1 not asked, then reads outstanding
    bool sessionKeyChanged_ = false; // by a sign-in or a logout, after the read began
    QList<std::function<void()>> waitingForSecrets_;

    QString title_;
    QString artist_;
    QString album_;
    qint64 timestamp_ = 0;
    bool scrobbledFlag_ = false;

    // Feeder: the threshold of the current track (-1: never), the time played
    // before the running stretch, when that stretch began (-1: paused), and
    // whether this track's one request has gone out.
    qint64 thresholdMs_ = -1;
    qint64 playedBeforeMs_ = 0;
    qint64 playingSinceMs_ = -1;
    bool requestSent_ = false;

    bool signingIn_ = false;
    QString token_;
    int sessionPolls_ = 0;
    quint64 signInGeneration_ = 0;
};
