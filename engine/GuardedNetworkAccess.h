#pragma once

#include <QNetworkAccessManager>
#include <QUrl>

class QNetworkReply;
class QNetworkRequest;

// The one rule for everything the player sends over HTTP: a credential (an
// Authorization or other key, secret or token header, or a request marked as
// carrying one in its body) goes only to the origin (scheme, host, port) it
// was given for.
//
// Every web client of the player makes its requests through this manager.
// It chooses each request's redirect policy (Qt would otherwise re-send
// every raw header, and a 307/308 the body, to wherever a server points):
// - a hop to another origin is refused while the request carries a
//   credential; the reply ends with InsecureRedirectError and
//   refusedRedirect() names the target, which networkErrorText() explains;
// - a hop from https to anything but https is refused for every request;
// - more than 20 hops (or the request's own maximum, if lower) end the
//   reply as a loop (endedInLoop);
// - anything else is followed.
// A request that asks for ManualRedirectPolicy keeps it: its owner handles
// redirects itself (and must apply the same rule, see mayFollow).
//
// Every reply's body is bounded too (setBodyLimit, ReplyLimits): a reply
// whose Content-Length or received body passes its limit is aborted as the
// bytes arrive, never held whole, and endedTooLarge() says why it ended.
class GuardedNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit GuardedNetworkAccess(QObject *parent = nullptr);

    // (scheme, host, port) equal, with a scheme's default port standing for
    // an address that names none.
    static bool sameOrigin(const QUrl &a, const QUrl &b);

    // Marks a request whose body or address carries a secret (a token
    // exchange, a signed call with a session key): it is held to its origin
    // like one with a credential header.
    static void markSecret(QNetworkRequest &request);
    // A credential header (HttpHeaderFields::isCredentialName) or the mark.
    static bool carriesCredential(const QNetworkRequest &request);
    // Whether a request may follow a redirect from `from` to `to`.
    static bool mayFollow(const QNetworkRequest &request, const QUrl &from, const QUrl &to);

    // The most body bytes the request's reply may bring (ReplyLimits);
    // ReplyLimits::ServiceAnswer when a request names none.
    static void setBodyLimit(QNetworkRequest &request, qint64 maxBytes);
    static qint64 bodyLimit(const QNetworkRequest &request);
    // Whether the reply was aborted because its body passed the limit.
    static bool endedTooLarge(const QNetworkReply *reply);

    // The longest the whole reply may take, however steadily its bytes come
    // (a transfer timeout counts only silence, so a server that trickles a
    // byte now and then would hold it for good). A reply still running then
    // is aborted; endedPastDeadline() says why it ended. 0 or less: none.
    static void setDeadline(QNetworkRequest &request, qint64 ms);
    static bool endedPastDeadline(const QNetworkReply *reply);

    // The target of the redirect refused for this reply, or an empty URL.
    static QUrl refusedRedirect(const QNetworkReply *reply);
    // Whether the reply was ended because its redirects went round in a
    // circle (or past the request's maximum).
    static bool endedInLoop(const QNetworkReply *reply);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
