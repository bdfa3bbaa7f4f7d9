/*
 * Finds the yt-dlp program and, on request, downloads a checked copy into the user's data folder.
 * downloadYtdlp() runs one chain at a time: it fetches the checksum list and takes the digest for
 * the download's file name, then fetches the program and compares its SHA-256. The program is then
 * written to a temporary file and renamed into place. Redirects are followed by hand, and each
 * target is checked with MakerService::isAllowedUrl. Progress goes out as downloadProgress() and
 * the outcome as ytdlpReady() or downloadFailed(); both outcomes clear busy_. needsYtdlp() and
 * isYoutubeUrl() sort addresses by substring.
 */
#include "online/YtdlpManager.h"

#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"
#include "engine/ReplyLimits.h"
#include "platform/ProgramLocator.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// Host names of the video services whose pages yt-dlp resolves (YouTube's
// main and short-link hosts first), then stream schemes and manifest
// suffixes. Matched as case-sensitive substrings.
const QStringList &classifierPatterns()
{
    // isYoutubeUrl() reads the first two entries by index, so new patterns go after them.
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

const QByteArray YtdlpUserAgent = QByteArrayLiteral("Quenlark/1.1");
constexpr int TransferTimeoutMs = 120000;

QUrl configuredUrl(const SettingKey<QString> &key)
{
    const QUrl url(key.read(SettingsStores::player()).trimmed());
    // A refused address becomes an empty URL, which get() turns into no request.
    if (!MakerService::isAllowedUrl(url)) {
        qWarning() << "[yt-dlp] https가 아닌 다운로드 주소는 사용하지 않습니다:" << key.name;
        return {};
    }
    return url;
}

} // namespace

QByteArray YtdlpManager::releaseDigest(const QByteArray &list, const QString &fileName)
{
    // Lines follow the sha256sum layout: 64 hex digits, a space, an optional '*' and the file
    // name, such as a digest followed by " *yt-dlp" for the fileName "yt-dlp".
    for (const QByteArray &rawLine : list.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype space = line.indexOf(' ');
        // Lines whose first space is not at index 64 are skipped.
        if (space != 64)
            continue;
        // mid() keeps the space, so trimmed() drops it. A leading '*' is the binary-mode mark.
        QByteArray name = line.mid(space).trimmed();
        if (name.startsWith('*'))
            name.remove(0, 1);
        if (QString::fromUtf8(name) != fileName)
            continue;
        const QByteArray digest = line.left(64).toLower();
        const bool hex = std::all_of(digest.begin(), digest.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
        // The first line naming the file decides. A digest with other characters gives empty, and
        // later lines are not looked at.
        return hex ? digest : QByteArray();
    }
    return {};
}

YtdlpManager::YtdlpManager(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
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

QString YtdlpManager::userToolPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/bin/")
        + toolFileName();
}

QString YtdlpManager::ytdlpPath() const
{
    // Beside the player first, then the distribution's package (or any copy
    // the user put on PATH), then the copy a download left.
    const QString found = ProgramLocator::locate(toolFileName());
    if (!found.isEmpty())
        return found;
    const QFileInfo user(userToolPath());
    // A downloaded copy counts only while it is a regular file the user may run.
    return user.isFile() && user.isExecutable() ? user.absoluteFilePath() : QString();
}

bool YtdlpManager::isAvailable() const
{
    return !ytdlpPath().isEmpty();
}

void YtdlpManager::downloadYtdlp()
{
    // A call made while a download is running is ignored, with no signal.
    if (busy_)
        return;
    busy_ = true;
    // -1 lets the 0 % step below be sent once for this download.
    lastPercent_ = -1;
    // Cleared so that a digest from an earlier run cannot match this download.
    expectedDigest_.clear();
    downloadUrl_ = configuredUrl(SettingKeys::YtdlpDownloadUrl);
    qInfo().noquote() << "[yt-dlp] 다운로드 시작:" << downloadUrl_.toString();
    onToolProgress(0, 1);
    sendChecksumsRequest();
}

QNetworkReply *YtdlpManager::get(const QUrl &url)
{
    // An empty URL (unset, refused, or a refused redirect) gives nullptr, which each caller
    // reports as a failure.
    if (url.isEmpty())
        return nullptr;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", YtdlpUserAgent);
    // The transfer is aborted once no data has moved for two minutes.
    request.setTransferTimeout(TransferTimeoutMs);
    // Each redirect is checked here (https, or loopback) before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The checksum list and the program come this way; the program is the larger.
    GuardedNetworkAccess::setBodyLimit(request, ReplyLimits::ToolProgram);
    return network_->get(request);
}

void YtdlpManager::fail(const QString &error)
{
    // busy_ is cleared before the signal, so a handler can start a new download.
    busy_ = false;
    qWarning().noquote() << "[yt-dlp] 다운로드 실패:" << error;
    emit downloadFailed(error);
}

QUrl YtdlpManager::redirectTarget(QNetworkReply *reply)
{
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!target.isValid())
        return {};
    // Resolved against the reply's address so a relative Location works. A target that is not
    // allowed gives an empty URL.
    const QUrl url = reply->url().resolved(target.toUrl());
    return MakerService::isAllowedUrl(url) ? url : QUrl();
}

