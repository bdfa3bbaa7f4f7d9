#include "sources/LibraryTagger.h"

#include "platform/ProgramLocator.h"
#include "sources/MediaLibraryDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// How often the GUI thread takes the results in: progress at this pace is
// smooth to the eye and costs nothing.
constexpr int CollectIntervalMs = 100;
// How often a waiting probe thread looks whether the run was stopped.
constexpr int StopCheckMs = 50;

} // namespace

// One file's probe result. Outside the anonymous namespace: the run, a type
// the header names, holds a list of them.
struct LibraryTagOutcome
{
    QString file;
    bool tagged = false;
    LibraryTagger::Tags tags;
    QString mood;
    QString failure; // when not tagged and not stopped
};

// One run's state, shared with its probe threads: they may still hand in a
// result after the tagger let go of the run.
struct LibraryTagger::Run
{
    QString program;
    QString databasePath;
    int total = 0;
    std::atomic_bool stopped{false};
    std::atomic_int unfinished{0}; // probes not ended yet
    QMutex mutex;
    QList<LibraryTagOutcome> outcomes; // handed in, not taken yet
    QString lastStarted;
    // Counted and shown on the GUI thread only.
    int done = 0;
    int failed = 0;
    QString lastShown;
};

namespace {

// One probe, waited for on the calling (pool) thread.
LibraryTagOutcome probeFile(const QString &program, const QString &file, int timeoutMs, const std::atomic_bool &stopped)
{
    LibraryTagOutcome outcome;
    outcome.file = file;
    QProcess process;
    // Tagging is background work: playback and the window come first.
    ProgramLocator::runInBackground(process);
    process.setProgram(program);
    process.setArguments(LibraryTagger::probeArguments(file));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) {
        outcome.failure = QStringLiteral("ffprobe를 시작할 수 없습니다");
        return outcome;
    }
    QElapsedTimer waited;
    waited.start();
    QByteArray reply;
    while (!process.waitForFinished(StopCheckMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        // Read as it comes: a long reply must not fill the pipe and hold the probe.
        reply += process.readAllStandardOutput();
        process.readAllStandardError();
        if (stopped.load() || waited.elapsed() > timeoutMs) {
            process.kill();
            process.waitForFinished(-1);
            if (!stopped.load())
                outcome.failure = QStringLiteral("ffprobe가 응답하지 않습니다");
            return outcome;
        }
    }
    reply += process.readAllStandardOutput();
    outcome.tagged = true;
    outcome.tags = LibraryTagger::parseProbeReply(reply);
    outcome.mood = LibraryTagger::moodOf(outcome.tags.bpm, outcome.tags.genre);
    return outcome;
}

} // namespace

LibraryTagger::Tags LibraryTagger::parseProbeReply(const QByteArray &reply)
{
    Tags tags;
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (!document.isObject())
        return tags;
    const QJsonObject format = document.object().value(QStringLiteral("format")).toObject();
    const QJsonObject fileTags = format.value(QStringLiteral("tags")).toObject();
    tags.genre = fileTags.value(QStringLiteral("genre")).toString();
    QString tempo = fileTags.value(QStringLiteral("BPM")).toString();
    if (tempo.isEmpty())
        tempo = fileTags.value(QStringLiteral("bpm")).toString();
    if (tempo.isEmpty())
        tempo = fileTags.value(QStringLiteral("TBPM")).toString();
    bool ok = false;
    const double bpm = tempo.trimmed().toDouble(&ok);
    // "nan", "inf" and negative tags are no tempo.
    tags.bpm = ok && std::isfinite(bpm) && bpm > 0 ? bpm : 0;
    return tags;
}

QString LibraryTagger::moodOf(double bpm, const QString &genre)
{
    const QString g = genre.toLower();
    const auto has = [&g](const char *word) { return g.contains(QString::fromUtf8(word)); };
    if (has("classical") || has("클래식"))
        return QStringLiteral("평온");
    if (has("jazz"))
        return QStringLiteral("여유");
    if (has("metal") || has("punk"))
        return QStringLiteral("격렬");
    if (has("ambient") || has("chill"))
        return QStringLiteral("몽환");
    if (has("blues"))
        return QStringLiteral("감성");
    if (has("hip") || has("rap"))
        return QStringLiteral("활기");
    if (!(bpm > 0))
        return QStringLiteral("알 수 없음");
    if (bpm < 70)
        return QStringLiteral("평온");
    if (bpm < 100)
        return QStringLiteral("여유");
    if (bpm < 130)
        return QStringLiteral("활기");
    if (bpm < 160)
        return QStringLiteral("신남");
    return QStringLiteral("격렬");
}

