/*
 * Searches OpenSubtitles for subtitles that match a video, downloads the one the user picks next
 * to it, and translates a subtitle file through DeepL or Papago. The constructor reads the stored
 * API key asynchronously. A search or download asked for before that read finishes is held, and
 * started by the read's callback. Searches try a hash of the file first and fall back once to a
 * query built from the cleaned file name; searchGeneration_ drops any answer that belongs to an
 * earlier search. Downloads and translations both end in a file that is checked for subtitle
 * content before it is kept, and each path reports back through downloadFinished,
 * translateFinished or errorOccurred.
 */
#include "online/SubtitleDownloader.h"

#include "base/ServiceAddress.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"
#include "engine/StagedOutput.h"
#include "engine/SubtitleBounds.h"
#include "engine/TextFileCodec.h"
#include "online/CappedDownload.h"
#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <memory>

namespace {

const QByteArray SubtitleUserAgent = QByteArrayLiteral("Quenlark v4.5");
// The hash reads this many bytes from each end of the file, so a file needs at least twice this,
// 131072 bytes, to get a hash at all.
constexpr qint64 HashBlock = 65536;

const QStringList &subtitleSuffixes()
{
    // Names with any other suffix get ".srt" appended in safeSubtitleName, so a server name like
    // "movie.mkv" is saved as "movie.mkv.srt" and cannot take the video's own name.
    static const QStringList suffixes = {QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"),
                                         QStringLiteral("sub"), QStringLiteral("vtt"), QStringLiteral("smi")};
    return suffixes;
}

quint64 sumWords(const QByteArray &block)
{
    quint64 sum = 0;
    // For example, a 20-byte block gives 2 words, and its last 4 bytes are left out.
    const qsizetype words = block.size() / 8; // a short read's missing words count as 0
    // The sum is unsigned, so it wraps modulo 2^64 instead of overflowing; a full 65536-byte block
    // adds 8192 words.
    for (qsizetype i = 0; i < words; ++i)
        sum += qFromLittleEndian<quint64>(block.constData() + i * 8);
    return sum;
}

} // namespace

// One translation in flight: Papago's pieces go one after another, their
// answers are joined in order and written only when all have come back.
struct SubtitleDownloader::Translation
{
    // The pieces are sent in order; the size of translated is the index of the next piece to send,
    // so translated grows by one entry per answered piece.
    QStringList chunks;
    QStringList translated;
    QString clientId;
    QString clientSecret;
    QString outputPath;
};

SubtitleDownloader::SubtitleDownloader(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
    , secrets_(new SecretStore(this))
{
    qRegisterMetaType<SubtitleResult>();
    qRegisterMetaType<QList<SubtitleResult>>();
    // Until this callback runs, keyRead_ stays false, and search and download only queue their
    // work.
    secrets_->read(SecretStore::OpenSubtitlesApiKey, this, [this](const SecretStore::Result &result) {
        // A failed read leaves the key empty, so a waiting search still runs and reports the
        // missing key instead of waiting forever.
        apiKey_ = result.ok ? result.value.trimmed() : QString();
        keyRead_ = true;
        if (searchWaitingForKey_) {
            searchWaitingForKey_ = false;
            startSearch();
        }
        // The queue is taken out before any entry runs; each entry calls download again, which now
        // finds keyRead_ set and posts at once.
        const QList<std::function<void()>> waiting = std::move(downloadsWaitingForKey_);
        downloadsWaitingForKey_.clear();
        for (const auto &next : waiting)
            next();
    });
}

QUrl SubtitleDownloader::serviceBase(const SettingKey<QString> &key)
{
    const ServiceAddress::Read base = ServiceAddress::read(key);
    // An address that is not allowed yields an empty URL; callers then build their request without
    // the configured address instead of using it.
    if (!base.allowed) {
        qWarning() << "[Subtitle] https가 아닌 서비스 주소는 사용하지 않습니다:" << key.name;
        return {};
    }
    return QUrl(base.text);
}

// --- Search ---------------------------------------------------------------

void SubtitleDownloader::search(const QString &filePath, const QStringList &languages)
{
    filePath_ = filePath;
    languages_ = languages;
    // Each new search gets its own single fallback to a name query.
    nameSearchTried_ = false;
    // Any hash computation or reply still pending from an earlier search now carries an older
    // generation and is ignored when it arrives.
    ++searchGeneration_;
    if (!keyRead_) {
        searchWaitingForKey_ = true; // the stored key arrives shortly
        return;
    }
    startSearch();
}

void SubtitleDownloader::startSearch()
{
    if (apiKey_.isEmpty()) {
        emit errorOccurred(QStringLiteral("OpenSubtitles API 키가 설정되지 않았습니다.\n"
                                          "설정 → 자막 탭에서 API 키를 입력해 주세요."));
        return;
    }
    // The hash reads 128 KiB of the file: off the GUI thread.
    const quint64 generation = searchGeneration_;
    auto *watcher = new QFutureWatcher<MovieHash>(this);
    connect(watcher, &QFutureWatcher<MovieHash>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == searchGeneration_)
            sendHashRequest(watcher->result());
    });
    // movieHash is static and gets a copy of the path, so the worker thread touches no member of
    // this object.
    watcher->setFuture(QtConcurrent::run(&SubtitleDownloader::movieHash, filePath_));
}