void YtdlpManager::sendChecksumsRequest()
{
    QNetworkReply *reply = get(configuredUrl(SettingKeys::YtdlpChecksumsUrl));
    // Both addresses must be usable. A checksum request that was already sent is dropped.
    if (!reply || downloadUrl_.isEmpty()) {
        if (reply)
            reply->deleteLater();
        // Report after the caller has set up its progress display.
        QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("네트워크 요청 실패")); }, Qt::QueuedConnection);
        return;
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onChecksumsFinished(reply); });
}

void YtdlpManager::onChecksumsFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        fail(networkErrorText(reply));
        return;
    }
    // With the manual redirect policy, a redirect arrives as a finished reply with no error that
    // carries its target. Each hop becomes a new request.
    if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
        QNetworkReply *next = get(redirectTarget(reply));
        if (!next) {
            fail(QStringLiteral("네트워크 요청 실패"));
            return;
        }
        connect(next, &QNetworkReply::finished, this, [this, next] { onChecksumsFinished(next); });
        return;
    }
    // The digest is looked up by the last path segment of the configured address: ".../yt-dlp"
    // gives "yt-dlp", even when the program later comes from a redirect.
    expectedDigest_ = releaseDigest(reply->readAll(), downloadUrl_.fileName());
    if (expectedDigest_.isEmpty()) {
        fail(QStringLiteral("체크섬 목록에 %1 항목이 없습니다").arg(downloadUrl_.fileName()));
        return;
    }
    sendToolRequest(downloadUrl_);
}

void YtdlpManager::sendToolRequest(const QUrl &url)
{
    QNetworkReply *reply = get(url);
    if (!reply) {
        fail(QStringLiteral("네트워크 요청 실패"));
        return;
    }
    // Each hop's reply reports its own progress, and lastPercent_ keeps repeated percentages out.
    connect(reply, &QNetworkReply::downloadProgress, this, &YtdlpManager::onToolProgress);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onToolFinished(reply); });
}

void YtdlpManager::onToolProgress(qint64 received, qint64 total)
{
    if (total <= 0)
        return;
    // The percent is an integer: 1,999 of 2,000 bytes gives 99.
    const int percent = int(received * 100 / total);
    if (percent == lastPercent_)
        return; // one signal per step, one 0 % per download
    lastPercent_ = percent;
    emit downloadProgress(percent);
}

void YtdlpManager::onToolFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        fail(networkErrorText(reply));
        return;
    }
    if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
        const QUrl next = redirectTarget(reply);
        if (next.isEmpty()) {
            fail(QStringLiteral("네트워크 요청 실패"));
            return;
        }
        sendToolRequest(next);
        return;
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) {
        fail(QStringLiteral("빈 응답"));
        return;
    }
    install(body);
}

void YtdlpManager::install(const QByteArray &body)
{
    // A program that runs must be the release's own: its digest must match
    // the list before it goes anywhere near the tool's place.
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    // toHex() gives lowercase digits, which match the lowercased digest from the list.
    if (digest != expectedDigest_) {
        fail(QStringLiteral("체크섬 불일치: 받은 파일이 배포본과 다릅니다"));
        return;
    }
    const QString toolPath = userToolPath();
    // The temporary file sits beside the tool, so the rename stays within one folder.
    const QString tempPath = toolPath + QStringLiteral(".tmp");
    // A failure to create the folder shows up as a failed open below.
    QDir().mkpath(QFileInfo(toolPath).absolutePath());
    QFile temp(tempPath);
    // A short write counts as a failure, and the partial file is removed.
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate) || temp.write(body) != body.size()
        || !temp.flush()) {
        temp.close();
        QFile::remove(tempPath);
        fail(QStringLiteral("파일 쓰기 실패: ") + tempPath);
        return;
    }
    temp.close();
    // Read, write and execute for the owner only.
    if (!QFile::setPermissions(tempPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        QFile::remove(tempPath);
        fail(QStringLiteral("파일 쓰기 실패: ") + tempPath);
        return;
    }
    // rename() replaces the old copy in one step: until it succeeds the old
    // tool stays in place and usable.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(toolPath).constData()) != 0) {
        QFile::remove(tempPath);
        fail(QStringLiteral("파일 교체 실패"));
        return;
    }
    // busy_ is cleared before the signals, so their handlers can start another download.
    busy_ = false;
    // The size is logged in whole megabytes by integer division: 3.5 MB logs as 3.
    qInfo().noquote() << "[yt-dlp] 다운로드 완료:" << toolPath << "(" << body.size() / 1048576 << "MB)";
    // Sends 100 % unless the last progress step already was 100.
    onToolProgress(100, 100);
    emit ytdlpReady(toolPath);
}

bool YtdlpManager::needsYtdlp(const QString &address)
{
    for (const QString &pattern : classifierPatterns()) {
        if (address.contains(pattern, Qt::CaseSensitive))
            return true;
    }
    // Any http or https address also counts, so only other addresses, such as a local path, return
    // false. The match is case-sensitive, so an upper-case scheme on its own does not match.
    return address.startsWith(QStringLiteral("http://"), Qt::CaseSensitive)
        || address.startsWith(QStringLiteral("https://"), Qt::CaseSensitive);
}

bool YtdlpManager::isYoutubeUrl(const QString &address)
{
    const QStringList &patterns = classifierPatterns();
    // True for any address that holds either host anywhere, the query included.
    return address.contains(patterns.at(0), Qt::CaseSensitive)
        || address.contains(patterns.at(1), Qt::CaseSensitive);
}
