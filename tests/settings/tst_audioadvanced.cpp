// The advanced audio page on a real engine: room correction convolves the
// sound with the chosen impulse response at the chosen gain, whatever the
// file is called, refused graphs show an error, and plug-ins change the sound.
// The sound is judged from what libmpv actually writes out (its PCM file
// output), not from the filter text.
#include "base/FilterGraph.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "platform/AudioPlugins.h"
#include "settings/AudioAdvancedWidget.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <mpv/client.h>

#include <cmath>

using quenlark::test::LogCapture;
using quenlark::test::MediaFixtures;

namespace {

const QString kLv2Decimator = QStringLiteral("/usr/lib/lv2/decimator-swh.lv2/plugin-linux.so");
const QString kLadspaDecimator = QStringLiteral("/usr/lib/ladspa/decimator_1202.so");

// Every engine of the test writes its sound, as 16-bit stereo samples, to
// the file named here.
QString g_pcmFile;

void useFileAudio(const QString &pcmFile)
{
    g_pcmFile = pcmFile;
    MpvCore::setPreInitializeHookForTesting([](mpv_handle *h) {
        mpv_set_option_string(h, "vo", "null");
        mpv_set_option_string(h, "ao", "pcm");
        mpv_set_option_string(h, "ao-pcm-file", g_pcmFile.toUtf8().constData());
        mpv_set_option_string(h, "ao-pcm-waveheader", "no");
        mpv_set_option_string(h, "audio-format", "s16");
        mpv_set_option_string(h, "audio-channels", "stereo");
    });
}

// The peak of the written sound, 0..1, leaving out its first 0.3 s (filters
// settle there) .
double peakOf(const QString &pcmFile)
{
    QFile file(pcmFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    const qsizetype skip = qsizetype(0.3 * 44100 * 2);
    int peak = 0;
    for (qsizetype i = skip; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return count > skip ? peak / 32768.0 : -1;
}

QLabel *roomStatus(AudioAdvancedWidget &page)
{
    for (QLabel *label : page.findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("활성화")) || label->text().startsWith(QStringLiteral("오류"))
            || label->text().contains(QStringLiteral("비활성")))
            return label;
    }
    return nullptr;
}

QCheckBox *convolutionBox(AudioAdvancedWidget &page)
{
    for (QCheckBox *box : page.findChildren<QCheckBox *>()) {
        if (box->text() == QStringLiteral("컨볼루션 룸 코렉션 활성화"))
            return box;
    }
    return nullptr;
}

bool audioPlays(const MpvCore &core)
{
    return core.property(QStringLiteral("current-tracks/audio/id")).isValid();
}

} // namespace

