/*
 * Samples GPU load and video memory use, reporting each Reading through sampled. start() looks on
 * a worker thread for the DRM device of the GPU that OpenGL names, and takes a first reading from
 * its sysfs files. When that reading holds a busy percentage or used memory, a timer rereads the
 * files on worker threads. Otherwise an NVIDIA GPU falls back to one long-running nvidia-smi that
 * prints a CSV line at each interval, and any other GPU gets a single empty reading. start() calls
 * stop() first, so only one source runs at a time.
 */
#include "platform/GpuUsage.h"

#include "platform/ProgramLocator.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

namespace {

// PCI vendor ids of the GPU makers, as the DRM device files name them.
constexpr int kAmd = 0x1002;
constexpr int kIntel = 0x8086;
constexpr int kNvidia = 0x10de;

// Looks for known words in the lower-cased GL vendor and renderer; 0 means none matched. NVIDIA's
// words are tested first, so a text naming both NVIDIA and AMD counts as NVIDIA.
int vendorOf(const GpuUsage::Gpu &gpu)
{
    const QString text = (gpu.glVendor + QLatin1Char(' ') + gpu.glRenderer).toLower();
    if (text.contains(QLatin1String("nvidia")) || text.contains(QLatin1String("nouveau"))
        || text.contains(QLatin1String("geforce")) || text.contains(QLatin1String("quadro")))
        return kNvidia;
    if (text.contains(QLatin1String("amd")) || text.contains(QLatin1String("radeon"))
        || text.contains(QLatin1String("ati technologies")))
        return kAmd;
    if (text.contains(QLatin1String("intel")))
        return kIntel;
    return 0;
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Sysfs value files are one short line, so 64 bytes suffice; a missing or unreadable file
    // gives an empty array, which then fails every number parse.
    return file.read(64).trimmed();
}

std::optional<qint64> readNumber(const QString &path)
{
    bool ok = false;
    const qint64 value = readSmallFile(path).toLongLong(&ok);
    // Negative or unparsable contents count as absent: a file holding "-1" gives nullopt.
    return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
}

bool hasAny(const GpuUsage::Reading &r)
{
    // Total memory alone does not count as a reading; only a busy percentage or used memory does.
    return r.busyPercent || r.vramUsedBytes;
}

// Carries a start() probe's device folder and first reading from the worker thread back to the GUI
// thread.
struct Probe
{
    QString device;
    GpuUsage::Reading reading;
};

} // namespace

GpuUsage::GpuUsage(QObject *parent)
    : QObject(parent)
    , drmRoot_(QStringLiteral("/sys/class/drm"))
    , timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &GpuUsage::sampleDrm);
}

GpuUsage::~GpuUsage()
{
    // Kills a running tool and cuts pending worker results off from this object before it goes.
    stop();
}

QString GpuUsage::drmDeviceFor(const QString &drmRoot, const Gpu &gpu)
{
    if (gpu.softwareRasterizer)
        return {};
    const int wanted = vendorOf(gpu);
    static const QRegularExpression card(QStringLiteral("^card\\d+$"));
    QString chosen;
    int candidates = 0;
    // Entries are sorted by name, and the pattern skips connector folders such as
    // "card0-HDMI-A-1".
    const QStringList entries = QDir(drmRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (!card.match(entry).hasMatch())
            continue;
        const QString device = drmRoot + QLatin1Char('/') + entry + QStringLiteral("/device");
        bool ok = false;
        // The vendor file is parsed as hexadecimal; a card whose file does not parse is skipped.
        const int vendor = readSmallFile(device + QStringLiteral("/vendor")).toInt(&ok, 16);
        if (!ok || (wanted != 0 && vendor != wanted))
            continue;
        ++candidates;
        // Of two GPUs of one maker, the one the firmware started on.
        if (chosen.isEmpty() || readSmallFile(device + QStringLiteral("/boot_vga")) == "1")
            chosen = device;
    }
    // A GPU OpenGL does not name could be any of several: only a lone one is it.
    if (wanted == 0 && candidates != 1)
        return {};
    return chosen;
}

GpuUsage::Reading GpuUsage::readDrm(const QString &deviceFolder)
{
    Reading reading;
    if (deviceFolder.isEmpty())
        return reading;
    // Values above 100 are dropped as impossible, leaving busyPercent unset.
    if (const auto busy = readNumber(deviceFolder + QStringLiteral("/gpu_busy_percent")); busy && *busy <= 100)
        reading.busyPercent = double(*busy);
    reading.vramUsedBytes = readNumber(deviceFolder + QStringLiteral("/mem_info_vram_used"));
    reading.vramTotalBytes = readNumber(deviceFolder + QStringLiteral("/mem_info_vram_total"));
    return reading;
}

std::optional<GpuUsage::Reading> GpuUsage::parseNvidiaLine(const QByteArray &line)
{
    // Expects "busy, used, total" with memory in MiB, e.g. "37, 1024, 8192" gives 37 %, 1 GiB used
    // and 8 GiB total; any other field count rejects the line.
    const QList<QByteArray> fields = line.trimmed().split(',');
    if (fields.size() != 3)
        return std::nullopt;
    bool busyOk = false;
    bool usedOk = false;
    bool totalOk = false;
    const double busy = fields.at(0).trimmed().toDouble(&busyOk);
    const qint64 used = fields.at(1).trimmed().toLongLong(&usedOk);
    const qint64 total = fields.at(2).trimmed().toLongLong(&totalOk);
    Reading reading;
    if (busyOk && busy >= 0 && busy <= 100)
        reading.busyPercent = busy;
    constexpr qint64 mib = 1024 * 1024;
    if (usedOk && used >= 0)
        reading.vramUsedBytes = used * mib;
    if (totalOk && total > 0)
        reading.vramTotalBytes = total * mib;
    // A line with only a total, or with nothing valid, yields no reading.
    if (!hasAny(reading))
        return std::nullopt;
    return reading;
}

