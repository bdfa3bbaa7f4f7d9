#pragma once

#include <QString>

// Themed style sheets of the settings windows, built from the palette
// (kit/Theme.h). The advanced audio and video pages build on the shared one;
// the settings dialog adds its own rules.

// The shared style of the settings windows.
QString settingsStyleSheet();
// settingsStyleSheet() followed by the settings dialog's own rules.
QString buildDialogStyleSheet();
// The dialog's style sheet, built once on first use and never changed.
const QString &dialogStyleSheet();

// A description note of a settings page, px usually 10 or 11.
QString descriptionLabelStyle(int px);
// A framed notice (a warning or a hint).
QString noticeStyle(const QString &background, const QString &border, const QString &text);
