#pragma once

#include "base/HttpHeaders.h"

#include <QOpenGLWidget>
#include <QString>

#include <atomic>

class MpvCore;
class QLabel;
class QTimer;
class QWindow;
struct mpv_render_context;

// The OpenGL surface libmpv draws the video into. Each surface owns one engine;
// the render context is created shortly after the widget's own OpenGL context
// exists and is taken down across system sleep. libmpv's render thread only
// ever reaches this class through onRenderUpdate(), which posts at most one
// repaint and one hidden-frame discard at a time to the GUI thread. A repaint
// draws only a frame libmpv reports as new, at the time libmpv means it to be
// shown, so the GUI thread never sits in libmpv waiting for that time.
class MpvWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    // Delays the surface waits for. The defaults are the player's; tests shorten
    // them so they do not have to wait in real time.
    struct Timing
    {
        int renderInitDelayMs = 80;   // OpenGL context ready -> render context created
        int framebufferRetryMs = 16;  // paint retried while Qt has no framebuffer yet
        int recoveryDelayMs = 750;    // system resume -> first recovery attempt
        int recoveryRetryMs = 250;    // between further recovery attempts
        int captionTimeoutMs = 5000;  // a caption stays this long after the last one
    };
    static constexpr int kMaxRecoveryAttempts = 16;

    explicit MpvWidget(QWidget *parent = nullptr);
    ~MpvWidget() override;

    MpvCore *core() const { return core_; }
    bool isMpvReady() const;

    // headers: sent with this entry's HTTP requests only (see MpvCore::loadFile).
    void loadFile(const QString &path, const HttpHeaders &headers = {});
    void appendFile(const QString &path, const HttpHeaders &headers = {});
    void setPlaceholderVisible(bool visible);
    void setRenderActive(bool active);
    void setCaptionOverlay(const QString &text, int confidence);

    void suspendRender();
    void resumeRender();
    void shutdownRender();

    void setTiming(const Timing &timing) { timing_ = timing; }
    Timing timing() const { return timing_; }

Q_SIGNALS:
    void mpvInitialized();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private Q_SLOTS:
    void maybeUpdate();
    void discardHiddenFrame();
    void onContextAboutToBeDestroyed();
    void reportSwap();
    void onFrameDue();

private:
    void repaintIfDrawable(bool newFrameOnly);
    void scheduleNewFrame();
    bool initRenderContext();
    void releaseRenderContext();
    void releaseUnderContext();
    void recoverRenderContext(quint64 generation);
    void scheduleRecovery(int delayMs);
    bool recoveryRetryAllowed();
    void centerPlaceholder();
    void hookScreenChange(QWindow *handle);
    void clearCaptionOverlay();
    void paintCaption();
    void clearToBlack();
    bool hiddenDiscardBlocked() const;

    static void *getProcAddress(void *context, const char *name);
    static void onRenderUpdate(void *context);

    MpvCore *core_ = nullptr;
    mpv_render_context *renderCtx_ = nullptr;
    bool initScheduled_ = false;
    bool shuttingDown_ = false;
    std::atomic_bool suspended_{false};
    bool recoveryScheduled_ = false;
    int recoveryAttempts_ = 0;
    bool screenHooked_ = false;
    // Inside Qt's resize, which draws the new framebuffer at once (see resizeEvent).
    bool resizing_ = false;
    std::atomic_bool renderActive_{true};
    std::atomic_bool hiddenFramePending_{false};
    std::atomic_bool discardQueued_{false};
    std::atomic_bool updatePending_{false};
    // A new frame handed over before its display time waits here.
    QTimer *frameTimer_ = nullptr;
    QLabel *placeholder_ = nullptr;
    QString captionText_;
    int captionConfidence_ = 0;
    QTimer *captionTimer_ = nullptr;

    Timing timing_;
    // Bumped by every suspension and by teardown: a recovery timer armed before
    // it is void, so no render context is rebuilt while the machine is going
    // back to sleep, and two recovery chains never run side by side.
    quint64 recoveryGeneration_ = 0;
};
