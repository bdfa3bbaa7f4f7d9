#pragma once

#include "engine/MpvWidget.h"
#include "player/MultiViewLayout.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QButtonGroup;

// Shows the main video surface together with up to three further surfaces,
// each a full MpvWidget with its own engine: picture in picture, two views
// side by side or stacked, or four in a grid. A bar at the bottom switches
// layouts; a file dropped on the page plays in a further view.
//
// Further views play only while they can be seen: a view hidden by the
// layout, closed, or inside a hidden page is paused, and it resumes when it
// shows again.
class MultiViewWidget : public QWidget
{
    Q_OBJECT

public:
    // The page takes the main surface as its child; it does not own it.
    explicit MultiViewWidget(MpvWidget *mainSurface, QWidget *parent = nullptr);

    MultiViewLayout currentLayout() const { return layout_; }
    int secondaryCount() const { return int(views_.size()); }
    MpvWidget *secondaryView(int idx) const { return views_.value(idx).widget; }
    MpvWidget *mainSurface() const { return mainSurface_; }

    // Hands the main surface back, e.g. when the player leaves multi view:
    // the page stops placing it and the caller re-homes it (adding it to the
    // player page's layout re-parents it). Returns null when the page holds
    // no main surface.
    MpvWidget *releaseMainSurface();
    // Takes the main surface into the page again (on the next multi-view
    // request after a release) and lays the page out.
    void attachMainSurface(MpvWidget *surface);

    // Further views needed by a layout: 0, 1 or 3.
    static int viewsNeeded(MultiViewLayout l);

public Q_SLOTS:
    void setLayout(MultiViewLayout l);
    void loadSecondaryFile(const QString &path, int idx = 0);
    void closeSecondary(int idx);

Q_SIGNALS:
    void layoutChanged(MultiViewLayout l);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct View
    {
        MpvWidget *widget = nullptr;
        QString pendingPath;        // dropped before the engine was ready
        bool closed = false;        // closed by closeSecondary until shown again
        bool pausedByPage = false;  // paused because it could not be seen
    };

    void buildLayoutBar();
    void showLayoutOnBar();
    MpvWidget *addView();
    void relayout();
    void placeView(int idx, const QRect &geometry);
    void onViewReady(MpvWidget *widget);
    void loadInto(View &view, const QString &path);
    void syncPlayback();
    bool viewCanBeSeen(const View &view) const;

    QPointer<MpvWidget> mainSurface_;
    QList<View> views_;
    MultiViewLayout layout_ = MultiViewSingle;
    QWidget *layoutBar_ = nullptr;
    QButtonGroup *layoutButtons_ = nullptr;
    bool pageShown_ = false;
};