SubtitleDownloader::MovieHash SubtitleDownloader::movieHash(const QString &filePath)
{
    MovieHash result;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.size = file.size();
    // Files smaller than 131072 bytes keep hash 0 with their size set; sendHashRequest then leaves
    // both hash parameters out and searches by language alone.
    if (result.size < 2 * HashBlock)
        return result;
    // The hash starts at the file size and adds the first and last blocks. For a 200000-byte file
    // it is 200000 plus the words of bytes 0 to 65535 plus those of bytes 134464 to 199999.
    quint64 hash = quint64(result.size);
    hash += sumWords(file.read(HashBlock));
    // If the seek fails, only the first block counts in the hash.
    if (file.seek(result.size - HashBlock))
        hash += sumWords(file.read(HashBlock));
    result.hash = hash;
    return result;
}

QString SubtitleDownloader::hashText(quint64 hash)
{
    // Always 16 lowercase hex digits, zero-padded: 0x1a2b gives "0000000000001a2b".
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

QString SubtitleDownloader::cleanName(const QString &fileName)
{
    static const QRegularExpression extension(QStringLiteral("\\.(mkv|mp4|avi|mov|wmv|flac|mp3)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression separators(QStringLiteral("[._\\-]"));
    static const QRegularExpression tags(
        QStringLiteral("\\b(1080p|720p|4k|bluray|bdrip|webrip|hdtv|x264|x265|hevc|aac|dts)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // Example: "The.Movie_2019-1080p.x264.mkv" loses ".mkv", its separators become spaces ("The
    // Movie 2019 1080p x264"), the tags go, and trimming leaves "The Movie 2019". The extension
    // must go before the dots become spaces.
    QString name = fileName;
    name.remove(extension);
    name.replace(separators, QStringLiteral(" "));
    name.remove(tags);
    return name.trimmed();
}

QNetworkRequest SubtitleDownloader::apiRequest(const QString &path, const QList<QPair<QString, QString>> &query,
                                               bool json) const
{
    const QUrl base = serviceBase(SettingKeys::OpenSubtitlesUrl);
    // The path is appended to the base as text, so "/subtitles" lands after whatever path the
    // configured base already has.
    QUrl url = base.isEmpty() ? QUrl() : QUrl(base.toString() + path);
    if (!query.isEmpty()) {
        // Encoded here, so a space is %20 and "+", "&" or "=" in a name
        // cannot read as anything else.
        QStringList items;
        // formEncode percent-encodes every byte except letters, digits and "-._~", so a name
        // "A&B=C" is sent as "A%26B%3DC".
        for (const auto &item : query)
            items << QString::fromLatin1(formEncode(item.first) + '=' + formEncode(item.second));
        // StrictMode takes the already-encoded text as it is.
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    QNetworkRequest request(url);
    // The key goes on every API request, the download-link POST included.
    request.setRawHeader("Api-Key", apiKey_.toUtf8());
    request.setRawHeader("User-Agent", SubtitleUserAgent);
    if (json)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

void SubtitleDownloader::sendHashRequest(const MovieHash &hash)
{
    QList<QPair<QString, QString>> query;
    // A hash of 0 means none was computed, either because the file was too small or could not be
    // opened.
    if (hash.hash != 0) {
        query << qMakePair(QStringLiteral("moviehash"), hashText(hash.hash))
              << qMakePair(QStringLiteral("moviebytesize"), QString::number(hash.size));
    }
    query << qMakePair(QStringLiteral("languages"), languages_.join(QLatin1Char(',')))
          << qMakePair(QStringLiteral("order_by"), QStringLiteral("download_count"));
    QNetworkReply *reply = network_->get(apiRequest(QStringLiteral("/subtitles"), query, true));
    const quint64 generation = searchGeneration_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] { onSearchReply(reply, generation); });
}

void SubtitleDownloader::sendNameQuery()
{
    // Set before sending, so that a failure or an empty answer from this query ends the search in
    // onSearchReply instead of starting another name query.
    nameSearchTried_ = true;
    const QList<QPair<QString, QString>> query = {
        {QStringLiteral("query"), cleanName(QFileInfo(filePath_).fileName())},
        {QStringLiteral("languages"), languages_.join(QLatin1Char(','))},
        {QStringLiteral("order_by"), QStringLiteral("download_count")},
    };
    QNetworkReply *reply = network_->get(apiRequest(QStringLiteral("/subtitles"), query, false));
    const quint64 generation = searchGeneration_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] { onSearchReply(reply, generation); });
}

void SubtitleDownloader::onSearchReply(QNetworkReply *reply, quint64 generation)
{
    reply->deleteLater();
    if (generation != searchGeneration_)
        return; // an earlier search's answer: the current one decides alone
    // A failed request, or a reply that is no search answer, gets the one
    // name query; after it, the user is told which of the two it was.
    const auto failed = [this](const QString &reason) {
        if (nameSearchTried_)
            emit errorOccurred(QStringLiteral("자막 검색 실패: ") + reason);
        else
            sendNameQuery();
    };
    if (reply->error() != QNetworkReply::NoError) {
        failed(networkErrorText(reply));
        return;
    }
    // A reply with no readable search answer is treated as a failed request, so it gets the same
    // single fallback.
    const std::optional<QList<SubtitleResult>> results = searchResults(reply->readAll());
    if (!results) {
        failed(unreadableReplyText());
        return;
    }
    // An empty hash result tries the name; an empty name result is reported as a finished search
    // with no hits.
    if (results->isEmpty() && !nameSearchTried_) {
        sendNameQuery();
        return;
    }
    emit searchFinished(*results);
}

std::optional<QList<SubtitleResult>> SubtitleDownloader::searchResults(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue data = document.object().value(QStringLiteral("data"));
    // document.object() of a non-object is an empty object, so a body that is not a JSON object
    // gives an undefined "data" and is refused by the array test.
    if (!document.isObject() || !data.isArray())
        return std::nullopt;
    const QJsonArray hits = data.toArray();
    // Hits are objects: a list of anything else is no search answer.
    if (!hits.isEmpty() && std::none_of(hits.begin(), hits.end(), [](const QJsonValue &hit) { return hit.isObject(); }))
        return std::nullopt;
    return parseSearchResults(hits);
}

QList<SubtitleResult> SubtitleDownloader::parseSearchResults(const QJsonArray &data)
{
    QList<SubtitleResult> results;
    for (const QJsonValue &element : data) {
        const QJsonObject attributes = element.toObject().value(QStringLiteral("attributes")).toObject();
        const QJsonArray files = attributes.value(QStringLiteral("files")).toArray();
        if (files.isEmpty())
            continue;
        // Only the first file of each hit becomes a result.
        const QJsonObject file = files.at(0).toObject();
        SubtitleResult result;
        const QJsonValue id = file.value(QStringLiteral("file_id"));
        // JSON numbers arrive as doubles: 12345.0 becomes "12345"; a string id is kept as given.
        result.fileId = id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
        result.fileName = file.value(QStringLiteral("file_name")).toString();
        result.language = attributes.value(QStringLiteral("language")).toString();
        result.downloadCount = attributes.value(QStringLiteral("download_count")).toInt();
        result.rating = attributes.value(QStringLiteral("ratings")).toDouble();
        result.hearingImpaired = attributes.value(QStringLiteral("hearing_impaired")).toBool();
        // Hits without an id are dropped, since download needs one.
        if (!result.fileId.isEmpty())
            results << result;
    }
    return results;
}

// --- Download -------------------------------------------------------------

void SubtitleDownloader::download(const SubtitleResult &result, const QString &destDir)
{
    // Keyed by the stored key: asked for now, the link request would carry an empty Api-Key
    // header.
    if (!keyRead_) {
        // Asked for without the key, the link would be refused.
        downloadsWaitingForKey_.append([this, result, destDir] { download(result, destDir); });
        return;
    }
    bool ok = false;
    // A fileId that is not a whole number within int range posts file_id 0.
    const int id = result.fileId.toInt(&ok);
    QJsonObject body;
    body.insert(QStringLiteral("file_id"), ok ? id : 0);
    QNetworkReply *reply = network_->post(apiRequest(QStringLiteral("/download"), {}, true),
                                          QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply, destDir] { onDownloadLinkReply(reply, destDir); });
}

QString SubtitleDownloader::safeSubtitleName(const QString &serverName)
{
    // Only the last component of the name counts, whichever separator the
    // server used, so no name can leave the video's folder.
    QString name = serverName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Example: "C:\\subs\\..film.ass" becomes "C:/subs/..film.ass", then "..film.ass", and losing
    // the leading dots leaves "film.ass", which keeps its suffix.
    name = name.section(QLatin1Char('/'), -1).trimmed();
    name.remove(QChar(0));
    // Leading dots are removed, so no hidden file and no "." or ".." name can come out of the last
    // component.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        return QStringLiteral("subtitle.srt");
    if (!subtitleSuffixes().contains(QFileInfo(name).suffix().toLower()))
        name += QStringLiteral(".srt");
    return name;
}

void SubtitleDownloader::onDownloadLinkReply(QNetworkReply *reply, const QString &destDir)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        emit errorOccurred(QStringLiteral("자막 다운로드 링크 획득 실패: ") + networkErrorText(reply));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject()) {
        emit errorOccurred(QStringLiteral("자막 다운로드 링크 획득 실패: ") + unreadableReplyText());
        return;
    }
    const QJsonObject root = document.object();
    const QString link = root.value(QStringLiteral("link")).toString();
    const QString fileName = root.value(QStringLiteral("file_name")).toString();
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    // Only http and https links are fetched; any other scheme in the server's answer is reported
    // as no URL received.
    if (link.isEmpty() || !url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        emit errorOccurred(QStringLiteral("자막 다운로드 URL을 받지 못했습니다."));
        return;
    }
    QDir().mkpath(destDir);
    QString destPath = QDir(destDir).absoluteFilePath(safeSubtitleName(fileName));
    // QFileInfo equality compares the resolved paths, so a subtitle whose safe name equals the
    // video's file is saved as subtitle.srt instead.
    if (!filePath_.isEmpty() && QFileInfo(destPath) == QFileInfo(filePath_))
        destPath = QDir(destDir).absoluteFilePath(QStringLiteral("subtitle.srt")); // never over the video
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", SubtitleUserAgent);
    // The cap is set on the request as well as given to CappedDownload below.
    GuardedNetworkAccess::setBodyLimit(request, MaxSubtitleBytes);
    onFileDownloadReply(network_->get(request), destPath);
}

