// Audio output policy: device, exclusive output, bitstream pass-through and the
// shared-PCM session modes, plus what libmpv negotiated with the device.
#include "engine/MpvCore.h"

#include "base/SettingsStores.h"
#include "engine/AudioOutputChoice.h"
#include "engine/ChannelLayout.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"
#include "platform/PlatformDefaults.h"

#include <QtDebug>

#include <algorithm>
#include <utility>

#include <mpv/client.h>

namespace {

// Any mode other than the two shared-PCM ones, SinglePreferred or an unknown value, is logged as
// single-preferred.
QString sessionModeName(int mode)
{
    switch (mode) {
    case MultiSharedPcm: return QStringLiteral("multi-shared-pcm");
    case OnlineSharedPcm: return QStringLiteral("online-shared-pcm");
    default: return QStringLiteral("single-preferred");
    }
}

// The list is built once, on the first call; entries are lower case because they are matched as
// substrings of a lowercased description.
const QStringList &passthroughDeviceKeywords()
{
    static const QStringList keywords{
        QStringLiteral("hdmi"),     QStringLiteral("digital"),  QStringLiteral("spdif"),
        QStringLiteral("s/pdif"),   QStringLiteral("optical"),  QStringLiteral("receiver"),
        QStringLiteral("avr"),      QStringLiteral("denon"),    QStringLiteral("yamaha"),
        QStringLiteral("onkyo"),    QStringLiteral("marantz"),  QStringLiteral("pioneer"),
        QStringLiteral("nvidia high definition"), QStringLiteral("amd high definition"),
        QStringLiteral("intel display")};
    return keywords;
}

} // namespace

// Reads the saved output choice and writes all six output options through writeOutputOption, so
// they are held while a file starts. Exclusive output is allowed only in SinglePreferred mode, and
// pass-through only when exclusive is on. For example, MultiSharedPcm with exclusive and
// pass-through both saved as on gives exclusive "no" and an empty audio-spdif.
void MpvCore::applyAudioSessionPolicy(bool reloadOutput)
{
    if (!mpv_)
        return;
    const AudioOutputChoice choice = AudioOutputChoice::read(SettingsStores::player());
    const QString &device = choice.device;
    const bool exclusive = audioSessionMode_ == SinglePreferred && choice.exclusive;
    const bool passthrough = exclusive && choice.passthrough;
    // The codec list is refreshed from settings even when pass-through ends up off, so a later
    // setPassthrough(true) writes the saved list.
    passthroughCodecs_ = choice.codecList();
    passthroughEnabled_ = passthrough;

    writeOutputOption(MpvProperty::AudioDevice, device);
    writeOutputOption(MpvProperty::AudioExclusive, exclusive ? QStringLiteral("yes") : QStringLiteral("no"));
    // Channel count, decoder downmix and downmix normalisation are reset on every apply, whatever
    // the settings hold, so libmpv follows the device rather than folding channels itself.
    writeOutputOption(MpvProperty::AudioChannels, QStringLiteral("auto"));
    writeOutputOption("ad-lavc-downmix", QStringLiteral("no"));
    writeOutputOption("audio-normalize-downmix", QStringLiteral("no"));
    // An empty audio-spdif value leaves pass-through off in libmpv.
    writeOutputOption(MpvProperty::AudioSpdif, passthrough ? passthroughCodecs_ : QString());

    // The reload is skipped before initialisation even when asked for; while a file starts,
    // requestOutputReload only marks it for later.
    if (reloadOutput && initialized_)
        requestOutputReload();
    const QString mode = sessionModeName(audioSessionMode_);
    debugLog(QStringLiteral("오디오 세션 정책 적용: device=%1 exclusive=%2 channels=auto passthrough=%3 mode=%4 codecs=%5")
                 .arg(device)
                 .arg(exclusive ? 1 : 0)
                 .arg(passthrough ? 1 : 0)
                 .arg(mode, passthrough ? passthroughCodecs_ : QString()));
    qInfo().noquote() << "[MPV] 오디오 세션 정책:" << device << "exclusive=" + QString::number(exclusive)
                      << "passthrough=" + QString::number(passthrough) << "mode=" + mode;
}

