/*
 * Shows a full-window, semi-transparent sheet of key bindings that its owner opens and closes with
 * toggle. While visible it takes keyboard focus and swallows every key and click: shortcut
 * overrides are claimed so window actions stay silent, a key or a click hides the sheet, and a
 * modifier pressed alone is ignored. The rows of its two columns come from the bound KeyBindings
 * table, or from the default entries when none is set or the table has been destroyed. They are
 * painted into a fixed-size panel centred on the widget.
 */
#include "player/ShortcutOverlay.h"

#include "platform/PlatformDefaults.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Sets the whole family list PlatformDefaults returns for the named family, not just that one
// family.
QFont fontWithStandIns(const QString &family, int pointSize, bool bold)
{
    QFont font;
    font.setFamilies(PlatformDefaults::fontFamilies(family));
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

constexpr int kPanelWidth = 760;
constexpr int kPanelHeight = 580;
constexpr int kRowHeight = 20;

} // namespace

ShortcutOverlay::ShortcutOverlay(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events are taken explicitly, so clicks reach mousePressEvent instead of the widget
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // paintEvent fills the whole rect itself with a translucent colour, so no system background is
    // drawn first.
    setAttribute(Qt::WA_NoSystemBackground);
    // StrongFocus lets the setFocus call in toggle take the keyboard, and the key handling below
    // depends on that.
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

void ShortcutOverlay::toggle()
{
    if (isVisible()) {
        hide();
        return;
    }
    // The sheet is fitted to the parent's current rect on every show, since the parent may have
    // been resized while the sheet was hidden.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    raise();
    show();
    setFocus();
}

void ShortcutOverlay::setKeyBindings(const KeyBindings *bindings)
{
    // bindings_ is a QPointer, so a destroyed table turns into null and column falls back to the
    // default entries.
    bindings_ = bindings;
    update();
}

QList<ShortcutOverlay::Row> ShortcutOverlay::column(int index) const
{
    return bindings_ ? bindings_->sheetColumn(index) : KeyBindings::sheetColumn(KeyBindings::defaultEntries(), index);
}

bool ShortcutOverlay::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claim every key while shown, so no window shortcut acts on it.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Straight to the key handler: Tab would otherwise move the focus away
        // and leave the sheet open.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void ShortcutOverlay::keyPressEvent(QKeyEvent *event)
{
    // The key is accepted in every case, so it never propagates to the parent.
    event->accept();
    // A modifier pressed on its own is the start of a combination such as
    // Shift+/ for "?": closing on it would hand the combination itself to the
    // window, which would act on it (and "?" would open the sheet again).
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return;
    default:
        hide();
    }
}

void ShortcutOverlay::mousePressEvent(QMouseEvent *event)
{
    // A press closes the sheet; the release and double-click handlers below also accept their
    // events, so neither reaches the widget underneath.
    hide();
    event->accept();
}

void ShortcutOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ShortcutOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void ShortcutOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 200));

    // The panel keeps its size on small surfaces and is cut at the edges.
    const int x = (width() - kPanelWidth) / 2;
    // On a 600-pixel-wide surface x is (600 - 760) / 2 = -80, so 80 pixels are cut from each side.
    const int y = (height() - kPanelHeight) / 2;

    QPainterPath panel;
    panel.addRoundedRect(QRectF(x, y, kPanelWidth, kPanelHeight), 12, 12);
    p.setPen(QPen(QColor(45, 45, 45), 1));
    p.setBrush(QColor(16, 16, 16, 245));
    p.drawPath(panel);
    // The rounded panel outline is drawn with antialiasing before it is switched off here.
    p.setRenderHint(QPainter::Antialiasing, false); // crisp 1-pixel lines and boxes

    p.setFont(fontWithStandIns(QStringLiteral("Malgun Gothic"), 14, true));
    p.setPen(Qt::white);
    p.drawText(QRect(x, y + 14, kPanelWidth, 28), Qt::AlignCenter,
               QStringLiteral("푸레담솔 단축키 가이드"));

    p.setPen(QPen(QColor(35, 35, 35), 1));
    p.drawLine(x + 20, y + 46, x + 740, y + 46);

    const QFont headerFont = fontWithStandIns(QStringLiteral("Malgun Gothic"), 10, true);
    const QFont keyFont = fontWithStandIns(QStringLiteral("Consolas"), 9, true);
    const QFont descFont = fontWithStandIns(QStringLiteral("Malgun Gothic"), 9, false);
    // headerWidth is 360. descWidth is 230, which, after the 130-pixel key box and a 6-pixel gap,
    // ends the left column's text at 14 + 136 + 230 = 380, where the divider is drawn.
    const int headerWidth = kPanelWidth / 2 - 20;
    const int descWidth = kPanelWidth / 2 - 150;

    auto drawColumn = [&](const QList<Row> &rows, int columnX) {
        // Rows start 8 pixels below the title rule at y + 46, and every row, header or not,
        // advances by kRowHeight.
        int rowY = y + 54;
        for (const Row &r : rows) {
            if (r.header) {
                p.setFont(headerFont);
                p.setPen(QColor(0, 200, 180));
                p.drawText(QRect(columnX, rowY, headerWidth, kRowHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, r.description);
            } else {
                p.setFont(keyFont);
                const QRect keyBox(columnX, rowY + 2, 130, 16);
                p.setPen(QPen(QColor(55, 55, 55), 1));
                p.setBrush(QColor(30, 30, 30));
                p.drawRect(keyBox);
                p.setPen(QColor(0, 200, 180));
                p.drawText(keyBox, Qt::AlignCenter, r.key);
                p.setFont(descFont);
                p.setPen(QColor(175, 175, 175));
                p.drawText(QRect(columnX + 136, rowY, descWidth, kRowHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, r.description);
            }
            rowY += kRowHeight;
        }
    };
    // The column offsets sit on either side of the divider at x + 380: the left column starts 14
    // pixels in, the right one 8 pixels past the divider.
    drawColumn(column(0), x + 14);
    drawColumn(column(1), x + 388);

    p.setPen(QPen(QColor(35, 35, 35), 1));
    p.drawLine(x + 380, y + 54, x + 380, y + 550);

    p.setFont(fontWithStandIns(QStringLiteral("Malgun Gothic"), 9, false));
    p.setPen(QColor(65, 65, 65));
    p.drawText(QRect(x, y + 558, kPanelWidth, 18), Qt::AlignCenter,
               QStringLiteral("아무 키나 누르거나 클릭하면 닫힙니다"));
}