void SubtitleDownloader::onFileDownloadReply(QNetworkReply *reply, const QString &destPath)
{
    // The body goes to disk as it arrives, off the GUI thread, through a
    // temporary file renamed only when it is whole; the server decides
    // what it sends, so anything larger than a subtitle can be is refused.
    auto *download = new CappedDownload(reply, destPath, MaxSubtitleBytes, this);
    // A page in its place (a login, an expired link) is neither kept nor
    // translated.
    download->setCheck(&SubtitleBounds::notSubtitleReason);
    connect(download, &CappedDownload::finished, this,
            [this, reply, download, destPath](CappedDownload::Outcome outcome, const QString &errorText,
                                              const QString &savedPath) {
                // Both objects live until finished fires, then are deleted on the next event loop
                // pass.
                download->deleteLater();
                reply->deleteLater();
                switch (outcome) {
                case CappedDownload::Outcome::Saved:
                    emit downloadFinished(savedPath);
                    return;
                case CappedDownload::Outcome::TooLarge:
                    emit errorOccurred(QStringLiteral("자막 파일 다운로드 실패: 파일이 %1 MB보다 커서 자막 파일로 "
                                                      "보이지 않아 받지 않았습니다.")
                                           .arg(MaxSubtitleBytes / (1024 * 1024)));
                    return;
                case CappedDownload::Outcome::NetworkError:
                    emit errorOccurred(QStringLiteral("자막 파일 다운로드 실패: ") + errorText);
                    return;
                case CappedDownload::Outcome::Refused:
                    emit errorOccurred(QStringLiteral("자막 파일 다운로드 실패: ") + errorText);
                    return;
                case CappedDownload::Outcome::NotWritten:
                    emit errorOccurred(QStringLiteral("자막 파일 저장 실패: ") + destPath);
                    return;
                }
            });
}

