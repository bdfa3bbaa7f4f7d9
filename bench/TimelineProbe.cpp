// First-frame timeline: where the milliseconds from exec to the first picture go.
//
// Runs the player's start-up path step for step as main() does (timer
// resolution, shared OpenGL defaults, application, identity, command line,
// instance check, main window, show, open the clip, event loop) and stamps
// each step on CLOCK_MONOTONIC. Steps inside the window and the engine are
// taken from outside the product code:
//   - the product's own log lines (a message handler that forwards them);
//   - a second libmpv client on the engine's core, which sees libmpv's own
//     events (start of file, file loaded, video reconfigured, playback restart)
//     as libmpv emits them, before the GUI thread's event pump;
//   - the video surface's events: its OpenGL context, each paint (after which
//     a few pixels are read back from the surface's framebuffer to find the
//     clip's magenta marker) and the window compositions that follow.
//
// Meant to run under quenlark_bench_probe, which exports the moment it spawned
// the process (QUENLARK_BENCH_SPAWN_NS, CLOCK_MONOTONIC) and then sees the
// picture on the X screen; all stamps are relative to that spawn. The timeline
// is written as one line of key=value pairs (milliseconds) to the file named
// by QUENLARK_BENCH_TIMELINE_OUT as soon as the first composition with the
// clip's pixels has happened; the probe then stops the process.
//
// Usage: QUENLARK_BENCH_TIMELINE_OUT=FILE quenlark_bench_probe -- quenlark_bench_timeline CLIP
#include "app/AppIdentitySetup.h"
#include "app/CommandLine.h"
#include "app/InstanceCoordinator.h"
#include "app/InstanceStartup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/OpenGlDefaults.h"
#include "platform/TimerResolution.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <mpv/client.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The first stamp of each step wins; steps may come from libmpv's thread.
class Timeline
{
public:
    Timeline()
    {
        const char *spawn = std::getenv("QUENLARK_BENCH_SPAWN_NS");
        originNs_ = spawn ? std::strtoll(spawn, nullptr, 10) : monotonicNs();
    }

    void mark(const char *step)
    {
        const qint64 at = monotonicNs();
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &entry : marks_) {
            if (entry.first == step)
                return;
        }
        marks_.emplace_back(step, at);
    }

    bool has(const char *step)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &entry : marks_) {
            if (entry.first == step)
                return true;
        }
        return false;
    }

    void write()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const char *path = std::getenv("QUENLARK_BENCH_TIMELINE_OUT");
        FILE *out = path ? std::fopen(path, "w") : stderr;
        if (!out)
            return;
        for (const auto &[step, at] : marks_)
            std::fprintf(out, "%s=%.1f ", step.c_str(), double(at - originNs_) / 1e6);
        std::fprintf(out, "\n");
        if (out != stderr)
            std::fclose(out);
    }

private:
    std::mutex mutex_;
    qint64 originNs_ = 0;
    std::vector<std::pair<std::string, qint64>> marks_;
};

Timeline &timeline()
{
    static Timeline instance;
    return instance;
}

// Product log lines that mark a step, by their start.
QtMessageHandler forwardedHandler = nullptr;
void stampingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const std::pair<const char *, const char *> steps[] = {
        {"[MPV] 초기화 완료", "engine_initialized"},
        {"[MpvWidget] 지연 OpenGL/MPV render context", "render_context"},
        {"[MPV] loadFile:", "loadfile_sent"},
        {"[MPV] FILE_LOADED:", "file_loaded_gui"},
        {"[MPV] PLAYBACK_RESTART", "playback_restart_gui"},
    };
    const QByteArray utf8 = message.toUtf8();
    for (const auto &[prefix, step] : steps) {
        if (utf8.startsWith(prefix))
            timeline().mark(step);
    }
    if (forwardedHandler)
        forwardedHandler(type, context, message);
}

// libmpv's own view of the file: a second client on the engine's core.
class LibmpvWatcher
{
public:
    void start(mpv_handle *core)
    {
        if (client_ || !core)
            return;
        client_ = mpv_create_client(core, "bench-timeline");
        if (!client_)
            return;
        thread_ = std::thread([this] { run(); });
    }

    void stop()
    {
        if (!thread_.joinable())
            return;
        stopping_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (client_)
                mpv_wakeup(client_);
        }
        thread_.join();
    }

