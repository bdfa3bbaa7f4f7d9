/*
 * Scrobbles the playing track to Last.fm and signs the user in to get a session key. The feeding
 * calls (startTrack, setPlaying, checkProgress, endTrack) count play time on an injectable clock.
 * Once the threshold is reached, a single signed track.scrobble request goes out; the threshold is
 * half the track, capped at MaxWaitMs. The session key and API secret are read from the secret
 * store only when needed, and withCredentials queues work until both reads have answered. Sign-in
 * gets a token, opens the browser page, then polls auth.getSession on a timer; a generation
 * counter drops answers meant for a cancelled sign-in. Every request goes through postSigned,
 * which adds format and api_sig and turns the reply into an ApiResult.
 */
#include "online/ScrobbleManager.h"

#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"
#include "platform/SecretStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QtDebug>

#include <algorithm>
#include <memory>

// The key used when the settings hold none after trimming; the secret below is replaced by the
// stored one when the secret store holds a non-blank value.
const QString ScrobbleManager::DefaultApiKey = QStringLiteral("9deb23fc66fcb8a6801b1ed88b3a35ae");
const QString ScrobbleManager::DefaultApiSecret = QStringLiteral("e65fa23d859128353c71343c6e473fcf");

namespace {

const QString kErrorPrefix = QStringLiteral("Last.fm API 오류: ");
const QByteArray kScrobbleUserAgent = "Quenlark/6.17.0";
// Last.fm's answer while the user has not yet allowed the token.
constexpr int kTokenNotAuthorised = 14;

// Monotonic milliseconds counted from this call by one QElapsedTimer that all copies of the lambda
// share through the shared_ptr, plus wall-clock seconds for the scrobble timestamp.
ScrobbleManager::Clock systemClock()
{
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    return {[elapsed] { return elapsed->elapsed(); },
            [] { return QDateTime::currentSecsSinceEpoch(); }};
}

// A JSON number or a numeric string, as Last.fm sends either.
qint64 jsonInteger(const QJsonValue &value)
{
    // A string that is not a number, or a missing value, gives 0, which the callers read as "not
    // accepted" or "no error code"; for example "1" and 1 both give 1.
    return value.isString() ? value.toString().toLongLong() : value.toInteger();
}

} // namespace

