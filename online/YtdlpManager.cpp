#include "online/YtdlpManager.h"

#include "platform/ProgramLocator.h"

#include <QDebug>
#include <QDir>
#include <QNetworkAccessManager>
#include <QStringList>

namespace {

// Host names of the video services whose pages yt-dlp resolves (YouTube's
// main and short-link hosts first), then stream schemes and manifest
// suffixes. Matched as case-sensitive substrings.
const QStringList &classifierPatterns()
{
    static const QStringList patterns = {
        QStringLiteral("youtube.com"),    QStringLiteral("youtu.be"),
        QStringLiteral("twitch.tv"),      QStringLiteral("vimeo.com"),
        QStringLiteral("dailymotion.com"), QStringLiteral("nicovideo.jp"),
        QStringLiteral("bilibili.com"),   QStringLiteral("soundcloud.com"),
        QStringLiteral("bandcamp.com"),
        QStringLiteral("rtmp://"),        QStringLiteral("rtsp://"),
        QStringLiteral("mms://"),         QStringLiteral(".m3u8"),
        QStringLiteral(".mpd"),
    };
    return patterns;
}

} // namespace

YtdlpManager::YtdlpManager(QObject *parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
}

QString YtdlpManager::toolFileName()
{
    return QStringLiteral("yt-dlp");
}

QString YtdlpManager::bundledToolPath()
{
    return QDir(ProgramLocator::programFolder()).absoluteFilePath(toolFileName());
}

QString YtdlpManager::ytdlpPath() const
{
    // Beside the player first, then the distribution's package (or any copy
    // the user put on PATH).
    return ProgramLocator::locate(toolFileName());
}

bool YtdlpManager::isAvailable() const
{
    return !ytdlpPath().isEmpty();
}

void YtdlpManager::downloadYtdlp()
{
    if (busy_)
        return;
    busy_ = true;
    // This build does not fetch programs from the network: a downloaded
    // program would run unverified. The failure is reported the same way a
    // failed download is, after the caller has set up its progress display.
    const QString reason = QStringLiteral(
        "이 버전은 yt-dlp를 자동으로 내려받지 않습니다. 배포판의 yt-dlp 패키지를 설치하거나 "
        "프로그램 폴더에 yt-dlp를 넣어주세요.");
    qWarning().noquote() << "[yt-dlp] 다운로드 불가:" << reason;
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            busy_ = false;
            emit downloadFailed(reason);
        },
        Qt::QueuedConnection);
}

bool YtdlpManager::needsYtdlp(const QString &address)
{
    for (const QString &pattern : classifierPatterns()) {
        if (address.contains(pattern, Qt::CaseSensitive))
            return true;
    }
    return address.startsWith(QStringLiteral("http://"), Qt::CaseSensitive)
        || address.startsWith(QStringLiteral("https://"), Qt::CaseSensitive);
}

bool YtdlpManager::isYoutubeUrl(const QString &address)
{
    const QStringList &patterns = classifierPatterns();
    return address.contains(patterns.at(0), Qt::CaseSensitive)
        || address.contains(patterns.at(1), Qt::CaseSensitive);
}
