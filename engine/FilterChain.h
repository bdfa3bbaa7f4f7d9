#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class MpvCore;

// One of libmpv's filter chains ("af" for audio, "vf" for video), shared by
// several writers. Each writer owns one labelled segment of the chain and
// changes only that, so writers keep each other's work: the hi-fi chain
// "@hifi", the equaliser "@eq", room correction "@room", the plug-in chain
// "@plugins" in "af"; the 360-degree projection "@projection" and the
// calibration lookup table "@lut" in "vf".
//
// Reach the engine's two chains through MpvCore::audioFilters() and
// MpvCore::videoFilters(); never set the "af" or "vf" property directly, that
// would wipe every writer's segment.
//
//   FilterChain *af = core->audioFilters();
//   connect(af, &FilterChain::segmentFailed, this, [](const QString &label, const QString &message) {
//       if (label == FilterChain::EqualizerLabel) show(message);
//   });
//   af->setSegment(FilterChain::EqualizerLabel, FilterGraph::lavfi({"equalizer=f=1000:t=q:w=1.41:g=4"}));
//
// How libmpv answers: while a file plays, a filter that cannot be built is
// refused and the chain keeps its previous state, so setSegment() returns
// false. While nothing plays libmpv accepts any well-formed filter and builds
// it only when the next file starts; if it cannot be built then, libmpv plays
// that file without sound (or without picture), or fails the whole file. The
// chain notices that in libmpv's log, takes the writers' segments out, brings
// the sound (picture) back (the engine plays a failed file again), puts the
// segments back one by one and reports each that libmpv still refuses
// through segmentFailed(); a refused segment stays out of the chain.
// All of it runs on the GUI thread.
class FilterChain : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Audio, Video };

    // The writers' labels, each spelled once.
    static inline const QString HiFiLabel = QStringLiteral("@hifi");
    static inline const QString EqualizerLabel = QStringLiteral("@eq");
    static inline const QString RoomLabel = QStringLiteral("@room");
    static inline const QString PluginsLabel = QStringLiteral("@plugins");
    static inline const QString ProjectionLabel = QStringLiteral("@projection");
    static inline const QString LutLabel = QStringLiteral("@lut");

    FilterChain(MpvCore *core, Kind kind, QObject *parent = nullptr);

    Kind kind() const { return kind_; }
    // "af" or "vf".
    QString propertyName() const;

    // Puts `filter` (exactly one libmpv filter, e.g. "lavfi=[a,b]" or
    // "v360=input=equirect:output=flat") in as the segment `label` ("@" and
    // letters, digits, "_" or "-"), replacing that segment in place or adding
    // it at the end of the chain. An empty filter removes the segment.
    // Returns whether libmpv accepted it; when it did not, the chain is as it
    // was, segmentFailed() is emitted too, and the writer's previous segment
    // (if any) stays.
    bool setSegment(const QString &label, const QString &filter);
    bool removeSegment(const QString &label);
    // The same as setSegment() without waiting for libmpv, for a writer that
    // changes its segment often (a dragged slider): while a track plays
    // libmpv rebuilds its chain for each change, and the GUI thread would wait
    // for that. The segment reads as the new filter at once; a refusal comes
    // back through segmentFailed(), and then the last filter libmpv accepted
    // stays (libmpv takes the changes in the order they were sent).
    void setSegmentSoon(const QString &label, const QString &filter);

    // Whether libmpv has still to answer a setSegmentSoon() of the segment: a
    // writer that changes it continuously sends its next change after that.
    bool isSettling(const QString &label) const { return inFlight_.contains(label); }

    // The filter of a segment as last accepted, or an empty string.
    QString segment(const QString &label) const;
    // Labels of the segments in chain order.
    QStringList labels() const;

    // The engine hands over what concerns the chain: libmpv's log lines, the
    // restart of playback, and a newly initialised libmpv handle (which starts
    // with empty chains, so the segments are put in again).
    void handleLogLine(const QString &prefix, const QString &text);
    void handleFileStarted();
    void handlePlaybackRestart();
    void handleEngineStarted();
    // The file that started last ended with an error before it played:
    // true when a filter of this chain may be why, that is the chain has
    // segments and libmpv either said in its log that it could not build a
    // filter or (`unexplained`) gave no reason of its own (its log lines can
    // come after the end). The segments are then taken out, to be put back
    // one by one once a file plays again; the engine restarts the file.
    bool takeOutAfterFailedStart(bool unexplained);

Q_SIGNALS:
    // libmpv refused the writer's segment, at once or when a file started;
    // the segment is not in the chain. The message is Korean, for the user.
    void segmentFailed(const QString &label, const QString &message);

private:
    struct Segment
    {
        QString label;
        QString filter;
    };

    bool isChainRunning() const;
    bool add(const Segment &segment);
    void reportFailure(const QString &label);
    void recoverFromStartFailure();
    // Takes every segment out of libmpv's chain, to be put back one by one.
    void parkAll();
    void reselectTrack();
    void restoreParked();
    static int indexOf(const QList<Segment> &list, const QString &label);

    MpvCore *core_ = nullptr;
    Kind kind_;
    QList<Segment> segments_;
    // Segments not in libmpv's chain yet: set before the engine started, or
    // taken out after a failure at a file's start. Put in (checked) as soon
    // as the track plays.
    QList<Segment> parked_;
    // The current file has started playing (a track switch while it loads
    // could end it).
    bool fileRunning_ = false;
    // libmpv could not build a filter since the current file started.
    bool buildFailedThisStart_ = false;
    // The track given up stays to be switched back on once the file plays.
    bool reselectPending_ = false;
    // Segments changed through setSegmentSoon() with answers still to come:
    // how many, and the last filter libmpv accepted (none: no segment).
    struct InFlight
    {
        int count = 0;
        std::optional<QString> accepted;
    };
    QHash<QString, InFlight> inFlight_;
    void settle(const QString &label, const QString &filter, bool accepted);
    void putSegment(const QString &label, const std::optional<QString> &filter);
};
