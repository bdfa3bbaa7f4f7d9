/*
 * Maps a channel count to its display name; the caller chooses how seven channels read.
 */
#include "engine/ChannelLayout.h"

QString ChannelLayout::name(int channels, SevenChannels seven)
{
    switch (channels) {
    case 1: return QStringLiteral("1.0");
    case 2: return QStringLiteral("2.0");
    case 6: return QStringLiteral("5.1");
    case 8: return QStringLiteral("7.1");
    default:
        if (channels == 7 && seven == SevenAsSixOne)
            return QStringLiteral("6.1");
        // Seven with SevenAsCount falls through to here and reads "7ch".
        return channels < 1 ? QString() : QString::number(channels) + QStringLiteral("ch");
    }
}
