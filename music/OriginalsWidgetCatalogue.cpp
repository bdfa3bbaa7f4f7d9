// The catalogue page's data side: the song record, the catalogue address, the
// fetch and refresh, and the covers.
#include "music/OriginalsWidget.h"

#include "base/DisplayText.h"
#include "base/MakerService.h"
#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/ReplyLimits.h"
#include "music/LabelSet.h"
#include "music/SongItemDelegate.h"
#include "music/SongRecordReader.h"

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
#include <QStandardPaths>
#include <QSet>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

constexpr int kMaxCoverRequests = 12;
// Covers are small pictures; a reply larger than this is not one.
constexpr qint64 kMaxCoverBytes = ReplyLimits::Picture;

} // namespace

const QString OriginalsWidget::RefreshQueryItem = QStringLiteral("_quenlarkCatalogRefresh");

// --- Labels and records -------------------------------------------------------

bool OriginalsWidget::sameLabel(const QString &a, const QString &b)
{
    return LabelSet::key(a) == LabelSet::key(b);
}

void OriginalsWidget::appendLabel(QStringList &list, const QString &text)
{
    const QString label = text.trimmed();
    if (label.isEmpty())
        return;
    const QString key = label.toCaseFolded();
    for (const QString &present : std::as_const(list)) {
        if (LabelSet::key(present) == key)
            return;
    }
    list.append(label);
}

namespace {

bool isListSeparator(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('/')
        || c == QLatin1Char('|');
}

// The labels of one JSON value: each string of an array, or the parts of a
// string; anything else gives nothing.
void addJsonLabels(LabelSet &into, const QJsonValue &value)
{
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            into.add(element.toString());
    } else if (value.isString()) {
        OriginalsWidget::addTextLabels(into, value.toString());
    }
}

} // namespace

void OriginalsWidget::addTextLabels(LabelSet &into, const QString &text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isListSeparator(text.at(i))) {
            if (i > start)
                into.add(text.mid(start, i - start));
            start = i + 1;
        }
    }
}

QStringList OriginalsWidget::jsonStringList(const QJsonValue &value)
{
    LabelSet labels;
    addJsonLabels(labels, value);
    return labels.labels();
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
    // Names are cut to what the views show; addresses stay whole.
    song.title = DisplayText::bounded(text("title"));
    song.artist = DisplayText::bounded(text("artist"));
    song.duration = text("duration");
    song.mp3 = text("mp3");
    song.cover = text("cover");
    song.youtube_id = text("youtube_id");
    song.youtube_url = text("youtube_url");
    song.audio_url = text("audio_url");
    song.mood = text("mood");

    const auto labels = [&o](std::initializer_list<const char *> keys) {
        LabelSet set;
        for (const char *key : keys)
            addJsonLabels(set, o.value(QLatin1String(key)));
        return set;
    };
    setLabels(song, labels({"categories", "category"}), labels({"tags"}), labels({"genre", "genres"}),
              labels({"situations"}));
    return song;
}

void OriginalsWidget::setLabels(Song &song, const LabelSet &categories, const LabelSet &tags,
                                LabelSet genres, const LabelSet &situations)
{
    song.categories = categories.labels();
    song.tags = tags.labels();
    song.situations = situations.labels();
    // Categories and tags that name a known genre count as genres too, in the
    // catalogue's own spelling.
    for (const QStringList *list : {&song.categories, &song.tags}) {
        for (const QString &label : *list) {
            if (isKnownGenre(label))
                genres.add(label);
        }
    }
    song.genres = genres.labels();
}

// --- Addresses ----------------------------------------------------------------

