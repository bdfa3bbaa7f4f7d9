/*
 * Lays out the main surface and up to three further MpvWidget views in one page, and ties each
 * further view's playback to whether it can be seen. setLayout and loadSecondaryFile create views
 * on demand through addView and mark them open. Both then call relayout, which places the surfaces
 * and ends in syncPlayback. syncPlayback pauses any initialized view that cannot be seen, and
 * resumes only the views it paused itself, as recorded in pausedByPage. A file that arrives before
 * a view's engine is ready waits in pendingPath until onViewReady loads it.
 */
#include "player/MultiViewWidget.h"

#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QtDebug>

MultiViewWidget::MultiViewWidget(MpvWidget *mainSurface, QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    setStyleSheet(QStringLiteral(
        "#layoutBar{background:rgba(10,10,10,200);border-radius:6px;}"
        "#layoutBtn{background:transparent;border:1px solid #333;border-radius:4px;color:#888;"
        "font-size:10px;padding:3px 8px;min-width:50px;}"
        "#layoutBtn:hover{border-color:#00c8b4;color:#00c8b4;}"
        // After the hover rule: the checked button's dark text must win, or
        // its label vanishes into the teal while the pointer rests on it.
        "#layoutBtn:checked{background:#00c8b4;border-color:#00c8b4;color:#000;font-weight:bold;}"));
    // With a null main surface, mainSurface_ stays empty and relayout places nothing until
    // attachMainSurface supplies one.
    if (mainSurface) {
        mainSurface_ = mainSurface;
        mainSurface->setParent(this);
        mainSurface->show();
    }
    buildLayoutBar();
    relayout();
}

void MultiViewWidget::buildLayoutBar()
{
    layoutBar_ = new QWidget(this);
    layoutBar_->setObjectName(QStringLiteral("layoutBar"));
    layoutBar_->setAttribute(Qt::WA_StyledBackground, true);
    layoutBar_->setFixedHeight(34);
    auto *row = new QHBoxLayout(layoutBar_);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);

    auto *caption = new QLabel(QStringLiteral("레이아웃:"), layoutBar_);
    caption->setStyleSheet(QStringLiteral("color:#666; font-size:10px;"));
    row->addWidget(caption);

    layoutButtons_ = new QButtonGroup(this);
    layoutButtons_->setExclusive(true);
    const QStringList texts{QStringLiteral("단일"), QStringLiteral("PIP"), QStringLiteral("듀얼(좌우)"),
                            QStringLiteral("듀얼(상하)"), QStringLiteral("쿼드")};
    // Each button's id is its index in texts, which matches the MultiViewLayout values, so
    // idClicked can be cast straight to a layout.
    for (int id = 0; id < texts.size(); ++id) {
        auto *button = new QPushButton(texts.at(id), layoutBar_);
        button->setObjectName(QStringLiteral("layoutBtn"));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        layoutButtons_->addButton(button, id);
        row->addWidget(button);
    }
    layoutButtons_->button(MultiViewSingle)->setChecked(true);
    row->addStretch();
    connect(layoutButtons_, &QButtonGroup::idClicked, this,
            [this](int id) { setLayout(static_cast<MultiViewLayout>(id)); });
}

// The bar shows the layout in force, however it was chosen (the menu, a drop).
void MultiViewWidget::showLayoutOnBar()
{
    // button() returns null for an id the group does not hold, hence the check.
    if (QAbstractButton *button = layoutButtons_->button(int(layout_)))
        button->setChecked(true);
}

int MultiViewWidget::viewsNeeded(MultiViewLayout l)
{
    switch (l) {
    case MultiViewSingle: return 0;
    case MultiViewPip:
    case MultiViewSideBySide:
    case MultiViewStacked: return 1;
    case MultiViewQuad: return 3;
    }
    // Reached only for values outside the enum; setLayout rejects those before it calls here.
    return 0;
}

