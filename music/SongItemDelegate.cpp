/*
 * Paints catalogue rows by hand from their item roles. A row without a title is drawn as a single
 * line of grey message text. A song row gets a hover or selection tint, an optional playing bar
 * and checkbox, its cover, a title and subtitle, the duration, playing dots and a bottom divider.
 * Covers come from a cache filled by setCover and keyed by the cover role's string; a key with no
 * cover is drawn as a placeholder note. Every row has height kRowHeight.
 */
#include "music/SongItemDelegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kAccent(0x00, 0xD4, 0xB4);
const QColor kText(0xe0, 0xe0, 0xe0);
const QColor kMuted(0x88, 0x88, 0x88);
const QColor kPlaceholder(0x22, 0x22, 0x22);
const QColor kLine(0x2a, 0x2a, 0x2a);
const QColor kCheckMark(0x06, 0x20, 0x1c);

// Sizes are set in pixels, so the layout offsets in paint stay fixed.
QFont pixelFont(int pixels, int weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// A checked box is filled with the accent colour and gets a two-stroke tick. For an 18-pixel box
// at the origin, the bottom is 17, so the strokes run from (4,8) to the knee (8,13) and on to
// (14,4).
void drawCheckBox(QPainter *painter, const QRect &box, bool checked)
{
    painter->setPen(QPen(checked ? kAccent : kMuted, 1.5));
    painter->setBrush(checked ? kAccent : QColor(Qt::black));
    painter->drawRoundedRect(box, 5, 5);
    if (!checked)
        return;
    painter->setPen(QPen(kCheckMark, 2));
    painter->setBrush(Qt::NoBrush);
    const QPoint knee(box.left() + 8, box.bottom() - 4);
    painter->drawLine(QPoint(box.left() + 4, box.center().y()), knee);
    painter->drawLine(knee, QPoint(box.right() - 3, box.top() + 4));
}

} // namespace

SongItemDelegate::SongItemDelegate(QObject *parent)
    : QAbstractItemDelegate(parent)
{
}

// A cover under an existing key is replaced. Nothing is repainted here; the cover appears the next
// time its row is painted.
void SongItemDelegate::setCover(const QString &key, const QPixmap &cover)
{
    coverCache_.insert(key, cover);
}

QSize SongItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Width 0 lets the view give the row its full width.
    return QSize(0, kRowHeight);
}

void SongItemDelegate::paintMessageRow(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // The colour set by the list for its message row, or muted grey when none is set.
    painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color() : kMuted);
    painter->setFont(pixelFont(12));
    painter->drawText(option.rect.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
}

void SongItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    painter->save();
    // Song rows always return a valid title, so only message rows take this path.
    if (!index.data(TitleRole).isValid()) {
        paintMessageRow(painter, option, index);
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    const QRect &r = option.rect;
    const bool playing = index.data(PlayingRole).toBool();
    const bool selecting = index.data(SelectingRole).toBool();
    const bool selected = option.state.testFlag(QStyle::State_Selected);

    // Selection wins over hover; both are translucent tints over the list background.
    if (selected)
        painter->fillRect(r, QColor(0, 212, 180, 25));
    else if (option.state.testFlag(QStyle::State_MouseOver))
        painter->fillRect(r, QColor(255, 255, 255, 6));

    if (playing)
        painter->fillRect(QRect(r.left(), r.top() + 2, 3, r.height() - 4), kAccent);

    if (selecting) {
        // The checkbox is 18 pixels, centred vertically, and moved 3 pixels right to clear the
        // 3-pixel playing bar.
        const QRect box(r.left() + (playing ? 13 : 10), r.top() + (r.height() - 18) / 2, 18, 18);
        drawCheckBox(painter, box, selected);
    }

    // The cover moves right to make room for the playing bar and the check box.
    const int coverX = selecting ? (playing ? 38 : 35) : (playing ? 13 : 10);
    const QRect cell(r.left() + coverX, r.top() + (r.height() - kCoverSize) / 2, kCoverSize,
                     kCoverSize);
    // A key with no stored cover gives a null pixmap and the placeholder.
    const QPixmap cover = coverCache_.value(index.data(CoverRole).toString());
    if (!cover.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(cell, 5, 5);
        painter->setClipPath(clip);
        painter->drawPixmap(cell, cover);
        painter->setClipping(false);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kPlaceholder);
        painter->drawRoundedRect(cell, 5, 5);
        painter->setFont(pixelFont(18));
        painter->setPen(kMuted);
        painter->drawText(cell, Qt::AlignCenter, QStringLiteral("♪"));
    }

    const int x0 = cell.right() + 12;
    // The text stops 56 pixels from the right edge, leaving room for the 48-pixel duration box.
    const int w = r.right() - (cell.right() + 68);

    const QFont titleFont = pixelFont(13, playing ? 700 : 400);
    painter->setFont(titleFont);
    painter->setPen(playing ? kAccent : kText);
    const QString title = QFontMetrics(titleFont).elidedText(index.data(TitleRole).toString(),
                                                             Qt::ElideRight, w);
    painter->drawText(QRect(x0, r.top() + 11, w, 18), Qt::AlignLeft | Qt::AlignVCenter, title);

    QString tag = index.data(GenresRole).toString();
    // Genres are shown when there are any, else situations, else the artist alone.
    if (tag.isEmpty())
        tag = index.data(SituationsRole).toString();
    const QString artist = index.data(ArtistRole).toString();
    const QString subtitle = tag.isEmpty() ? artist : QStringLiteral("%1  ·  %2").arg(artist, tag);
    const QFont smallFont = pixelFont(11);
    const QFontMetrics smallMetrics(smallFont);
    const QString elidedSubtitle = smallMetrics.elidedText(subtitle, Qt::ElideRight, w);
    painter->setFont(smallFont);
    painter->setPen(kMuted);
    painter->drawText(QRect(x0, r.top() + 33, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      elidedSubtitle);

    const QString duration = index.data(DurationRole).toString();
    if (!duration.isEmpty())
        painter->drawText(QRect(r.right() - 56, r.top(), 48, r.height()),
                          Qt::AlignRight | Qt::AlignVCenter, duration);

    if (playing) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kAccent);
        // The dots sit 8 pixels after the subtitle as drawn, elided, so they follow its visible
        // end.
        const int dotsX = x0 + smallMetrics.horizontalAdvance(elidedSubtitle) + 8;
        for (int i = 0; i < 3; ++i)
            painter->drawEllipse(QRect(dotsX + i * 6, r.top() + 36, 3, 3));
    }

    // Half a pixel down: with antialiasing on, the 1-px line then fills the
    // bottom pixel row instead of half of two rows.
    painter->setPen(QPen(kLine, 1));
    const qreal lineY = r.bottom() + 0.5;
    painter->drawLine(QPointF(r.left() + 8, lineY), QPointF(r.right() - 8, lineY));
    painter->restore();
}