void OriginalsWidget::setUpCatalogueAddress()
{
    baseUrl_ = MakerService::baseUrl();
    const QString defaultUrl = MakerService::endpoint(MakerService::CataloguePath).toString();
    QSettings store = SettingsStores::player();
    apiUrl_ = store.value(SettingKeys::OriginalsApiUrl.storedName(), defaultUrl).toString().trimmed();
    if (apiUrl_.isEmpty())
        apiUrl_ = defaultUrl;

    // An address on the maker's own service that names an old path is brought
    // to the current one; any other address is the user's choice and stays.
    const QUrl url(apiUrl_);
    const QUrl base(baseUrl_);
    if (url.isValid() && !base.host().isEmpty()
        && url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(base.host(), Qt::CaseInsensitive) == 0
        && url.path() != MakerService::CataloguePath) {
        apiUrl_ = defaultUrl;
        SettingKeys::OriginalsApiUrl.write(store, defaultUrl);
    }
}

QString OriginalsWidget::resolveAgainst(const QString &base, const QString &path)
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
    if (base.isEmpty())
        return QString();
    return text.startsWith(QLatin1Char('/')) ? base + text : base + QLatin1Char('/') + text;
}

// --- Fetch and refresh --------------------------------------------------------

void OriginalsWidget::setStatus(const QString &text)
{
    statusLabel_->setText(text);
}

void OriginalsWidget::showOffline()
{
    setStatus(QStringLiteral("오프라인"));
    if (allSongs_.isEmpty())
        showMessageRow(QStringLiteral("  ⚠  네트워크 연결을 확인해 주세요."));
}

void OriginalsWidget::fetchSongs()
{
    setStatus(QStringLiteral("갱신 중..."));
    QUrl url(apiUrl_);
    if (apiUrl_.isEmpty() || !url.isValid()) {
        // Nothing to reach: the network is not what is missing.
        setStatus(QStringLiteral("주소 없음"));
        if (allSongs_.isEmpty())
            showMessageRow(QStringLiteral("  ⚠  곡 목록 주소가 설정되지 않았습니다. "
                                          "설정 → 일반 → QUENLARK ORIGINALS의 API URL에 주소를 입력해 주세요."));
        return;
    }
    // A unique query item gets past every cache on the way.
    QUrlQuery query(url);
    query.removeAllQueryItems(RefreshQueryItem);
    query.addQueryItem(RefreshQueryItem, QString::number(QDateTime::currentMSecsSinceEpoch()));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, MakerService::CatalogueUserAgent);
    request.setRawHeader("Cache-Control", "no-cache, no-store, max-age=0");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    GuardedNetworkAccess::setBodyLimit(request, ReplyLimits::Catalogue);
    QNetworkReply *reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFetchFinished(reply); });
}

