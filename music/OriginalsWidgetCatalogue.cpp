// The catalogue page's data side: the song record, the catalogue address, the
// fetch and refresh, and the covers.
#include "music/OriginalsWidget.h"

#include "engine/Redaction.h"
#include "engine/SettingsStores.h"
#include "music/SongItemDelegate.h"
#include "online/MakerService.h"

#include <QBuffer>
#include <QDateTime>
#include <QFutureWatcher>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kMaxCoverRequests = 12;
// Covers are small pictures; a reply larger than this is not one.
constexpr qint64 kMaxCoverBytes = 12 * 1024 * 1024;
const QByteArray kUserAgent = QByteArrayLiteral("QuenlarkPlayer/6.0");

} // namespace

const QString OriginalsWidget::ApiUrlKey = QStringLiteral("originals/api_url");
const QString OriginalsWidget::CataloguePath = QStringLiteral("/api/songs.json");
const QString OriginalsWidget::RefreshQueryItem = QStringLiteral("_quenlarkCatalogRefresh");

// --- Labels and records -------------------------------------------------------

bool OriginalsWidget::sameLabel(const QString &a, const QString &b)
{
    return a.trimmed().toCaseFolded() == b.trimmed().toCaseFolded();
}

void OriginalsWidget::appendLabel(QStringList &list, const QString &text)
{
    const QString label = text.trimmed();
    if (label.isEmpty())
        return;
    for (const QString &present : std::as_const(list)) {
        if (sameLabel(present, label))
            return;
    }
    list.append(label);
}

QStringList OriginalsWidget::jsonStringList(const QJsonValue &value)
{
    QStringList candidates;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            candidates.append(element.toString());
    } else if (value.isString()) {
        static const QRegularExpression separators(QStringLiteral("[,;/|]"));
        candidates = value.toString().split(separators, Qt::SkipEmptyParts);
    }
    QStringList labels;
    for (const QString &candidate : std::as_const(candidates))
        appendLabel(labels, candidate);
    return labels;
}

OriginalsWidget::Song OriginalsWidget::songFromJson(const QJsonValue &value)
{
    Song song;
    if (!value.isObject())
        return song;
    const QJsonObject o = value.toObject();
    // Only JSON strings count: a number or null gives an empty field.
    const auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString(); };
    song.id = text("id");
    song.title = text("title");
    song.artist = text("artist");
    song.duration = text("duration");
    song.mp3 = text("mp3");
    song.cover = text("cover");
    song.youtube_id = text("youtube_id");
    song.youtube_url = text("youtube_url");
    song.audio_url = text("audio_url");
    song.mood = text("mood");

    const auto merge = [&o](QStringList &into, std::initializer_list<const char *> keys) {
        for (const char *key : keys) {
            for (const QString &label : jsonStringList(o.value(QLatin1String(key))))
                appendLabel(into, label);
        }
    };
    merge(song.categories, {"categories", "category"});
    merge(song.tags, {"tags"});
    merge(song.genres, {"genre", "genres"});
    merge(song.situations, {"situations"});

    // Categories and tags that name a known genre count as genres too, in the
    // catalogue's own spelling.
    for (const QStringList *labels : {&song.categories, &song.tags}) {
        for (const QString &label : *labels) {
            if (isKnownGenre(label))
                appendLabel(song.genres, label);
        }
    }
    return song;
}

// --- Addresses ----------------------------------------------------------------

void OriginalsWidget::setUpCatalogueAddress()
{
    baseUrl_ = MakerService::baseUrl();
    const QString defaultUrl = MakerService::endpoint(CataloguePath).toString();
    QSettings store = SettingsStores::player();
    apiUrl_ = store.value(ApiUrlKey, defaultUrl).toString().trimmed();
    if (apiUrl_.isEmpty())
        apiUrl_ = defaultUrl;

    // An address on the maker's own service that names an old path is brought
    // to the current one; any other address is the user's choice and stays.
    const QUrl url(apiUrl_);
    const QUrl base(baseUrl_);
    if (url.isValid() && !base.host().isEmpty()
        && url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(base.host(), Qt::CaseInsensitive) == 0
        && url.path() != CataloguePath) {
        apiUrl_ = defaultUrl;
        store.setValue(ApiUrlKey, defaultUrl);
    }
}

QString OriginalsWidget::resolveUrl(const QString &path) const
{
    const QString text = path.trimmed();
    if (text.isEmpty())
        return QString();
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return text;
    // Catalogue addresses end up in libmpv and yt-dlp: anything that is not
    // http(s) ("file:", "lavfi:", "edl:", a bare path) is read as a path on
    // the service, and without a service there is nothing to resolve against.
    if (baseUrl_.isEmpty())
        return QString();
    return text.startsWith(QLatin1Char('/')) ? baseUrl_ + text : baseUrl_ + QLatin1Char('/') + text;
}

