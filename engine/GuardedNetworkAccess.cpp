#include "engine/GuardedNetworkAccess.h"

#include "engine/HttpHeaders.h"
#include "engine/Redaction.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtDebug>

namespace {

// A request attribute of our own: the request carries a secret outside its
// headers. (QNetworkRequest::User itself is taken by some callers.)
constexpr auto kSecretAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x4951);
// Reply properties: the address of the hop being made and those made before,
// a refused target, and a loop found.
constexpr char kCurrentHop[] = "quenlarkRedirectFrom";
constexpr char kVisited[] = "quenlarkRedirectVisited";
constexpr char kRefusedTarget[] = "quenlarkRedirectRefused";
constexpr char kLoop[] = "quenlarkRedirectLoop";

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

QString originText(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(portOf(url));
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

QUrl GuardedNetworkAccess::refusedRedirect(const QNetworkReply *reply)
{
    return reply ? reply->property(kRefusedTarget).toUrl() : QUrl();
}

bool GuardedNetworkAccess::endedInLoop(const QNetworkReply *reply)
{
    return reply && reply->property(kLoop).toBool();
}

QNetworkReply *GuardedNetworkAccess::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    if (policy.isValid() && policy.toInt() == QNetworkRequest::ManualRedirectPolicy)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    QNetworkRequest checked(request);
    checked.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, checked, outgoingData);
    watchRedirects(reply, checked);
    return reply;
}

void GuardedNetworkAccess::watchRedirects(QNetworkReply *reply, const QNetworkRequest &request)
{
    reply->setProperty(kCurrentHop, request.url());
    reply->setProperty(kVisited, QStringList{request.url().toString()});
    connect(reply, &QNetworkReply::redirected, reply, [reply, request](const QUrl &target) {
        const QUrl from = reply->property(kCurrentHop).toUrl();
        const QUrl to = from.resolved(target);
        QStringList visited = reply->property(kVisited).toStringList();
        // A server that sends the client round in circles: Qt's own limit
        // does not hold for redirects its user allows.
        if (visited.contains(to.toString()) || visited.size() > request.maximumRedirectsAllowed()) {
            qWarning().noquote() << "[Network] 리디렉션 반복:" << originText(to);
            reply->setProperty(kLoop, true);
            reply->abort();
            return;
        }
        if (mayFollow(request, from, to)) {
            visited.append(to.toString());
            reply->setProperty(kVisited, visited);
            reply->setProperty(kCurrentHop, to);
            Q_EMIT reply->redirectAllowed();
            return;
        }
        qWarning().noquote() << "[Network] 리디렉션 거부:" << originText(from) << "→" << redactAddress(to.toString())
                             << (carriesCredential(request) ? "(인증 정보가 있는 요청)" : "(암호화되지 않은 주소)");
        reply->setProperty(kRefusedTarget, to);
        // At once: a reply left waiting would be finished by the server
        // closing the connection, as if the redirect were its answer.
        reply->abort();
    });
}