void OriginalsWidget::onFetchFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (failed) {
        qWarning().noquote() << "[Originals] 카탈로그를 받지 못했습니다:"
                             << redactAddress(reply->url().toString()) << reply->error();
    }
    const QByteArray body = failed ? QByteArray() : reply->readAll();
    // Thousands of songs take a while to read: the page's one-thread pool
    // reads them, so replies are still handled one after another in the order
    // they came, and the GUI thread only swaps the finished records in.
    auto *watcher = new QFutureWatcher<Catalogue>(this);
    connect(watcher, &QFutureWatcher<Catalogue>::finished, this, [this, watcher] {
        watcher->deleteLater();
        applyCatalogue(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(parsePool_, [failed, body, base = baseUrl_] {
        return failed ? Catalogue{} : parseCatalogue(body, base);
    }));
}

OriginalsWidget::SongFacts OriginalsWidget::factsOf(const Song &song, const QString &base)
{
    SongFacts facts;
    facts.genres = songGenres(song);
    facts.situations = songSituations(song);
    // Derived genres and situations are searchable; duration, id and
    // addresses are not. The parts are joined with blanks into one text,
    // written once in place.
    const QChar blank = QLatin1Char(' ');
    const std::initializer_list<const QString *> texts{&song.title, &song.artist, &song.mood};
    const std::initializer_list<const QStringList *> lists{&song.tags, &facts.situations, &facts.genres};
    qsizetype length = 5;
    for (const QString *text : texts)
        length += text->size();
    for (const QStringList *list : lists) {
        for (const QString &label : *list)
            length += label.size() + 1;
    }
    QString search;
    search.reserve(length);
    for (const QString *text : texts)
        search.append(*text).append(blank);
    for (const QStringList *list : lists) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (i > 0)
                search.append(blank);
            search.append(list->at(i));
        }
        if (list != &facts.genres)
            search.append(blank);
    }
    facts.searchText = std::move(search).toCaseFolded();
    facts.audioUrl = resolveAgainst(base, song.audio_url.isEmpty() ? song.mp3 : song.audio_url);
    facts.videoUrl = resolveAgainst(base, song.youtube_url);
    return facts;
}

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The texts of a JSON array's elements, found without building the whole
// document. Only the array's own brackets and commas are checked here; each
// element is checked when it is read. Returns false for anything that is not
// plainly one array with whitespace around it, and the caller then reads the
// document as a whole, which judges it.
bool splitJsonArray(const QByteArray &body, QList<QByteArray> *elements)
{
    const char *const data = body.constData();
    const qsizetype size = body.size();
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < size && isJsonSpace(data[i]))
            ++i;
    };
    skipSpace();
    if (i == size || data[i] != '[')
        return false;
    ++i;
    skipSpace();
    if (i < size && data[i] == ']') {
        ++i;
        skipSpace();
        return i == size;
    }
    while (i < size) {
        const qsizetype start = i;
        int depth = 0;
        bool inString = false;
        for (; i < size; ++i) {
            const char c = data[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        if (i >= size || inString || depth != 0)
            return false;
        qsizetype end = i;
        while (end > start && isJsonSpace(data[end - 1]))
            --end;
        if (end == start)
            return false; // an empty element: "[,", ",,", ",]"
        elements->append(QByteArray::fromRawData(data + start, end - start));
        if (data[i] == ']') {
            ++i;
            skipSpace();
            return i == size;
        }
        if (data[i] != ',')
            return false;
        ++i;
        skipSpace();
    }
    return false;
}

// One element's text as a JSON value; false when it is not valid JSON.
bool readJsonElement(const QByteArray &text, QJsonValue *value)
{
    QJsonParseError error;
    if (text.startsWith('{')) {
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return false;
        *value = document.object();
        return true;
    }
    // A scalar or an array is read as the one element of an array.
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return false;
    *value = document.array().first();
    return true;
}

// Artists, moods and labels repeat across thousands of songs: one shared copy
// of each keeps the read catalogue small, and fresh memory is what the first
// load of a large catalogue mostly pays for.
class SharedStrings
{
public:
    void share(QString &text)
    {
        if (text.isEmpty())
            return;
        const auto found = strings_.constFind(text);
        if (found != strings_.cend())
            text = *found;
        else
            strings_.insert(text);
    }
    // Whole label lists repeat too (the same genres, the same categories):
    // each distinct list is kept once, its labels shared as well.
    void share(QStringList &list)
    {
        if (list.isEmpty())
            return;
        const auto found = lists_.constFind(list);
        if (found != lists_.cend()) {
            list = *found;
            return;
        }
        for (QString &text : list)
            share(text);
        lists_.insert(list);
    }

private:
    QSet<QString> strings_;
    QSet<QStringList> lists_;
};

} // namespace

OriginalsWidget::Catalogue OriginalsWidget::parseCatalogue(const QByteArray &body, const QString &base)
{
    Catalogue catalogue;
    SharedStrings shared;
    const auto add = [&](Song &&song) {
        for (QStringList *labels : {&song.categories, &song.genres, &song.situations, &song.tags})
            shared.share(*labels);
        SongFacts facts = factsOf(song, base);
        shared.share(facts.situations);
        catalogue.facts.append(std::move(facts));
        catalogue.songs.append(std::move(song));
    };
    const auto addFromJson = [&](const QJsonValue &element) {
        Song song = songFromJson(element);
        for (QString *text : {&song.artist, &song.duration, &song.mood})
            shared.share(*text);
        add(std::move(song));
    };

    // The records are read element by element, each into the same little
    // memory: a document of thousands of songs read at once takes megabytes
    // of fresh memory, and on a slow machine touching fresh memory is what a
    // first load costs. Anything the element reader does not plainly
    // understand is read as a whole, which also decides what is no catalogue.
    QList<QByteArray> elements;
    if (splitJsonArray(body, &elements)) {
        catalogue.songs.reserve(elements.size());
        catalogue.facts.reserve(elements.size());
        SongRecordReader reader;
        QJsonValue value;
        bool read = true;
        for (const QByteArray &element : std::as_const(elements)) {
            Song song;
            if (reader.read(element, &song)) {
                add(std::move(song));
                continue;
            }
            if (!(read = readJsonElement(element, &value)))
                break;
            addFromJson(value);
        }
        if (read) {
            catalogue.state = Catalogue::Loaded;
            return catalogue;
        }
        catalogue = Catalogue{};
    }

    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) {
        catalogue.state = Catalogue::NotArray;
        return catalogue;
    }
    const QJsonArray array = document.array();
    catalogue.state = Catalogue::Loaded;
    catalogue.songs.reserve(array.size());
    catalogue.facts.reserve(array.size());
    for (const QJsonValue &element : array)
        addFromJson(element);
    return catalogue;
}