void SubtitleDownloader::writeTranslation(const QString &service, const QString &text, const QString &outputPath)
{
    // A translation is checked as a download is: a reply that holds no
    // subtitle (no timed line left) is refused, and nothing is written.
    // Written whole or not at all, never over a file already there (the
    // next free numbered name is taken), UTF-8 without a byte-order mark,
    // and off the GUI thread: the check reads all of it, the commit waits
    // for the disk.
    struct Written
    {
        // Both empty means the text passed the check but the file could not be written, which the
        // handler reports as a save failure.
        QString saved;   // the path the file went to; empty when not written
        QString refusal; // why the text is no subtitle
    };
    auto *watcher = new QFutureWatcher<Written>(this);
    connect(watcher, &QFutureWatcher<Written>::finished, this, [this, watcher, service, outputPath] {
        watcher->deleteLater();
        const Written written = watcher->result();
        // The refusal is checked first, so a non-subtitle text is reported as a failed
        // translation, never as a failed save.
        if (!written.refusal.isEmpty())
            emit errorOccurred(service + QStringLiteral(" 번역 실패: ") + written.refusal);
        else if (written.saved.isEmpty())
            emit errorOccurred(QStringLiteral("번역 파일 저장 실패: ") + outputPath);
        else
            emit translateFinished(written.saved);
    });
    // The job captures only copies of the path and the text, never this, so it can run on a worker
    // thread.
    watcher->setFuture(QtConcurrent::run([outputPath, text]() -> Written {
        const QByteArray bytes = text.toUtf8();
        const QString refusal = SubtitleBounds::notSubtitleReason(bytes);
        if (!refusal.isEmpty())
            return {QString(), refusal};
        StagedOutput staged(outputPath);
        // Failing here or below returns an empty Written, and the staged file is not committed.
        if (!staged.create())
            return {};
        QFile file(staged.path());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        file.close();
        // Buffered bytes are flushed on close, so the error is checked after closing, not only
        // after write.
        if (file.error() != QFileDevice::NoError || !staged.commitUnderFreeName())
            return {};
        // The target can differ from outputPath when a numbered free name was taken, so the signal
        // carries the path actually written.
        return {staged.target(), QString()};
    }));
}

