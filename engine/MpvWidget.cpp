#include "engine/MpvWidget.h"

#include "engine/MpvCore.h"
#include "platform/PlatformDefaults.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtDebug>

#include <mpv/render_gl.h>

#include <algorithm>

namespace {

// GL_RGBA8: the colour format of the framebuffer Qt gives the widget.
constexpr int kFramebufferFormat = 0x8058;

// A frame whose display time is further away than this is drawn at once: the
// clock it was timed by has jumped (a seek, a pause), and waiting would only
// hold the picture back.
constexpr qint64 kMaxFrameWaitUs = 1000000;

struct CaptionTag
{
    QString text;
    QColor colour;
};

// How sure the recogniser was, shown as a small coloured tag after the text.
CaptionTag captionTagFor(int confidence)
{
    if (confidence >= 90)
        return {QStringLiteral(" [AI]"), QColor(0, 200, 180)};
    if (confidence >= 80)
        return {QStringLiteral(" [AI?]"), QColor(255, 200, 0)};
    return {QStringLiteral(" [AI!]"), QColor(255, 140, 0)};
}

QFont fontWithStandIns(const QString &family, int pointSize)
{
    QFont font;
    font.setFamilies(PlatformDefaults::fontFamilies(family));
    font.setPointSize(pointSize);
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    return font;
}

// Style sheet of the text logo. Its own family (a Windows font) comes first;
// the installed stand-ins follow it so the Hangul name renders everywhere.
QString placeholderTextStyle()
{
    QStringList quoted;
    for (const QString &family : PlatformDefaults::fontFamilies(QStringLiteral("Malgun Gothic")))
        quoted << QLatin1Char('\'') + family + QLatin1Char('\'');
    return QStringLiteral("background: transparent; color: rgba(255,255,255,80);font-size: 36px; "
                          "font-weight: 700; font-family: ")
           + quoted.join(QStringLiteral(", ")) + QLatin1Char(';');
}

} // namespace

MpvWidget::MpvWidget(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setAutoFillBackground(false);
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    // The picture covers the whole surface, so the widgets beneath it need no
    // painting there. Qt repaints the surface's area of the window each time
    // another widget (the seek slider, the time label) changes with a new
    // frame; this spares the backgrounds under it in each of those.
    setAttribute(Qt::WA_OpaquePaintEvent);

    core_ = new MpvCore(this);

    placeholder_ = new QLabel(this);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    placeholder_->setAlignment(Qt::AlignCenter);
    const QPixmap logo(QStringLiteral(":/quenlark-logo-center.png"));
    if (logo.isNull()) {
        placeholder_->setText(QStringLiteral("푸레담솔"));
        placeholder_->setStyleSheet(placeholderTextStyle());
        placeholder_->adjustSize();
    } else {
        const QPixmap scaled = logo.scaledToWidth(320, Qt::SmoothTransformation);
        placeholder_->setPixmap(scaled);
        placeholder_->resize(scaled.size());
    }
    // Off-screen until the widget has a size to centre it in.
    placeholder_->move(-9999, -9999);
    placeholder_->show();
    placeholder_->raise();

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, &MpvWidget::onFrameDue);

    // libmpv times display-synchronised playback by the swaps it is told about.
    connect(this, &QOpenGLWidget::frameSwapped, this, &MpvWidget::reportSwap);
}

MpvWidget::~MpvWidget()
{
    if (!shuttingDown_) {
        shuttingDown_ = true;
        suspended_ = true;
        initScheduled_ = false;
        recoveryScheduled_ = false;
        ++recoveryGeneration_;
        releaseUnderContext();
        core_->shutdown();
    }
}

bool MpvWidget::isMpvReady() const
{
    return core_ && core_->isInitialized();
}

void MpvWidget::loadFile(const QString &path, const HttpHeaders &headers)
{
    setPlaceholderVisible(false);
    core_->loadFile(path, false, headers);
}

void MpvWidget::appendFile(const QString &path, const HttpHeaders &headers)
{
    core_->loadFile(path, true, headers);
}

void MpvWidget::setPlaceholderVisible(bool visible)
{
    if (!placeholder_)
        return;
    placeholder_->setVisible(visible);
    if (visible) {
        placeholder_->raise();
        centerPlaceholder();
        update(); // the last frame of what played goes (paintGL draws black under the logo)
    }
}