// Setting the current mode again returns early, so it triggers no write and no reload.
void MpvCore::setAudioSessionMode(int mode, bool reloadOutput)
{
    if (mode == audioSessionMode_)
        return;
    audioSessionMode_ = mode;
    if (initialized_)
        applyAudioSessionPolicy(reloadOutput);
}

void MpvCore::setAudioDevice(const QString &name)
{
    if (!initialized_)
        return;
    writeOutputOption(MpvProperty::AudioDevice, name);
}

void MpvCore::setAudioExclusive(bool on)
{
    if (!initialized_)
        return;
    // Only turning exclusive on is refused in the shared modes; turning it off still goes through.
    if (on && (audioSessionMode_ == MultiSharedPcm || audioSessionMode_ == OnlineSharedPcm)) {
        qInfo() << "[MPV] shared PCM 세션에서 exclusive 전환 차단";
        return;
    }
    writeOutputOption(MpvProperty::AudioExclusive, on ? QStringLiteral("yes") : QStringLiteral("no"));
    // Turning exclusive on restores pass-through from the saved setting; turning it off always
    // clears pass-through.
    if (on) {
        passthroughEnabled_ = AudioOutputChoice::read(SettingsStores::player()).passthrough;
        writeOutputOption(MpvProperty::AudioSpdif, passthroughEnabled_ ? passthroughCodecs_ : QString());
    } else {
        passthroughEnabled_ = false;
        writeOutputOption(MpvProperty::AudioSpdif, QString());
    }
}

// Reads through outputOption, so a write held back while a file starts already counts.
bool MpvCore::audioExclusive() const
{
    return initialized_ && outputOption(MpvProperty::AudioExclusive) == QLatin1String("yes");
}

QString MpvCore::audioDevice() const
{
    return initialized_ ? outputOption(MpvProperty::AudioDevice) : QString();
}

bool MpvCore::outputExclusive() const
{
    return audioExclusive() && PlatformDefaults::exclusiveOutputPossible(audioDevice());
}

// While a start is pending, each option keeps only its latest value, moved to the end of the list.
// For example, device A, then exclusive yes, then device B leaves the list as [exclusive yes,
// device B].
void MpvCore::writeOutputOption(const char *name, const QString &value)
{
    if (!startPending_) {
        setPropertyQuiet(name, value);
        return;
    }
    const auto same = [name](const QPair<QByteArray, QString> &write) { return write.first == name; };
    heldOutputWrites_.erase(std::remove_if(heldOutputWrites_.begin(), heldOutputWrites_.end(), same),
                            heldOutputWrites_.end());
    heldOutputWrites_.append({QByteArray(name), value});
}

