#pragma once

#include <QPixmap>
#include <QPushButton>

// A push button whose text is one transport symbol (⏮ ⏭ ⏸ ⏪ ⏩ ...). Those
// come from the colour-emoji font, whose glyphs are pictures the font
// engine decodes again at every paint; this button draws them from a
// picture made once per symbol, size and screen scale, shared by all
// buttons. Other symbols are drawn as text, as any button does. text()
// stays the symbol, so the button reads and tests as before.
class SymbolButton : public QPushButton
{
    Q_OBJECT

public:
    explicit SymbolButton(const QString &text, QWidget *parent = nullptr);

    // Symbols drawn from a cached picture: the media-control block
    // (U+23E9 to U+23FA) and the pictographs (U+1F300 to U+1FAFF, such as
    // 🔇 🔊) of the emoji font.
    static bool isPictureSymbol(const QString &text);
    // The cached picture of a symbol in this font at this scale.
    static QPixmap symbolPicture(const QString &text, const QFont &font, qreal devicePixelRatio);
    // How many pictures have been drawn since the process started (each
    // one once): lets tests see that repaints reuse them.
    static int picturesDrawn();

protected:
    void paintEvent(QPaintEvent *event) override;
};