void OriginalsWidget::applyCatalogue(const Catalogue &catalogue)
{
    if (catalogue.state == Catalogue::Offline) {
        showOffline();
        return;
    }
    if (catalogue.state == Catalogue::NotArray) {
        setStatus(QStringLiteral("데이터 오류"));
        return;
    }
    const int count = int(catalogue.songs.size());
    // New songs are only counted by growth within one run of the program.
    if (lastSongCount_ >= 0 && lastSongCount_ < count)
        showToast(QStringLiteral("♪  새 곡 %1곡이 추가됐습니다!").arg(count - lastSongCount_));
    lastSongCount_ = count;
    QList<Song> oldSongs = std::exchange(allSongs_, catalogue.songs);
    QList<SongFacts> oldFacts = std::exchange(allFacts_, catalogue.facts);
    if (allFacts_.size() != allSongs_.size()) { // read without facts
        allFacts_.clear();
        for (const Song &song : std::as_const(allSongs_))
            allFacts_.append(factsOf(song, baseUrl_));
    }
    setStatus(QStringLiteral("%1곡 · 최신").arg(allSongs_.size()));

    rebuildCategoryChips();
    applyFilter();
    requestCovers();
    // The refill above has let go of the rows that showed the old catalogue.
    // Its tens of thousands of texts are freed on the pool thread, where
    // they were made, instead of stalling the GUI thread; the next read
    // there then reuses that memory instead of touching fresh pages.
    parsePool_->start([songs = std::move(oldSongs), facts = std::move(oldFacts)]() mutable {
        songs.clear();
        facts.clear();
    });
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
    const int n = qMin(kMaxCoverRequests, int(visibleRows_.size()));
    for (int i = 0; i < n; ++i) {
        const QString key = allSongs_.at(visibleRows_.at(i)).cover;
        const QString address = resolveUrl(key);
        if (address.isEmpty())
            continue;
        QNetworkRequest request{QUrl(address)};
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        GuardedNetworkAccess::setBodyLimit(request, kMaxCoverBytes);
        QNetworkReply *reply = network_->get(request);
        reply->setProperty("coverId", key);
        ++pendingCovers_;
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
    // (JPEG), which saves most of the time and memory; never at a larger one
    // (a strip of 50000 x 1 would grow to gigabytes).
    if (size.isValid() && (size.width() > 4 * side || size.height() > 4 * side)) {
        const QSize reduced = size.scaled(2 * side, 2 * side, Qt::KeepAspectRatioByExpanding);
        if (reduced.width() <= size.width() && reduced.height() <= size.height())
            reader.setScaledSize(reduced);
    }
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // The cell is square: its centre square of the picture, scaled to the
    // cell, so painting never scales.
    const int square = std::min(image.width(), image.height());
    return image.copy((image.width() - square) / 2, (image.height() - square) / 2, square, square)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void OriginalsWidget::storeCover(const QString &key, const QImage &image)
{
    if (image.isNull())
        return;
    rowPainter_->setCover(key, QPixmap::fromImage(image));
    songList_->viewport()->update();
}
