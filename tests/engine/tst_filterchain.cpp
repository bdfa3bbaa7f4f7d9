// Filter chains shared by several writers: each keeps its own labelled
// segment, and libmpv's refusals reach the segment's owner whether they come
// at once (a file plays) or when the next file starts (set while idle).
#include "base/FilterGraph.h"
#include "engine/FilterChain.h"
#include "engine/HiFiEngine.h"
#include "engine/MpvCore.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QSignalSpy>

using quenlark::test::MediaFixtures;

namespace {

const QString kBroken = FilterGraph::lavfi({QStringLiteral("nosuchfilter")});
const QString kHalf = FilterGraph::lavfi({QStringLiteral("volume=0.5")});
const QString kQuieter = FilterGraph::lavfi({QStringLiteral("volume=0.25")});
const QString kEq = FilterGraph::lavfi(
    {QStringLiteral("equalizer=f=1000:t=q:w=1.41:g=4"), QStringLiteral("equalizer=f=8000:t=q:w=0.7:g=-2")});

// The labels of libmpv's chain, in order, as libmpv itself reports them.
QStringList chainLabels(const MpvCore &core, const QString &property)
{
    QStringList labels;
    for (const QVariant &entry : core.property(property).toList())
        labels << QLatin1Char('@') + entry.toMap().value(QStringLiteral("label")).toString();
    return labels;
}

bool audioPlays(const MpvCore &core)
{
    return core.property(QStringLiteral("current-tracks/audio/id")).isValid();
}

} // namespace

class TestFilterChain : public QObject
{
    Q_OBJECT

    // Plays the file in a loop and waits until its sound runs.
    static bool playLooping(MpvCore &core, const QString &path)
    {
        core.setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        if (!core.loadFile(path))
            return false;
        return started.wait(30000) && QTest::qWaitFor([&] { return audioPlays(core); }, 30000);
    }

private Q_SLOTS:
    void init()
    {
        quenlark::test::clearPlayerStores();
        quenlark::test::useHeadlessVideo();
    }

    void twoWritersKeepEachOther()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        FilterChain *af = core.audioFilters();
        QCOMPARE(af->propertyName(), QStringLiteral("af"));