// --- Translation ----------------------------------------------------------

QString SubtitleDownloader::translatedPath(const QString &srtPath)
{
    static const QRegularExpression extension(QStringLiteral("\\.(srt|ass|ssa)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Examples: "a.srt" and "a.SSA" both give "a_ko.srt"; "a.vtt" gives "a.vtt_ko.srt".
    QString out = srtPath;
    if (out.contains(extension))
        out.replace(extension, QStringLiteral("_ko.srt"));
    else
        out += QStringLiteral("_ko.srt"); // never the source's own name
    return out;
}

QByteArray SubtitleDownloader::formEncode(const QString &text)
{
    // Used both for URL queries and for form bodies: a space becomes %20 and a newline %0A.
    return text.toUtf8().toPercentEncoding();
}

QStringList SubtitleDownloader::chunksForTranslation(const QString &text, int limit)
{
    // Pieces end after a blank line (a subtitle block's end) where possible,
    // else after a line break, else at the limit (never inside a surrogate
    // pair); each is filled as close to the limit as the boundaries allow.
    QStringList chunks;
    qsizetype start = 0;
    // Trace with limit 10 on "ab\n\ncd\nefghijkl" (15 chars): the blank line gives "ab\n\n"; from
    // index 4 the only blank line lies before the start, so the line break gives "cd\n"; the last
    // 8 chars fit and form the final piece.
    while (start < text.size()) {
        if (text.size() - start <= limit) {
            chunks << text.mid(start);
            break;
        }
        const qsizetype windowEnd = start + limit; // exclusive
        qsizetype cut = -1;
        // Searching from windowEnd - 2 keeps both newlines of the pair inside the window.
        const qsizetype blank = text.lastIndexOf(QStringLiteral("\n\n"), windowEnd - 2);
        if (blank >= start)
            cut = blank + 2;
        // A blank line that ends before start gives no usable cut, so a single line break is tried
        // next.
        if (cut <= start) {
            const qsizetype line = text.lastIndexOf(QLatin1Char('\n'), windowEnd - 1);
            if (line >= start)
                cut = line + 1;
        }
        if (cut <= start) {
            cut = windowEnd;
            // Cutting after a high surrogate would split a pair, so the cut moves one back and
            // that character starts the next piece.
            if (text.at(cut - 1).isHighSurrogate())
                --cut;
        }
        chunks << text.mid(start, cut - start);
        start = cut;
    }
    return chunks;
}

void SubtitleDownloader::translate(const QString &srtPath, const QString &targetLang, const QString &deeplKey,
                                   const QString &papagoClientId, const QString &papagoClientSecret)
{
    QFile source(srtPath);
    if (!source.open(QIODevice::ReadOnly)) {
        emit errorOccurred(QStringLiteral("번역할 자막 파일을 열 수 없습니다: ") + srtPath);
        return;
    }
    // In the encoding the engine shows it in (a CP949 subtitle included).
    const QString text = TextFileCodec::decode(source.readAll()).text;
    source.close();
    // The output path is fixed before the service is chosen, so both services write to the same
    // name.
    const QString outputPath = translatedPath(srtPath);

    // DeepL wins whenever its key is set; Papago needs both id and secret. targetLang is used only
    // by DeepL, since Papago is always asked for English to Korean.
    if (!deeplKey.isEmpty()) {
        sendDeepL(text, targetLang, deeplKey, outputPath);
        return;
    }
    if (!papagoClientId.isEmpty() && !papagoClientSecret.isEmpty()) {
        auto job = std::make_shared<Translation>();
        // Pieces are translated one after another, each in its own request.
        job->chunks = chunksForTranslation(text, PapagoChunkLimit);
        job->clientId = papagoClientId;
        job->clientSecret = papagoClientSecret;
        job->outputPath = outputPath;
        sendNextPapagoChunk(job);
        return;
    }
    emit errorOccurred(QStringLiteral("번역 API 키가 설정되지 않았습니다.\n"
                                      "설정 → 자막 탭에서 DeepL 또는 파파고 API 키를 입력하세요."));
}

void SubtitleDownloader::sendDeepL(const QString &text, const QString &targetLang, const QString &deeplKey,
                                   const QString &outputPath)
{
    const QUrl base = serviceBase(SettingKeys::DeeplUrl);
    QNetworkRequest request(base.isEmpty() ? QUrl() : QUrl(base.toString() + QStringLiteral("/v2/translate")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Authorization", "DeepL-Auth-Key " + deeplKey.toUtf8());
    // DeepL gets the whole text in one request, with the target uppercased, "ko" becoming "KO".
    const QByteArray body = "text=" + formEncode(text) + "&target_lang=" + formEncode(targetLang.toUpper());
    QNetworkReply *reply = network_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, outputPath] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            emit errorOccurred(QStringLiteral("DeepL 번역 실패: ") + networkErrorText(reply));
            return;
        }
        const std::optional<QString> translated = deeplTranslation(reply->readAll());
        if (!translated) {
            emit errorOccurred(QStringLiteral("DeepL 번역 실패: ") + unreadableReplyText());
            return;
        }
        // An empty string counts as a readable answer, so it gets a message of its own.
        if (translated->isEmpty()) {
            emit errorOccurred(QStringLiteral("DeepL 번역 결과가 비어 있습니다."));
            return;
        }
        writeTranslation(QStringLiteral("DeepL"), *translated, outputPath);
    });
}