// Lookup order: the newest held write, then the engine's last queued write, then the value set
// before libmpv started, and only then a blocking read of libmpv. An empty last write counts as
// none.
QString MpvCore::outputOption(const char *name) const
{
    for (auto it = heldOutputWrites_.crbegin(); it != heldOutputWrites_.crend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    // What the engine itself set last: known without asking libmpv, whose
    // core may be busy.
    const QString written = writes_.lastWritten(name);
    if (!written.isEmpty())
        return written;
    const auto atStart = startOptions_.constFind(QByteArray(name));
    if (atStart != startOptions_.cend())
        return *atStart;
    return readString(name);
}

void MpvCore::requestOutputReload()
{
    if (startPending_) {
        heldOutputReload_ = true;
        return;
    }
    // Reply id 0 marks an asynchronous command whose answer nobody waits for.
    const char *args[] = {MpvCommand::AoReload, nullptr};
    mpv_command_async(mpv_, 0, args);
}

// startPending_ is cleared first so that the writes and the reload made here go straight to libmpv
// instead of being held again.
void MpvCore::releaseHeldOutputChanges()
{
    startPending_ = false;
    if (!mpv_ || (heldOutputWrites_.isEmpty() && !heldOutputReload_))
        return;
    // The list is emptied before the writes go out, and the writes keep the order
    // writeOutputOption left them in; the reload, if one was held, follows them once.
    const auto writes = std::exchange(heldOutputWrites_, {});
    for (const auto &write : writes)
        setPropertyQuiet(write.first.constData(), write.second);
    if (std::exchange(heldOutputReload_, false))
        requestOutputReload();
    qInfo() << "[MPV] 보류했던 출력 설정 적용:" << writes.size();
}

// Turning pass-through on needs initialisation, SinglePreferred mode and exclusive output as asked
// (held changes count). Otherwise the flag is forced off and audio-spdif is cleared. Turning it
// off is always allowed; before initialisation only the flag changes.
void MpvCore::setPassthrough(bool on)
{
    if (on && !(initialized_ && audioSessionMode_ == SinglePreferred && audioExclusive())) {
        qInfo() << "[MPV] shared PCM에서 bitstream 패스스루 전환 차단";
        passthroughEnabled_ = false;
        if (initialized_)
            writeOutputOption(MpvProperty::AudioSpdif, QString());
        return;
    }
    passthroughEnabled_ = on;
    if (initialized_)
        writeOutputOption(MpvProperty::AudioSpdif, on ? passthroughCodecs_ : QString());
}

// Stored comma-joined, so {"ac3","dts"} becomes "ac3,dts"; it is written to libmpv only in
// SinglePreferred mode after initialisation.
void MpvCore::setPassthroughCodecs(const QStringList &codecs)
{
    passthroughCodecs_ = codecs.join(QLatin1Char(','));
    if (initialized_ && audioSessionMode_ == SinglePreferred)
        writeOutputOption(MpvProperty::AudioSpdif, passthroughCodecs_);
}

void MpvCore::setAudioTrack(int id)
{
    if (!initialized_)
        return;
    // The track is written through the queue and counted as announced at once, so announced("aid")
    // shows it before libmpv reports back.
    writes_.write(MpvProperty::Aid, QVariant(qint64(id)));
    countWritten(MpvProperty::Aid, qint64(id));
}

QVariantList MpvCore::audioDevices() const
{
    if (!initialized_)
        return {};
    QVariantList result;
    // As libmpv announced it (it does so as soon as it starts, and at every
    // change): the settings dialog lists the devices without waiting for a
    // busy core.
    QVariant list = announced(MpvProperty::AudioDeviceList);
    // A blocking read is used only before libmpv's first announcement; entries that are not
    // non-empty maps are dropped.
    if (!list.isValid())
        list = property(MpvProperty::AudioDeviceList);
    for (const QVariant &entry : list.toList()) {
        const QVariantMap map = entry.toMap();
        if (!map.isEmpty())
            result.append(map);
    }
    return result;
}

// Case-insensitive substring match: "NVIDIA High Definition Audio" contains "nvidia high
// definition" and so returns true.
bool MpvCore::descriptionLooksPassthroughCapable(const QString &description)
{
    const QString lower = description.toLower();
    for (const QString &keyword : passthroughDeviceKeywords()) {
        if (lower.contains(keyword))
            return true;
    }
    return false;
}

// Works from blocking reads. With "auto", or an unreadable device, the device libmpv detected is
// judged instead. The result is true before initialisation, for a device not in the list, or for
// one with an empty description; it is false only for a known description that matches no keyword.
bool MpvCore::isPassthroughCapableDevice() const
{
    if (!initialized_)
        return true;
    bool ok = false;
    QString device = readString(MpvProperty::AudioDevice, &ok);
    if (!ok)
        device = QStringLiteral("auto");
    const QString detected = readString(MpvProperty::AudioOutDetectedDevice);
    const QString judged = device == QLatin1String("auto") ? detected : device;

    QString description;
    bool found = false;
    for (const QVariant &entry : audioDevices()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("name")).toString() == judged) {
            description = map.value(QStringLiteral("description")).toString();
            found = true;
            break;
        }
    }
    if (!found || description.isEmpty())
        return true; // devices without a description are not refused
    if (descriptionLooksPassthroughCapable(description))
        return true;
    qInfo().noquote() << "[MPV] 패스스루 미지원 추정 장치:" << description;
    return false;
}

// "spdif" or "bitstream" anywhere in the format gives BITSTREAM. Any other format gives "PCM",
// followed by ChannelLayout's name for the channel count when it has one. An empty format gives an
// empty string.
QString MpvCore::describeOutputFormat(const QString &format, int channels)
{
    if (format.isEmpty())
        return {};
    if (format.contains(QLatin1String("spdif")) || format.contains(QLatin1String("bitstream")))
        return QStringLiteral("BITSTREAM");
    const QString layout = channelLayoutName(channels);
    return layout.isEmpty() ? QStringLiteral("PCM") : QStringLiteral("PCM ") + layout;
}