void MpvWidget::centerPlaceholder()
{
    if (!placeholder_ || !placeholder_->isVisible() || width() <= 0 || height() <= 0)
        return;
    placeholder_->move((width() - placeholder_->width()) / 2, (height() - placeholder_->height()) / 2);
    placeholder_->raise();
}

void MpvWidget::resizeEvent(QResizeEvent *event)
{
    // Qt makes the new framebuffer and draws into it at once, and resizeGL
    // asks for the repaint that draws it again before the window is next
    // composed: libmpv's frame is drawn in that repaint only, not twice for
    // every step of a resize.
    resizing_ = true;
    QOpenGLWidget::resizeEvent(event);
    resizing_ = false;
    centerPlaceholder();
}

void MpvWidget::showEvent(QShowEvent *event)
{
    QOpenGLWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { centerPlaceholder(); });
    // A frame libmpv produced while the view was hidden waits for a render
    // that a hidden widget never did; draw it now so playback moves on.
    if (renderCtx_)
        update();
    if (!screenHooked_) {
        QWidget *top = window();
        if (top && top->windowHandle()) {
            hookScreenChange(top->windowHandle());
            if (screenHooked_)
                qInfo() << "[MpvWidget] showEvent: 멀티모니터 감지 연결 성공 (폴백)";
        }
    }
}

void MpvWidget::initializeGL()
{
    if (shuttingDown_)
        return;
    if (!suspended_ && !initScheduled_ && !renderCtx_ && context()) {
        initScheduled_ = true;
        QTimer::singleShot(timing_.renderInitDelayMs, this, [this] {
            initScheduled_ = false;
            if (shuttingDown_ || suspended_ || renderCtx_ || !context())
                return;
            makeCurrent();
            const bool created = initRenderContext();
            doneCurrent();
            if (created)
                update();
        });
    }
    QWidget *top = window();
    if (top && top->windowHandle()) {
        hookScreenChange(top->windowHandle());
    } else {
        screenHooked_ = false;
        qInfo() << "[MpvWidget] windowHandle 없음 → showEvent에서 멀티모니터 감지 연결 재시도";
    }
    centerPlaceholder();
}

bool MpvWidget::initRenderContext()
{
    if (renderCtx_)
        return true;
    if (!core_->initialize(0)) {
        qCritical() << "[MpvWidget] MPV 초기화 실패";
        return false;
    }

    mpv_opengl_init_params glInit{};
    glInit.get_proc_address = &MpvWidget::getProcAddress;
    glInit.get_proc_address_ctx = nullptr;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *created = nullptr;
    if (mpv_render_context_create(&created, core_->handle(), params) < 0 || !created) {
        qCritical() << "[MpvWidget] MPV render context 생성 실패";
        return false;
    }
    renderCtx_ = created;
    mpv_render_context_set_update_callback(renderCtx_, &MpvWidget::onRenderUpdate, this);
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
            &MpvWidget::onContextAboutToBeDestroyed,
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));

    qInfo() << "[MpvWidget] 지연 OpenGL/MPV render context 초기화 완료";
    QTimer::singleShot(0, this, [this] { Q_EMIT mpvInitialized(); });
    return true;
}

void *MpvWidget::getProcAddress(void *context, const char *name)
{
    Q_UNUSED(context);
    QOpenGLContext *current = QOpenGLContext::currentContext();
    if (!current)
        return nullptr;
    return reinterpret_cast<void *>(current->getProcAddress(QByteArray(name)));
}

// libmpv's render thread: touch nothing but the atomic flags and post.
void MpvWidget::onRenderUpdate(void *context)
{
    auto *self = static_cast<MpvWidget *>(context);
    if (!self || self->suspended_.load())
        return;
    if (self->renderActive_.load()) {
        if (self->updatePending_.exchange(true))
            return;
        QMetaObject::invokeMethod(self, "maybeUpdate", Qt::QueuedConnection);
    } else {
        self->hiddenFramePending_.store(true);
        if (self->discardQueued_.exchange(true))
            return;
        QMetaObject::invokeMethod(self, "discardHiddenFrame", Qt::QueuedConnection);
    }
}