ScrobbleManager::ScrobbleManager(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
    , scrobbleTimer_(new QTimer(this))
    , sessionPollTimer_(new QTimer(this))
    , secrets_(new SecretStore(this))
    , clock_(systemClock())
    , opener_([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    // Single shot because arm() restarts it with the time still missing each time play state
    // changes; the precise type makes it fire close to the threshold.
    scrobbleTimer_->setSingleShot(true);
    scrobbleTimer_->setTimerType(Qt::PreciseTimer);
    connect(scrobbleTimer_, &QTimer::timeout, this, &ScrobbleManager::onScrobbleTimer);
    sessionPollTimer_->setSingleShot(true);
    // requestSession re-arms this timer itself after each "not authorised yet" answer, so polls
    // never overlap.
    connect(sessionPollTimer_, &QTimer::timeout, this, &ScrobbleManager::requestSession);

    // Kept until loadCredentials finds a stored secret.
    apiSecret_ = DefaultApiSecret;
    const QSettings store = SettingsStores::account();
    // allowedAddress gives an empty URL for an address it refuses; postSigned then fails every
    // request and requestToken cannot open the page. These two are read only here, not in
    // reloadSettings.
    apiUrl_ = allowedAddress(SettingKeys::LastfmApiUrl.read(store));
    authPageUrl_ = allowedAddress(SettingKeys::LastfmAuthUrl.read(store));
    reloadSettings();
}

void ScrobbleManager::reloadSettings()
{
    const QSettings store = SettingsStores::account();
    enabled_ = SettingKeys::LastfmEnabled.read(store);
    const QString key = SettingKeys::LastfmApiKey.read(store).trimmed();
    // An empty or whitespace-only key falls back to the default one.
    apiKey_ = key.isEmpty() ? DefaultApiKey : key;

    // The secrets are read only where Last.fm is used: a player that never
    // scrobbles never touches the keyring.
    if (enabled_ && secretReads_ < 0)
        loadCredentials();
}

void ScrobbleManager::loadCredentials()
{
    // The reads start only while the count is negative; after that it counts the reads still
    // outstanding, so a second call never reads twice.
    if (secretReads_ >= 0)
        return; // reading or read
    // Secrets arrive later, never on this call's stack; a session key set in
    // the meantime (a sign-in, a logout) wins over the stored one.
    secretReads_ = 2;
    // Both callbacks share this lambda; only the one that brings the count to 0 runs the queued
    // work and emits credentialsReady.
    auto oneRead = [this] {
        if (--secretReads_ > 0)
            return;
        // The queue is taken out before it runs, so the loop walks a list that the work it calls
        // cannot change.
        const QList<std::function<void()>> waiting = std::move(waitingForSecrets_);
        waitingForSecrets_.clear();
        for (const auto &next : waiting)
            next();
        Q_EMIT credentialsReady();
    };
    secrets_->read(SecretStore::LastfmSessionKey, this, [this, oneRead](const SecretStore::Result &result) {
        // A key set or cleared meanwhile (sessionKeyChanged_) wins, so a slow read cannot undo a
        // logout or a fresh sign-in; a failed read leaves the key as it was.
        if (result.ok && !sessionKeyChanged_)
            sessionKey_ = result.value;
        oneRead();
    });
    secrets_->read(SecretStore::LastfmApiSecret, this, [this, oneRead](const SecretStore::Result &result) {
        // A failed or blank read keeps the default secret.
        if (result.ok && !result.value.trimmed().isEmpty())
            apiSecret_ = result.value.trimmed();
        oneRead();
    });
}

void ScrobbleManager::withCredentials(const std::function<void()> &next)
{
    // When the credentials are loaded, next runs at once on this stack; otherwise it waits in the
    // queue and loadCredentials starts the reads if none are under way.
    if (credentialsLoaded()) {
        next();
        return;
    }
    waitingForSecrets_.append(next);
    loadCredentials();
}

void ScrobbleManager::setClock(const Clock &clock)
{
    clock_ = clock;
}

void ScrobbleManager::setTiming(const Timing &timing)
{
    timing_ = timing;
}

void ScrobbleManager::setUrlOpener(const UrlOpener &opener)
{
    opener_ = opener;
}

QUrl ScrobbleManager::allowedAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    if (MakerService::isAllowedUrl(url))
        return url;
    qWarning() << "[Lastfm] https가 아닌 Last.fm 주소는 사용하지 않습니다";
    return {};
}

QUrl ScrobbleManager::authUrl() const
{
    QUrl url = authPageUrl_;
    url.setQuery(QStringLiteral("api_key=%1&cb=quenlark://lastfm-auth").arg(apiKey_));
    return url;
}

QUrl ScrobbleManager::tokenAuthUrl(const QString &token) const
{
    QUrl url = authPageUrl_;
    // Both values are percent-encoded and the query is set in strict mode, so an & or = in the
    // token cannot add parameters to the page address.
    url.setQuery(QStringLiteral("api_key=%1&token=%2")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(apiKey_)),
                          QString::fromLatin1(QUrl::toPercentEncoding(token))),
                 QUrl::StrictMode);
    return url;
}

void ScrobbleManager::clearSessionKey()
{
    // Marked before clearing, so a session-key read still under way does not bring the old key
    // back.
    sessionKeyChanged_ = true;
    sessionKey_.clear();
    sessionStoreProblem_.clear();
    Q_EMIT sessionStateChanged();
    // The removal answers later; its failure is reported only while the user has not signed in
    // again (the key is still empty).
    secrets_->remove(SecretStore::LastfmSessionKey, this, [this](const SecretStore::Result &result) {
        if (result.ok || !sessionKey_.isEmpty())
            return;
        // Logged out for this run; the stored session would come back.
        sessionStoreProblem_ = QStringLiteral("키링에서 세션을 지우지 못해 다음 실행 때 다시 연결될 수 있습니다: %1")
                                   .arg(result.error);
        Q_EMIT sessionStateChanged();
        Q_EMIT error(sessionStoreProblem_);
    });
}

// --- Feeding -------------------------------------------------------------------

qint64 ScrobbleManager::playedMs() const
{
    // A negative start means paused. The running part is held at 0 or more, so a clock reading
    // below the start adds nothing. Example: 30000 played before, playing since 100000, now
    // 112000: 30000 + 12000 = 42000.
    const qint64 running = playingSinceMs_ < 0 ? 0 : std::max<qint64>(0, clock_.monotonicMs() - playingSinceMs_);
    return playedBeforeMs_ + running;
}

