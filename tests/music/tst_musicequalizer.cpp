// The music view's equaliser through real libmpv: the sound written by
// libmpv's PCM file output, measured. A band raised by 6 dB raises a tone at
// that band by about 6 dB, on the next file as well; switching the equaliser
// off brings the original level back.
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "music/EqPanel.h"
#include "music/MusicWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

using quenlark::test::MediaFixtures;

namespace {

// The samples of a WAV file as floats in -1..1 (16- and 32-bit integer PCM,
// 32-bit float; plain or extensible format), all channels interleaved.
QList<float> wavSamples(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    int format = 0, bits = 0;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        quint32 size = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            format = qFromLittleEndian<quint16>(bytes.constData() + body);
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
            if (format == 0xFFFE && body + 26 <= bytes.size())
                format = qFromLittleEndian<quint16>(bytes.constData() + body + 24);
        } else if (id == "data") {
            // A file cut short keeps a header that claims more (or nothing).
            if (size == 0 || body + qsizetype(size) > bytes.size())
                size = quint32(bytes.size() - body);
            QList<float> samples;
            const char *p = bytes.constData() + body;
            if (bits == 16) {
                for (quint32 i = 0; i + 2 <= size; i += 2)
                    samples << qFromLittleEndian<qint16>(p + i) / 32768.0f;
            } else if (bits == 32 && format == 3) {
                for (quint32 i = 0; i + 4 <= size; i += 4)
                    samples << qFromLittleEndian<float>(p + i);
            } else if (bits == 32) {
                for (quint32 i = 0; i + 4 <= size; i += 4)
                    samples << float(qFromLittleEndian<qint32>(p + i) / 2147483648.0);
            }
            return samples;
        }
        pos = body + size + (size & 1);
    }
    return {};
}

// RMS level in dB of the part of the samples between the two fractions.
double levelDb(const QList<float> &samples, double from, double to)
{
    const qsizetype a = qsizetype(samples.size() * from);
    const qsizetype b = qsizetype(samples.size() * to);
    double sum = 0.0;
    for (qsizetype i = a; i < b; ++i)
        sum += double(samples[i]) * samples[i];
    return b > a ? 10.0 * std::log10(sum / double(b - a) + 1e-20) : -400.0;
}

} // namespace

class TestMusicEqualizer : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    // Plays `files` through a fresh engine whose sound goes to a WAV file,
    // after `prepare` set up the view, and returns the samples written.
    QList<float> playThrough(const QString &name, int files,
                             const std::function<void(MpvCore &, MusicWidget &)> &prepare)
    {
        const QString out = dir_.filePath(name);
        MpvCore::setPreInitializeHookForTesting([out](mpv_handle *h) {
            mpv_set_option_string(h, "vo", "null");
            mpv_set_option_string(h, "ao", "pcm");
            mpv_set_option_string(h, "ao-pcm-file", out.toUtf8().constData());
        });
        MpvCore core;
        if (!core.initialize(0))
            return {};
        MusicWidget view(&core);
        view.setTiming({.eqUpdateMs = 1});
        prepare(core, view);

        QSignalSpy started(&core, &MpvCore::playbackStarted);
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        for (int i = 0; i < files; ++i)
            core.loadFile(MediaFixtures::toneWav(), i > 0);
        const bool done = QTest::qWaitFor([&] { return ended.count() >= files; }, 60000);
        core.shutdown();
        MpvCore::setPreInitializeHookForTesting({});
        if (!done || started.isEmpty())
            return {};
        return wavSamples(out);
    }

    static void raiseOneKilohertz(MpvCore &core, MusicWidget &view)
    {
        view.eqPanel()->findChild<QSlider *>(QStringLiteral("eqBand5"))->setValue(60);
        QTRY_VERIFY_WITH_TIMEOUT(!core.audioFilters()->segment(FilterChain::EqualizerLabel).isEmpty(),
                                 quenlark::test::kEventPatienceMs);
    }

private Q_SLOTS:
    void init() { quenlark::test::clearPlayerStores(); }

    void bandRaisesTheToneAndOffRestoresIt()
    {
        QVERIFY(dir_.isValid());
        const QList<float> plain = playThrough(QStringLiteral("plain.wav"), 1, [](MpvCore &, MusicWidget &) {});
        QVERIFY2(plain.size() > 44100, "no sound written without the equaliser");
        const double base = levelDb(plain, 0.2, 0.8);
        QVERIFY2(base > -30.0, qPrintable(QString::number(base)));

        // Two files in a row: the filter built for the first must serve the
        // next one too (a chain libmpv cannot build leaves it silent).
        const QList<float> raised = playThrough(QStringLiteral("raised.wav"), 2,
                                                [](MpvCore &core, MusicWidget &view) {
                                                    raiseOneKilohertz(core, view);
                                                });
        QVERIFY2(raised.size() > plain.size() * 3 / 2, "the second file was not played");
        const double first = levelDb(raised, 0.1, 0.4);
        const double second = levelDb(raised, 0.6, 0.9);
        QVERIFY2(std::abs(first - base - 6.0) < 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(first).arg(base)));
        QVERIFY2(std::abs(second - base - 6.0) < 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(second).arg(base)));

        const QList<float> off = playThrough(QStringLiteral("off.wav"), 1, [](MpvCore &core, MusicWidget &view) {
            raiseOneKilohertz(core, view);
            view.eqPanel()->findChild<QPushButton *>(QStringLiteral("eqOn"))->click();
            QVERIFY(core.audioFilters()->segment(FilterChain::EqualizerLabel).isEmpty());
            QVERIFY(!core.audioFilters()->labels().contains(FilterChain::EqualizerLabel));
        });
        QVERIFY(off.size() > 44100);
        const double restored = levelDb(off, 0.2, 0.8);
        QVERIFY2(std::abs(restored - base) < 0.5, qPrintable(QStringLiteral("%1 vs %2").arg(restored).arg(base)));
    }

    // ON again puts the gains back; a burst of band changes (a preset)
    // reaches libmpv as one chain holding the whole preset.
    void onAgainAndPresetBurst()
    {
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(core.initialize(0));
        MusicWidget view(&core);
        view.setTiming({.eqUpdateMs = 1});
        FilterChain *af = core.audioFilters();
        QCOMPARE(af->segment(FilterChain::EqualizerLabel), QString()); // nothing until the user acts

        view.eqPanel()->applyPreset(2); // Bass Boost: four band changes
        const QString bass = MusicWidget::equalizerFilter({5, 4, 3, 1, 0, 0, 0, 0, 0, 0});
        QTRY_COMPARE_WITH_TIMEOUT(af->segment(FilterChain::EqualizerLabel), bass, quenlark::test::kEventPatienceMs);

        auto *on = view.eqPanel()->findChild<QPushButton *>(QStringLiteral("eqOn"));
        on->click();
        QCOMPARE(af->segment(FilterChain::EqualizerLabel), QString());
        view.eqPanel()->applyPreset(0); // changed while off: kept, not applied
        QCOMPARE(af->segment(FilterChain::EqualizerLabel), QString());
        on->click();
        QTRY_COMPARE_WITH_TIMEOUT(af->segment(FilterChain::EqualizerLabel),
                                  MusicWidget::equalizerFilter(QList<double>(10, 0.0)), quenlark::test::kEventPatienceMs);
        core.shutdown();
    }
};

QUENLARK_TEST_MAIN(TestMusicEqualizer)
#include "tst_musicequalizer.moc"