private:
    // The client is destroyed here: on libmpv's shutdown (the engine's
    // mpv_terminate_destroy waits for every client) or when stopped.
    void run()
    {
        while (!stopping_) {
            mpv_event *event = mpv_wait_event(client_, 1.0);
            const mpv_event_id id = event->event_id;
            if (id == MPV_EVENT_SHUTDOWN)
                break;
            switch (id) {
            case MPV_EVENT_START_FILE: timeline().mark("libmpv_start_file"); break;
            case MPV_EVENT_FILE_LOADED: timeline().mark("libmpv_file_loaded"); break;
            case MPV_EVENT_VIDEO_RECONFIG: timeline().mark("libmpv_video_reconfig"); break;
            case MPV_EVENT_PLAYBACK_RESTART: timeline().mark("libmpv_playback_restart"); break;
            default: break;
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        mpv_destroy(client_);
        client_ = nullptr;
    }

    std::mutex mutex_;
    mpv_handle *client_ = nullptr;
    std::thread thread_;
    std::atomic_bool stopping_{false};
};

// True when the surface's framebuffer shows the clip: the middle of the
// magenta marker box (a quarter in from the upper left of the picture, which
// libmpv fits into the surface keeping its aspect) is magenta.
bool surfaceShowsClip(MpvWidget *video)
{
    QOpenGLContext *context = video->context();
    if (!context)
        return false;
    video->makeCurrent();
    QOpenGLFunctions *gl = context->functions();
    GLint previous = 0;
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, video->defaultFramebufferObject());
    const double w = video->width() * video->devicePixelRatioF();
    const double h = video->height() * video->devicePixelRatioF();
    const double scale = std::min(w / 1920.0, h / 1080.0);
    const double x = (w - 1920.0 * scale) / 2.0 + 0.25 * 1920.0 * scale;
    const double y = (h - 1080.0 * scale) / 2.0 + 0.25 * 1080.0 * scale;
    constexpr int kBlock = 8;
    unsigned char pixels[kBlock * kBlock * 4] = {};
    gl->glReadPixels(int(x) - kBlock / 2, int(h - y) - kBlock / 2, kBlock, kBlock, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    int hits = 0;
    for (int i = 0; i < kBlock * kBlock; ++i) {
        const unsigned char *p = pixels + 4 * i;
        if (p[0] > 215 && p[1] < 40 && p[2] > 215)
            ++hits;
    }
    return hits > kBlock * kBlock / 2;
}

class TimelineApplication : public QApplication
{
public:
    using QApplication::QApplication;

    MpvWidget *video = nullptr;
    bool fileLoaded = false;
    bool clipRendered = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool isVideo = video && receiver == video;
        const bool paint = isVideo && event->type() == QEvent::Paint;
        const bool result = QApplication::notify(receiver, event);
        if (isVideo && video->context())
            timeline().mark("gl_context");
        if (paint) {
            timeline().mark("first_surface_paint");
            if (fileLoaded && !clipRendered && surfaceShowsClip(video)) {
                clipRendered = true;
                timeline().mark("first_clip_render");
            }
        }
        return result;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    timeline().mark("main");
    TimerResolution timerResolution(1);
    configureSharedOpenGl();
    TimelineApplication app(argc, argv);
    timeline().mark("qapplication");
    forwardedHandler = qInstallMessageHandler(stampingHandler);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();

    const CommandLine::Result command = CommandLine::process(app);
    InstanceCoordinator coordinator(&app);
    const InstanceStartup::Decision decision
        = InstanceStartup::decide(coordinator, command.newWindow, command.files);
    timeline().mark("instance_check");
    if (decision.shouldExit())
        return decision.exitCode;

    MainWindow window(decision.multiSession);
    timeline().mark("window_constructed");
    InstanceStartup::WindowActions actions;
    actions.openFiles = [&window](const QStringList &files) { window.openFiles(files); };
    coordinator.setMessageHandler(InstanceStartup::messageHandler(coordinator, std::move(actions)));

    auto *video = window.findChild<MpvWidget *>();
    if (!video) {
        std::fprintf(stderr, "timeline: the main window has no video surface\n");
        return 2;
    }
    app.video = video;
    LibmpvWatcher watcher;
    QObject::connect(video, &MpvWidget::mpvInitialized, [&] {
        timeline().mark("mpv_initialized_signal");
        watcher.start(video->core()->handle());
    });
    QObject::connect(video->core(), &MpvCore::fileLoaded, [&] { app.fileLoaded = true; });
    QObject::connect(video, &QOpenGLWidget::frameSwapped, [&] {
        timeline().mark("first_composition");
        if (app.clipRendered && !timeline().has("first_clip_composition")) {
            timeline().mark("first_clip_composition");
            timeline().write();
        }
    });

    window.show();
    timeline().mark("window_shown");
    if (!command.files.isEmpty())
        window.openFiles(command.files);
    timeline().mark("open_files");

    const int result = app.exec();
    watcher.stop();
    timerResolution.release();
    coordinator.setMessageHandler({});
    return result;
}
