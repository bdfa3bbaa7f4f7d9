#pragma once

#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>

class QListView;

// Draws a list row whose text begins with one picture symbol and blanks
// ("🎬  name") with that symbol as the row's icon, taken from a picture made
// once per symbol, font and screen scale (SymbolButton::symbolPicture), and
// the rest as text. The colour-emoji glyphs are pictures the font engine
// decodes again every time a row is measured or drawn, which a folder of
// thousands of rows turned into seconds. The item's text stays as it is, so
// the row reads and tests as before; rows without a symbol are drawn as any
// row is.
class SymbolItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SymbolItemDelegate(QObject *parent = nullptr);

    // Gives `list` this delegate (owned by the list) and has it measure one
    // row for all: every row of such a list is one line, icon and text, so
    // one row's size is every row's.
    static void install(QListView *list);

    // The symbol a row's text begins with when it is drawn as a picture
    // ("🎬" of "🎬  name"), else empty; `rest` gets the text after the
    // symbol and its blanks.
    static QString leadingSymbol(const QString &text, QString *rest = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    struct Picture
    {
        QIcon icon;
        QSize size; // in device-independent pixels
    };
    mutable QHash<QString, Picture> pictures_;
};
