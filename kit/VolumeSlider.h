#pragma once

#include <QString>

class QSlider;
class QWidget;

// The horizontal volume slider the views share: from 0 up to `ceiling` (the
// engine's, MpvCore::MaxVolume, handed in by the view, so it can show any
// volume the engine plays at), starting at 100, `width` pixels wide, and
// never taking the keyboard focus (the window's keys stay the player's). Each
// view styles it.
QSlider *makeVolumeSlider(const QString &objectName, int width, int ceiling, QWidget *parent);
