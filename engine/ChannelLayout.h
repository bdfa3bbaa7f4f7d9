#pragma once

#include <QString>

// The name a channel count is shown by: 1 "1.0", 2 "2.0", 6 "5.1", 8 "7.1";
// nothing below one channel; any other count n as "<n>ch" ("3ch").
namespace ChannelLayout {

// Seven channels: the engine's output description names them "6.1"; the
// transport bar's and the audio information bar's badges count them ("7ch").
enum SevenChannels { SevenAsSixOne, SevenAsCount };

QString name(int channels, SevenChannels seven);

} // namespace ChannelLayout