class TestAudioAdvanced : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch_;

    // Plays the tone once to its end through the engine (with whatever the
    // page set) and returns the peak libmpv wrote out.
    double playToneThrough(const std::function<void(MpvCore &)> &prepare, const QString &name)
    {
        const QString pcm = scratch_.filePath(name + QStringLiteral(".pcm"));
        QFile::remove(pcm);
        useFileAudio(pcm);
        {
            MpvCore core;
            if (!core.initialize(0))
                return -1;
            prepare(core);
            QSignalSpy ended(&core, &MpvCore::playbackEnded);
            core.loadFile(MediaFixtures::toneWav());
            if (!ended.wait(quenlark::test::kEventPatienceMs))
                return -1;
            core.shutdown(); // the file is complete once the output has closed
        }
        return peakOf(pcm);
    }

    // The peak through room correction with the unit impulse at 0 dB:
    // libavfilter resamples the 48 kHz response to the tone's rate, which
    // changes its level by a fixed factor; the trim scales from there.
    double roomUnityPeak()
    {
        static double peak = -1;
        if (peak < 0)
            peak = playToneThrough(
                [](MpvCore &core) {
                    AudioAdvancedWidget page(&core);
                    page.chooseIrFile(MediaFixtures::impulseWav());
                    convolutionBox(page)->setChecked(true);
                },
                QStringLiteral("unity"));
        return peak;
    }

    double referencePeak()
    {
        static double peak = -1;
        if (peak < 0)
            peak = playToneThrough([](MpvCore &) {}, QStringLiteral("reference"));
        return peak;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        QVERIFY(!MediaFixtures::toneWav().isEmpty());
        QVERIFY(!MediaFixtures::impulseWav().isEmpty());
        QVERIFY(referencePeak() > 0.05);
        // The sound passes the graph, neither silenced nor blown up.
        QVERIFY2(roomUnityPeak() > referencePeak() / 2 && roomUnityPeak() < referencePeak() * 2.5,
                 qPrintable(QString::number(roomUnityPeak() / referencePeak())));
    }

    void init() { quenlark::test::clearPlayerStores(); }

    void gainTable_data()
    {
        QTest::addColumn<int>("db");
        QTest::addColumn<QString>("linear");
        QTest::newRow("0 dB") << 0 << "1.0000";
        QTest::newRow("-6 dB") << -6 << "0.5012";
        QTest::newRow("+12 dB") << 12 << "3.9811";
    }
    // The gain trim scales what is heard by the stated factor; the impulse
    // response (one unit sample) leaves the sound otherwise as it was.
    void gainTable()
    {
        QFETCH(int, db);
        QFETCH(QString, linear);
        QCOMPARE(AudioAdvancedWidget::linearGain(db), linear);
        // The tone peaks near 1/11 of full scale, so +12 dB does not clip.
        const double peak = playToneThrough(
            [db](MpvCore &core) {
                AudioAdvancedWidget page(&core);
                page.chooseIrFile(MediaFixtures::impulseWav());
                page.onGainChanged(db);
                convolutionBox(page)->setChecked(true);
                QVERIFY(roomStatus(page)->text().startsWith(QStringLiteral("활성화: impulse.wav")));
                QCOMPARE(core.audioFilters()->labels(), QStringList{FilterChain::RoomLabel});
            },
            QStringLiteral("gain%1").arg(db));
        QVERIFY(peak > 0);
        QVERIFY2(std::abs(peak / roomUnityPeak() - linear.toDouble()) < 0.03 * linear.toDouble(),
                 qPrintable(QStringLiteral("peak ratio %1").arg(peak / roomUnityPeak())));
    }

    void awkwardFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("apostrophe") << "it's room.wav";
        QTest::newRow("comma") << "room,left.wav";
        QTest::newRow("brackets") << "room[1](2).wav";
        QTest::newRow("colon and semicolon") << "room:a;b.wav";
        QTest::newRow("backslash") << "room\\x\\'.wav";
        QTest::newRow("korean") << "거실 보정.wav";
        // Unescaped, this would end the file name and add a silencing filter.
        QTest::newRow("crafted") << "x',volume=0[m];[m]anull,'y.wav";
    }
    // Whatever the impulse response is called, the graph runs it: the sound
    // comes out at the trimmed gain (a crafted name silences nothing), and
    // no filter fails.
    void awkwardFileNames()
    {
        QFETCH(QString, name);
        const QString ir = scratch_.filePath(name);
        QFile::remove(ir);
        QVERIFY(QFile::copy(MediaFixtures::impulseWav(), ir));
        LogCapture log;
        const double peak = playToneThrough(
            [ir](MpvCore &core) {
                AudioAdvancedWidget page(&core);
                page.chooseIrFile(ir);
                page.onGainChanged(-6);
                convolutionBox(page)->setChecked(true);
                QVERIFY(convolutionBox(page)->isChecked());
            },
            QStringLiteral("name"));
        QCOMPARE(log.count(QStringLiteral("필터 거부")), 0);
        QCOMPARE(log.count(QStringLiteral("no audio")), 0);
        QVERIFY2(std::abs(peak / roomUnityPeak() - 0.5012) < 0.03,
                 qPrintable(QStringLiteral("peak ratio %1").arg(peak / roomUnityPeak())));
    }

    // While a file plays libmpv builds the graph at once: a file that is no
    // audio is refused and the page says so; a missing file is caught first.
    void refusedGraphShowsError()
    {
        useFileAudio(scratch_.filePath(QStringLiteral("refused.pcm")));
        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        core.loadFile(MediaFixtures::toneWav());
        QVERIFY(started.wait(quenlark::test::kEventPatienceMs));
        QTRY_VERIFY(audioPlays(core));

        // A picture under a sound file's name: no WAV file.
        const QString notAudio = scratch_.filePath(QStringLiteral("picture.wav"));
        QFile::remove(notAudio);
        QVERIFY(QFile::copy(MediaFixtures::solidPicture(8, 8, QStringLiteral("png")), notAudio));
        AudioAdvancedWidget page(&core);
        QSignalSpy changed(&page, &AudioAdvancedWidget::convolutionChanged);
        page.chooseIrFile(notAudio);
        convolutionBox(page)->setChecked(true);
        QVERIFY(!convolutionBox(page)->isChecked());
        QVERIFY2(roomStatus(page)->text().startsWith(QStringLiteral("오류")), qPrintable(roomStatus(page)->text()));
        QCOMPARE(core.audioFilters()->labels(), QStringList());
        QVERIFY(audioPlays(core));
        QVERIFY(changed.isEmpty() || !changed.last().at(0).toBool());

        page.chooseIrFile(scratch_.filePath(QStringLiteral("gone.wav")));
        convolutionBox(page)->setChecked(true);
        QVERIFY(!convolutionBox(page)->isChecked());
        QCOMPARE(roomStatus(page)->text(), QStringLiteral("오류: IR 파일을 읽을 수 없습니다: gone.wav"));

        // A good file then works while it plays, and switching off takes
        // only the page's own segment out.
        QVERIFY(core.audioFilters()->setSegment(FilterChain::EqualizerLabel,
                                                FilterGraph::lavfi({QStringLiteral("volume=1")})));
        page.chooseIrFile(MediaFixtures::impulseWav());
        changed.clear();
        convolutionBox(page)->setChecked(true);
        QVERIFY(roomStatus(page)->text().startsWith(QStringLiteral("활성화")));
        QCOMPARE(changed.count(), 1);
        QVERIFY(changed.at(0).at(0).toBool());
        convolutionBox(page)->setChecked(false);
        QCOMPARE(roomStatus(page)->text(), QStringLiteral("컨볼루션 비활성화됨"));
        QCOMPARE(core.audioFilters()->labels(), QStringList{FilterChain::EqualizerLabel});
        core.shutdown();
    }

    void pluginFilters()
    {
        QVERIFY(QFileInfo::exists(kLv2Decimator));
        QVERIFY(QFileInfo::exists(kLadspaDecimator));
        QCOMPARE(AudioPlugins::filterFor(kLv2Decimator),
                 QStringLiteral("lv2=p=\\'http://plugin.org.uk/swh-plugins/decimator\\',aformat=channel_layouts=stereo"));
        QCOMPARE(AudioPlugins::filterFor(kLadspaDecimator),
                 QStringLiteral("ladspa=file=\\'/usr/lib/ladspa/decimator_1202.so\\':plugin=\\'decimator\\'"
                                ",aformat=channel_layouts=stereo"));
        QCOMPARE(AudioPlugins::filterFor(MediaFixtures::toneWav()), QString());
        QCOMPARE(AudioPlugins::lv2PluginUri("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                            "<urn:x:eq> a lv2:Plugin ; lv2:binary <eq.so> ."),
                 QStringLiteral("urn:x:eq"));
        QCOMPARE(AudioPlugins::lv2PluginUri("<urn:x:ui> a <http://lv2plug.in/ns/extensions/ui#X11UI> ."), QString());
    }

    // A chain of real plug-ins changes what is heard; files that are no
    // plug-in are left out; switching the chain off restores the sound.
    void pluginChainChangesTheSound()
    {
        for (const QString &plugin : {kLv2Decimator, kLadspaDecimator}) {
            const double peak = playToneThrough(
                [plugin](MpvCore &core) {
                    quenlark::test::clearPlayerStores(); // the list starts empty
                    AudioAdvancedWidget page(&core);
                    page.addPlugin(MediaFixtures::toneWav());
                    page.addPlugin(plugin);
                    page.findChild<QCheckBox *>(QStringLiteral("pluginChainCheck"))->setChecked(true);
                    page.findChild<QPushButton *>(QStringLiteral("vstApplyButton"))->click();
                    QCOMPARE(core.audioFilters()->labels(), QStringList{FilterChain::PluginsLabel});
                    bool shown = false;
                    for (QLabel *label : page.findChildren<QLabel *>())
                        shown = shown || label->text() == AudioPlugins::chainAppliedText().arg(1);
                    QVERIFY(shown);
                },
                QStringLiteral("plugin"));
            QVERIFY2(peak >= 0 && peak < referencePeak() / 4, qPrintable(QString::number(peak)));
        }
        // Stored in order, and switched off again.
        quenlark::test::clearPlayerStores();
        MpvCore core;
        QVERIFY(core.initialize(0));
        {
            AudioAdvancedWidget page(&core);
            page.addPlugin(kLv2Decimator);
            page.addPlugin(kLadspaDecimator);
            page.findChild<QCheckBox *>(QStringLiteral("pluginChainCheck"))->setChecked(true);
            page.applyVstChain();
            QCOMPARE(core.audioFilters()->labels(), QStringList{FilterChain::PluginsLabel});
            page.findChild<QCheckBox *>(QStringLiteral("pluginChainCheck"))->setChecked(false);
            page.applyVstChain();
            QCOMPARE(core.audioFilters()->labels(), QStringList());
        }
        QSettings store(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"));
        QCOMPARE(store.value(QStringLiteral("audio_advanced/vst_plugins")).toStringList(),
                 (QStringList{kLv2Decimator, kLadspaDecimator}));
        core.shutdown();
    }

    // Opening the page shows what was stored and writes nothing back; a
    // stored "on" switches room correction on at once.
    void storedSettingsShown()
    {
        {
            QSettings store(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"));
            store.setValue(QStringLiteral("audio_advanced/gain_db"), 3);
            store.setValue(QStringLiteral("audio_advanced/ir_path"), MediaFixtures::impulseWav());
            store.setValue(QStringLiteral("audio_advanced/conv_enabled"), true);
            store.setValue(QStringLiteral("audio_advanced/vst_plugins"), QStringList{QStringLiteral("a.so")});
        }
        MpvCore core;
        QVERIFY(core.initialize(0));
        AudioAdvancedWidget page(&core);
        QCOMPARE(page.gainDb(), 3);
        bool gainShown = false;
        for (QLabel *label : page.findChildren<QLabel *>())
            gainShown = gainShown || label->text() == QStringLiteral("+3 dB");
        QVERIFY(gainShown);
        QVERIFY(convolutionBox(page)->isChecked());
        QCOMPARE(core.audioFilters()->labels(), QStringList{FilterChain::RoomLabel});
        QCOMPARE(page.findChild<QListWidget *>()->count(), 1);
        QSettings store(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"));
        QCOMPARE(store.value(QStringLiteral("audio_advanced/vst_plugins")).toStringList(),
                 QStringList{QStringLiteral("a.so")});
        core.shutdown();
    }
};

QUENLARK_TEST_MAIN(TestAudioAdvanced)
#include "tst_audioadvanced.moc"
