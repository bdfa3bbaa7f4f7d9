#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>

class LibraryTagger;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QThreadPool;
class QTimer;

// The media library page of the tool panel: the user's folders, scanned in
// the background into the library file, listed as a video and a music tab,
// searched and filtered by mood, tempo and genre, music tagged with ffprobe
// and shown with cover thumbnails. The user plays an item through
// fileRequested.
class MediaLibraryWidget : public QWidget
{
    Q_OBJECT

public:
    // Product delays, shipped defaults; tests inject short ones.
    struct Timing
    {
        // An ffprobe that has not answered by then is stopped and its file
        // left untagged, so one bad file cannot hold the run.
        int probeTimeoutMs = 30000;
    };

    explicit MediaLibraryWidget(QWidget *parent = nullptr);
    // Stops a running scan and waits for it: it writes the library file and
    // reports to this page.
    ~MediaLibraryWidget() override;

    void setTiming(const Timing &timing) { timing_ = timing; }

    // The mood label of a tempo (0 when unknown) and a genre tag.
    static QString classifyMood(double bpm, const QString &genre);

public Q_SLOTS:
    void refresh();

Q_SIGNALS:
    void fileRequested(const QString &path);
    // The library's file cannot be read (damaged); it was left as it is.
    // `why` in SQLite's words.
    void databaseNotRead(const QString &file, const QString &why);

private Q_SLOTS:
    void onAddFolder();
    // Called by the scan task through queued calls by name.
    void onScanProgress(int current, int total);
    void onScanFinished(const QStringList &videoFiles, const QStringList &audioFiles, int unlisted);

    void onSearch(const QString &text);
    void onTabChanged(int idx);
    void onItemDoubleClicked(QListWidgetItem *item);
    void onThumbnailLoaded(const QString &path, const QPixmap &thumb);
    void onAnalyzeAll();
    void onAnalyzeFinished(int exitCode, QProcess::ExitStatus status);
    void onTaggingProgress(int done, int failed, const QString &file);
    void onTaggingFinished(int done, int failed, bool stopped);

private:
    void setupUi();
    void initDatabase();
    void repopulateCurrentTab();
    void populateLists(QListWidget *list, const QStringList &files, const QString &searchText);
    void addPendingRows(QListWidget *list);
    void addPendingRowsOfAllLists();
    // Adds one row; a music file whose cover is still to be read joins
    // coversToRead.
    void addItem(QListWidget *list, const QString &path, const QString &name, QStringList &coversToRead);
    void loadThumbnailsAsync(const QStringList &paths);
    void stopAnalyzing();
    void finishAnalyzing(const QString &status);
    // Reads the genres of the tagged files (off the GUI thread) into the
    // genre box.
    void refreshGenres();
    void showGenres(const QStringList &genres);

    // Widgets (owned through the parent tree).
    QTabWidget *tabs = nullptr;
    QListWidget *videoList = nullptr;
    QListWidget *musicList = nullptr;
    QLineEdit *searchEdit = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *analyzeButton = nullptr;
    QPushButton *stopAnalyzeButton = nullptr;
    QComboBox *moodCombo = nullptr;
    QComboBox *bpmCombo = nullptr;
    QComboBox *genreCombo = nullptr;

    // Folders and the last completed scan.
    QStringList folders;
    QStringList videoFiles;
    QStringList audioFiles;
    bool scanning = false;
    // Shared with the running scan task, which outlives no page: the
    // destructor raises it and waits for scanTask_.
    std::shared_ptr<std::atomic_bool> scanCancelled_;
    QFuture<void> scanTask_;

    // Thumbnails: the cache, and the music items waiting for theirs. Items
    // are recreated on every refill of the music list, so a late thumbnail
    // finds its items here only while they exist.
    QHash<QString, QPixmap> thumbnailCache;
    QHash<QString, QList<QListWidgetItem *>> thumbnailWaiters_;
    // Files found without a cover since the last scan: not read again on
    // every refill (a search keystroke refills the list).
    QSet<QString> coverless_;

    // What a refill keeps: the search text and the tag filters, with the tags
    // of the tagged files read once per refill.
    struct RowFilter
    {
        QString searchText;
        QString moodText;
        int tempoIndex = 0;
        QString genreText;
        bool byTags = false;
        QHash<QString, QString> moods;
        QHash<QString, double> bpms;
        QHash<QString, QString> genres;

        bool accepts(const QString &path, const QString &name) const;
    };
    // A refill not finished yet: the files still to look at. A refill of
    // thousands of rows is done a slice per event-loop turn, so the GUI stays
    // responsive while a big library fills in.
    struct PendingRows
    {
        QStringList files;
        qsizetype next = 0;
        std::shared_ptr<const RowFilter> filter;
    };
    QHash<QListWidget *, PendingRows> pendingRows_;
    QTimer *fillTimer_ = nullptr;

    // Tagging run: the probes and the tags they read are the tagger's; the
    // page shows the count.
    int analyzeTotal = 0;
    int analyzeDone = 0;
    int analyzeFailed_ = 0; // files whose probe could not start or did not answer
    LibraryTagger *tagger_ = nullptr;
    // Reads and writes the library file off the GUI thread, one piece at a
    // time in the order asked: a run's end is reported after its last tag is
    // stored, and genres read after a run see its tags.
    QThreadPool *tagStore_ = nullptr;
    bool preparingRun_ = false; // the untagged rows are being read

    Timing timing_;
};