std::optional<QString> SubtitleDownloader::deeplTranslation(const QByteArray &body)
{
    // Each lookup on a missing key gives an undefined value, so a body that lacks any step of the
    // chain yields nullopt rather than an empty string.
    const QJsonValue text = QJsonDocument::fromJson(body)
                                .object().value(QStringLiteral("translations")).toArray().at(0).toObject()
                                .value(QStringLiteral("text"));
    return text.isString() ? std::optional(text.toString()) : std::nullopt;
}

std::optional<QString> SubtitleDownloader::papagoTranslation(const QByteArray &body)
{
    const QJsonValue text = QJsonDocument::fromJson(body)
                                .object().value(QStringLiteral("message")).toObject()
                                .value(QStringLiteral("result")).toObject()
                                .value(QStringLiteral("translatedText"));
    return text.isString() ? std::optional(text.toString()) : std::nullopt;
}

void SubtitleDownloader::sendNextPapagoChunk(const std::shared_ptr<Translation> &job)
{
    // The number of answers so far is the index of the piece to send; once every piece is
    // answered, the pieces are joined and written.
    const qsizetype index = job->translated.size();
    if (index >= job->chunks.size()) {
        // Joined with nothing in between, since each piece keeps its own line breaks.
        const QString joined = job->translated.join(QString());
        // A result of only whitespace is treated as empty and nothing is written.
        if (joined.trimmed().isEmpty())
            emit errorOccurred(QStringLiteral("파파고 번역 결과가 비어 있습니다."));
        else
            writeTranslation(QStringLiteral("파파고"), joined, job->outputPath);
        return;
    }
    const QUrl base = serviceBase(SettingKeys::PapagoUrl);
    QNetworkRequest request(base.isEmpty() ? QUrl() : QUrl(base.toString() + QStringLiteral("/v1/papago/n2mt")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("X-Naver-Client-Id", job->clientId.toUtf8());
    request.setRawHeader("X-Naver-Client-Secret", job->clientSecret.toUtf8());
    const QString &chunk = job->chunks.at(index);
    // The text is form-encoded, so line breaks inside it reach the service as %0A.
    const QByteArray body = "source=en&target=ko&text=" + formEncode(chunk);
    QNetworkReply *reply = network_->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, job, chunk] {
        reply->deleteLater();
        // Any failure ends the whole translation: no later piece is sent and nothing is written.
        if (reply->error() != QNetworkReply::NoError) {
            emit errorOccurred(QStringLiteral("파파고 번역 실패: ") + networkErrorText(reply));
            return;
        }
        const std::optional<QString> answer = papagoTranslation(reply->readAll());
        if (!answer) {
            emit errorOccurred(QStringLiteral("파파고 번역 실패: ") + unreadableReplyText());
            return;
        }
        QString translated = *answer;
        // An empty answer is accepted only for a piece that was itself blank.
        if (translated.isEmpty() && !chunk.trimmed().isEmpty()) {
            emit errorOccurred(QStringLiteral("파파고 번역 결과가 비어 있습니다."));
            return;
        }
        // The service drops the blank line that ended the piece; the next
        // piece must still start a block of its own.
        if (chunk.endsWith(QLatin1Char('\n')) && !translated.endsWith(QLatin1Char('\n')))
            translated += chunk.endsWith(QStringLiteral("\n\n")) ? QStringLiteral("\n\n") : QStringLiteral("\n");
        job->translated << translated;
        // The next request goes out only after this answer is stored, so the pieces stay in order.
        sendNextPapagoChunk(job);
    });
}

