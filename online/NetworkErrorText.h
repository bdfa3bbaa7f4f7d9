#pragma once

#include <QNetworkReply>
#include <QString>

// A failed request described for the user, in Korean and without the
// address (a download link may carry a token): Qt's own error strings are
// English and name the full URL.
inline QString networkErrorText(const QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 || status == 403)
        return QStringLiteral("인증에 실패했습니다 (HTTP %1). API 키를 확인하세요.").arg(status);
    if (status == 429)
        return QStringLiteral("요청이 너무 많습니다 (HTTP 429). 잠시 후 다시 시도하세요.");
    if (status >= 400)
        return QStringLiteral("서버가 요청을 처리하지 못했습니다 (HTTP %1)").arg(status);
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("서버에 연결할 수 없습니다");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("서버 주소를 찾을 수 없습니다");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("응답 시간이 초과되었습니다");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("보안 연결(SSL)을 맺지 못했습니다");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("지원하지 않는 주소입니다");
    default:
        return QStringLiteral("네트워크 오류 (%1)").arg(int(reply->error()));
    }
}
