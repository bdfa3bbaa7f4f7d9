// The least player Qt Widgets and libmpv allow, built as this one is, as a yardstick for
// the player's own figures: one window with a QOpenGLWidget that libmpv
// renders into through its render API (so Qt composes the window through
// OpenGL, as it does the player's) and a small control bar of raster widgets
// whose time label and slider move once a second. Nothing else: no settings,
// no overlays, no services. With --delays it keeps the player's two fixed
// start-up delays (engine 80 ms after the OpenGL context, file 150 ms after
// the engine); without, it loads the file as soon as it can.
//
// Usage: quenlark_bench_floor [--delays] [--video WxH] [--stall-ms N] FILE
// (--video: the size of the video area, the player's in the bench; the
// window is that and a control bar as high as the player's title bar and
// control deck together, so both windows are composed at the same size.
// --stall-ms: measure the GUI thread's stalls as quenlark_bench_stall does
// for the player, for N ms from 1 s after the first picture, print one line
// of key=value pairs and quit.)
//
// Not part of the player; scripts/bench.sh measures it beside the player and
// mpv under the same screen probe.

#include "GapStats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QSize>
#include <QSlider>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVBoxLayout>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Times the window's update requests (paint, composition and buffer swap)
// while the stalls are measured, as the player's stall harness does.
class FloorApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool measuring = false;
    qint64 windowUpdateNs = 0;
    int windowUpdates = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || event->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        windowUpdateNs += clock.nsecsElapsed();
        ++windowUpdates;
        return result;
    }
};

