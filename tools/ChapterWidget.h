#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QWidget>

class ChapterThumbnailer;
class ChapterTimeline;
class MpvCore;
class QBoxLayout;
class QLabel;
class QLayout;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSlider;
class SeenGate;
class ThumbnailStrip;

// Chapters, bookmarks and scenes of the current file: the engine's chapters,
// re-read on every file load; the user's bookmarks, which stay across files
// until the user removes them; and scene changes found by running ffmpeg's
// scene filter over the file in the background. They show as one list, on a
// timeline and as a strip of tiles with a frame of the file each (made by
// ffmpeg in the background for the tiles in view); picking an entry asks for
// a seek. A detection goes on while another page is shown.
class ChapterWidget : public QWidget
{
    Q_OBJECT

public:
    struct Chapter
    {
        double time = 0.0;  // seconds from the start of the file
        QString title;
        QImage thumbnail;   // the frame at `time` once made; views paint a placeholder until then
        bool isBookmark = false;
        // A detected scene change: replaced by the next detection. Told apart
        // by this flag, not by its title, so an engine chapter or a bookmark
        // whose title reads like a scene's is never taken for one.
        bool isScene = false;
    };

    explicit ChapterWidget(MpvCore *core, QWidget *parent = nullptr);
    ~ChapterWidget() override; // ends a scene detection that runs

    void setDuration(double seconds);

    const QList<Chapter> &chapters() const { return chapters_; }
    double duration() const { return duration_; }
    double position() const { return position_; }
    QString mediaFilePath() const { return mediaFilePath_; }
    double sceneThreshold() const { return sceneThreshold_; }
    bool isDetectingScenes() const { return sceneProcess_ != nullptr; }
    ChapterThumbnailer *thumbnailer() const { return thumbnailer_; }

    // "mm:ss", or "h:mm:ss" from one hour on, to the nearest second.
    static QString timeText(double seconds);
    // The last entry of a time-sorted list at or before `sec`, or -1.
    static int entryAt(const QList<Chapter> &chapters, double sec);
    // The scene times kept of those ffmpeg reported, in order: a scene closer
    // than five seconds to the last kept one is dropped.
    static QList<double> keptSceneTimes(const QList<double> &reported);
    // The evenly spaced stand-in scenes for a file in which nothing was found:
    // every multiple of ten minutes before the end.
    static QList<double> fallbackSceneTimes(double duration);
    // The ffmpeg arguments of a scene detection over `filePath`.
    static QStringList sceneDetectArguments(const QString &filePath, double threshold);
    // What whole lines of a scene detection's output say: the cuts' times
    // ("pts_time:"), and the last position read ("time="; -1 when none).
    struct SceneOutput
    {
        QList<double> sceneTimes;
        double readSeconds = -1;
    };
    static SceneOutput parseSceneOutput(const QString &text);
    // The status line while a detection has read `done` seconds of a file
    // of `duration` seconds (0 when unknown).
    static QString sceneProgressText(double done, double duration);

public Q_SLOTS:
    // Reads the engine's chapters (waits for libmpv's core).
    void loadChapters();
    // The engine's chapters as libmpv lists them ("chapter-list"), for a
    // caller that asked for them without waiting; bookmarks stay.
    void setEngineChapters(const QVariantList &list);
    void addBookmark(double sec);
    void removeBookmark(int idx);
    void jumpToChapter(int idx);
    void onPositionChanged(double sec);
    void generateThumbnails(const QString &filePath);
    void detectScenes(const QString &filePath);
    void onSceneDetectFinished(int exitCode, QProcess::ExitStatus status);

Q_SIGNALS:
    void seekRequested(double sec);
    void chaptersChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    // The scene detection's button (into `actions`) and its sensitivity row
    // (thresholdRow_); returns the row that tells how a detection goes.
    QLayout *buildDetectRows(QBoxLayout *actions);
    void sortChapters();
    void rebuildList();
    void showEntries();
    // The latest position on the timeline and the strip.
    void showPosition();
    void entriesChanged();
    // Scene detection: reading ffmpeg's output as it comes, ending a run.
    void readSceneOutput(bool atEnd);
    void stopSceneDetection(const QString &reason);
    void endSceneDetection(const QString &status);
    void replaceScenes(const QList<double> &times);
    // Tile pictures: asked for the tiles in view (and a screen either side)
    // once the events of a change have settled; placed as they arrive.
    void scheduleThumbnails();
    void requestThumbnails();
    void placeThumbnail(const QString &file, double time, const QImage &image);
    void fillCachedThumbnails();

    QPointer<MpvCore> core_;
    QList<Chapter> chapters_;
    double duration_ = 0.0;
    double position_ = 0.0;
    SeenGate *positionShown_ = nullptr; // holds the position while the page cannot be seen
    QString mediaFilePath_;
    double sceneThreshold_ = 0.35;
    QPointer<QProcess> sceneProcess_;
    QByteArray sceneOutput_;        // output not yet read up to a line end
    QList<double> reportedScenes_;  // "pts_time:" values of the running detection

    ChapterTimeline *timeline_ = nullptr;
    ThumbnailStrip *strip_ = nullptr;
    QScrollArea *stripScroll_ = nullptr;
    ChapterThumbnailer *thumbnailer_ = nullptr;
    QTimer thumbnailTimer_;
    QListWidget *list_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QLayout *thresholdRow_ = nullptr;
    QPushButton *deleteButton_ = nullptr;
    QPushButton *detectButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QSlider *thresholdSlider_ = nullptr;
    QLabel *thresholdLabel_ = nullptr;
    QLabel *sceneStatus_ = nullptr;
};
