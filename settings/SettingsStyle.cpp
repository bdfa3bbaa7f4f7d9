/*
 * Builds the Qt style sheets of the settings windows from the colour constants in kit/Theme.h.
 * settingsStyleSheet fills one large template with eleven palette colours. buildDialogStyleSheet
 * appends the dialog's own rules to that template, and dialogStyleSheet keeps the result in a
 * function-local static so every caller shares one string. The two small helpers return inline
 * style strings for a single label: a description note at a pixel size the caller picks, and a
 * framed notice whose three colours the caller supplies.
 */
#include "settings/SettingsStyle.h"

#include "kit/Theme.h"

QString settingsStyleSheet()
{
    // The placeholders map in order to the colours below. QString::arg takes at most nine string
    // arguments in one call, so the first call fills %1 to %9. In that pass %10 and %11 name
    // arguments that do not exist, so they are left in place. The second call then replaces the
    // lowest placeholders still left, %10 with Panel and %11 with AccentDeep. A new colour
    // therefore needs %12 and one more argument in the second call.
    return QStringLiteral(
               "QWidget { background: %1; color: %2; font-family: 'Segoe UI', 'Malgun Gothic', sans-serif; "
               "font-size: 13px; }"
               "QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }"
               "QTabWidget::pane { border: 1px solid %3; background: %1; top: -1px; }"
               "QTabBar::tab { background: transparent; color: %4; padding: 10px 18px; border: none; "
               "border-bottom: 2px solid transparent; font-weight: 600; }"
               "QTabBar::tab:selected { color: %5; border-bottom-color: %5; }"
               "QTabBar::tab:hover { color: %2; background: %6; }"
               "QGroupBox { background: %7; border: 1px solid %3; border-radius: 10px; margin-top: 14px; "
               "padding: 13px 10px 10px; color: %2; font-size: 11px; font-weight: 700; }"
               "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }"
               // The page colour above is for the page: labels, check boxes
               // and the plain rows holding them show the group box they sit
               // on, not a darker box of the page's colour each.
               "QGroupBox QLabel, QGroupBox QCheckBox, QGroupBox QRadioButton, QGroupBox .QWidget, "
               "QGroupBox .QFrame { background: transparent; }"
               "QLabel { color: %2; }"
               "QLabel#settingsDescription { color: %4; font-size: 11px; background: transparent; }"
               "QLabel#settingsPath { background: %8; color: %4; border: 1px solid %3; border-radius: 8px; "
               "padding: 6px 9px; }"
               "QLabel#settingsPath[ready=true] { background: %7; color: %2; border-color: %3; }"
               "QLabel#settingsStatusMuted { color: %4; font-size: 11px; background: transparent; }"
               "QLabel#settingsStatusActive { color: %5; font-size: 11px; font-weight: 700; "
               "background: transparent; }"
               "QLineEdit { background: %7; border: 1px solid %3; border-radius: 8px; padding: 6px 9px; "
               "color: %2; min-height: 20px; }"
               "QLineEdit:hover, QLineEdit:focus { border-color: %5; }"
               "QLineEdit:read-only { background: %8; color: %4; }"
               "QLineEdit:disabled { background: %8; color: %9; border-color: %10; }"
               // A list pop-up, not the style's menu-like one: that one draws
               // its scroll areas above and below the list in the light system
               // colours.
               "QComboBox { background: %7; border: 1px solid %3; border-radius: 8px; padding: 6px 9px; "
               "color: %2; min-width: 200px; combobox-popup: 0; }"
               "QComboBox:hover, QComboBox:focus { border-color: %5; }"
               "QComboBox:disabled { background: %8; color: %4; border-color: %10; }"
               "QComboBox::drop-down { border: none; width: 24px; }"
               "QComboBox QAbstractItemView { background: %7; color: %2; border: 1px solid %3; "
               "selection-background-color: %11; selection-color: %2; padding: 5px; }"
               "QComboBox QAbstractItemView::item:disabled { color: %9; }"
               "QCheckBox { color: %2; spacing: 8px; min-height: 22px; }"
               "QCheckBox:disabled { color: %4; }"
               "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid %3; border-radius: 4px; "
               "background: %7; }"
               "QCheckBox::indicator:checked { background: %5; border-color: %5; }"
               "QCheckBox::indicator:disabled { background: %8; border-color: %4; }"
               "QSlider::groove:horizontal { height: 5px; background: %3; border-radius: 2px; }"
               "QSlider::sub-page:horizontal { background: %5; border-radius: 2px; }"
               "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; background: %2; "
               "border: 3px solid %5; border-radius: 8px; }"
               "QSlider:disabled::sub-page:horizontal { background: %10; }"
               "QSlider:disabled::handle:horizontal { border-color: %4; background: %8; }"
               "QPushButton { background: %7; border: 1px solid %3; border-radius: 8px; padding: 7px 16px; "
               "color: %2; min-height: 28px; }"
               "QPushButton:hover { background: %6; border-color: %5; }"
               "QPushButton:pressed { background: %11; border-color: %5; }"
               "QPushButton:disabled { background: %8; color: %4; border-color: %10; }"
               "QListWidget { background: %7; color: %2; border: 1px solid %3; border-radius: 8px; }"
               "QListWidget::item { padding: 6px 8px; border-bottom: 1px solid %10; }"
               "QListWidget::item:selected { background: %11; color: %2; }"
               "QScrollBar:vertical { background: %1; width: 12px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %3; min-height: 32px; border-radius: 6px; }"
               "QScrollBar::handle:vertical:hover { background: %4; }"
               // No arrow buttons (unstyled, they are drawn as light boxes), and
               // the horizontal bar of a narrow window like the vertical one.
               "QScrollBar:horizontal { background: %1; height: 12px; margin: 2px; }"
               "QScrollBar::handle:horizontal { background: %3; min-width: 32px; border-radius: 6px; }"
               "QScrollBar::handle:horizontal:hover { background: %4; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(Theme::Base, Theme::Text, Theme::LineStrong, Theme::TextDim, Theme::Accent, Theme::PanelAlt,
             Theme::SurfaceHigh, Theme::Surface, Theme::TextMuted)
        .arg(Theme::Panel, Theme::AccentDeep);
}