// --- Fetch and refresh --------------------------------------------------------

void OriginalsWidget::setStatus(const QString &text)
{
    statusLabel_->setText(text);
}

void OriginalsWidget::fetchSongs()
{
    setStatus(QStringLiteral("갱신 중..."));
    QUrl url(apiUrl_);
    if (apiUrl_.isEmpty() || !url.isValid()) {
        // No service is configured: the same as an unreachable one.
        setStatus(QStringLiteral("오프라인"));
        if (allSongs_.isEmpty())
            showMessageRow(QStringLiteral("  ⚠  네트워크 연결을 확인해 주세요."));
        return;
    }
    // A unique query item gets past every cache on the way.
    QUrlQuery query(url);
    query.removeAllQueryItems(RefreshQueryItem);
    query.addQueryItem(RefreshQueryItem, QString::number(QDateTime::currentMSecsSinceEpoch()));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setRawHeader("Cache-Control", "no-cache, no-store, max-age=0");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFetchFinished(reply); });
}

void OriginalsWidget::onFetchFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "[Originals] 카탈로그를 받지 못했습니다:"
                             << redactAddress(reply->url().toString()) << reply->error();
        setStatus(QStringLiteral("오프라인"));
        if (allSongs_.isEmpty())
            showMessageRow(QStringLiteral("  ⚠  네트워크 연결을 확인해 주세요."));
        return;
    }
    applyCatalogue(reply->readAll());
}

void OriginalsWidget::applyCatalogue(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) {
        setStatus(QStringLiteral("데이터 오류"));
        return;
    }
    const QJsonArray array = document.array();
    const int count = int(array.size());
    // New songs are only counted by growth within one run of the program.
    if (lastSongCount_ >= 0 && lastSongCount_ < count)
        showToast(QStringLiteral("♪  새 곡 %1곡이 추가됐습니다!").arg(count - lastSongCount_));
    lastSongCount_ = count;

    allSongs_.clear();
    allSongs_.reserve(count);
    for (const QJsonValue &element : array)
        allSongs_.append(songFromJson(element));
    setStatus(QStringLiteral("%1곡 · 최신").arg(allSongs_.size()));

    rebuildCategoryChips();
    applyFilter();
    requestCovers();
}

// --- Covers -------------------------------------------------------------------

void OriginalsWidget::setUpCoverCache()
{
    // Without a disk cache the covers' PreferCache would always go to the network.
    auto *cache = new QNetworkDiskCache(network_);
    cache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                             + QStringLiteral("/originals-covers"));
    network_->setCache(cache);
}

void OriginalsWidget::requestCovers()
{
    const int n = qMin(kMaxCoverRequests, int(visibleSongs_.size()));
    for (int i = 0; i < n; ++i) {
        const QString key = visibleSongs_.at(i).cover;
        const QString address = resolveUrl(key);
        if (address.isEmpty())
            continue;
        QNetworkRequest request{QUrl(address)};
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        QNetworkReply *reply = network_->get(request);
        reply->setProperty("coverId", key);
        ++pendingCovers_;
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            if (received > kMaxCoverBytes || total > kMaxCoverBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { onThumbFinished(reply); });
    }
}

void OriginalsWidget::onThumbFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        --pendingCovers_;
        return;
    }
    const QString key = reply->property("coverId").toString();
    // Decoding a large picture takes long enough to stall the page: the pool
    // decodes and scales, the GUI thread only stores the finished cell.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        storeCover(key, watcher->result());
        --pendingCovers_;
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&OriginalsWidget::decodeCover, reply->readAll()));
}

QImage OriginalsWidget::decodeCover(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxCoverBytes)
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int side = SongItemDelegate::kCoverSize;
    const QSize size = reader.size();
    // Large pictures are decoded at a reduced size where the format allows
    // (JPEG), which saves most of the time and memory.
    if (size.isValid() && (size.width() > 4 * side || size.height() > 4 * side))
        reader.setScaledSize(size.scaled(2 * side, 2 * side, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    const QImage expanded = image.scaled(side, side, Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation);
    // The cell is square: keep its centre so painting never scales.
    return expanded.copy((expanded.width() - side) / 2, (expanded.height() - side) / 2, side, side);
}

void OriginalsWidget::storeCover(const QString &key, const QImage &image)
{
    if (image.isNull())
        return;
    rowPainter_->setCover(key, QPixmap::fromImage(image));
    songList_->viewport()->update();
}
