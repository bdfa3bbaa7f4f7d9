#pragma once

#include <QList>
#include <QObject>
#include <QString>

class MpvCore;

// Puts the engine into its audiophile configuration whenever an audio file
// starts: source sample rate and channel layout in floating point, gapless
// playback between songs of one format and ReplayGain with clipping prevention. Talks to libmpv only
// through the engine's generic property setter and its own "@hifi" segment of
// the audio filter chain.
class HiFiEngine : public QObject
{
    Q_OBJECT

public:
    struct EqBand
    {
        double frequency = 0.0; // Hz
        double gain = 0.0;      // dB
        double q = 1.41;
    };

    explicit HiFiEngine(MpvCore *core, QObject *parent = nullptr);

    void apply();
    void setReplayGainMode(int mode);
    void applyAudioFilters();

    // This chain's own audio filters as one libmpv filter (its "@hifi" segment
    // of the engine's audio chain); empty when it has none.
    QString buildFilterChain() const;
    static QString buildFilterChain(int resamplerQuality, bool eqEnabled,
                                    const QList<EqBand> &bands);

    bool bitPerfect() const { return bitPerfect_; }
    int replayGainMode() const { return replayGainMode_; }
    const QList<EqBand> &eqBands() const { return eqBands_; }

    static bool isAudioFile(const QString &path);
    // Gapless where it keeps each song's own format: libmpv's "yes" opens the
    // output once with the first song's rate and layout and converts every
    // later song to it; "weak" reopens it when the next song's format differs.
    static void setGapless(MpvCore *core);

Q_SIGNALS:
    void bitPerfectChanged(bool enabled);
    void eqChanged();

private:
    MpvCore *core_ = nullptr; // not owned
    bool bitPerfect_ = true;
    int replayGainMode_ = 1; // 0 off, 1 track, 2 album
    int resamplerQuality_ = 0; // 0: no resampler filter
    bool eqEnabled_ = false;
    QList<EqBand> eqBands_;
};
