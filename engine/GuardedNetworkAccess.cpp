#include "engine/GuardedNetworkAccess.h"

#include "base/HttpHeaders.h"
#include "base/Redaction.h"
#include "engine/ReplyLimits.h"

#include <QNetworkReply>
#include <algorithm>
#include <QNetworkRequest>
#include <QTimer>
#include <QtDebug>

#include <chrono>

namespace {

// A request attribute of our own: the request carries a secret outside its
// headers. (QNetworkRequest::User itself is taken by some callers.)
constexpr auto kSecretAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4951);
// The most hops a request follows: more is a loop in all but name.
constexpr int kMaxRedirects = 20;
// The body limit a request names, and the mark of a reply stopped by it.
constexpr auto kBodyLimitAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4952);
constexpr char kTooLargeProperty[] = "quenlarkBodyTooLarge";
// The whole reply's time limit, and the mark of a reply stopped by it.
constexpr auto kDeadlineAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4953);
constexpr char kPastDeadlineProperty[] = "quenlarkPastDeadline";

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

QString originText(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(portOf(url));
}

// Stops the reply the moment its body is known to pass `limit`: from its
// announced length, from what waits unread (a reader that takes the body at
// the end), or from the running total (a reader that takes it piece by
// piece). Connected before the reply's owner connects, so the checks run
// before any owner's slot sees the bytes.
void boundBody(QNetworkReply *reply, qint64 limit)
{
    // Qt stops taking bytes from the connection while about this many wait
    // unread, so bytes cannot pile up faster than they are checked (an owner
    // may set a smaller buffer of its own). Qt pauses a little short of the
    // size it is given: twice the limit lets the body pass the limit first.
    reply->setReadBufferSize(2 * limit + ReplyLimits::MiB);
    const auto refuse = [reply, limit] {
        if (reply->property(kTooLargeProperty).toBool() || reply->isFinished())
            return;
        reply->setProperty(kTooLargeProperty, true);
        qWarning().noquote() << "[Network] 응답이 크기 한도를 넘어 받기를 멈춤:" << limit << "바이트,"
                             << originText(reply->url());
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, refuse] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limit)
            refuse();
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, limit, refuse] {
        if (reply->bytesAvailable() > limit)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [limit, refuse](qint64 received, qint64) {
        if (received > limit)
            refuse();
    });
}

// Ends the reply when it is still running `ms` after it began.
void boundTime(QNetworkReply *reply, qint64 ms)
{
    if (ms <= 0)
        return;
    QTimer::singleShot(std::chrono::milliseconds(ms), reply, [reply, ms] {
        if (reply->isFinished())
            return;
        reply->setProperty(kPastDeadlineProperty, true);
        qWarning().noquote() << "[Network] 응답이 제한 시간 안에 끝나지 않아 중단:" << ms << "ms,"
                             << originText(reply->url());
        reply->abort();
    });
}

} // namespace

GuardedNetworkAccess::GuardedNetworkAccess(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

bool GuardedNetworkAccess::sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && !a.host().isEmpty()
           && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

void GuardedNetworkAccess::markSecret(QNetworkRequest &request)
{
    request.setAttribute(kSecretAttribute, true);
}

bool GuardedNetworkAccess::carriesCredential(const QNetworkRequest &request)
{
    if (request.attribute(kSecretAttribute).toBool())
        return true;
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names) {
        if (HttpHeaderFields::isCredentialName(QString::fromLatin1(name)))
            return true;
    }
    // User information in the address is a credential of the same kind.
    return !request.url().userInfo().isEmpty();
}

bool GuardedNetworkAccess::mayFollow(const QNetworkRequest &request, const QUrl &from, const QUrl &to)
{
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme != QLatin1String("https"))
        return false; // never from an encrypted connection to a plain one
    return sameOrigin(from, to) || !carriesCredential(request);
}

void GuardedNetworkAccess::setBodyLimit(QNetworkRequest &request, qint64 maxBytes)
{
    request.setAttribute(kBodyLimitAttribute, maxBytes);
}

qint64 GuardedNetworkAccess::bodyLimit(const QNetworkRequest &request)
{
    const QVariant named = request.attribute(kBodyLimitAttribute);
    return named.isValid() ? named.toLongLong() : ReplyLimits::ServiceAnswer;
}

bool GuardedNetworkAccess::endedTooLarge(const QNetworkReply *reply)
{
    return reply && reply->property(kTooLargeProperty).toBool();
}

void GuardedNetworkAccess::setDeadline(QNetworkRequest &request, qint64 ms)
{
    request.setAttribute(kDeadlineAttribute, ms);
}

bool GuardedNetworkAccess::endedPastDeadline(const QNetworkReply *reply)
{
    return reply && reply->property(kPastDeadlineProperty).toBool();
}

QUrl GuardedNetworkAccess::refusedRedirect(const QNetworkReply *reply)
{
    if (!reply || reply->error() != QNetworkReply::InsecureRedirectError)
        return {};
    const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"));
    return location.isEmpty() ? QUrl() : reply->url().resolved(location);
}

bool GuardedNetworkAccess::endedInLoop(const QNetworkReply *reply)
{
    return reply && reply->error() == QNetworkReply::TooManyRedirectsError;
}

QNetworkReply *GuardedNetworkAccess::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    if (policy.isValid() && policy.toInt() == QNetworkRequest::ManualRedirectPolicy) {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        boundBody(reply, bodyLimit(request));
        boundTime(reply, request.attribute(kDeadlineAttribute).toLongLong());
        return reply;
    }
    // Qt's own policies, not a check of ours on each hop: Qt 6.4 finishes a
    // reply whose redirect waits for its user's verdict as an empty success
    // when the server closes the connection meanwhile (as most do after a
    // redirect), and the hop is never made.
    QNetworkRequest checked(request);
    const bool credential = carriesCredential(request);
    checked.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         credential ? QNetworkRequest::SameOriginRedirectPolicy
                                    : QNetworkRequest::NoLessSafeRedirectPolicy);
    checked.setMaximumRedirectsAllowed(std::min(request.maximumRedirectsAllowed(), kMaxRedirects));
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, checked, outgoingData);
    boundBody(reply, bodyLimit(request));
    boundTime(reply, request.attribute(kDeadlineAttribute).toLongLong());
    connect(reply, &QNetworkReply::finished, reply, [reply, credential] {
        const QUrl refused = refusedRedirect(reply);
        if (refused.isValid())
            qWarning().noquote() << "[Network] 리디렉션 거부:" << originText(reply->url()) << "→"
                                 << redactAddress(refused.toString())
                                 << (credential ? "(인증 정보가 있는 요청)" : "(암호화되지 않은 주소)");
        else if (endedInLoop(reply))
            qWarning().noquote() << "[Network] 리디렉션 반복:" << originText(reply->url());
    });
    return reply;
}
