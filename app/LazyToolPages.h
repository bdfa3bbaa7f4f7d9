#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class ProFeaturesWidget;
class QWidget;

// The tool panel's pages, each built the first time its tab is shown (or
// its page is needed) rather than all when the panel first opens: building
// every page at once held the window for half a second and more. Every tab
// is there from the start, holding an empty holder until then.
class LazyToolPages : public QObject
{
public:
    // Makes a page inside `holder` (its parent) and returns it.
    using Builder = std::function<QWidget *(QWidget *holder)>;

    LazyToolPages(ProFeaturesWidget *panel, QObject *parent);

    // Adds the tab `title` at the end of the panel's tabs, once addTabs is
    // called.
    void add(const QString &title, Builder build);
    // Puts the tabs added since the last call into the panel, all at once.
    void addTabs();
    // The page of the tab, built now if it was not yet; null for an unknown title.
    QWidget *ensure(const QString &title);
    // Builds the pages of `titles` soon, one per event-loop turn, starting
    // once the panel has been drawn (in the next turn when it cannot be
    // seen): pages that must exist from the first opening on without holding
    // up the opening's own frame.
    void buildSoon(const QStringList &titles);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Page
    {
        QWidget *holder = nullptr;
        Builder build; // empty once built
    };
    void buildShown(int index);
    void startBuilding();
    void buildNextSoon();

    ProFeaturesWidget *panel_;
    QHash<QString, Page> pages_;
    QList<std::pair<QWidget *, QString>> unadded_; // holders not in the panel yet, with their titles
    QStringList soon_; // waiting for buildSoon's turns, in order
    bool waitingForFrame_ = false;
};
