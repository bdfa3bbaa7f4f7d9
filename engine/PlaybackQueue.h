#pragma once

#include "base/HttpHeaders.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// The list of items the user asked to play, which one is current, the repeat
// mode and the user's saved playlists. Plain state with change signals: the
// queue never talks to libmpv itself. GUI thread only.
class PlaybackQueue : public QObject
{
    Q_OBJECT

public:
    // One item of the queue. An entry whose url is blank after trimming is
    // never kept, neither in the queue nor in a saved playlist.
    struct Entry
    {
        QString url;        // local path or network address
        QString title;      // display title
        QString artist;     // display artist
        QString artworkUrl; // address or path of the cover image
        QString source;     // where it came from: "local", "stream", "youtube", ...
        // Sent with the request for url (credentials of a WebDAV server or a
        // cloud drive). Kept in memory only: saved playlists leave it out.
        HttpHeaders headers = {};

        friend bool operator==(const Entry &a, const Entry &b)
        {
            return a.url == b.url && a.title == b.title && a.artist == b.artist
                && a.artworkUrl == b.artworkUrl && a.source == b.source && a.headers == b.headers;
        }
    };

    enum RepeatMode { RepeatOff = 0, RepeatAll = 1, RepeatOne = 2 };
    Q_ENUM(RepeatMode)

    explicit PlaybackQueue(QObject *parent = nullptr);

    void setQueue(const QList<Entry> &entries, int startIndex);
    // The entries setQueue keeps of these, as it keeps them.
    static QList<Entry> kept(const QList<Entry> &entries);
    // Adds an entry at the end (nothing for a blank url); the current entry
    // stays. Emits queueChanged.
    void append(const Entry &entry);
    Entry currentEntry() const;
    void setCurrentByUrl(const QString &url);
    QStringList urls() const;

    void setRepeatMode(RepeatMode mode);

    const QList<Entry> &entries() const { return entries_; }
    int currentIndex() const { return currentIndex_; }
    RepeatMode repeatMode() const { return repeatMode_; }

    // Saved playlists live in the default settings store only; these neither
    // read nor change the queue and emit nothing. A playlist is saved under
    // cleanPlaylistName(name).
    static bool savePlaylist(const QString &name, const QList<Entry> &entries);
    static QList<Entry> loadSavedPlaylist(const QString &name);
    static bool removeSavedPlaylist(const QString &name);
    static QStringList savedPlaylistNames();

    // Settings keys cannot hold "/" or "\" (both split groups), so a playlist
    // name is stored with those and the escape character percent-encoded.
    // Names without them are stored as they are.
    static QString playlistKey(const QString &name);
    // A name as it is saved: without surrounding white space and without the
    // byte-order marks (U+FEFF) that text pasted from a file can start with,
    // which would make two names that look the same differ.
    static QString cleanPlaylistName(const QString &name);
    static QString playlistNameFromKey(const QString &key);
    // A saved playlist's stored form: compact JSON of the entries whose url
    // is not blank (empty when none is left), and back, every text exactly
    // as it was; unreadable JSON gives no entries.
    static QByteArray entriesToJson(const QList<Entry> &entries);
    static QList<Entry> entriesFromJson(const QByteArray &bytes);

    static void registerMetaTypes();

Q_SIGNALS:
    void queueChanged();
    void currentChanged(int index);
    void repeatModeChanged(PlaybackQueue::RepeatMode mode);

private:
    QList<Entry> entries_;
    int currentIndex_ = -1;
    RepeatMode repeatMode_ = RepeatOff;
};

Q_DECLARE_METATYPE(PlaybackQueue::Entry)
