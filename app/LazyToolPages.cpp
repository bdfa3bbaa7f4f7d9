#include "app/LazyToolPages.h"

#include "base/NextTurn.h"
#include "tools/ProFeaturesWidget.h"

#include <QEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

LazyToolPages::LazyToolPages(ProFeaturesWidget *panel, QObject *parent)
    : QObject(parent)
    , panel_(panel)
{
    connect(panel_->tabWidget(), &QTabWidget::currentChanged, this, &LazyToolPages::buildShown);
}

void LazyToolPages::add(const QString &title, Builder build)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("toolPageHolder"));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages_.insert(title, Page{holder, std::move(build)});
    unadded_.append({holder, title});
}

void LazyToolPages::addTabs()
{
    const QList<std::pair<QWidget *, QString>> added = std::exchange(unadded_, {});
    panel_->addToolTabs(added);
    // The scroll area fills the widget it holds with the window colour of
    // the application's light palette; the page inside fills itself
    // instead (see ensure), with its own style sheet's colour.
    for (const auto &[holder, title] : added)
        holder->setAutoFillBackground(false);
}

QWidget *LazyToolPages::ensure(const QString &title)
{
    const auto found = pages_.find(title);
    if (found == pages_.end())
        return nullptr;
    Page &page = *found;
    if (page.build) {
        const Builder build = std::move(page.build);
        page.build = nullptr;
        QWidget *built = build(page.holder);
        // Filled as it was when it was the scroll area's own widget: the
        // pages whose background is their style sheet's colour (and not
        // painted by themselves) show it between their controls.
        built->setAutoFillBackground(true);
        page.holder->layout()->addWidget(built);
        built->show();
    }
    return page.holder->layout()->count() > 0 ? page.holder->layout()->itemAt(0)->widget() : nullptr;
}

void LazyToolPages::buildShown(int index)
{
    // The tab holds the panel's scroll area around the holder.
    const auto *scroller = qobject_cast<QScrollArea *>(panel_->tabWidget()->widget(index));
    const QWidget *holder = scroller ? scroller->widget() : nullptr;
    for (auto it = pages_.cbegin(); holder && it != pages_.cend(); ++it) {
        if (it->holder == holder) {
            ensure(it.key());
            return;
        }
    }
}

void LazyToolPages::buildSoon(const QStringList &titles)
{
    soon_ += titles;
    if (waitingForFrame_ || soon_.isEmpty())
        return;
    // After the panel's next frame: the opening's own frame does not wait
    // for these pages. The opening shows the panel after asking.
    waitingForFrame_ = true;
    panel_->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
        // A panel that is not to be seen (closed, or in a window off the
        // screen) draws no frame to wait for.
        const QWindow *window = panel_->window()->windowHandle();
        if (waitingForFrame_ && !(panel_->isVisible() && window && window->isExposed()))
            startBuilding();
    });
}

bool LazyToolPages::eventFilter(QObject *watched, QEvent *event)
{
    // Drawn, or hidden before it was: the pages follow.
    if (watched == panel_ && waitingForFrame_ && (event->type() == QEvent::Paint || event->type() == QEvent::Hide))
        startBuilding();
    return QObject::eventFilter(watched, event);
}

void LazyToolPages::startBuilding()
{
    waitingForFrame_ = false;
    panel_->removeEventFilter(this);
    // After this event (a paint, and its showing on screen).
    runNextTurn(this, [this] { buildNextSoon(); });
}

void LazyToolPages::buildNextSoon()
{
    if (soon_.isEmpty() || waitingForFrame_)
        return;
    ensure(soon_.takeFirst()); // nothing when it was built meanwhile
    if (!soon_.isEmpty())
        runNextTurn(this, [this] { buildNextSoon(); });
}
