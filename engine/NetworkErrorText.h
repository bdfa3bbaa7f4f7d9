#pragma once

#include "engine/GuardedNetworkAccess.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>

// Where an address leads, for a message: its host and port only (the path
// and query of a download link may carry a token).
inline QString networkPlaceText(const QUrl &url)
{
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

// A server that did not answer in time: silent too long, or its whole
// answer not done by the deadline.
inline QString timedOutText()
{
    return QStringLiteral("응답 시간이 초과되었습니다");
}

inline QString redirectLoopText()
{
    return QStringLiteral("서버가 주소를 계속 다른 곳으로 넘겨 중단했습니다 (리디렉션 반복)");
}

inline QString insecureRedirectText()
{
    return QStringLiteral("보안 연결(https)에서 암호화되지 않은 주소로 넘기려 해 중단했습니다");
}

// A redirect to `target` that was not followed: it would have carried the
// request's credential to another server, left https (when the request
// started on https), or gone somewhere that is not a web address.
inline QString refusedRedirectText(const QUrl &target, const QUrl &start = {})
{
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return QStringLiteral("서버가 웹 주소가 아닌 곳(%1)으로 넘기려 해 중단했습니다").arg(target.scheme());
    if (scheme == QLatin1String("http") && start.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return insecureRedirectText();
    return QStringLiteral("서버가 다른 서버(%1)로 넘기려 해 중단했습니다. "
                          "인증 정보는 처음 주소의 서버에만 보냅니다.")
        .arg(networkPlaceText(target));
}

// A file played with a credential that would have opened further addresses
// of its own (an HLS or DASH list's segments, keys or variants; the files an
// M3U, CUE or EDL list names): they could be anywhere, and every request
// carries the credential, so none is made.
inline QString credentialedReferencesText()
{
    return QStringLiteral("인증이 필요한 서버의 재생 목록(HLS·DASH·M3U·CUE·EDL)은 열지 않음: "
                          "목록이 가리키는 다른 주소에 인증 정보가 전해질 수 있음");
}

// A reply that came whole but is not the answer asked for: bytes that are no
// JSON, a web page (a captive portal's, a server's maintenance notice), or
// JSON of another shape. Said as such, never as an empty result.
inline QString unreadableReplyText()
{
    return QStringLiteral("서버의 응답을 읽을 수 없습니다 (알 수 없는 형식)");
}

// A reply stopped because its body passed `limit` bytes.
inline QString replyTooLargeText(qint64 limit)
{
    const QString size = limit >= 1024 * 1024 ? QStringLiteral("%1MB").arg(limit / (1024 * 1024))
                                              : QStringLiteral("%1KB").arg(qMax<qint64>(1, limit / 1024));
    return QStringLiteral("서버의 응답이 너무 커서 받지 않았습니다 (%1 초과)").arg(size);
}

// What an HTTP status the request was answered with means, for the user.
inline QString httpStatusText(int status, const QUrl &location = {})
{
    if (status == 401 || status == 403)
        return QStringLiteral("인증에 실패했습니다 (HTTP %1). API 키를 확인하세요.").arg(status);
    if (status == 404 || status == 410)
        return QStringLiteral("서버에 그 주소의 파일이 없습니다 (HTTP %1)").arg(status);
    if (status == 429)
        return QStringLiteral("요청이 너무 많습니다 (HTTP 429). 잠시 후 다시 시도하세요.");
    if (status >= 400)
        return QStringLiteral("서버가 요청을 처리하지 못했습니다 (HTTP %1)").arg(status);
    if (status >= 300 && status < 400) {
        const QString where = location.isValid() && !location.host().isEmpty()
                                  ? QStringLiteral(": %1").arg(networkPlaceText(location))
                                  : QString();
        return QStringLiteral("서버가 다른 주소로 옮겨졌습니다 (HTTP %1)%2").arg(status).arg(where);
    }
    return {};
}

// A failed request described for the user, in Korean and without the
// address (a download link may carry a token): Qt's own error strings are
// English and name the full URL.
inline QString networkErrorText(const QNetworkReply *reply)
{
    if (GuardedNetworkAccess::endedTooLarge(reply))
        return replyTooLargeText(GuardedNetworkAccess::bodyLimit(reply->request()));
    const QUrl refused = GuardedNetworkAccess::refusedRedirect(reply);
    if (refused.isValid())
        return refusedRedirectText(refused, reply->request().url());
    if (GuardedNetworkAccess::endedInLoop(reply))
        return redirectLoopText();
    if (GuardedNetworkAccess::endedPastDeadline(reply))
        return timedOutText();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const QString statusText = httpStatusText(status, target.isEmpty() ? QUrl() : reply->url().resolved(target));
    if (status >= 300) // a redirect without an address to follow, or an error status
        return statusText;
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("서버에 연결할 수 없습니다");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("서버 주소를 찾을 수 없습니다");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return timedOutText();
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("보안 연결(SSL)을 맺지 못했습니다");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("지원하지 않는 주소입니다");
    case QNetworkReply::TooManyRedirectsError:
        return redirectLoopText();
    case QNetworkReply::InsecureRedirectError:
        return insecureRedirectText();
    case QNetworkReply::ContentNotFoundError:
        return httpStatusText(404);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("네트워크 연결이 끊어져 있습니다");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("프록시 서버에 연결할 수 없습니다");
    default:
        return QStringLiteral("네트워크 오류가 발생했습니다 (%1)").arg(int(reply->error()));
    }
}
