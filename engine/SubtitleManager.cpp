/*
 * Builds an empty QObject that keeps no state of its own.
 */
#include "SubtitleManager.h"

// The parent, when given, owns and deletes this object.
SubtitleManager::SubtitleManager(QObject *parent)
    : QObject(parent)
{
}
