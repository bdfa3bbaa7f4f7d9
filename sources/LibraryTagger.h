#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThreadPool;
class QTimer;

// The library's tagging run: reads the genre and tempo tags of music files
// with ffprobe, derives a mood label from them and stores all three in the
// library file. The probes run in parallel, one per processor core (at most
// MaxParallelProbes), each waited for on a thread of the run's own, and the
// tags go to the file in one transaction per batch: the GUI thread only sees
// the progress.
//
//   tagger->start(ffprobe, untaggedFiles, MediaLibraryDatabase::filePath(), storeThread);
//   connect(tagger, &LibraryTagger::finished, ...); // after the last tag is stored
class LibraryTagger : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxParallelProbes = 8;

    // What a probe read of a file's container tags.
    struct Tags
    {
        double bpm = 0; // 0 when the file has no tempo tag
        QString genre;
    };
    // ffprobe's JSON reply (UTF-8): the genre and tempo among the container's
    // tags. Anything else (no JSON, no "format" or "tags") gives no tags.
    static Tags parseProbeReply(const QByteArray &reply);
    // The mood label of a tempo (0 when unknown) and a genre tag.
    static QString moodOf(double bpm, const QString &genre);
    // ffprobe's arguments for one file.
    static QStringList probeArguments(const QString &file);

    explicit LibraryTagger(QObject *parent = nullptr);
    // Stops a run and waits for its probes (which are killed).
    ~LibraryTagger() override;

    // A probe that has not answered by then is stopped and its file left
    // untagged, so one bad file cannot hold the run.
    void setProbeTimeoutMs(int ms) { probeTimeoutMs_ = ms; }
    // How many probes run at once (1..MaxParallelProbes); by default one per
    // processor core.
    void setParallelProbes(int count);
    int parallelProbes() const;

    // Tags `files` with `program` (a full path), storing through `store` (a
    // pool of one thread that serves the library file in order). Nothing
    // happens while a run goes on.
    void start(const QString &program, const QStringList &files, const QString &databasePath,
               QThreadPool *store);
    // Probes not started yet never start, running ones are killed; finished
    // follows once the tags read so far are stored.
    void stop();
    bool isRunning() const { return run_ != nullptr; }

Q_SIGNALS:
    // Files probed (tagged), files that failed, and the file a probe last
    // started on; at most a few times a second.
    void progress(int done, int failed, const QString &file);
    // A probe that could not start or did not answer (Korean reason).
    void probeFailed(const QString &file, const QString &reason);
    // The run is over and every tag it read is stored.
    void finished(int done, int failed, bool stopped);

private:
    struct Run;

    void collect();
    void finishRun();

    QThreadPool *probes_ = nullptr;
    QTimer *collectTimer_ = nullptr;
    QThreadPool *store_ = nullptr;
    std::shared_ptr<Run> run_;
    int probeTimeoutMs_ = 30000;
};