QStringList LibraryTagger::probeArguments(const QString &file)
{
    return {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"), QStringLiteral("json"),
            QStringLiteral("-show_format"), file};
}

LibraryTagger::LibraryTagger(QObject *parent)
    : QObject(parent)
    , probes_(new QThreadPool(this))
    , collectTimer_(new QTimer(this))
{
    setParallelProbes(QThread::idealThreadCount());
    collectTimer_->setInterval(CollectIntervalMs);
    connect(collectTimer_, &QTimer::timeout, this, &LibraryTagger::collect);
}

LibraryTagger::~LibraryTagger()
{
    if (run_)
        run_->stopped.store(true);
    probes_->waitForDone();
}

void LibraryTagger::setParallelProbes(int count)
{
    probes_->setMaxThreadCount(std::clamp(count, 1, MaxParallelProbes));
}

int LibraryTagger::parallelProbes() const
{
    return probes_->maxThreadCount();
}

void LibraryTagger::start(const QString &program, const QStringList &files, const QString &databasePath,
                          QThreadPool *store)
{
    if (run_)
        return;
    store_ = store;
    run_ = std::make_shared<Run>();
    run_->program = program;
    run_->databasePath = databasePath;
    run_->total = int(files.size());
    run_->unfinished = run_->total;
    const int timeoutMs = probeTimeoutMs_;
    for (const QString &file : files) {
        probes_->start([run = run_, file, timeoutMs] {
            LibraryTagOutcome outcome;
            outcome.file = file;
            if (!run->stopped.load()) {
                {
                    const QMutexLocker lock(&run->mutex);
                    run->lastStarted = file;
                }
                outcome = probeFile(run->program, file, timeoutMs, run->stopped);
            }
            const QMutexLocker lock(&run->mutex);
            run->outcomes.append(outcome);
            --run->unfinished;
        });
    }
    collectTimer_->start();
    if (files.isEmpty())
        collect();
}

void LibraryTagger::stop()
{
    if (run_)
        run_->stopped.store(true);
}

// Takes the results handed in since the last time: counts them, sends the
// tags to the library file as one batch, and ends the run when the last
// probe has ended.
void LibraryTagger::collect()
{
    if (!run_)
        return;
    QList<LibraryTagOutcome> outcomes;
    QString lastStarted;
    bool allEnded = false;
    {
        const QMutexLocker lock(&run_->mutex);
        outcomes.swap(run_->outcomes);
        lastStarted = run_->lastStarted;
        allEnded = run_->unfinished == 0;
    }
    QList<MediaLibraryDatabase::TagRow> rows;
    for (const LibraryTagOutcome &outcome : std::as_const(outcomes)) {
        if (outcome.tagged) {
            ++run_->done;
            rows.append({outcome.file, outcome.tags.bpm, outcome.mood, outcome.tags.genre});
        } else if (!outcome.failure.isEmpty()) {
            ++run_->failed;
            Q_EMIT probeFailed(outcome.file, outcome.failure);
        }
    }
    if (!rows.isEmpty() && store_) {
        QThreadPool *store = store_;
        const QString databasePath = run_->databasePath;
        store->start([databasePath, rows] {
            if (!MediaLibraryDatabase::writeTags(databasePath, rows))
                qWarning().noquote() << "[Library] 태그 저장 실패:" << rows.size() << "개 파일";
        });
    }
    if (!outcomes.isEmpty() || lastStarted != run_->lastShown) {
        run_->lastShown = lastStarted;
        Q_EMIT progress(run_->done, run_->failed, QFileInfo(lastStarted).fileName());
    }
    if (allEnded)
        finishRun();
}

void LibraryTagger::finishRun()
{
    collectTimer_->stop();
    const int done = run_->done;
    const int failed = run_->failed;
    const bool stopped = run_->stopped.load();
    run_.reset();
    // Told once the run's last tag is stored: the store thread takes its
    // work in order, so this empty piece finishes after every write.
    if (!store_) {
        Q_EMIT finished(done, failed, stopped);
        return;
    }
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, done, failed, stopped] {
        watcher->deleteLater();
        Q_EMIT finished(done, failed, stopped);
    });
    watcher->setFuture(QtConcurrent::run(store_, [] {}));
}
