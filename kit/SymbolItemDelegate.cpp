/*
 * Shows a leading picture symbol in list rows as an icon built from SymbolButton's cached
 * pictures. leadingSymbol splits the row text. initStyleOption, which the base delegate calls for
 * both sizing and painting, swaps the symbol for an icon and the text for what follows it, caching
 * the icon per symbol, font and scale in pictures_.
 */
#include "kit/SymbolItemDelegate.h"

#include "kit/SymbolButton.h"

#include <QListView>
#include <QWidget>

SymbolItemDelegate::SymbolItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void SymbolItemDelegate::install(QListView *list)
{
    list->setItemDelegate(new SymbolItemDelegate(list));
    list->setUniformItemSizes(true);
}

QString SymbolItemDelegate::leadingSymbol(const QString &text, QString *rest)
{
    // For "🎬  name" the first blank is at 2, after the surrogate pair, giving "🎬" and rest "name".
    // Text with no blank gives -1 and is rejected.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // A symbol is one or two UTF-16 units (a pictograph is a surrogate pair).
    if (blank < 1 || blank > 2)
        return {};
    const QString symbol = text.left(blank);
    if (!SymbolButton::isPictureSymbol(symbol))
        return {};
    if (rest) {
        qsizetype start = blank;
        while (start < text.size() && text.at(start) == QLatin1Char(' '))
            ++start;
        *rest = text.mid(start);
    }
    return symbol;
}

void SymbolItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // An item with its own icon keeps both its icon and its full text.
    if (!option->icon.isNull())
        return;
    QString rest;
    const QString symbol = leadingSymbol(option->text, &rest);
    if (symbol.isEmpty())
        return;
    const qreal scale = option->widget ? option->widget->devicePixelRatioF() : 1.0;
    const QString key = symbol + QLatin1Char('|') + option->font.key() + QLatin1Char('|') + QString::number(scale);
    auto found = pictures_.constFind(key);
    if (found == pictures_.cend()) {
        const QPixmap picture = SymbolButton::symbolPicture(symbol, option->font, scale);
        // Wrapped in a QIcon once, so rows reuse it instead of building one from the pixmap at
        // every paint or measure.
        found = pictures_.insert(key, {QIcon(picture), picture.deviceIndependentSize().toSize()});
    }
    option->text = rest;
    option->icon = found->icon;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = found->size;
}