void GpuUsage::start(const Gpu &gpu, int intervalMs)
{
    stop();
    timer_->setInterval(intervalMs);
    // The worker gets its own copy of the root and of gpu, so it never touches this object.
    const QString root = drmRoot_;
    // Finding the device and its first reading touch the files: not here.
    auto *watcher = new QFutureWatcher<Probe>(this);
    connect(watcher, &QFutureWatcher<Probe>::finished, this, [this, watcher, gpu, intervalMs] {
        watcher->deleteLater();
        const Probe probe = watcher->result();
        // The DRM files are used only when the first reading holds data; a device whose files lack
        // the numbers falls through to nvidia-smi or to no source.
        if (hasAny(probe.reading)) {
            source_ = Source::DrmFiles;
            drmDevice_ = probe.device;
            Q_EMIT sampled(probe.reading);
            timer_->start();
            return;
        }
        if (!gpu.softwareRasterizer && vendorOf(gpu) == kNvidia) {
            startNvidia(intervalMs);
            return;
        }
        source_ = Source::None;
        Q_EMIT sampled({});
    });
    watcher->setFuture(QtConcurrent::run([root, gpu] {
        Probe probe;
        probe.device = drmDeviceFor(root, gpu);
        probe.reading = readDrm(probe.device);
        return probe;
    }));
}

void GpuUsage::stop()
{
    timer_->stop();
    // A probe or read still running on a worker delivers nothing once disconnected.
    for (auto *watcher : findChildren<QFutureWatcherBase *>())
        watcher->disconnect(this);
    if (tool_) {
        tool_->disconnect(this);
        tool_->kill();
        // Reaped once it has ended, without waiting here.
        connect(tool_.data(), &QProcess::finished, tool_.data(), &QObject::deleteLater);
        tool_ = nullptr;
    }
    // Cleared so that the next start's timer is not blocked by a read whose result was dropped.
    reading_ = false;
    source_ = Source::None;
}

void GpuUsage::sampleDrm()
{
    if (reading_)
        return; // the last read has not come back yet
    reading_ = true;
    auto *watcher = new QFutureWatcher<Reading>(this);
    connect(watcher, &QFutureWatcher<Reading>::finished, this, [this, watcher] {
        watcher->deleteLater();
        reading_ = false;
        Q_EMIT sampled(watcher->result());
    });
    // readDrm gets a copy of the device path, so a later start() changing drmDevice_ does not
    // affect this read.
    watcher->setFuture(QtConcurrent::run(&GpuUsage::readDrm, drmDevice_));
}

void GpuUsage::startNvidia(int intervalMs)
{
    // A set nvidiaTool_ takes precedence; otherwise the tool is looked for on PATH.
    const QString program = nvidiaTool_.isEmpty()
                                ? ProgramLocator::locate(QStringLiteral("nvidia-smi"), ProgramLocator::Search::PathOnly)
                                : nvidiaTool_;
    if (program.isEmpty()) {
        source_ = Source::None;
        Q_EMIT sampled({});
        return;
    }
    source_ = Source::NvidiaTool;
    tool_ = new QProcess(this);
    tool_->setStandardInputFile(QProcess::nullDevice());
    tool_->setStandardErrorFile(QProcess::nullDevice());
    // One process reports at every interval until it is stopped.
    connect(tool_.data(), &QProcess::readyReadStandardOutput, this, [this] {
        // Only whole lines are parsed; a partial line waits in the buffer for the next signal.
        while (tool_ && tool_->canReadLine()) {
            if (const auto reading = parseNvidiaLine(tool_->readLine()))
                Q_EMIT sampled(*reading);
        }
    });
    // The tool ending means no further samples, so an empty reading tells listeners that usage is
    // no longer known.
    connect(tool_.data(), &QProcess::finished, this, [this] {
        qWarning() << "[GPU] nvidia-smi가 끝나 GPU 사용량을 더 읽을 수 없습니다";
        source_ = Source::None;
        Q_EMIT sampled({});
    });
    connect(tool_.data(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only FailedToStart is handled here, since Qt emits no finished for it; a crash is
        // followed by finished, which reports it.
        if (error != QProcess::FailedToStart)
            return;
        source_ = Source::None;
        Q_EMIT sampled({});
    });
    // "-i 0" queries only the first GPU; "-lms" is the reporting period in milliseconds, floored
    // at 100, so an intervalMs of 50 gives "-lms 100".
    ProgramLocator::start(*tool_, program,
                          {QStringLiteral("--query-gpu=utilization.gpu,memory.used,memory.total"),
                           QStringLiteral("--format=csv,noheader,nounits"), QStringLiteral("-i"), QStringLiteral("0"),
                           QStringLiteral("-lms"), QString::number(std::max(intervalMs, 100))});
}
