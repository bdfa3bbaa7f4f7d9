/*
 * Keeps the play queue, its current index and the repeat mode, and reads and writes saved
 * playlists in the default settings store. Every entry that enters the queue goes through the same
 * filter: a url that is blank after trimming is dropped, and the title and artist are cut by
 * DisplayText::bounded. The repeat mode is written to the store when it changes and clamped when
 * the constructor reads it back. Saved playlists are compact JSON arrays, one per child key of a
 * single group; each key is the playlist name with "%", "/" and "\" percent-encoded.
 */
#include "PlaybackQueue.h"

#include "base/DisplayText.h"
#include "base/SettingsStores.h"
#include "base/StoredJson.h"
#include "base/StoredNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>

namespace {

// The repeat mode is one integer under this key; each saved playlist is one child key under this
// group.
const QString kRepeatModeKey = QStringLiteral("playbackQueue/repeatMode");
const QString kSavedPlaylistsGroup = QStringLiteral("playbackQueue/savedPlaylists");

// The default store, opened once per process on first use and kept until exit.
QSettings &store()
{
    // A function-local static, so it is created on the first call. Every static playlist function
    // shares this one object, which is why each beginGroup here is matched by an endGroup before
    // the function returns.
    static QSettings settings = SettingsStores::defaults();
    return settings;
}

bool isBlank(const QString &url)
{
    return url.trimmed().isEmpty();
}

// The entry with its names cut to what the views show: every row, title
// and published title is made from them. The address stays whole.
PlaybackQueue::Entry shownBounded(PlaybackQueue::Entry entry)
{
    entry.title = DisplayText::bounded(entry.title);
    entry.artist = DisplayText::bounded(entry.artist);
    return entry;
}

} // namespace

PlaybackQueue::PlaybackQueue(QObject *parent)
    : QObject(parent)
{
    registerMetaTypes();
    // A value outside 0..2 in the store is clamped instead of rejected: 7 becomes RepeatOne and -1
    // becomes RepeatOff.
    const int stored = StoredNumber::read(store(), kRepeatModeKey, 0);
    repeatMode_ = static_cast<RepeatMode>(std::clamp(stored, 0, 2));
}

void PlaybackQueue::registerMetaTypes()
{
    qRegisterMetaType<PlaybackQueue::Entry>("PlaybackQueue::Entry");
    qRegisterMetaType<QList<PlaybackQueue::Entry>>("QList<PlaybackQueue::Entry>");
    qRegisterMetaType<PlaybackQueue::RepeatMode>("PlaybackQueue::RepeatMode");
}

QList<PlaybackQueue::Entry> PlaybackQueue::kept(const QList<Entry> &entries)
{
    QList<Entry> list;
    list.reserve(entries.size());
    for (const Entry &entry : entries) {
        if (!isBlank(entry.url))
            list.append(shownBounded(entry));
    }
    return list;
}

void PlaybackQueue::setQueue(const QList<Entry> &entries, int startIndex)
{
    entries_ = kept(entries);
    const int n = int(entries_.size());
    // With n = 3, a startIndex of 5 gives 2 and -4 gives 0; an empty queue gives -1. Both signals
    // are emitted even when the index is unchanged.
    currentIndex_ = n == 0 ? -1 : std::max(0, std::min(startIndex, n - 1));
    Q_EMIT queueChanged();
    Q_EMIT currentChanged(currentIndex_);
}

void PlaybackQueue::append(const Entry &entry)
{
    if (isBlank(entry.url))
        return;
    entries_.append(shownBounded(entry));
    // The first entry added to an empty queue becomes current, so currentChanged(0) follows
    // queueChanged; after that, appends emit only queueChanged.
    if (currentIndex_ < 0) {
        currentIndex_ = 0;
        Q_EMIT queueChanged();
        Q_EMIT currentChanged(currentIndex_);
        return;
    }
    Q_EMIT queueChanged();
}

PlaybackQueue::Entry PlaybackQueue::currentEntry() const
{
    if (currentIndex_ < 0 || currentIndex_ >= entries_.size())
        return {};
    return entries_.at(currentIndex_);
}

void PlaybackQueue::setCurrentByUrl(const QString &url)
{
    // When urls repeat, the first match wins. When no entry matches, the index is left as it is
    // and nothing is emitted.
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).url == url) {
            if (i != currentIndex_) {
                currentIndex_ = i;
                Q_EMIT currentChanged(i);
            }
            return;
        }
    }
}

QStringList PlaybackQueue::urls() const
{
    QStringList list;
    list.reserve(entries_.size());
    for (const Entry &entry : entries_)
        list.append(entry.url);
    return list;
}

void PlaybackQueue::setRepeatMode(RepeatMode mode)
{
    if (mode == repeatMode_)
        return;
    // Stored as given; the constructor clamps what it reads back.
    repeatMode_ = mode;
    store().setValue(kRepeatModeKey, int(mode));
    Q_EMIT repeatModeChanged(mode);
}

