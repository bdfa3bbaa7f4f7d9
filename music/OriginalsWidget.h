#pragma once

#include "engine/PlaybackQueue.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class LabelSet;
class QComboBox;
class QJsonValue;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class QThreadPool;
class QTimer;
class SongItemDelegate;

// The music catalogue page. It fetches the maker's song catalogue and keeps it
// fresh, narrows it by browse mode, category chip and search, sorts it, and
// lets the user play, queue and save songs. The main window pushes the playing
// address, the queue's repeat mode and the saved-playlist names in; the page
// asks for playing, saving, loading and deleting through its signals and never
// touches the play queue itself.
class OriginalsWidget : public QWidget
{
    Q_OBJECT

public:
    // One catalogue entry; every field is named after its JSON key.
    struct Song
    {
        QString id;
        QString title;
        QString artist;
        QString duration;
        QString mp3;
        QString cover;
        QString youtube_id;
        QString youtube_url;
        QString audio_url;
        QStringList categories;
        QStringList genres;
        QStringList situations;
        QString mood;
        QStringList tags;
    };

    // What the page derives from a song. Worked out once per catalogue, on
    // the pool thread, instead of on every filter, refill and paint.
    struct SongFacts
    {
        QStringList genres;     // songGenres
        QStringList situations; // songSituations
        QString searchText;     // the searched fields, joined with blanks and case folded
        QString audioUrl;       // resolved audio address; empty when the song has none
        QString videoUrl;       // resolved video address
    };

    // One catalogue reply, read: what the page shows for it.
    struct Catalogue
    {
        enum State { Offline, NotArray, Loaded };
        State state = Offline;
        QList<Song> songs;
        QList<SongFacts> facts; // one per song
    };

    // The delays the page waits on, with the shipped values.
    struct Timing
    {
        int firstFetchDelayMs = 300;      // construction -> first catalogue request
        int refreshIntervalMs = 300000;   // between catalogue requests
        int toastMs = 4000;               // how long a toast stays
    };

    static const QString RefreshQueryItem;
    static const QString AllCategory;     // "전체"
    static const QStringList KnownGenres;
    static const QStringList SituationLabels;
    static const QStringList VocalHookLabels;
    static const QStringList UpbeatKeywords;
    static const QStringList CalmKeywords;

    explicit OriginalsWidget(QWidget *parent = nullptr);
    ~OriginalsWidget() override;

    // Replaces the timings; running timers restart with the new intervals.
    void setTiming(const Timing &timing);

    void setNowPlaying(const QString &url);
    void setRepeatMode(int mode);
    void setSavedPlaylists(const QStringList &names);

    int repeatMode() const { return repeatMode_; }
    QString catalogueUrl() const { return apiUrl_; }
    const QList<Song> &allSongs() const { return allSongs_; }
    // The songs now listed, in list order.
    QList<Song> visibleSongs() const;
    QString currentCategory() const { return currentCategory_; }
    int browseMode() const { return browseMode_; }
    // Cover replies and decodes not yet finished.
    int pendingCoverCount() const { return pendingCovers_; }
    SongItemDelegate *rowPainter() const { return rowPainter_; }
    // The labels of the category chips now shown, in order.
    QStringList chipLabels() const;

    // The absolute address of a catalogue address; only http(s) addresses
    // leave the page, anything else becomes a path on the service host.
    QString resolveUrl(const QString &path) const { return resolveAgainst(baseUrl_, path); }
    static QString resolveAgainst(const QString &base, const QString &path);

    // Reads a catalogue reply body on the calling thread: a JSON array gives
    // the songs and their facts (addresses resolved against base), anything
    // else NotArray.
    static Catalogue parseCatalogue(const QByteArray &body, const QString &base);
    static SongFacts factsOf(const Song &song, const QString &base);
    // Shows a read catalogue reply: a loaded one replaces the catalogue,
    // announces new songs and asks for covers; the others report the failure.
    void applyCatalogue(const Catalogue &catalogue);
    // Both at once, on the GUI thread.
    void applyCatalogue(const QByteArray &body) { applyCatalogue(parseCatalogue(body, baseUrl_)); }

    QList<PlaybackQueue::Entry> buildQueueEntries(bool youtube) const;

