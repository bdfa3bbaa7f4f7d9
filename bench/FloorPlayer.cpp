// The least Qt Widgets + libmpv player this design allows, as a yardstick for
// the player's own figures: one window with a QOpenGLWidget that libmpv
// renders into through its render API (so Qt composes the window through
// OpenGL, as it does the player's) and a small control bar of raster widgets
// whose time label and slider move once a second. Nothing else: no settings,
// no overlays, no services. With --delays it keeps the player's two fixed
// start-up delays (engine 80 ms after the OpenGL context, file 150 ms after
// the engine); without, it loads the file as soon as it can.
//
// Usage: quenlark_bench_floor [--delays] [--video WxH] FILE
// (--video: the size of the video area, the player's in the bench; the
// window is that and a control bar as high as the player's title bar and
// control deck together, so both windows are composed at the same size.)
//
// Not part of the player; scripts/bench.sh measures it beside the player and
// mpv under the same screen probe.

#include <QApplication>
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
#include <cstring>
#include <functional>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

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
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    bool delays = false;
    QSize video(1382, 647);
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--delays")) {
            delays = true;
        } else if (!std::strcmp(argv[i], "--video") && i + 1 < argc) {
            const QStringList size = QString::fromLatin1(argv[++i]).split(QLatin1Char('x'));
            video = QSize(size.value(0).toInt(), size.value(1).toInt());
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
    delete surface;
    mpv_terminate_destroy(mpv);
    return code;
}
