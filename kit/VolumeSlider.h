#pragma once

#include <QString>

class QSlider;
class QWidget;

// The horizontal volume slider the views share: the engine's whole range (up
// to MpvCore::MaxVolume, so it can show any volume the engine plays at),
// starting at 100, `width` pixels wide, and never taking the keyboard focus
// (the window's keys stay the player's). Each view styles it.
QSlider *makeVolumeSlider(const QString &objectName, int width, QWidget *parent);