void MpvWidget::maybeUpdate()
{
    repaintIfDrawable(true);
}

// libmpv calls back for more than new frames (a reset, a reconfiguration),
// and those need no paint of their own: the next frame's render applies them.
// A view coming back (newFrameOnly false) is drawn once whatever libmpv has.
void MpvWidget::repaintIfDrawable(bool newFrameOnly)
{
    updatePending_.store(false);
    if (suspended_.load() || !renderCtx_)
        return;
    if (!renderActive_.load()) {
        hiddenFramePending_.store(true);
        return;
    }
    if (QWidget *top = window(); top && top->isMinimized())
        return;
    if (!newFrameOnly) {
        update();
        return;
    }
    if (mpv_render_context_update(renderCtx_) & MPV_RENDER_UPDATE_FRAME)
        scheduleNewFrame();
}

// A new frame is drawn at the display time libmpv gives it. The engine has
// libmpv hand frames over at that time, so this is normally at once, in the
// same composition as the position the controls show for it; a frame handed
// over early waits on a timer, never inside libmpv's render call.
void MpvWidget::scheduleNewFrame()
{
    mpv_render_frame_info info{};
    mpv_render_param request{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
    qint64 waitUs = 0;
    const bool timed = core_->handle() && mpv_render_context_get_info(renderCtx_, request) >= 0
                       && (info.flags & MPV_RENDER_FRAME_INFO_PRESENT)
                       && !(info.flags & (MPV_RENDER_FRAME_INFO_REDRAW | MPV_RENDER_FRAME_INFO_BLOCK_VSYNC))
                       && info.target_time > 0;
    if (timed)
        waitUs = info.target_time - mpv_get_time_us(core_->handle());
    if (waitUs < 1000 || waitUs > kMaxFrameWaitUs) {
        frameTimer_->stop();
        update();
        return;
    }
    frameTimer_->start(static_cast<int>(waitUs / 1000));
}

void MpvWidget::onFrameDue()
{
    if (!suspended_.load() && renderCtx_ && renderActive_.load())
        update();
}

bool MpvWidget::hiddenDiscardBlocked() const
{
    return shuttingDown_ || suspended_.load() || renderActive_.load() || !renderCtx_;
}

void MpvWidget::discardHiddenFrame()
{
    discardQueued_.store(false);
    if (hiddenDiscardBlocked())
        return;
    if (!hiddenFramePending_.exchange(false))
        return;
    makeCurrent();
    if (!hiddenDiscardBlocked()) {
        // libmpv paces the hidden frames itself; the GUI thread does not wait.
        int skip = 1;
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(renderCtx_, params);
        // A skipped frame counts as presented. Once swaps are reported at all,
        // libmpv waits for one after every frame, so the skip reports its own.
        mpv_render_context_report_swap(renderCtx_);
    }
    doneCurrent();
}

void MpvWidget::reportSwap()
{
    if (renderCtx_ && !suspended_.load())
        mpv_render_context_report_swap(renderCtx_);
}

void MpvWidget::setRenderActive(bool active)
{
    const bool previous = renderActive_.exchange(active);
    if (previous == active || !active || !renderCtx_ || suspended_.load())
        return;
    hiddenFramePending_.store(false);
    if (updatePending_.exchange(true))
        return;
    // One fresh frame as the view comes back.
    QTimer::singleShot(0, this, [this] { repaintIfDrawable(false); });
}

void MpvWidget::clearToBlack()
{
    QOpenGLFunctions *gl = context()->functions();
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

void MpvWidget::paintGL()
{
    // Under the logo nothing plays: libmpv keeps the last frame of a file it
    // has unloaded, and drawing it would leave that file on screen.
    if (suspended_.load() || !renderCtx_ || resizing_) {
        clearToBlack();
        return;
    }
    if (placeholder_ && !placeholder_->isHidden()) {
        clearToBlack();
        if (!captionText_.isEmpty())
            paintCaption();
        return;
    }
    const GLuint framebuffer = defaultFramebufferObject();
    if (framebuffer == 0) {
        clearToBlack();
        QTimer::singleShot(timing_.framebufferRetryMs, this, [this] {
            if (renderCtx_)
                update();
        });
        return;
    }
    // The framebuffer Qt made for this widget is its size times the device
    // pixel ratio, rounded; truncating would leave an unpainted edge at
    // fractional scale factors.
    const QSize pixels = size() * devicePixelRatioF();
    mpv_opengl_fbo target{static_cast<int>(framebuffer), pixels.width(), pixels.height(),
                          kFramebufferFormat};
    int flipY = 1;
    // The paint is already timed to the frame's display time (scheduleNewFrame):
    // libmpv's own wait for that time would hold the GUI thread.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // A paint for any other reason draws the waiting frame too.
    frameTimer_->stop();
    mpv_render_context_render(renderCtx_, params);

    if (!captionText_.isEmpty())
        paintCaption();
}

void MpvWidget::paintCaption()
{
    const CaptionTag tag = captionTagFor(captionConfidence_);
    const int w = width();
    const int h = height();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QFont font = fontWithStandIns(QStringLiteral("Malgun Gothic"), 16);
    const QFontMetrics metrics(font);
    const QFont tagFont = fontWithStandIns(QStringLiteral("Consolas"), 9);
    const QFontMetrics tagMetrics(tagFont);
    const QString tagText = tag.text.trimmed();

    // The text and its tag stand side by side in one box, the tag after the
    // text's last column: laid over the text, the tag hid its last letters.
    // A caption wider than the picture wraps instead of running off it.
    constexpr int kEdge = 16; // between the box and the widget's sides
    constexpr int kPadX = 12;
    constexpr int kPadY = 8;
    constexpr int kGap = 10;  // between the text and the tag
    const QSize tagSize(tagMetrics.horizontalAdvance(tagText) + 8, tagMetrics.height() + 4);
    const int maxText = std::max(40, w - 2 * kEdge - 2 * kPadX - kGap - tagSize.width());
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
    const QRect bounds = metrics.boundingRect(QRect(0, 0, maxText, 100000), flags, captionText_);
    const QSize textSize(std::min(bounds.width(), maxText), bounds.height());
    const int contentHeight = std::max(textSize.height(), tagSize.height());
    const QSize box(kPadX + textSize.width() + kGap + tagSize.width() + kPadX, kPadY + contentHeight + kPadY);
    const int boxX = (w - box.width()) / 2;
    const int boxY = std::max(0, h - box.height() - static_cast<int>(h * 0.08));
    const QRect textRect(boxX + kPadX, boxY + kPadY + (contentHeight - textSize.height()) / 2, textSize.width(),
                         textSize.height());
    const QRect tagRect(textRect.right() + 1 + kGap, boxY + (box.height() - tagSize.height()) / 2, tagSize.width(),
                        tagSize.height());

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 180));
    painter.drawRoundedRect(QRectF(QRect(QPoint(boxX, boxY), box)), 6.0, 6.0, Qt::AbsoluteSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(textRect, flags, captionText_);

    painter.setPen(Qt::NoPen);
    painter.setBrush(tag.colour);
    painter.drawRoundedRect(QRectF(tagRect), 3.0, 3.0, Qt::AbsoluteSize);
    painter.setFont(tagFont);
    painter.setPen(Qt::black);
    painter.drawText(tagRect, Qt::AlignCenter, tagText);
    painter.end();
}

void MpvWidget::setCaptionOverlay(const QString &text, int confidence)
{
    captionText_ = text;
    captionConfidence_ = confidence;
    if (!captionTimer_) {
        captionTimer_ = new QTimer(this);
        captionTimer_->setSingleShot(true);
        connect(captionTimer_, &QTimer::timeout, this, &MpvWidget::clearCaptionOverlay);
    }
    captionTimer_->start(timing_.captionTimeoutMs);
    update();
}

void MpvWidget::clearCaptionOverlay()
{
    captionText_.clear();
    captionConfidence_ = 0;
    update();
}

void MpvWidget::resizeGL(int w, int h)
{
    Q_UNUSED(w);
    Q_UNUSED(h);
    if (renderCtx_)
        update();
}

void MpvWidget::hookScreenChange(QWindow *handle)
{
    if (!handle || screenHooked_)
        return;
    connect(handle, &QWindow::screenChanged, this, [this](QScreen *) {
        QTimer::singleShot(0, this, [this] {
            centerPlaceholder();
            update();
        });
    });
    screenHooked_ = true;
    qInfo() << "[MpvWidget] 멀티모니터 이동 감지 활성화";
}

void MpvWidget::releaseRenderContext()
{
    if (!renderCtx_)
        return;
    mpv_render_context_set_update_callback(renderCtx_, nullptr, nullptr);
    mpv_render_context_free(renderCtx_);
    renderCtx_ = nullptr;
    frameTimer_->stop();
    updatePending_.store(false);
    discardQueued_.store(false);
    hiddenFramePending_.store(false);
    if (QOpenGLContext *ctx = context())
        disconnect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &MpvWidget::onContextAboutToBeDestroyed);
    qInfo() << "[MpvWidget] renderCtx_ 해제 완료";
}

