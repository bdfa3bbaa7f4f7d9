#include "app/LazyToolPages.h"

#include "tools/ProFeaturesWidget.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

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
    panel_->addToolTab(holder, title);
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
        page.holder->layout()->addWidget(built);
        built->show();
    }
    return page.holder->layout()->count() > 0 ? page.holder->layout()->itemAt(0)->widget() : nullptr;
}

bool LazyToolPages::isBuilt(const QString &title) const
{
    const auto found = pages_.constFind(title);
    return found != pages_.cend() && !found->build;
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
