#include "kit/MeasuredTabWidget.h"

#include <QEvent>
#include <QHash>
#include <QIcon>
#include <QTabBar>

namespace {

class MeasuredTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

    mutable int measured = 0;

protected:
    QSize tabSizeHint(int index) const override
    {
        const QString key = keyOf(index);
        const auto found = sizes_.constFind(key);
        if (found != sizes_.cend())
            return *found;
        ++measured;
        const QSize size = QTabBar::tabSizeHint(index);
        sizes_.insert(key, size);
        return size;
    }

    bool event(QEvent *event) override
    {
        // Sizes asked for before the bar was first styled (tabs added to a
        // hidden bar) are not those of the styled bar; a sheet changed
        // anywhere above, a font or a direction change them too; on
        // another screen a font in points can be another size. Forgotten
        // before Qt handles the change, which lays the bar out again, and
        // after, for what the styling itself changed.
        const bool changes = event->type() == QEvent::Polish || event->type() == QEvent::FontChange
            || event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange
            || event->type() == QEvent::ScreenChangeInternal;
        if (changes)
            sizes_.clear();
        const bool handled = QTabBar::event(event);
        if (changes)
            sizes_.clear();
        return handled;
    }

private:
    static QString sizeText(const QWidget *button)
    {
        return button ? QStringLiteral("%1x%2").arg(button->sizeHint().width()).arg(button->sizeHint().height())
                      : QString();
    }

    QString keyOf(int index) const
    {
        const int flags = (index == currentIndex() ? 1 : 0) | (isTabEnabled(index) ? 2 : 0) | (index == 0 ? 4 : 0)
            | (index == count() - 1 ? 8 : 0) | (documentMode() ? 16 : 0);
        // The text last: it may hold any character, the fields before it cannot.
        return QStringLiteral("%1|%2|%3x%4|%5|%6|%7|")
                   .arg(flags)
                   .arg(tabIcon(index).cacheKey())
                   .arg(iconSize().width())
                   .arg(iconSize().height())
                   .arg(int(shape()))
                   .arg(sizeText(tabButton(index, LeftSide)))
                   .arg(sizeText(tabButton(index, RightSide)))
            + tabText(index);
    }

    mutable QHash<QString, QSize> sizes_;
};

} // namespace

MeasuredTabWidget::MeasuredTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new MeasuredTabBar(this));
}

int MeasuredTabWidget::tabsMeasured() const
{
    return static_cast<const MeasuredTabBar *>(tabBar())->measured;
}
