// Figures of the speech tools, measured around the real pages: how soon a
// line the recognition server prints reaches the caption signal, how long
// one paint of the waveform takes and whether its timer stops while hidden,
// and the GUI thread's longest stall while the voice-command loop records
// (ffmpeg, a generated tone) and recognises (a stand-in recogniser). A
// benchmark: it prints figures and never fails.
//
// Output: key=value lines.
// Usage: quenlark_bench_speech WORK_FOLDER
#include "RunUntil.h"
#include "StallMeter.h"
#include "platform/ProgramLocator.h"
#include "tools/AudioWaveform.h"
#include "tools/VoiceControlWidget.h"
#include "tools/WhisperWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>

using bench::runUntil;
using bench::StallMeter;

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * values.size())));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir work(QString::fromLocal8Bit(argv[1]));

    // 1. Server line to caption: the stand-in server stamps each line with
    //    the monotonic clock as it writes it.
    const QString server = work.filePath(QStringLiteral("server.py"));
    writeScript(server, "import sys, time\n"
                        "if '--check' in sys.argv:\n"
                        "    print('pocketsphinx'); sys.exit(0)\n"
                        "for i in range(100):\n"
                        "    time.sleep(0.02)\n"
                        "    sys.stdout.write('%d|%d|%d|0.9\\n' % (i, i + 1, time.monotonic_ns())); sys.stdout.flush()\n");
    const QString media = work.filePath(QStringLiteral("media.mkv"));
    writeScript(media, "x");
    WhisperWidget::Config config;
    config.interpreters = {QStringLiteral("/usr/bin/python3")};
    config.serverScript = server;
    config.checkTimeoutMs = 60000;
    WhisperWidget page(nullptr, config);
    QList<double> latencies;
    QObject::connect(&page, &WhisperWidget::subtitleGenerated, &page, [&](const QString &text) {
        latencies << (monotonicNs() - text.toLongLong()) / 1e6;
    });
    page.resize(420, 760);
    page.show();
    runUntil([&] { return !page.isChecking(); }, 60000);
    page.setCurrentFile(media);
    page.setActive(true);
    runUntil([&] { return !page.isActive(); }, 60000);
    std::printf("speech_lines=%lld\nspeech_caption_median_ms=%.2f\nspeech_caption_max_ms=%.2f\n",
                (long long)latencies.size(), percentile(latencies, 0.5), percentile(latencies, 1.0));

    // 2. Waveform paints, and its timer while hidden.
    AudioWaveform wave;
    wave.resize(400, 44);
    wave.setPosition(30, 100);
    wave.show();
    runUntil([&] { return wave.isVisible() && wave.windowHandle() && wave.windowHandle()->isExposed(); }, 30000);
    QList<double> paints;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        wave.repaint();
        paints << clock.nsecsElapsed() / 1e6;
    }
    wave.hide();
    std::printf("waveform_paint_median_ms=%.3f\nwaveform_paint_max_ms=%.3f\nwaveform_timer_hidden=%s\n",
                percentile(paints, 0.5), percentile(paints, 1.0), wave.isScrolling() ? "running" : "stopped");

    // 3. The voice loop: five turns of a 1 s recording and a recognition.
    const QString recogniser = work.filePath(QStringLiteral("whisper"));
    writeScript(recogniser, "#!/usr/bin/python3\nprint('볼륨 50')\n");
    VoiceControlWidget voice;
    VoiceControlWidget::Timing timing;
    timing.chunkSeconds = 1;
    voice.setTiming(timing);
    voice.setCaptureInputs(CaptureInputs(CaptureInputs::Mode::Synthetic));
    VoiceControlWidget::Programs programs;
    programs.ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    programs.recogniser = recogniser;
    programs.modelsFolder = work.filePath(QStringLiteral("models"));
    programs.chunkPath = work.filePath(QStringLiteral("chunk.wav"));
    voice.setPrograms(programs);
    int commands = 0;
    QObject::connect(&voice, &VoiceControlWidget::commandVolume, &voice, [&commands] { ++commands; });
    voice.show();
    // The page's first paint is not the loop's.
    runUntil([&] { return voice.windowHandle() && voice.windowHandle()->isExposed(); }, 30000);
    runUntil([] { return false; }, 500);
    StallMeter stall;
    stall.start();
    voice.startListening();
    runUntil([&] { return commands >= 5 || !voice.isListening(); }, 120000);
    voice.stopListening();
    stall.stop();
    std::printf("voice_turns=%d\nvoice_stall_max_ms=%.1f\nvoice_stall_cpu_ms=%.1f\nvoice_gui_cpu_max_ms=%.1f\n", commands,
                stall.worstMs(), stall.worstCpuMs(), stall.worstCpuAnyMs());
    return 0;
}