// Frees the render context with the widget's OpenGL context current. Without a
// usable OpenGL context it can only be forgotten: freeing it would call into GL.
void MpvWidget::releaseUnderContext()
{
    if (context() && context()->isValid()) {
        makeCurrent();
        releaseRenderContext();
        doneCurrent();
    } else {
        renderCtx_ = nullptr;
    }
}

void MpvWidget::onContextAboutToBeDestroyed()
{
    qInfo() << "[MpvWidget] OpenGL 컨텍스트 파괴 감지 → renderCtx_ 안전 해제";
    releaseUnderContext();
}

void MpvWidget::suspendRender()
{
    if (shuttingDown_)
        return;
    // Already asleep: nothing to do. A pending recovery after a resume also
    // keeps the flag set, but sleeping again must call that recovery off.
    if (suspended_.exchange(true) && !recoveryScheduled_)
        return;
    ++recoveryGeneration_;
    initScheduled_ = false;
    recoveryScheduled_ = false;
    recoveryAttempts_ = 0;
    updatePending_.store(false);
    discardQueued_.store(false);
    hiddenFramePending_.store(false);
    if (renderCtx_)
        releaseUnderContext();
    qInfo() << "[MpvWidget] 시스템 절전 진입: libmpv render context 정지";
}

void MpvWidget::resumeRender()
{
    if (shuttingDown_ || recoveryScheduled_)
        return;
    suspended_ = true;
    recoveryScheduled_ = true;
    recoveryAttempts_ = 0;
    scheduleRecovery(timing_.recoveryDelayMs);
    qInfo() << "[MpvWidget] 시스템 복귀: libmpv render context 복구 예약";
}