        for (int playing = 0; playing < 2; ++playing) {
            if (playing)
                QVERIFY(playLooping(core, MediaFixtures::clip()));
            QVERIFY(af->setSegment(FilterChain::EqualizerLabel, kEq));
            QVERIFY(af->setSegment(FilterChain::RoomLabel, kHalf));
            // The equaliser changes its own segment in place: room stays, order stays.
            QVERIFY(af->setSegment(FilterChain::EqualizerLabel, kQuieter));
            QCOMPARE(chainLabels(core, QStringLiteral("af")),
                     (QStringList{FilterChain::EqualizerLabel, FilterChain::RoomLabel}));
            QVERIFY(core.property(QStringLiteral("af")).toList().at(0).toMap().value(QStringLiteral("params"))
                        .toMap().value(QStringLiteral("graph")).toString().contains(QStringLiteral("0.25")));
            // The hi-fi chain has nothing of its own: it leaves both alone.
            HiFiEngine hifi(&core);
            hifi.apply();
            QCOMPARE(chainLabels(core, QStringLiteral("af")), af->labels());
            // One writer clears its segment: the other's stays.
            QVERIFY(af->setSegment(FilterChain::EqualizerLabel, QString()));
            QCOMPARE(chainLabels(core, QStringLiteral("af")), (QStringList{FilterChain::RoomLabel}));
            QVERIFY(af->removeSegment(FilterChain::RoomLabel));
            QVERIFY(af->removeSegment(FilterChain::PluginsLabel)); // never set: nothing to do
            QCOMPARE(chainLabels(core, QStringLiteral("af")), QStringList());
        }
        core.shutdown();
    }

    // Segments set before libmpv starts, or kept from a handle that was shut
    // down, go into the new handle's chain.
    void segmentsOutliveTheHandle()
    {
        MpvCore core;
        QVERIFY(core.audioFilters()->setSegment(FilterChain::PluginsLabel, kHalf));
        QVERIFY(core.videoFilters()->setSegment(FilterChain::ProjectionLabel,
                                                QStringLiteral("v360=input=equirect:output=flat")));
        QVERIFY(core.initialize(0));
        QCOMPARE(chainLabels(core, QStringLiteral("af")), (QStringList{FilterChain::PluginsLabel}));
        QCOMPARE(chainLabels(core, QStringLiteral("vf")), (QStringList{FilterChain::ProjectionLabel}));
        core.shutdown();
        MpvCore again;
        QVERIFY(again.initialize(0));
        QCOMPARE(chainLabels(again, QStringLiteral("af")), QStringList());
        again.shutdown();
    }

    void malformedSegmentsAreRefused_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("filter");
        QTest::newRow("two filters") << "@eq" << "lavfi=[volume=0.5],lavfi=[volume=2]";
        QTest::newRow("label without @") << "eq" << "lavfi=[volume=0.5]";
        QTest::newRow("label with colon") << "@eq:x" << "lavfi=[volume=0.5]";
        QTest::newRow("unknown filter name") << "@eq" << "nosuchmpvfilter";
    }
    void malformedSegmentsAreRefused()
    {
        QFETCH(QString, label);
        QFETCH(QString, filter);
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(core.audioFilters()->setSegment(FilterChain::RoomLabel, kHalf));
        QSignalSpy failed(core.audioFilters(), &FilterChain::segmentFailed);
        QVERIFY(!core.audioFilters()->setSegment(label, filter));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), label);
        QCOMPARE(chainLabels(core, QStringLiteral("af")), (QStringList{FilterChain::RoomLabel}));
        core.shutdown();
    }

    // Commas and brackets inside a graph belong to the graph.
    void lavfiQuotesItsGraph()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        const QString graph = QStringLiteral("aformat=sample_rates=44100|48000,volume=0.5");
        QVERIFY(core.audioFilters()->setSegment(FilterChain::EqualizerLabel, FilterGraph::lavfi({graph})));
        const QVariantList af = core.property(QStringLiteral("af")).toList();
        QCOMPARE(af.size(), 1);
        QCOMPARE(af.at(0).toMap().value(QStringLiteral("params")).toMap().value(QStringLiteral("graph")).toString(),
                 graph);
        QCOMPARE(FilterGraph::lavfi({}), QString());
        core.shutdown();
    }

    // While a file plays, libmpv refuses a graph it cannot build: the writer
    // hears it at once and its previous segment stays, as does the sound.
    void refusedWhilePlaying()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(playLooping(core, MediaFixtures::clip()));
        FilterChain *af = core.audioFilters();
        QVERIFY(af->setSegment(FilterChain::RoomLabel, kHalf));
        QVERIFY(af->setSegment(FilterChain::EqualizerLabel, kEq));
        QSignalSpy failed(af, &FilterChain::segmentFailed);

        QVERIFY(!af->setSegment(FilterChain::RoomLabel, kBroken));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), FilterChain::RoomLabel);
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
        QCOMPARE(af->segment(FilterChain::RoomLabel), kHalf);
        QCOMPARE(chainLabels(core, QStringLiteral("af")),
                 (QStringList{FilterChain::RoomLabel, FilterChain::EqualizerLabel}));
        QVERIFY(audioPlays(core));

        // libmpv's log of that refusal is not taken for a new failure.
        QSignalSpy restarted(&core, &MpvCore::playbackStarted);
        core.seek(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(restarted.count() > 0, 30000);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(chainLabels(core, QStringLiteral("af")),
                 (QStringList{FilterChain::RoomLabel, FilterChain::EqualizerLabel}));

        // The same for the picture.
        FilterChain *vf = core.videoFilters();
        QSignalSpy videoFailed(vf, &FilterChain::segmentFailed);
        QVERIFY(vf->setSegment(FilterChain::ProjectionLabel, QStringLiteral("v360=input=equirect:output=flat")));
        QVERIFY(!vf->setSegment(FilterChain::ProjectionLabel,
                                QStringLiteral("v360=input=equirect:output=flat:h_fov=wide")));
        QCOMPARE(videoFailed.count(), 1);
        QCOMPARE(chainLabels(core, QStringLiteral("vf")), (QStringList{FilterChain::ProjectionLabel}));
        core.shutdown();
    }

    // A writer that changes its segment often does not wait for libmpv: the
    // segment reads as the new filter at once, libmpv takes the changes in
    // order, and a refused one in a burst leaves what libmpv last accepted.
    void changedWithoutWaitingWhilePlaying()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(playLooping(core, MediaFixtures::clip()));
        FilterChain *af = core.audioFilters();
        QVERIFY(af->setSegment(FilterChain::RoomLabel, kHalf));
        QSignalSpy failed(af, &FilterChain::segmentFailed);
        const QStringList both{FilterChain::RoomLabel, FilterChain::EqualizerLabel};

        af->setSegmentSoon(FilterChain::EqualizerLabel, kEq);
        QCOMPARE(af->segment(FilterChain::EqualizerLabel), kEq);
        QTRY_COMPARE_WITH_TIMEOUT(chainLabels(core, QStringLiteral("af")), both, 30000);

        // A refusal in the middle of a burst: the last change stands.
        af->setSegmentSoon(FilterChain::EqualizerLabel, kQuieter);
        af->setSegmentSoon(FilterChain::EqualizerLabel, kBroken);
        af->setSegmentSoon(FilterChain::EqualizerLabel, kHalf);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QCOMPARE(failed.at(0).at(0).toString(), FilterChain::EqualizerLabel);
        QCOMPARE(af->segment(FilterChain::EqualizerLabel), kHalf);

        // A refusal last: the chain goes back to the change before it.
        af->setSegmentSoon(FilterChain::EqualizerLabel, kQuieter);
        af->setSegmentSoon(FilterChain::EqualizerLabel, kBroken);
        QCOMPARE(af->segment(FilterChain::EqualizerLabel), kBroken);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(af->segment(FilterChain::EqualizerLabel), kQuieter, 30000);
        QCOMPARE(chainLabels(core, QStringLiteral("af")), both);
        QVERIFY(audioPlays(core));
        QCOMPARE(af->segment(FilterChain::RoomLabel), kHalf);
        core.shutdown();
    }

    // While idle libmpv takes any well-formed graph; the next file's sound
    // (picture) fails to start. The owner of the broken segment hears of it,
    // the other writers' segments stay, and the file's track comes back.
    // libmpv builds the picture before the sound: a picture chain that fails
    // there leaves nothing running and ends the file. Everything is then held
    // back, so the file played again runs, and the broken segment is named
    // as soon as the picture does.
    void refusedWhenTheNextFileStarts_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("audio") << false;
        QTest::newRow("video") << true;
    }
    void refusedWhenTheNextFileStarts()
    {
        QFETCH(bool, video);
        MpvCore core;
        QVERIFY(core.initialize(0));
        FilterChain *chain = video ? core.videoFilters() : core.audioFilters();
        const QString property = chain->propertyName();
        const QString first = video ? QStringLiteral("@sharpen") : FilterChain::EqualizerLabel;
        const QString broken = video ? FilterChain::ProjectionLabel : FilterChain::RoomLabel;
        const QString last = video ? QStringLiteral("@mirror") : FilterChain::PluginsLabel;
        QSignalSpy failed(chain, &FilterChain::segmentFailed);
        QVERIFY(chain->setSegment(first, video ? FilterGraph::lavfi({QStringLiteral("unsharp")}) : kEq));
        QVERIFY(chain->setSegment(broken, kBroken));
        QVERIFY(chain->setSegment(last, video ? FilterGraph::lavfi({QStringLiteral("hflip")}) : kHalf));
        QCOMPARE(failed.count(), 0);

        core.setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        // A video whose chain cannot be built ends before it plays: it is
        // played again without the segments, which then go back one by one.
        QVERIFY(core.loadFile(MediaFixtures::clip()));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QCOMPARE(failed.at(0).at(0).toString(), broken);
        QCOMPARE(chainLabels(core, property), (QStringList{first, last}));
        QCOMPARE(chain->labels(), (QStringList{first, last}));
        const QString track = video ? QStringLiteral("current-tracks/video/id") : QStringLiteral("current-tracks/audio/id");
        QTRY_VERIFY_WITH_TIMEOUT(core.property(track).isValid(), 30000);
        core.shutdown();
    }

    // An audio file whose sound cannot start ends at once. It is played
    // again without the segments, and the broken one is named as soon as
    // sound runs; the file is not reported as failed.
    void refusedAtAnAudioFileThatEnds()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        FilterChain *af = core.audioFilters();
        QSignalSpy failed(af, &FilterChain::segmentFailed);
        QVERIFY(af->setSegment(FilterChain::EqualizerLabel, kEq));
        QVERIFY(af->setSegment(FilterChain::RoomLabel, kBroken));

        QSignalSpy loadFailed(&core, &MpvCore::loadFailed);
        QVERIFY(playLooping(core, MediaFixtures::toneWav()));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QCOMPARE(failed.at(0).at(0).toString(), FilterChain::RoomLabel);
        QCOMPARE(chainLabels(core, QStringLiteral("af")), (QStringList{FilterChain::EqualizerLabel}));
        QVERIFY(audioPlays(core));
        QCOMPARE(loadFailed.count(), 0);
        core.shutdown();
    }

    // libmpv's log may say the track was given up before the file's end
    // arrives, or after it: either way a file that ended before it played
    // is taken for the chain's failure, so the engine plays it again without
    // the segments.
    void failedStartSeenInEitherOrder_data()
    {
        QTest::addColumn<bool>("logFirst");
        QTest::newRow("log, then the end") << true;
        QTest::newRow("the end, then the log") << false;
    }
    void failedStartSeenInEitherOrder()
    {
        QFETCH(bool, logFirst);
        MpvCore core;
        QVERIFY(core.initialize(0));
        FilterChain *vf = core.videoFilters();
        QVERIFY(vf->setSegment(FilterChain::LutLabel, FilterGraph::lavfi({QStringLiteral("hflip")})));
        vf->handleFileStarted();
        if (logFirst)
            vf->handleLogLine(QStringLiteral("cplayer"), QStringLiteral("Video: no video"));
        QVERIFY(vf->takeOutAfterFailedStart(true));
        if (!logFirst)
            vf->handleLogLine(QStringLiteral("cplayer"), QStringLiteral("Video: no video"));
        // Out of libmpv's chain, waiting to go back once a file plays.
        QCOMPARE(chainLabels(core, QStringLiteral("vf")), QStringList());
        core.shutdown();
    }

    // The checked command reports libmpv's verdict; the plain one stays
    // asynchronous and silent.
    void checkedCommand()
    {
        MpvCore core;
        QVERIFY(!core.commandChecked({QStringLiteral("af"), QStringLiteral("add"), kHalf})); // not started
        QVERIFY(core.initialize(0));
        QVERIFY(core.commandChecked({QStringLiteral("af"), QStringLiteral("add"), kHalf}));
        QVERIFY(!core.commandChecked({QStringLiteral("no-such-command")}));
        QVERIFY(!core.commandChecked({QStringLiteral("af"), QStringLiteral("add"), QStringLiteral("nosuchmpvfilter")}));
        quenlark::test::LogCapture log;
        QVERIFY(!core.commandChecked({QStringLiteral("run"), QStringLiteral("/bin/true")}));
        QCOMPARE(log.count(QStringLiteral("허용되지 않은 명령 차단")), 1);
        core.shutdown();
    }
};

QUENLARK_TEST_MAIN(TestFilterChain)
#include "tst_filterchain.moc"
