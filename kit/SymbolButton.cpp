/*
 * Draws single-symbol buttons from pixmaps cached for the whole process, keyed by symbol, font
 * family, size and device pixel ratio. paintEvent checks whether the text is one picture symbol.
 * If so, the style draws the frame with the text removed and the cached picture is centred in the
 * contents rectangle; otherwise the button paints as a plain push button. symbolPicture renders
 * only on a cache miss and counts each render in g_picturesDrawn.
 */
#include "kit/SymbolButton.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

namespace {

int g_picturesDrawn = 0;

QHash<QString, QPixmap> &pictureCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

} // namespace

SymbolButton::SymbolButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

bool SymbolButton::isPictureSymbol(const QString &text)
{
    // Code points, not UTF-16 units, so a surrogate-pair pictograph counts as one, while a letter
    // or two symbols fail.
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() != 1)
        return false;
    const uint c = codePoints.first();
    return (c >= 0x23E9 && c <= 0x23FA) || (c >= 0x1F300 && c <= 0x1FAFF);
}

int SymbolButton::picturesDrawn()
{
    return g_picturesDrawn;
}

QPixmap SymbolButton::symbolPicture(const QString &text, const QFont &font, qreal devicePixelRatio)
{
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(text, font.family())
                            .arg(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF())
                            .arg(devicePixelRatio);
    QHash<QString, QPixmap> &cache = pictureCache();
    const auto found = cache.constFind(key);
    if (found != cache.cend())
        return *found;
    const QFontMetricsF metrics(font);
    const QSizeF size(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
    // Sized in device pixels: a 20 by 24 symbol at ratio 1.5 gives a 30 by 36 pixmap, and at least
    // 1 by 1 so an empty advance still makes a valid pixmap.
    QPixmap picture((size * devicePixelRatio).toSize().expandedTo(QSize(1, 1)));
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    {
        // Scoped so the painter finishes before the pixmap is cached and returned.
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.setFont(font);
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, text);
    }
    ++g_picturesDrawn;
    cache.insert(key, picture);
    return picture;
}

void SymbolButton::paintEvent(QPaintEvent *event)
{
    if (!isPictureSymbol(text())) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear(); // the frame and background as styled, the symbol from its picture
    painter.drawControl(QStyle::CE_PushButton, option);
    const QPixmap picture = symbolPicture(text(), font(), devicePixelRatioF());
    const QSizeF size = picture.deviceIndependentSize();
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // deviceIndependentSize divides by the ratio, so the centring is done in logical pixels.
    const QPointF at(contents.x() + (contents.width() - size.width()) / 2.0,
                     contents.y() + (contents.height() - size.height()) / 2.0);
    painter.drawPixmap(at, picture);
}