QString MpvCore::describeAudioOutput(mpv_handle *handle, int &channels, int &sampleRate)
{
    // Blocking read of "audio-out-params" as a node, then handled by the map overload.
    const QVariantMap params = mpvReadNode(handle, MpvProperty::AudioOutParams).toMap();
    return describeAudioOutput(params, channels, sampleRate);
}

// channels and sampleRate are overwritten only when the map gives a usable value, so unknown
// fields keep the caller's values. A positive channel-count wins over the hr-channels layout text.
QString MpvCore::describeAudioOutput(const QVariantMap &outParams, int &channels, int &sampleRate)
{
    namespace K = MpvProperty::AudioParamKey;
    const qint64 outChannels = outParams.value(QLatin1String(K::ChannelCount)).toLongLong();
    const qint64 outRate = outParams.value(QLatin1String(K::SampleRate)).toLongLong();
    const QString format = outParams.value(QLatin1String(K::Format)).toString();
    const QString hrChannels = outParams.value(QLatin1String(K::HrChannels)).toString();

    if (outChannels > 0)
        channels = static_cast<int>(outChannels);
    else if (!hrChannels.isEmpty())
        channels = channelCountFromLayout(hrChannels);
    if (outRate > 0)
        sampleRate = static_cast<int>(outRate);
    return describeOutputFormat(format, channels);
}

// Worked values: "Stereo " gives 2, "5.1(side)" gives 6, "7.1" gives 8, "4" gives 4, and an
// unrecognised name such as "quad" gives 0.
int MpvCore::channelCountFromLayout(const QString &layout)
{
    const QString text = layout.trimmed().toLower();
    if (text == QLatin1String("mono"))
        return 1;
    if (text == QLatin1String("stereo"))
        return 2;
    if (text.contains(QLatin1String("7.1")))
        return 8;
    if (text.contains(QLatin1String("6.1")))
        return 7;
    if (text.contains(QLatin1String("5.1")))
        return 6;
    bool ok = false;
    const int count = text.toInt(&ok, 10);
    return ok ? count : 0;
}

QString MpvCore::channelLayoutName(int channels)
{
    return ChannelLayout::name(channels, ChannelLayout::SevenAsSixOne);
}

// True when the source has more than two channels and the output format is not a bitstream; an
// unreadable channel count counts as false.
bool MpvCore::isMultichannelPcmSource() const
{
    if (!initialized_ || !mpv_)
        return false;
    bool ok = false;
    const qint64 sourceChannels = readInt64(MpvProperty::AudioParamsChannelCount, 0, &ok);
    if (!ok || sourceChannels <= 2)
        return false;
    const QString format = readString(MpvProperty::AudioOutParamsFormat);
    return !format.contains(QLatin1String("spdif")) && !format.contains(QLatin1String("bitstream"));
}

// A read failure or a non-positive count both give 0.
int MpvCore::outputChannelCount() const
{
    if (!initialized_ || !mpv_)
        return 0;
    bool ok = false;
    const qint64 output = readInt64(MpvProperty::AudioOutParamsChannelCount, 0, &ok);
    return ok && output > 0 ? int(output) : 0;
}

// Spots multichannel PCM that is being played on a one- or two-channel output. For example, a
// source with 6 channels and an output with 2 returns true and logs a warning, while an output
// with 6 returns false.
bool MpvCore::checkStereoFallback() const
{
    if (!isMultichannelPcmSource())
        return false;
    bool ok = false;
    const qint64 output = readInt64(MpvProperty::AudioOutParamsChannelCount, 0, &ok);
    if (!ok || output <= 0 || output >= 3)
        return false;
    const qint64 source = readInt64(MpvProperty::AudioParamsChannelCount, 0);
    qWarning().noquote() << "[MPV] 절전 복귀 후 멀티채널 PCM이 stereo로 폴백됨:"
                         << "source=" + QString::number(source) << "output=" + QString::number(output);
    return true;
}
