/*
 * Defines the application's named colours as style-sheet colour strings and builds the shared
 * sheets for menus, scroll bars and check boxes from them. Each sheet is a fixed template whose
 * numbered placeholders take Theme colours, so changing a colour here changes every sheet that
 * uses it.
 */
#include "kit/Theme.h"

namespace Theme {

// Stored as QString rather than QColor so they drop straight into style-sheet templates through
// arg.
const QString Base = QStringLiteral("#0A0F10");
const QString Surface = QStringLiteral("#101718");
const QString SurfaceHigh = QStringLiteral("#151F20");
const QString Panel = QStringLiteral("#1C292A");
const QString PanelAlt = QStringLiteral("#1C292A");
const QString Line = QStringLiteral("#233536");
const QString LineStrong = QStringLiteral("#2B3B3C");
const QString AccentDeep = QStringLiteral("#0A4940");
const QString Accent = QStringLiteral("#00D4B4");
const QString AccentBright = QStringLiteral("#2AE2C5");
const QString Text = QStringLiteral("#F2F7F6");
const QString TextDim = QStringLiteral("#A3B1B0");
const QString TextMuted = QStringLiteral("#71807F");
const QString Danger = QStringLiteral("#E15B52");
const QString Warning = QStringLiteral("#E8B45A");

} // namespace Theme

// %2 (Text) colours both normal and selected items, and %3 (LineStrong) both the border and the
// separator.
QString menuStyleSheet()
{
    // One multi-argument substitution: every placeholder is replaced in a single
    // pass, so nothing inside a colour string is ever read as a placeholder.
    return QStringLiteral(
               "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
               "font-size: 12px; padding: 6px 0; }"
               "QMenu::item { padding: 9px 32px 9px 14px; border-radius: 6px; margin: 1px 5px; }"
               "QMenu::item:selected { background: %4; color: %2; }"
               "QMenu::item:disabled { color: %5; }"
               "QMenu::separator { height: 1px; background: %3; margin: 5px 10px; }")
        .arg(Theme::SurfaceHigh, Theme::Text, Theme::LineStrong, Theme::AccentDeep, Theme::TextMuted);
}

// The track and page areas are transparent and add-line and sub-line have zero size, removing the
// arrow buttons and leaving only a rounded handle. The handle turns TextMuted on hover and keeps a
// 28-pixel minimum length so it stays grabbable on long content.
QString scrollBarStyleSheet()
{
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; border: none; }"
               "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; border: none; }"
               "QScrollBar::handle { background: %1; border-radius: 4px; }"
               "QScrollBar::handle:hover { background: %2; }"
               "QScrollBar::handle:vertical { min-height: 28px; }"
               "QScrollBar::handle:horizontal { min-width: 28px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(Theme::LineStrong, Theme::TextMuted);
}

// %3 (Accent) colours both the hover border and the filled checked box; a disabled box keeps its
// fill, and only its border changes to LineStrong.
QString checkBoxStyleSheet()
{
    return QStringLiteral(
               "QCheckBox { spacing: 6px; }"
               "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %1; border-radius: 3px; "
               "background: %2; }"
               "QCheckBox::indicator:hover { border-color: %3; }"
               "QCheckBox::indicator:checked { background: %3; border-color: %3; }"
               "QCheckBox::indicator:disabled { border-color: %4; }")
        .arg(Theme::TextMuted, Theme::SurfaceHigh, Theme::Accent, Theme::LineStrong);
}
