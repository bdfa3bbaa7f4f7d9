#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Holds back a view's display work while no one can see the view: hidden
// (another page or mode, a hidden pop-up, a closed panel) or in a minimised
// window. The view keeps only its latest state and asks for it to be shown
// (request()); the gate shows it at once while the view can be seen, and
// otherwise once, when the view can be seen again. Whatever the view feeds
// to others (counts, saved positions) is not the gate's business: only the
// painting and layout wait. A callback for the view's coming and going lets
// it stop and start the timers that animate it. (No signal: a plain QObject
// without moc, so a build folder made before it needs nothing regenerated.)
class SeenGate : public QObject
{
public:
    // `show` puts the view's latest state on screen (none: the gate only
    // tells when the view comes and goes); the gate is a child of `view`.
    SeenGate(QWidget *view, std::function<void()> show);

    // Whether anyone can see `view`: shown, and its window not minimised.
    static bool canBeSeen(const QWidget *view);
    bool isSeen() const { return canBeSeen(view_); }

    // The view's state changed: shown now, or when the view can be seen again.
    void request();
    // The held state was dropped (nothing loaded any more): nothing to show later.
    void cancel() { pending_ = false; }
    bool isPending() const { return pending_; }

    // Called with the new state each time the view comes into or goes out of
    // sight. `owner`, when the callback works on an object other than the
    // view, is that object: nothing is called once it is being destroyed.
    void onSeenChanged(std::function<void(bool seen)> changed, QObject *owner = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window whose minimising hides the view; found again when the view
    // is shown, as it may have moved to another window.
    void watchWindow();
    void recheck();
    // Whether the view (and the callback's owner) are still whole: a widget
    // being destroyed is hidden by QWidget's own destructor, when the parts
    // of it (or of its window) the callbacks work on are already gone. Told
    // by the object's meta-object, so those classes declare Q_OBJECT.
    bool whole() const;

    QWidget *view_;
    const QMetaObject *viewType_;
    QPointer<QObject> owner_;
    const QMetaObject *ownerType_ = nullptr;
    QPointer<QWidget> window_;
    std::function<void()> show_;
    std::function<void(bool)> seenChanged_;
    bool seen_ = false;
    bool pending_ = false;
};
