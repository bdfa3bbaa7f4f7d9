// Figures of the screen recorder, measured around the real page: the frames
// a 10 s recording of the whole screen at 30 fps holds, how long the stop
// takes to leave a finished file, and the GUI thread's longest stall while
// ffmpeg records and stops. A benchmark: it prints figures and never fails.
//
// Output: key=value lines.
// Usage: quenlark_bench_recorder OUTPUT_FOLDER
#include "RunUntil.h"
#include "StallMeter.h"
#include "platform/ProgramLocator.h"
#include "tools/ScreenRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

using bench::runUntil;
using bench::StallMeter;

namespace {

// The video frames of a file as ffprobe counts them by decoding.
long long countFrames(const QString &file)
{
    QProcess probe;
    probe.start(ProgramLocator::locate(QStringLiteral("ffprobe")),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    if (!probe.waitForFinished(120000))
        return -1;
    return probe.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    ScreenRecorder recorder;
    recorder.setVideosFolder(QString::fromLocal8Bit(argv[1]));
    recorder.findChild<QComboBox *>(QStringLiteral("recTarget"))->setCurrentIndex(1); // the whole screen
    recorder.findChild<QComboBox *>(QStringLiteral("recFps"))->setCurrentIndex(0);    // 30 fps
    QString output;
    bool failed = false;
    QObject::connect(&recorder, &ScreenRecorder::recordingStopped, &recorder,
                     [&output](const QString &path) { output = path; });
    QObject::connect(&recorder, &ScreenRecorder::recordingError, &recorder, [&failed](const QString &error) {
        failed = true;
        std::fprintf(stderr, "recording error: %s\n", qPrintable(error));
    });

    StallMeter stall;
    stall.start();
    recorder.toggleRecording();
    if (!runUntil([&] { return recorder.isRecording() || failed; }, 30000) || failed)
        return 1;
    runUntil([&] { return failed; }, 10000); // ten seconds of recording
    QElapsedTimer stopClock;
    stopClock.start();
    recorder.toggleRecording();
    const bool stopped = runUntil([&] { return !output.isEmpty() || failed; }, 60000) && !failed;
    const qint64 stopMs = stopClock.elapsed();
    stall.stop();
    const double stallMs = stall.worstMs();
    std::printf("recorder_ok=%d\nrecorder_frames_10s=%lld\nrecorder_stop_ms=%lld\nrecorder_stall_max_ms=%.1f\n"
                "recorder_stall_cpu_ms=%.1f\nrecorder_gui_cpu_max_ms=%.1f\n",
                stopped ? 1 : 0, stopped ? countFrames(output) : -1LL, stopMs, stallMs, stall.worstCpuMs(),
                stall.worstCpuAnyMs());
    return 0;
}