void ScrobbleManager::startTrack(const QString &title, const QString &artist, const QString &album,
                                 double durationSec, bool playing)
{
    scrobbleTimer_->stop();
    title_ = title;
    artist_ = artist;
    album_ = album;
    // Taken at the track's start; this is the time the scrobble reports, not the moment the
    // request is sent.
    timestamp_ = clock_.unixSeconds();
    scrobbledFlag_ = false;
    requestSent_ = false;
    playedBeforeMs_ = 0;
    playingSinceMs_ = playing ? clock_.monotonicMs() : -1;
    // The switch as the settings page left it, from this track on.
    enabled_ = SettingKeys::LastfmEnabled.read(SettingsStores::account());
    const qint64 durationMs = qint64(durationSec * 1000.0);
    // Example: a 240 s track gives 240000 ms and a threshold of 120000, unless MaxWaitMs is
    // smaller. A track no longer than MinTrackMs, one of unknown or zero length, or one with the
    // switch off gets -1 and is never scrobbled.
    thresholdMs_ = enabled_ && durationMs > MinTrackMs ? std::min(durationMs / 2, MaxWaitMs) : -1;
    // The secrets start loading now so they are likely there when the threshold comes.
    if (thresholdMs_ >= 0)
        loadCredentials();
    arm();
}

void ScrobbleManager::setPlaying(bool playing)
{
    // The same state again changes nothing, so repeated calls do not restart the running span.
    if (playing == (playingSinceMs_ >= 0))
        return;
    if (playing) {
        playingSinceMs_ = clock_.monotonicMs();
    } else {
        // The played time is frozen into playedBeforeMs_ before the start is cleared, since
        // playedMs reads both.
        playedBeforeMs_ = playedMs();
        playingSinceMs_ = -1;
    }
    arm();
    // A pause or resume reported just past the threshold scrobbles at once rather than waiting for
    // the timer.
    checkProgress();
}

void ScrobbleManager::checkProgress()
{
    if (thresholdMs_ >= 0 && !requestSent_ && !scrobbledFlag_ && playedMs() >= thresholdMs_)
        onScrobbleTimer();
}

void ScrobbleManager::endTrack()
{
    setPlaying(false);
    // With the threshold at -1, neither checkProgress nor the timer can scrobble this track any
    // more.
    thresholdMs_ = -1;
    scrobbleTimer_->stop();
}

// The timer wakes the client when the threshold comes due in play time;
// position reports usually get there first.
void ScrobbleManager::arm()
{
    if (thresholdMs_ < 0 || requestSent_ || scrobbledFlag_ || playingSinceMs_ < 0) {
        scrobbleTimer_->stop();
        return;
    }
    // Example: threshold 120000 with 90000 played starts a 30000 ms timer; a threshold already
    // passed gives 0 and fires on the next event loop turn.
    scrobbleTimer_->start(int(std::clamp<qint64>(thresholdMs_ - playedMs(), 0, MaxWaitMs)));
}

void ScrobbleManager::onScrobbleTimer()
{
    if (scrobbledFlag_ || title_.isEmpty() || requestSent_ || thresholdMs_ < 0)
        return;
    if (playedMs() < thresholdMs_) {
        // The timer can fire before play time reaches the threshold; arm() restarts it for what
        // remains.
        arm(); // woken early: wait for the rest
        return;
    }
    scrobble();
}

// --- Requests ------------------------------------------------------------------

void ScrobbleManager::scrobble()
{
    // Without a title or artist nothing is sent and requestSent_ stays false.
    if (title_.isEmpty() || artist_.isEmpty())
        return;
    // One request per track, answered or not: no retry.
    requestSent_ = true;
    scrobbleTimer_->stop();
    // The credentials may still be loading; the request goes out once both reads have answered.
    withCredentials([this] { sendScrobble(); });
}

