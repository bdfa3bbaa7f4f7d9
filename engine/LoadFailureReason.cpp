#include "engine/LoadFailureReason.h"

#include <QRegularExpression>

namespace {

// A log line is read only this far: an address in it may be megabytes long,
// and what says why comes before it.
constexpr qsizetype kReadChars = 1024;

} // namespace

QString LoadFailureReason::httpStatusText(int status)
{
    switch (status) {
    case 401:
    case 407:
        return QStringLiteral("HTTP %1 서버가 로그인을 요구함").arg(status);
    case 403:
        return QStringLiteral("HTTP 403 서버가 접근을 거부함");
    case 404:
    case 410:
        return QStringLiteral("HTTP %1 서버에 없는 주소").arg(status);
    default:
        break;
    }
    if (status >= 500 && status <= 599)
        return QStringLiteral("HTTP %1 서버 오류").arg(status);
    return QStringLiteral("HTTP %1 서버가 요청을 거절함").arg(status);
}

QString LoadFailureReason::fromLogLine(const QString &prefix, const QString &line)
{
    const bool webVideo = prefix == QLatin1String("ytdl_hook");
    const bool reader = prefix == QLatin1String("ffmpeg") || prefix == QLatin1String("stream");
    if (!webVideo && !reader)
        return {};
    const QString text = line.left(kReadChars);
    // yt-dlp: "HTTP Error 302: ... a redirect error that would lead to an infinite loop".
    if (text.contains(QLatin1String("infinite loop"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("redirect loop"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("too many redirects"), Qt::CaseInsensitive))
        return QStringLiteral("주소가 끝없이 다른 주소로 넘겨짐: 리디렉션 반복");
    // libmpv's reader: "http: HTTP error 500 Internal Server Error";
    // yt-dlp: "Unable to download webpage: HTTP Error 500: Internal Server Error".
    static const QRegularExpression http(QStringLiteral("HTTP error (\\d{3})\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = http.match(text); match.hasMatch())
        return httpStatusText(match.captured(1).toInt());
    if (text.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return QStringLiteral("서버가 응답하지 않음");
    if (text.contains(QLatin1String("Connection refused"), Qt::CaseInsensitive))
        return QStringLiteral("서버에 연결할 수 없음");
    if (!webVideo)
        return {};
    // yt-dlp found no video on the page it read.
    if (text.contains(QLatin1String("Unsupported URL"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("No video formats found"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("no suitable"), Qt::CaseInsensitive))
        return QStringLiteral("이 주소에서 재생할 영상을 찾지 못함");
    if (text.contains(QLatin1String("Name or service not known"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("Failed to resolve"), Qt::CaseInsensitive))
        return QStringLiteral("서버 이름을 찾을 수 없음");
    return {};
}

void LoadFailureReason::noteLogLine(const QString &prefix, const QString &line)
{
    // The web-video hook runs after libmpv's own reader gave up: what yt-dlp
    // says is the later, and the more telling, word.
    const QString found = fromLogLine(prefix, line);
    if (!found.isEmpty())
        reason_ = found;
}

QString LoadFailureReason::take()
{
    QString found;
    found.swap(reason_);
    return found;
}