// Views are never removed: views_ only grows, and views beyond what a layout needs are hidden
// rather than deleted.
MpvWidget *MultiViewWidget::addView()
{
    auto *widget = new MpvWidget(this);
    View view;
    view.widget = widget;
    views_.append(view);
    // The engine starts a moment after the view's OpenGL context; a file
    // dropped before that waits for this signal.
    connect(widget, &MpvWidget::mpvInitialized, this, [this, widget] { onViewReady(widget); });
    // A loaded file starts playing unless it was paused while it opened: a
    // view that cannot be seen is checked again then. Connected here, once:
    // the engine may announce itself again after a context loss.
    connect(widget->core(), &MpvCore::fileLoaded, this, [this] { syncPlayback(); });
    widget->show();
    return widget;
}

void MultiViewWidget::setLayout(MultiViewLayout l)
{
    // A cast id or int from outside can lie beyond the enum; such a call changes nothing.
    if (l < MultiViewSingle || l > MultiViewQuad) {
        qWarning() << "[MultiView] 알 수 없는 레이아웃:" << int(l);
        return;
    }
    layout_ = l;
    const int needed = viewsNeeded(l);
    while (views_.size() < needed)
        addView();
    // Example: going from Quad to Pip keeps all three widgets, hides views 1 and 2 and reopens
    // view 0, which placeView then shows; the hidden ones get paused by the syncPlayback at the
    // end of relayout.
    for (int i = 0; i < views_.size(); ++i) {
        if (i >= needed)
            views_[i].widget->hide();
        else
            views_[i].closed = false; // choosing a layout opens its views again
    }
    showLayoutOnBar();
    relayout();
    Q_EMIT layoutChanged(l);
}

void MultiViewWidget::loadSecondaryFile(const QString &path, int idx)
{
    // With no further view yet, a file switches the page to picture in picture so it has somewhere
    // to play; layout_ is set directly, so the bar and the signal are updated by hand.
    if (views_.isEmpty()) {
        layout_ = MultiViewPip;
        addView();
        showLayoutOnBar();
        relayout();
        Q_EMIT layoutChanged(MultiViewPip);
    }
    // An out-of-range idx, negative included, falls back to the last view; for example, idx 2 with
    // one view targets view 0.
    const int target = (idx >= 0 && idx < views_.size()) ? idx : int(views_.size()) - 1;
    View &view = views_[target];
    if (view.closed) {
        // A file put into a closed view opens it again.
        view.closed = false;
        relayout();
    }
    // pendingPath holds only the latest path, so a second file given before the engine is ready
    // replaces the first.
    if (!view.widget->isMpvReady()) {
        view.pendingPath = path;
        qInfo().noquote() << "[MultiView] 보조 화면" << target
                          << "엔진 준비 전 → 준비되면 재생할 파일 보관";
        return;
    }
    view.pendingPath.clear();
    loadInto(view, path);
}

void MultiViewWidget::loadInto(View &view, const QString &path)
{
    view.widget->loadFile(path);
    // Loading un-pauses the engine; a view that cannot be seen is paused again.
    view.pausedByPage = false;
    syncPlayback();
}

void MultiViewWidget::onViewReady(MpvWidget *widget)
{
    // Only the view that owns this widget and has a waiting path is loaded; a repeated
    // mpvInitialized with nothing pending does nothing.
    for (View &view : views_) {
        if (view.widget != widget || view.pendingPath.isEmpty())
            continue;
        const QString path = view.pendingPath;
        view.pendingPath.clear();
        loadInto(view, path);
        return;
    }
}

void MultiViewWidget::closeSecondary(int idx)
{
    if (idx < 0 || idx >= views_.size())
        return;
    // The view stays in views_ with its engine and index; choosing a layout, or putting a file
    // into it, opens it again.
    views_[idx].closed = true;
    views_[idx].widget->hide();
    syncPlayback();
}

MpvWidget *MultiViewWidget::releaseMainSurface()
{
    // The pointer is cleared, but the widget stays a child of this page until the caller
    // re-parents it.
    MpvWidget *surface = mainSurface_;
    mainSurface_ = nullptr;
    return surface;
}

void MultiViewWidget::attachMainSurface(MpvWidget *surface)
{
    if (!surface)
        return;
    mainSurface_ = surface;
    if (surface->parentWidget() != this)
        surface->setParent(this);
    surface->show();
    // Lowering keeps the main surface beneath the further views and the bar, which relayout
    // raises.
    surface->lower();
    relayout();
}

