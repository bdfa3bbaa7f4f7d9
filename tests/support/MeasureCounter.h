#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QPointer>

namespace quenlark::test {

// Stands in front of a view's own delegate, passing every call on to it,
// and counts how often the view measures a row: a list that measures one
// row per shape asks a few times however many rows it holds.
class MeasureCounter : public QAbstractItemDelegate
{
public:
    explicit MeasureCounter(QAbstractItemView *view)
        : QAbstractItemDelegate(view)
        , inner_(view->itemDelegate())
    {
        view->setItemDelegate(this);
    }

    int measured() const { return measured_; }
    int painted() const { return painted_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++painted_;
        inner_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured_;
        return inner_->sizeHint(option, index);
    }

private:
    QPointer<QAbstractItemDelegate> inner_;
    mutable int measured_ = 0;
    mutable int painted_ = 0;
};

} // namespace quenlark::test
