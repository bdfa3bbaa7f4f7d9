// Catalogue rows painted into an image and probed pixel by pixel.
#include "music/SongItemDelegate.h"
#include "support/TestEnv.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

namespace {

// Reference colours for the pixel checks. kBackground fills the image before the delegate paints,
// so any pixel the delegate leaves alone reads back as exactly this colour.
const QColor kBackground(0x0F, 0x17, 0x18);
const QColor kAccent(0x00, 0xD4, 0xB4);
const QColor kPlaceholder(0x22, 0x22, 0x22);
const QColor kLine(0x2a, 0x2a, 0x2a);
// kCover fills the pixmap handed to setCover. Its strong red lies far outside the default
// tolerance of 24 from the background, the line and the placeholder, so no cover pixel can be
// mistaken for them.
const QColor kCover(200, 30, 60);
constexpr int kWidth = 420;

// One painted case. When song is false the item gets only text and a foreground colour, so the
// delegate paints a message row. When cached is true the item's CoverRole names the same path that
// setCover was given.
struct Row
{
    bool song = true;
    bool playing = false;
    bool selecting = false;
    bool selected = false;
    bool cached = false;
    QString duration;
};

// Paints the row of a one-item model into a kWidth by 64 image over kBackground and returns the
// image. The delegate knows a pixmap only under "covers/c.jpg", so a row with cached false points
// at another path and falls back to the placeholder.
QImage paintRow(const Row &row)
{
    SongItemDelegate painter;
    QPixmap cover(52, 52);
    cover.fill(kCover);
    painter.setCover(QStringLiteral("covers/c.jpg"), cover);

    QStandardItemModel model;
    auto *item = new QStandardItem;
    if (row.song) {
        item->setData(QStringLiteral("https://cdn.example/c.mp3"), SongItemDelegate::AudioUrlRole);
        item->setData(row.cached ? QStringLiteral("covers/c.jpg") : QStringLiteral("covers/other.jpg"),
                      SongItemDelegate::CoverRole);
        item->setData(QStringLiteral("노래 제목"), SongItemDelegate::TitleRole);
        item->setData(QStringLiteral("아티스트"), SongItemDelegate::ArtistRole);
        item->setData(row.duration, SongItemDelegate::DurationRole);
        item->setData(row.playing, SongItemDelegate::PlayingRole);
        item->setData(QStringLiteral("재즈 · 팝"), SongItemDelegate::GenresRole);
        item->setData(QString(), SongItemDelegate::SituationsRole);
        item->setData(row.selecting, SongItemDelegate::SelectingRole);
    } else {
        item->setText(QStringLiteral("  선택한 조건에 재생 가능한 곡이 없습니다."));
        item->setForeground(QColor(0x88, 0x88, 0x88));
    }
    model.appendRow(item);

    // RGB32 has no alpha channel, so pixelColor returns opaque colours that the exact QCOMPARE
    // checks can match.
    QImage image(kWidth, 64, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter p(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, kWidth, 64);
    option.state = QStyle::State_Enabled;
    if (row.selected)
        option.state |= QStyle::State_Selected;
    painter.paint(&p, option, model.index(0, 0));
    // Painting is ended before the image is returned, so every stroke is already in the pixels
    // that the checks read.
    p.end();
    return image;
}

// A match needs red, green and blue each within tolerance. Antialiased edges and text drift from
// the pure colour, and the default of 24 allows for that.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Both loops include the bottom and right edges. They therefore visit exactly width times height
// pixels, the same count countOther subtracts from.
int countNear(const QImage &image, const QRect &area, const QColor &color, int tolerance = 24)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixelColor(x, y), color, tolerance) ? 1 : 0;
    return n;
}

// Counts the pixels of area that are not near color. For example, the 48 by 62 duration strip
// holds 2976 pixels, so any result above zero means something else was painted there.
int countOther(const QImage &image, const QRect &area, const QColor &color)
{
    return area.width() * area.height() - countNear(image, area, color);
}

} // namespace

// Registers Row as a metatype so that addColumn<Row> and QFETCH can carry it as a data column.
Q_DECLARE_METATYPE(Row)

class TestSongItemDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void songRow_data()
    {
        QTest::addColumn<Row>("row");
        QTest::newRow("plain, placeholder") << Row{};
        // The brace order is song, playing, selecting, selected, cached, duration. This row is a
        // playing song with the cached cover and the duration "3:20".
        QTest::newRow("playing, cached cover") << Row{true, true, false, false, true, QStringLiteral("3:20")};
        QTest::newRow("selecting, unchecked") << Row{true, false, true, false, true, QString()};
        QTest::newRow("selecting, checked") << Row{true, false, true, true, false, QStringLiteral("4:01")};
        QTest::newRow("selecting and playing, checked") << Row{true, true, true, true, true, QString()};
    }

    void songRow()
    {
        QFETCH(Row, row);
        const QImage image = paintRow(row);
        // A selected row gets a selection background, so its fill is read from the painted image
        // near the right edge instead of assumed. Otherwise the fill is kBackground.
        const QColor fill = row.selected ? image.pixelColor(kWidth - 70, 3) : kBackground;

        // The accent bar, only when playing.
        QCOMPARE(image.pixelColor(1, 32) == kAccent, row.playing);
        // The bar covers only part of the height. Pixel (1,1) near the top never shows accent,
        // even when (1,32) does.
        QCOMPARE(image.pixelColor(1, 1) == kAccent, false);

        // Check box, shifted right by the bar.
        const int boxX = row.playing ? 13 : 10;
        if (row.selecting) {
            // Samples three pixels into the check box, which starts at boxX. The row's selected
            // flag doubles as the checked state: accent when checked, black when not.
            const QColor inside = image.pixelColor(boxX + 3, 37);
            QVERIFY2(row.selected ? inside == kAccent : inside == QColor(Qt::black),
                     qPrintable(inside.name()));
        }

        // Cover cell, or its placeholder.
        const int coverX = row.selecting ? (row.playing ? 38 : 35) : (row.playing ? 13 : 10);
        // The centre sample sits at coverX+26, half of the 52-pixel cover. For example, selecting
        // and playing gives coverX 38, so the sample is taken at x 64, y 32.
        const QColor centre = image.pixelColor(coverX + 26, 32);
        const QColor corner = image.pixelColor(coverX + 6, 12);
        if (row.cached) {
            QCOMPARE(centre, kCover);
            QCOMPARE(corner, kCover);
        } else {
            QCOMPARE(corner, kPlaceholder);
            // A 24 by 28 area in the middle of the placeholder cell. At least one pixel there
            // differs from the placeholder colour because the note glyph is drawn in it.
            QVERIFY(countOther(image, QRect(coverX + 14, 18, 24, 28), kPlaceholder) > 0); // the ♪
        }
        // Nothing of the cover left of its cell.
        QVERIFY(countNear(image, QRect(0, 10, coverX - 1, 44), kCover) == 0);

        // The title is in the accent colour only when playing (with the dots).
        const QRect text(coverX + 52 + 12, 4, 200, 50);
        // The text area starts 12 pixels past the 52-pixel cover. The tighter tolerance of 10
        // counts only near-pure accent, so grey text over the dark background does not pass.
        QCOMPARE(countNear(image, text, kAccent, 10) > 0, row.playing);

        // Duration at the right, only when there is one.
        const QRect right(kWidth - 56, 0, 48, 62);
        // The strip spans x 364 to 411, leaving 8 pixels at the right edge. It is compared against
        // fill, so a selection background alone does not count as a duration.
        QCOMPARE(countOther(image, right, fill) > 0, !row.duration.isEmpty());

        // Separator along the bottom row, 8 px in from both ends.
        QCOMPARE(image.pixelColor(kWidth / 2, 63), kLine);
        // x 3 lies inside the 8-pixel inset, so the separator must not reach it.
        QCOMPARE(image.pixelColor(3, 63) == kLine, false);
    }

    void messageRowIsTextOnly()
    {
        // A message row with song false. It must paint its text and nothing else: no cover cell,
        // no accent, no separator, and nothing in the top 10 rows.
        const QImage image = paintRow(Row{false, false, false, false, false, QString()});
        QVERIFY(countOther(image, QRect(0, 0, kWidth, 64), kBackground) > 0); // the text
        // The tolerance is only 2 because antialiased edges of the grey text over the dark
        // background can pass through shades within 24 of the placeholder.
        QCOMPARE(countNear(image, QRect(0, 0, kWidth, 64), kPlaceholder, 2), 0); // no cover cell
        QCOMPARE(countNear(image, QRect(0, 0, kWidth, 64), kAccent), 0);
        QCOMPARE(countOther(image, QRect(0, 63, kWidth, 1), kBackground), 0); // no separator
        // The top 10 rows stay pure background, so the text is drawn lower than that.
        QCOMPARE(countOther(image, QRect(0, 0, kWidth, 10), kBackground), 0);
    }

    void rowsAreSixtyFourHigh()
    {
        SongItemDelegate painter;
        // An invalid index and a default option still give a width of 0 and a height of 64, so the
        // height does not depend on the item.
        QCOMPARE(painter.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(0, 64));
    }
};

QUENLARK_TEST_MAIN(TestSongItemDelegate)
#include "tst_songitemdelegate.moc"