void ScrobbleManager::sendScrobble()
{
    // The track already counts as sent, so no later report retries it after a sign-in.
    if (sessionKey_.isEmpty()) {
        Q_EMIT error(QStringLiteral("Last.fm 계정이 연결되지 않아 스크로블하지 않았습니다."));
        return;
    }
    Params params{{QStringLiteral("method"), QStringLiteral("track.scrobble")},
                  {QStringLiteral("track"), title_},
                  {QStringLiteral("artist"), artist_},
                  {QStringLiteral("timestamp"), QString::number(timestamp_)},
                  {QStringLiteral("api_key"), apiKey_},
                  {QStringLiteral("sk"), sessionKey_}};
    if (!album_.isEmpty())
        params.insert(QStringLiteral("album"), album_);
    // Copies, so the reply is matched against the track it was sent for, not the one playing when
    // it arrives.
    const QString title = title_;
    const QString artist = artist_;
    postSigned(params, [this, title, artist](const ApiResult &result) {
        if (!result.ok) {
            Q_EMIT error(result.message);
            return;
        }
        // Accepted or ignored: Last.fm says which in the reply.
        const QJsonObject scrobbles = result.body.value(QLatin1String("scrobbles")).toObject();
        const qint64 accepted = jsonInteger(scrobbles.value(QLatin1String("@attr")).toObject().value(QLatin1String("accepted")));
        if (accepted <= 0) {
            const QJsonObject ignored = scrobbles.value(QLatin1String("scrobble")).toObject()
                                            .value(QLatin1String("ignoredMessage")).toObject();
            const QString why = ignored.value(QLatin1String("#text")).toString();
            Q_EMIT error(kErrorPrefix + (why.isEmpty() ? QStringLiteral("스크로블이 받아들여지지 않았습니다") : why));
            return;
        }
        // Only the same track is marked done; an answer that arrives after a track change still
        // emits scrobbled for its own track.
        if (title == title_ && artist == artist_)
            scrobbledFlag_ = true;
        Q_EMIT scrobbled(title, artist);
    });
}

QString ScrobbleManager::signature(const Params &params, const QString &secret)
{
    // Each key is joined to its value in the container's iteration order, leaving out format; the
    // secret goes on the end and the MD5 of the UTF-8 text is returned as hex. Example: api_key=k,
    // method=m, secret s gives the MD5 of "api_keykmethodms".
    QString text;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.key() == QLatin1String("format"))
            continue;
        text += it.key() + it.value();
    }
    text += secret;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QByteArray ScrobbleManager::formBody(const Params &params)
{
    QByteArray body;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!body.isEmpty())
            body += '&';
        // Keys and values are percent-encoded, and pairs are joined with &.
        body += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return body;
}

void ScrobbleManager::postSigned(Params params, const ResultHandler &done)
{
    if (apiUrl_.isEmpty()) {
        // Deferred, so done runs from the event loop as it does on the network path, never inside
        // the caller of postSigned.
        QTimer::singleShot(0, this, [done] {
            done({false, 0, kErrorPrefix + QStringLiteral("API 주소가 안전하지 않습니다"), {}});
        });
        return;
    }
    // Added before signing; signature() skips it whether or not it is there.
    params.insert(QStringLiteral("format"), QStringLiteral("json"));
    params.insert(QStringLiteral("api_sig"), signature(params, apiSecret_));

    QNetworkRequest request(apiUrl_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, kScrobbleUserAgent);
    // The form carries the session key, the sign-in token and the signature.
    GuardedNetworkAccess::markSecret(request);
    // With no argument the default transfer timeout applies.
    request.setTransferTimeout(); // an API that stops answering is a failed request
    QNetworkReply *reply = network_->post(request, formBody(params));
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        reply->deleteLater();
        // Bounded as it arrived (GuardedNetworkAccess, ReplyLimits::ServiceAnswer).
        const ApiResult result = readApiReply(
            reply->readAll(), reply->error() != QNetworkReply::NoError ? networkErrorText(reply) : QString());
        if (!result.ok)
            qWarning().noquote() << "[Lastfm]" << result.message;
        done(result);
    });
}

ScrobbleManager::ApiResult ScrobbleManager::readApiReply(const QByteArray &body, const QString &networkError)
{
    ApiResult result;
    // Last.fm explains a refusal in the body, whatever the HTTP status.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    result.body = document.object();
    const QJsonValue apiError = result.body.value(QLatin1String("error"));
    // An API error in the body comes before the network error, since Last.fm explains a refusal in
    // the body whatever the HTTP status.
    if (!apiError.isUndefined()) {
        result.apiError = int(jsonInteger(apiError));
        const QString message = result.body.value(QLatin1String("message")).toString();
        result.message = kErrorPrefix + (message.isEmpty() ? QString::number(result.apiError) : message);
    } else if (!networkError.isEmpty()) {
        result.message = kErrorPrefix + networkError;
    } else if (!document.isObject()) {
        result.message = kErrorPrefix + unreadableReplyText();
    } else {
        result.ok = true;
    }
    return result;
}

// --- Sign-in -------------------------------------------------------------------

