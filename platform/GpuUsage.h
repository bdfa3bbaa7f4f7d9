#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QProcess;
class QTimer;

// The load and memory of the GPU that draws the picture, where the system
// tells them: the DRM driver's files of that GPU (amdgpu's
// "gpu_busy_percent", "mem_info_vram_used" and "mem_info_vram_total"), or the
// NVIDIA tool when it is installed. Where neither says anything (software
// OpenGL, Intel's integrated graphics, a driver without these files) the
// readings stay empty: nothing is made up.
//
// Sampling runs while started, every interval; the files are read off the
// GUI thread and the tool is one process that reports on its own.
class GpuUsage : public QObject
{
    Q_OBJECT

public:
    struct Reading
    {
        std::optional<double> busyPercent;
        std::optional<qint64> vramUsedBytes;
        std::optional<qint64> vramTotalBytes;
    };

    // Where the readings come from, once chosen.
    enum class Source { None, DrmFiles, NvidiaTool };

    // The GPU in use, as OpenGL names it (the engine's render environment):
    // its vendor and renderer strings, and whether OpenGL runs on the
    // processor instead.
    struct Gpu
    {
        QString glVendor;
        QString glRenderer;
        bool softwareRasterizer = false;
    };

    explicit GpuUsage(QObject *parent = nullptr);
    ~GpuUsage() override;

    // The folder of the DRM devices ("/sys/class/drm"); tests use a tree of
    // their own.
    void setDrmRoot(const QString &root) { drmRoot_ = root; }
    // The NVIDIA tool's path; empty looks it up on PATH when sampling starts.
    void setNvidiaTool(const QString &program) { nvidiaTool_ = program; }

    // Picks the source for that GPU and samples every intervalMs until stopped.
    void start(const Gpu &gpu, int intervalMs);
    void stop();
    Source source() const { return source_; }

    // The DRM device folder ("<root>/cardN/device") of the GPU in use, or empty.
    static QString drmDeviceFor(const QString &drmRoot, const Gpu &gpu);
    // One reading from a DRM device folder (a file it lacks stays empty).
    static Reading readDrm(const QString &deviceFolder);
    // One line of the tool's report ("37, 1024, 8192": percent, MiB used, MiB total).
    static std::optional<Reading> parseNvidiaLine(const QByteArray &line);

Q_SIGNALS:
    void sampled(const GpuUsage::Reading &reading);

private:
    void sampleDrm();
    void startNvidia(int intervalMs);

    QString drmRoot_;
    QString nvidiaTool_;
    Source source_ = Source::None;
    QString drmDevice_;
    QTimer *timer_ = nullptr;
    QPointer<QProcess> tool_;
    bool reading_ = false; // a read of the files is under way
};