    static QString repeatModeText(int mode);
    static bool sameLabel(const QString &a, const QString &b);
    static void appendLabel(QStringList &list, const QString &text);
    static QStringList jsonStringList(const QJsonValue &value);
    static Song songFromJson(const QJsonValue &value);
    // The labels of a text: its parts split at ",", ";", "/" and "|".
    static void addTextLabels(LabelSet &into, const QString &text);
    // Fills a record's label lists from the labels read; known genres among
    // its categories and tags count as genres too.
    static void setLabels(Song &song, const LabelSet &categories, const LabelSet &tags, LabelSet genres,
                          const LabelSet &situations);
    static QString canonicalSituation(const QString &label);
    static QStringList songSituations(const Song &song);
    static QStringList songGenres(const Song &song);
    static bool moodMatches(const QString &mood, const QStringList &keywords);
    // A cover reply body decoded and cut to the row's cover cell; a null
    // image when the bytes are not a usable picture. Safe on a pool thread.
    static QImage decodeCover(const QByteArray &bytes);

Q_SIGNALS:
    void playRequested(const QString &url);
    void queueRequested(const QList<PlaybackQueue::Entry> &entries, int startIndex);
    void savePlaylistRequested(const QList<PlaybackQueue::Entry> &entries);
    void loadSavedPlaylistRequested(const QString &name);
    void deleteSavedPlaylistRequested(const QString &name);
    void repeatModeRequested(PlaybackQueue::RepeatMode mode);

public Q_SLOTS:
    void fetchSongs();
    void onFetchFinished(QNetworkReply *reply);
    void onThumbFinished(QNetworkReply *reply);
    void onSearchChanged(const QString &text);
    void onBrowseModeClicked(int mode);
    void onCategoryClicked(const QString &category);
    void onSortChanged(int index);
    void onSelectionChanged();
    void onSelectionModeClicked();
    void onSelectAllClicked();
    void onClearSelectionClicked();
    void onItemDoubleClicked(QListWidgetItem *item);
    void onPlayAllClicked();
    void onPlaySelectedClicked();
    void onYouTubeClicked();
    void onSavePlaylistClicked();
    void onLoadSavedPlaylistClicked();
    void onDeleteSavedPlaylistClicked();
    void onRepeatModeClicked();

private:
    // Layout.
    void buildUi();
    QWidget *buildHeader();
    QWidget *buildDiscoveryBar();
    QWidget *buildListFrame();
    QWidget *buildActionBar();
    QPushButton *makeActionButton(const QString &text, bool primary);
    void showToast(const QString &text);

    // Catalogue.
    void setUpCatalogueAddress();
    void setUpCoverCache();
    void setStatus(const QString &text);
    void showMessageRow(const QString &text);
    void showOffline();
    void requestCovers();
    void storeCover(const QString &key, const QImage &image);

    // Filters.
    static bool isKnownGenre(const QString &label);
    static bool isSituationLabel(const QString &label);
    static bool isVocalHookLabel(const QString &label);
    QStringList categoryChips() const;
    void rebuildCategoryChips();
    void updateBrowseButtons();
    void applyFilter();
    void scrollListToTop();

    // List and actions.
    void populateList();
    QListWidgetItem *makeSongItem(qsizetype row) const;
    void updateActionButtons();
    QList<PlaybackQueue::Entry> selectedEntries(bool youtube) const;

    Timing timing_;
    QString apiUrl_;
    QString baseUrl_;
    QList<Song> allSongs_;
    QList<SongFacts> allFacts_;     // one per song of allSongs_
    QList<qsizetype> visibleRows_;  // the listed songs, in list order: indexes into allSongs_
    int lastSongCount_ = -1;
    int browseMode_ = 0;
    QString currentCategory_;
    QString searchText_;
    int sortMode_ = 0;
    QString nowPlayingUrl_;
    int repeatMode_ = 0;
    bool selectionMode_ = false;
    int pendingCovers_ = 0;

    QNetworkAccessManager *network_ = nullptr;
    QThreadPool *parsePool_ = nullptr; // one thread: replies are read in the order they came

    QTimer *refreshTimer_ = nullptr;
    QTimer *firstFetchTimer_ = nullptr;
    SongItemDelegate *rowPainter_ = nullptr;

    QLabel *statusLabel_ = nullptr;
    QLineEdit *searchEdit_ = nullptr;
    QComboBox *sortBox_ = nullptr;
    QPushButton *selectionModeButton_ = nullptr;
    QList<QPushButton *> browseButtons_;
    QScrollArea *chipScroll_ = nullptr;
    QWidget *chipBar_ = nullptr;
    QList<QPushButton *> chipButtons_;
    QListWidget *songList_ = nullptr;
    QPushButton *playAllButton_ = nullptr;
    QPushButton *playSelectedButton_ = nullptr;
    QPushButton *selectAllButton_ = nullptr;
    QPushButton *clearSelectionButton_ = nullptr;
    QPushButton *youTubeButton_ = nullptr;
    QPushButton *repeatButton_ = nullptr;
    QPushButton *savePlaylistButton_ = nullptr;
    QComboBox *savedPlaylistBox_ = nullptr;
    QPushButton *loadSavedButton_ = nullptr;
    QPushButton *deleteSavedButton_ = nullptr;
    QLabel *toastLabel_ = nullptr;
    QTimer *toastTimer_ = nullptr;
};