QString PlaybackQueue::playlistKey(const QString &name)
{
    QString key;
    key.reserve(name.size());
    // Encoding "%" as well keeps the decoding unambiguous. For example, "a/b%" becomes "a%2Fb%25",
    // and a typed "%2F" becomes "%252F", which decodes back to "%2F".
    for (const QChar c : name) {
        if (c == QLatin1Char('%'))
            key += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            key += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            key += QStringLiteral("%5C");
        else
            key += c;
    }
    return key;
}

QString PlaybackQueue::playlistNameFromKey(const QString &key)
{
    QString name;
    name.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        // Near the end of the key, mid returns fewer than three characters, which never equals a
        // three-character escape, so a trailing "%" or "%2" is copied as it stands.
        const QStringView rest = QStringView(key).mid(i, 3);
        if (rest == u"%25") {
            name += QLatin1Char('%');
            i += 2;
        } else if (rest == u"%2F") {
            name += QLatin1Char('/');
            i += 2;
        } else if (rest == u"%5C") {
            name += QLatin1Char('\\');
            i += 2;
        } else {
            name += key.at(i);
        }
    }
    return name;
}

QString PlaybackQueue::cleanPlaylistName(const QString &name)
{
    QString clean = name.trimmed();
    while (clean.startsWith(QChar(0xFEFF)))
        clean = clean.mid(1).trimmed();
    return clean;
}

QByteArray PlaybackQueue::entriesToJson(const QList<Entry> &entries)
{
    QJsonArray array;
    for (const Entry &entry : entries) {
        if (isBlank(entry.url))
            continue;
        // Headers are not written. Titles are stored as passed in; they are bounded only when the
        // entries later pass through kept() or append().
        array.append(QJsonObject{
            {QStringLiteral("url"), entry.url},
            {QStringLiteral("title"), entry.title},
            {QStringLiteral("artist"), entry.artist},
            {QStringLiteral("artworkUrl"), entry.artworkUrl},
            {QStringLiteral("source"), entry.source},
        });
    }
    // An empty result means there was nothing to save, and savePlaylist relies on that to refuse.
    return array.isEmpty() ? QByteArray() : StoredJson::compact(QJsonDocument(array));
}

QList<PlaybackQueue::Entry> PlaybackQueue::entriesFromJson(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return {};

    QList<Entry> entries;
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        // An element that is not an object reads as an empty object, and a missing field reads as
        // an empty string, so such an entry is dropped for its blank url.
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.url = object.value(QStringLiteral("url")).toString();
        entry.title = object.value(QStringLiteral("title")).toString();
        entry.artist = object.value(QStringLiteral("artist")).toString();
        entry.artworkUrl = object.value(QStringLiteral("artworkUrl")).toString();
        entry.source = object.value(QStringLiteral("source")).toString();
        if (!isBlank(entry.url))
            entries.append(entry);
    }
    return entries;
}

bool PlaybackQueue::savePlaylist(const QString &name, const QList<Entry> &entries)
{
    const QString trimmed = cleanPlaylistName(name);
    // A name that is empty after cleaning, or a list with no usable url, writes nothing and
    // returns false, so an existing playlist of that name stays as it was.
    if (trimmed.isEmpty())
        return false;
    const QByteArray json = entriesToJson(entries);
    if (json.isEmpty())
        return false;

    QSettings &settings = store();
    settings.beginGroup(kSavedPlaylistsGroup);
    // Saving under a name that already exists replaces that playlist.
    settings.setValue(playlistKey(trimmed), json);
    settings.endGroup();
    return true;
}

QList<PlaybackQueue::Entry> PlaybackQueue::loadSavedPlaylist(const QString &name)
{
    QSettings &settings = store();
    settings.beginGroup(kSavedPlaylistsGroup);
    // The name is not cleaned here, so it must be given exactly as it was saved. A missing key
    // yields empty bytes, which do not parse as an array and so give no entries.
    const QByteArray bytes = settings.value(playlistKey(name)).toByteArray();
    settings.endGroup();
    return entriesFromJson(bytes);
}

bool PlaybackQueue::removeSavedPlaylist(const QString &name)
{
    QSettings &settings = store();
    settings.beginGroup(kSavedPlaylistsGroup);
    const QString key = playlistKey(name);
    const bool existed = settings.contains(key);
    if (existed)
        settings.remove(key);
    settings.endGroup();
    return existed;
}

QStringList PlaybackQueue::savedPlaylistNames()
{
    QSettings &settings = store();
    settings.beginGroup(kSavedPlaylistsGroup);
    // childKeys() lists only the keys directly in the group, in the order QSettings returns them;
    // each key is decoded back to its name.
    const QStringList keys = settings.childKeys();
    settings.endGroup();

    QStringList names;
    names.reserve(keys.size());
    for (const QString &key : keys)
        names.append(playlistNameFromKey(key));
    return names;
}
