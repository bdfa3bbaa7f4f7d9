/*
 * Reads the audio output choice from the store, keeping the struct's default device when the
 * stored name is blank.
 */
#include "engine/AudioOutputChoice.h"

#include "base/SettingKeys.h"

AudioOutputChoice AudioOutputChoice::read(const QSettings &store)
{
    // The order libmpv receives them in, whatever order they were enabled in.
    static const std::pair<const SettingKey<bool> *, const char *> codecSwitches[] = {
        {&SettingKeys::AudioPassthroughAc3, "ac3"},
        {&SettingKeys::AudioPassthroughEac3, "eac3"},
        {&SettingKeys::AudioPassthroughDts, "dts"},
        {&SettingKeys::AudioPassthroughDtsHd, "dts-hd"},
        {&SettingKeys::AudioPassthroughTrueHd, "truehd"},
    };

    AudioOutputChoice choice;
    // Trimmed first, so a name of only spaces also keeps the default device.
    const QString device = SettingKeys::AudioDevice.read(store).trimmed();
    if (!device.isEmpty())
        choice.device = device;
    choice.exclusive = SettingKeys::AudioExclusive.read(store);
    choice.passthrough = SettingKeys::AudioPassthrough.read(store);
    // Walks the table rather than the store, so with dts and ac3 enabled the list is ac3, dts.
    for (const auto &[key, codec] : codecSwitches) {
        if (key->read(store))
            choice.codecs << QLatin1String(codec);
    }
    return choice;
}