void MpvWidget::scheduleRecovery(int delayMs)
{
    const quint64 generation = recoveryGeneration_;
    QTimer::singleShot(delayMs, this, [this, generation] { recoverRenderContext(generation); });
}

// Counts a failed attempt; true when another one is scheduled, false when the
// attempts are used up and rendering is handed back without a render context.
bool MpvWidget::recoveryRetryAllowed()
{
    ++recoveryAttempts_;
    if (recoveryAttempts_ < kMaxRecoveryAttempts) {
        recoveryScheduled_ = true;
        scheduleRecovery(timing_.recoveryRetryMs);
        return true;
    }
    suspended_ = false;
    return false;
}

void MpvWidget::recoverRenderContext(quint64 generation)
{
    if (generation != recoveryGeneration_)
        return; // the machine went to sleep again after this was armed
    recoveryScheduled_ = false;
    if (shuttingDown_)
        return;

    if (isValid() && context() && context()->isValid()) {
        makeCurrent();
        releaseRenderContext();
        const bool created = initRenderContext();
        doneCurrent();
        if (created) {
            recoveryAttempts_ = 0;
            suspended_ = false;
            if (renderActive_.load())
                update();
            qInfo() << "[MpvWidget] 시스템 복귀 후 libmpv render context 복구 완료";
        } else if (!recoveryRetryAllowed()) {
            qWarning() << "[MpvWidget] 시스템 복귀 후 libmpv render context 복구 실패";
        }
        return;
    }

    if (!recoveryRetryAllowed())
        qWarning() << "[MpvWidget] 시스템 복귀 후 Qt OpenGL context 준비 시간 초과";
}

void MpvWidget::shutdownRender()
{
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    suspended_ = true;
    initScheduled_ = false;
    recoveryScheduled_ = false;
    ++recoveryGeneration_;
    releaseUnderContext();
    core_->shutdown();
}
