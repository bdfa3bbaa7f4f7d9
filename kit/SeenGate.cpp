/*
 * Tracks whether a view can be seen and defers its show callback until it can. The gate filters
 * the view's events and its top-level window's. Show, hide, reparenting and window-state changes
 * call recheck, which runs a pending show once the view is seen and reports each change of seen_
 * to the seenChanged_ callback. request shows at once or sets pending_. whole keeps both callbacks
 * from running while the view or owner is being destroyed.
 */
#include "kit/SeenGate.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

SeenGate::SeenGate(QWidget *view, std::function<void()> show)
    : QObject(view)
    , view_(view)
    , viewType_(view->metaObject())
    , show_(std::move(show))
    , seen_(canBeSeen(view))
{
    view_->installEventFilter(this);
    watchWindow();
}

bool SeenGate::canBeSeen(const QWidget *view)
{
    if (!view || !view->isVisible())
        return false;
    const QWidget *top = view->window();
    return !top || !top->isMinimized();
}

void SeenGate::onSeenChanged(std::function<void(bool seen)> changed, QObject *owner)
{
    seenChanged_ = std::move(changed);
    owner_ = owner;
    ownerType_ = owner ? owner->metaObject() : nullptr;
}

bool SeenGate::whole() const
{
    // Under destruction an object's type is the base whose destructor runs.
    return view_->metaObject()->inherits(viewType_)
        && (!ownerType_ || (owner_ && owner_->metaObject()->inherits(ownerType_)));
}

void SeenGate::request()
{
    if (isSeen()) {
        pending_ = false;
        if (show_)
            show_();
        return;
    }
    pending_ = true;
}

void SeenGate::watchWindow()
{
    QWidget *top = view_->window();
    // A view that is its own window is already filtered through view_.
    if (top == window_ || top == view_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = top;
    window_->installEventFilter(this);
}

bool SeenGate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched == view_) {
            watchWindow();
            recheck();
        }
        break;
    case QEvent::WindowStateChange:
        // Minimising keeps every widget "visible"; only the window's state says it.
        if (watched == window_ || watched == view_)
            recheck();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void SeenGate::recheck()
{
    if (!whole())
        return;
    const bool seen = isSeen();
    // The pending show runs before the seen callback, on any recheck that finds the view seen,
    // even when seen_ did not change.
    if (seen && pending_) {
        pending_ = false;
        if (show_)
            show_();
    }
    if (seen == seen_)
        return;
    seen_ = seen;
    if (seenChanged_)
        seenChanged_(seen);
}