bool MultiViewWidget::viewCanBeSeen(const View &view) const
{
    // All three must hold: the page was shown by a non-spontaneous show, the view is not closed,
    // and the layout has not hidden it.
    return pageShown_ && !view.closed && !view.widget->isHidden();
}

void MultiViewWidget::syncPlayback()
{
    for (View &view : views_) {
        MpvCore *core = view.widget->core();
        // Views whose engine has not initialized are skipped; loadInto and the fileLoaded
        // connection call this again later.
        if (!core || !core->isInitialized())
            continue;
        if (viewCanBeSeen(view)) {
            // Only views paused here are resumed, so a pause the user chose on a visible view
            // stays.
            if (view.pausedByPage) {
                view.pausedByPage = false;
                core->play();
            }
        } else if (!core->isPaused()) {
            // Whatever started it (a load, the engine itself), it does not
            // play unseen; the page starts it again when it shows.
            view.pausedByPage = true;
            core->pause();
        }
    }
}

void MultiViewWidget::placeView(int idx, const QRect &geometry)
{
    // An idx beyond views_ is ignored, for example when relayout runs before addView has created
    // that view.
    if (idx >= views_.size())
        return;
    View &view = views_[idx];
    view.widget->setGeometry(geometry);
    // Raising each further view above the main surface matters for the picture-in-picture inset,
    // which overlaps it.
    view.widget->raise();
    if (!view.closed)
        view.widget->show();
}

void MultiViewWidget::relayout()
{
    if (!mainSurface_) {
        syncPlayback();
        return;
    }
    const QRect r = rect();
    // The bar sits 8 px in from the sides within the bottom 42 px, and the video area above it is
    // the height less 42. Example: an 800x600 page puts the bar at (8, 557) with size 784x34,
    // since bottom() is 599, and leaves an 800x558 video area.
    layoutBar_->setGeometry(r.x() + 8, r.bottom() - 42, r.width() - 16, 34);

    const QRect v(r.x(), r.y(), r.width(), r.height() - 42);
    const int w = v.width();
    const int h = v.height();

    switch (layout_) {
    case MultiViewSingle:
        mainSurface_->setGeometry(v);
        break;
    case MultiViewPip:
        mainSurface_->setGeometry(v);
        // The inset is a quarter of each side, 12 px in from the lower right corner; for 800x558
        // it is 200x139 at (587, 406).
        placeView(0, QRect(v.right() - 12 - w / 4, v.bottom() - 12 - h / 4, w / 4, h / 4));
        break;
    case MultiViewSideBySide:
        mainSurface_->setGeometry(v.x(), v.y(), w / 2, h);
        placeView(0, QRect(v.x() + w / 2, v.y(), w / 2, h));
        break;
    case MultiViewStacked:
        mainSurface_->setGeometry(v.x(), v.y(), w, h / 2);
        placeView(0, QRect(v.x(), v.y() + h / 2, w, h / 2));
        break;
    case MultiViewQuad:
        mainSurface_->setGeometry(v.x(), v.y(), w / 2, h / 2);
        // n runs from 1 to 3 for views 0 to 2; n%2 picks the column and n/2 the row, giving top
        // right, bottom left and bottom right around the main surface at top left.
        for (int n = 1; n <= 3; ++n)
            placeView(n - 1, QRect(v.x() + (w / 2) * (n % 2), v.y() + (h / 2) * (n / 2), w / 2, h / 2));
        break;
    }
    // Raised last so that no view placed above can cover the bar.
    layoutBar_->raise();
    // Placement changes which views are hidden, so playback is checked again.
    syncPlayback();
}

void MultiViewWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MultiViewWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Only URL drags are accepted; dropEvent takes the first URL as a local file and sends it to
    // view 0.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MultiViewWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MultiViewWidget::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty())
        return;
    // A non-local URL converts to an empty path, and the drop is then not accepted.
    const QString path = mime->urls().constFirst().toLocalFile();
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    loadSecondaryFile(path, 0);
}

void MultiViewWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Minimising and restoring the window arrive as spontaneous events; only
    // the page itself coming into view counts.
    if (event->spontaneous())
        return;
    pageShown_ = true;
    syncPlayback();
}

void MultiViewWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Hiding the page (not minimising) pauses every further view; showing it again resumes only
    // those views.
    pageShown_ = false;
    syncPlayback();
}