QString buildDialogStyleSheet()
{
    // The dialog's rules follow the shared sheet, so they win over it wherever selectors match
    // with equal specificity (QDialog's background over QWidget's). The btnApply and btnOk rules
    // select by object name, so they outrank the generic QPushButton rules in any case. This
    // string is filled on its own before it is appended, which is why its placeholders start again
    // at %1.
    return settingsStyleSheet()
        + QStringLiteral("QDialog { background: %1; color: %2; }"
                         "QPushButton#btnApply, QPushButton#btnOk { background: %3; border-color: %4; "
                         "color: %4; font-weight: 700; }"
                         "QPushButton#btnApply:hover, QPushButton#btnOk:hover { background: %5; color: %2; }")
              .arg(Theme::Base, Theme::Text, Theme::AccentDeep, Theme::Accent, Theme::Line);
}

const QString &dialogStyleSheet()
{
    // A function-local static is initialised once, on the first call, and the language makes that
    // first initialisation thread-safe. The returned reference stays valid for the whole program.
    // It does not follow later changes, because the palette is read only during that first build.
    static const QString sheet = buildDialogStyleSheet();
    return sheet;
}

QString descriptionLabelStyle(int px)
{
    // The chained calls fill %1 with the dimmed text colour and then %2 with the number. For
    // example, px 11 gives "font-size: 11px". The transparent background lets the note show the
    // group box it sits on, as the shared sheet's settingsDescription rule does.
    return QStringLiteral("color: %1; font-size: %2px; background: transparent;").arg(Theme::TextDim).arg(px);
}

QString noticeStyle(const QString &background, const QString &border, const QString &text)
{
    // The three arguments fill %1, %2 and %3 in the order given: background, border and text. They
    // are passed as style-sheet text, so any colour syntax Qt style sheets accept works. Radius,
    // font size, padding and top margin are fixed for every notice.
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; color: %3; "
                          "font-size: 11px; padding: 8px 12px; margin-top: 2px;")
        .arg(background, border, text);
}