// The GUI thread's stalls in steady playback: a 1 ms timer's lateness over
// `windowMs`, from `kSettleMs` after the first picture of the file.
class FloorStallMeter : public QObject
{
public:
    FloorStallMeter(FloorApplication *app, QOpenGLWidget *surface, qint64 windowMs)
        : app_(app), windowMs_(windowMs)
    {
        probe_.setTimerType(Qt::PreciseTimer);
        probe_.setInterval(1);
        connect(&probe_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (lastTick_ >= 0)
                gaps_.gapsNs.push_back(now - lastTick_);
            lastTick_ = now;
        });
        connect(surface, &QOpenGLWidget::frameSwapped, this, [this] {
            if (probe_.isActive())
                ++compositions_;
        });
    }

    // Called at each picture shown once libmpv has restarted playback.
    void pictureShown()
    {
        if (started_)
            return;
        started_ = true;
        QTimer::singleShot(kSettleMs, this, [this] {
            app_->measuring = true;
            clock_.start();
            probe_.start();
            QTimer::singleShot(windowMs_, this, [this] {
                probe_.stop();
                app_->measuring = false;
                std::printf("stall_max_ms=%.2f stall_p99_ms=%.2f ticks=%zu compositions_per_s=%.1f "
                            "window_update_avg_ms=%.1f\n",
                            gaps_.maxStallMs(), gaps_.percentileStallMs(0.99), gaps_.gapsNs.size(),
                            double(compositions_) * 1000.0 / double(windowMs_),
                            app_->windowUpdates ? double(app_->windowUpdateNs) / 1e6 / app_->windowUpdates : 0.0);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        });
    }

private:
    static constexpr int kSettleMs = 1000;
    FloorApplication *app_;
    qint64 windowMs_;
    QTimer probe_;
    QElapsedTimer clock_;
    qint64 lastTick_ = -1;
    bench::GapStats gaps_;
    int compositions_ = 0;
    bool started_ = false;
};

class FloorSurface : public QOpenGLWidget
{
public:
    FloorSurface(mpv_handle *mpv, bool delays, QWidget *parent) : QOpenGLWidget(parent), mpv_(mpv), delays_(delays)
    {
        connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
            if (render_)
                mpv_render_context_report_swap(render_);
        });
    }

    ~FloorSurface() override
    {
        makeCurrent();
        if (render_)
            mpv_render_context_free(render_);
        doneCurrent();
    }

    // Called with the file to play once the render context exists.
    std::function<void()> onReady;

    // Only a new frame is worth a paint and a composition of the window.
    void frameMaybeReady()
    {
        if (render_ && (mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
            update();
    }

protected:
    void initializeGL() override
    {
        QTimer::singleShot(delays_ ? 80 : 0, this, [this] {
            makeCurrent();
            mpv_opengl_init_params glInit{&procAddress, nullptr};
            mpv_render_param params[]{
                {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            if (mpv_render_context_create(&render_, mpv_, params) < 0)
                qFatal("render context");
            mpv_render_context_set_update_callback(render_, [](void *self) {
                auto *surface = static_cast<FloorSurface *>(self);
                QMetaObject::invokeMethod(surface, [surface] { surface->frameMaybeReady(); }, Qt::QueuedConnection);
            }, this);
            doneCurrent();
            if (onReady)
                QTimer::singleShot(delays_ ? 150 : 0, this, onReady);
        });
    }

    void paintGL() override
    {
        if (!render_)
            return;
        // libmpv hands frames over at their display time (video-timing-offset 0),
        // so the render never needs to wait for it.
        const qreal dpr = devicePixelRatioF();
        // GL_RGBA8: the format Qt gives the widget's framebuffer.
        mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), int(width() * dpr), int(height() * dpr), 0x8058};
        int flipY = 1;
        int block = 0;
        mpv_render_param params[]{
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(render_, params);
    }

private:
    mpv_handle *mpv_;
    bool delays_;
    mpv_render_context *render_ = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    FloorApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    bool delays = false;
    qint64 stallMs = 0;
    QSize video(1382, 647);
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--delays")) {
            delays = true;
        } else if (!std::strcmp(argv[i], "--video") && i + 1 < argc) {
            const QStringList size = QString::fromLatin1(argv[++i]).split(QLatin1Char('x'));
            video = QSize(size.value(0).toInt(), size.value(1).toInt());
        } else if (!std::strcmp(argv[i], "--stall-ms") && i + 1 < argc) {
            stallMs = std::atoll(argv[++i]);
        } else {
            file = argv[i];
        }
    }
    if (video.isEmpty())
        return 2;
    if (!file)
        return 2;

    mpv_handle *mpv = mpv_create();
    mpv_set_option_string(mpv, "vo", "libmpv");
    mpv_set_option_string(mpv, "audio-fallback-to-null", "yes");
    mpv_set_option_string(mpv, "video-timing-offset", "0");
    if (mpv_initialize(mpv) < 0)
        return 1;
    mpv_observe_property(mpv, 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, 0, "duration", MPV_FORMAT_DOUBLE);

    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    auto *surface = new FloorSurface(mpv, delays, &window);
    // The player's title bar and control deck together are this high.
    constexpr int kBarHeight = 130;
    auto *controls = new QWidget(&window);
    controls->setFixedHeight(kBarHeight);
    auto *slider = new QSlider(Qt::Horizontal, controls);
    auto *time = new QLabel(QStringLiteral("00:00 / 00:00"), controls);
    auto *bar = new QHBoxLayout(controls);
    bar->addWidget(slider, 1);
    bar->addWidget(time);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(surface, 1);
    column->addWidget(controls);

    FloorStallMeter *stallMeter = stallMs > 0 ? new FloorStallMeter(&app, surface, stallMs) : nullptr;
    bool restarted = false;
    if (stallMeter) {
        QObject::connect(surface, &QOpenGLWidget::frameSwapped, stallMeter, [&restarted, stallMeter] {
            if (restarted)
                stallMeter->pictureShown();
        });
    }

    int shownSecond = -1;
    double duration = 0;
    // The event pump: drain libmpv's events on the GUI thread.
    static std::function<void()> pump;
    pump = [&] {
        while (mpv_event *event = mpv_wait_event(mpv, 0)) {
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_SHUTDOWN || event->event_id == MPV_EVENT_END_FILE) {
                app.quit();
                break;
            }
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART)
                restarted = true;
            if (event->event_id != MPV_EVENT_PROPERTY_CHANGE)
                continue;
            auto *property = static_cast<mpv_event_property *>(event->data);
            if (property->format != MPV_FORMAT_DOUBLE)
                continue;
            const double value = *static_cast<double *>(property->data);
            if (!std::strcmp(property->name, "duration")) {
                duration = value;
                slider->setRange(0, int(duration));
            } else if (int(value) != shownSecond) {
                shownSecond = int(value);
                slider->setValue(shownSecond);
                time->setText(QStringLiteral("%1 / %2").arg(shownSecond).arg(int(duration)));
            }
        }
    };
    mpv_set_wakeup_callback(mpv, [](void *) {
        QMetaObject::invokeMethod(qApp, [] { pump(); }, Qt::QueuedConnection);
    }, nullptr);

    surface->onReady = [mpv, file] {
        const char *command[]{"loadfile", file, nullptr};
        mpv_command_async(mpv, 0, command);
    };
    window.resize(video.width(), video.height() + kBarHeight);
    window.show();
    const int code = app.exec();
    delete stallMeter;
    delete surface;
    mpv_terminate_destroy(mpv);
    return code;
}