void ScrobbleManager::startSignIn()
{
    // A second call while a sign-in is under way does nothing.
    if (signingIn_)
        return;
    signingIn_ = true;
    sessionPolls_ = 0;
    // The new generation makes answers from any earlier sign-in be dropped.
    const quint64 generation = ++signInGeneration_;
    // The API secret signs every request: read it first.
    withCredentials([this, generation] {
        if (generation == signInGeneration_)
            requestToken();
    });
}

void ScrobbleManager::requestToken()
{
    const quint64 generation = signInGeneration_;
    Params params{{QStringLiteral("method"), QStringLiteral("auth.getToken")},
                  {QStringLiteral("api_key"), apiKey_}};
    postSigned(params, [this, generation](const ApiResult &result) {
        if (generation != signInGeneration_)
            return;
        const QString token = result.body.value(QLatin1String("token")).toString();
        if (!result.ok || token.isEmpty()) {
            failSignIn(result.ok ? kErrorPrefix + QStringLiteral("인증 토큰을 받지 못했습니다") : result.message);
            return;
        }
        token_ = token;
        const QUrl page = tokenAuthUrl(token);
        // Fails when the auth page address was refused, no opener is set, or the opener cannot
        // open the page.
        if (authPageUrl_.isEmpty() || !opener_ || !opener_(page)) {
            failSignIn(QStringLiteral("브라우저에서 Last.fm 인증 페이지를 열 수 없습니다."));
            return;
        }
        Q_EMIT authRequired(page.toString());
        // The first poll comes sessionPollMs after the page opens.
        sessionPollTimer_->start(timing_.sessionPollMs);
    });
}

void ScrobbleManager::cancelSignIn()
{
    ++signInGeneration_;
    signingIn_ = false;
    token_.clear();
    sessionPollTimer_->stop();
}

void ScrobbleManager::requestSession()
{
    // A timer that fires after cancelSignIn finds no sign-in and sends nothing.
    if (!signingIn_ || token_.isEmpty())
        return;
    const quint64 generation = signInGeneration_;
    Params params{{QStringLiteral("method"), QStringLiteral("auth.getSession")},
                  {QStringLiteral("api_key"), apiKey_},
                  {QStringLiteral("token"), token_}};
    postSigned(params, [this, generation](const ApiResult &result) {
        if (generation != signInGeneration_)
            return;
        if (result.apiError == kTokenNotAuthorised) {
            // The user has not allowed access yet: ask again a little later.
            if (++sessionPolls_ >= timing_.sessionPollLimit) {
                failSignIn(QStringLiteral("Last.fm 인증 시간이 지났습니다. 다시 연결해 주세요."));
                return;
            }
            sessionPollTimer_->start(timing_.sessionPollMs);
            return;
        }
        const QString key = result.body.value(QLatin1String("session")).toObject().value(QLatin1String("key")).toString();
        if (!result.ok || key.isEmpty()) {
            failSignIn(result.ok ? kErrorPrefix + QStringLiteral("세션을 받지 못했습니다") : result.message);
            return;
        }
        // Cancelling first bumps the generation and stops polling, so no late poll answer can fail
        // this sign-in after it succeeded.
        cancelSignIn();
        storeSessionKey(key);
    });
}

void ScrobbleManager::storeSessionKey(const QString &key)
{
    // Set before the write, so a session-key read still under way keeps the new key.
    sessionKeyChanged_ = true;
    sessionKey_ = key;
    secrets_->write(SecretStore::LastfmSessionKey, key, this, [this, key](const SecretStore::Result &result) {
        if (key != sessionKey_)
            return; // logged out or signed in anew meanwhile
        // Signed in either way: the session works for this run. Not kept,
        // the user is told so, and that the next start will ask again.
        sessionStoreProblem_ = result.ok ? QString()
                                         : QStringLiteral("로그인은 되었지만 세션을 키링에 저장하지 못해 다음 실행 때 "
                                                          "다시 연결해야 합니다: %1")
                                               .arg(result.error);
        // The signals come only once the write has answered, so listeners see sessionStoreProblem_
        // already set.
        Q_EMIT sessionStateChanged();
        Q_EMIT sessionKeyFetched(key);
        if (!result.ok)
            Q_EMIT error(sessionStoreProblem_);
    });
}

void ScrobbleManager::failSignIn(const QString &message)
{
    // Cancelled before the error is emitted, so a handler of error can start a new sign-in.
    cancelSignIn();
    Q_EMIT error(message);
}
