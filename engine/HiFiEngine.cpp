/*
 * Applies the player's audio settings to libmpv through the engine's property setter and its
 * "@hifi" segment of the audio chain. apply() sets the bit-perfect output properties first (only
 * while that mode is on), then the ReplayGain mode, then the filter segment. The segment text
 * comes from the static buildFilterChain(), which turns a resampler quality and equaliser bands
 * into one lavfi filter and needs no engine. isAudioFile() sorts a path by its extension and
 * counts network streams as not audio.
 */
#include "HiFiEngine.h"

#include "base/FilterGraph.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"

#include <QStringList>
#include <QVariant>

HiFiEngine::HiFiEngine(MpvCore *core, QObject *parent)
    : QObject(parent)
    , core_(core)
{
    // Ten flat bands (0 dB, Q 1.41), so the equaliser changes nothing until a gain is set.
    static const double kCentres[] = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (const double centre : kCentres)
        eqBands_.append(EqBand{centre, 0.0, 1.41});
}

void HiFiEngine::apply()
{
    if (!core_)
        return;
    // Without bit-perfect mode these output properties are left as they are.
    if (bitPerfect_) {
        // Sample rate 0 lets libmpv keep the source rate.
        core_->setProperty(MpvProperty::AudioSampleRate, 0);
        core_->setProperty(QStringLiteral("audio-format"), QStringLiteral("float"));
        core_->setProperty(MpvProperty::AudioChannels, QStringLiteral("auto"));
        setGapless(core_);
    }
    // ReplayGain and the filter segment are applied in both modes.
    setReplayGainMode(replayGainMode_);
    applyAudioFilters();
}

void HiFiEngine::setGapless(MpvCore *core)
{
    if (core)
        core->setProperty(MpvProperty::GaplessAudio, QStringLiteral("weak"));
}

void HiFiEngine::setReplayGainMode(int mode)
{
    replayGainMode_ = mode;
    if (!core_)
        return;
    // A mode outside 0-2 is stored but changes nothing in libmpv; mode 0 leaves "replaygain-clip"
    // as it was.
    switch (mode) {
    case 0:
        core_->setProperty(QStringLiteral("replaygain"), QStringLiteral("no"));
        break;
    case 1:
        core_->setProperty(QStringLiteral("replaygain"), QStringLiteral("track"));
        core_->setProperty(QStringLiteral("replaygain-clip"), QStringLiteral("yes"));
        break;
    case 2:
        core_->setProperty(QStringLiteral("replaygain"), QStringLiteral("album"));
        core_->setProperty(QStringLiteral("replaygain-clip"), QStringLiteral("yes"));
        break;
    default:
        break;
    }
}

void HiFiEngine::applyAudioFilters()
{
    if (!core_)
        return;
    // Only this chain's own segment changes, so an equaliser or room
    // correction set by the music view or the audio panels stays; with nothing
    // of its own the segment goes away.
    core_->audioFilters()->setSegment(FilterChain::HiFiLabel, buildFilterChain());
}

QString HiFiEngine::buildFilterChain() const
{
    return buildFilterChain(resamplerQuality_, eqEnabled_, eqBands_);
}

QString HiFiEngine::buildFilterChain(int resamplerQuality, bool eqEnabled,
                                     const QList<EqBand> &bands)
{
    // For example quality 2 with the equaliser on and one band at 1000 Hz, +4 dB gives
    // "aresample=resampler=soxr:precision=28" then "equalizer=f=1000:t=q:w=1.41:g=4", in that
    // order.
    QStringList graph;
    if (resamplerQuality > 0) {
        // soxr precision in bits: high, very high, then the library's maximum.
        const int precision = resamplerQuality == 1 ? 20 : resamplerQuality == 2 ? 28 : 32;
        graph << QStringLiteral("aresample=resampler=soxr:precision=%1").arg(precision);
    }
    if (eqEnabled) {
        for (const EqBand &band : bands) {
            if (band.gain == 0.0)
                continue; // a flat band changes nothing
            graph << QStringLiteral("equalizer=f=%1:t=q:w=%2:g=%3")
                         .arg(band.frequency)
                         .arg(band.q)
                         .arg(band.gain);
        }
    }
    return FilterGraph::lavfi(graph);
}

bool HiFiEngine::isAudioFile(const QString &path)
{
    // The prefixes are matched case-sensitively.
    static const QStringList kStreamPrefixes = {
        QStringLiteral("http://"), QStringLiteral("https://"),
        QStringLiteral("rtmp://"), QStringLiteral("rtsp://")};
    for (const QString &prefix : kStreamPrefixes) {
        if (path.startsWith(prefix))
            return false;
    }
    static const QStringList kAudioExtensions = {
        QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("aiff"),
        QStringLiteral("aif"), QStringLiteral("alac"), QStringLiteral("m4a"),
        QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("opus"),
        QStringLiteral("wma"), QStringLiteral("ape"), QStringLiteral("wv"),
        QStringLiteral("dsf"), QStringLiteral("dff"), QStringLiteral("mka")};
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A path with no dot is compared whole; the extension is lowered first, so "FLAC" matches too.
    const QString extension = (dot < 0 ? path : path.mid(dot + 1)).toLower();
    return kAudioExtensions.contains(extension);
}
