/*
 * Defines the empty page's constructor, which only passes its parent on.
 */
#include "AudioSettings.h"

AudioSettings::AudioSettings(QWidget *parent)
    : QWidget(parent)
{
}
