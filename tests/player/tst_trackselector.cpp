// The track selector against real libmpv: a Matroska file with two audio
// tracks and an embedded subtitle, plus an external subtitle that libmpv loads
// by itself from the same folder.
#include "player/TrackSelector.h"

#include "engine/MpvCore.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <mpv/client.h>

using quenlark::test::writeFile;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;

namespace {

// Collects the text of every row in order, so a whole combo can be checked against one expected
// list in a single QCOMPARE.
QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestTrackSelector : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // Copy of the fixture inside dir_ under the base name movie, so that externalSub_ shares its
    // folder and name. It is set once in initTestCase and shared by every test.
    QString movie_;
    // movie.ko.srt, next to movie_. Its full path is expected word for word in the tooltip of the
    // second subtitle row.
    QString externalSub_;

    // Video, an untitled six-channel AAC track without language, an English
    // AC-3 track and an embedded SubRip track titled in Hangul without language.
    static QString makeMovie()
    {
        // Written under the system temp path because makeMovie is static and cannot reach dir_. An
        // empty return tells initTestCase that the fixture could not be made.
        const QString srt = QDir::tempPath() + QStringLiteral("/embedded.srt");
        if (!writeFile(srt, "1\n00:00:00,000 --> 00:00:01,000\n첫 줄\n\n"))
            return {};
        // The maps put the inputs in the order video, first audio, second audio, subtitle. The AAC
        // track becomes aid 1, the AC-3 track aid 2 and the embedded text sid 1, so the external
        // file comes after it as sid 2. Only the second audio stream gets a language tag, which is
        // why the first one shows up as und.
        return MediaFixtures::make(
            QStringLiteral("trackselector.mkv"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=160x120:rate=10:duration=20"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=500:sample_rate=48000:duration=20"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=700:sample_rate=48000:duration=20"),
             QStringLiteral("-i"), srt,
             QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
             QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-map"), QStringLiteral("3:s"),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
             QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-c:a:0"), QStringLiteral("aac"), QStringLiteral("-ac:a:0"), QStringLiteral("6"),
             QStringLiteral("-c:a:1"), QStringLiteral("ac3"), QStringLiteral("-ac:a:1"), QStringLiteral("2"),
             QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=eng"),
             QStringLiteral("-c:s"), QStringLiteral("srt"),
             QStringLiteral("-metadata:s:s:0"), QStringLiteral("title=우리말 자막")});
    }

    // The track of a type playing as the engine last announced it (what the
    // selector shows); libmpv switches tracks on its own thread.
    static int announced(const MpvCore &core, const char *type)
    {
        // Reads the track list the engine last announced rather than the aid and sid properties.
        // The tests therefore wait on exactly what the selector will see once libmpv's thread has
        // reported the switch.
        return TrackSelector::mainSelection(core.trackList(), QString::fromLatin1(type));
    }

    // Loads the movie into a fresh engine wired to the selector and pauses it
    // once it plays, with the engine's per-file video steps done: the tests
    // switch tracks of a file that is playing, not of one still starting.
    bool start(MpvCore &core, TrackSelector &selector)
    {
        // If the engine fails to start, the helper returns false so that the caller's QVERIFY
        // stops the test.
        if (!core.initialize(0))
            return false;
        // setCore comes before loadFile so that the selector is already attached when the file's
        // first track notices arrive.
        selector.setCore(&core);
        // Both spies exist before loadFile, so signals sent soon after loading are not missed.
        QSignalSpy video(&core, &MpvCore::videoInfoChanged);
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        core.loadFile(movie_, false);
        // Waits for both signals, in either order, for up to kEventPatienceMs. A timeout returns
        // false.
        if (!QTest::qWaitFor([&] { return !video.isEmpty() && !started.isEmpty(); },
                             quenlark::test::kEventPatienceMs))
            return false;
        // Pausing holds the 20-second clip in place while tracks are switched.
        core.setProperty(QStringLiteral("pause"), true);
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        quenlark::test::useHeadlessVideo();
        QVERIFY(dir_.isValid());
        const QString made = makeMovie();
        QVERIFY(!made.isEmpty());
        // The fixture is copied as movie.mkv so that its base name matches movie.ko.srt.
        movie_ = dir_.filePath(QStringLiteral("movie.mkv"));
        QVERIFY(QFile::copy(made, movie_));
        externalSub_ = dir_.filePath(QStringLiteral("movie.ko.srt"));
        // libmpv takes the language ko from the .ko. part of this name. The second subtitle row
        // therefore shows plain Korean, not the guessed label.
        QVERIFY(writeFile(externalSub_, "1\n00:00:00,000 --> 00:00:01,500\n외부 자막\n\n"));
    }

    void rowsOfARealFile()
    {
        MpvCore core;
        TrackSelector selector;
        QVERIFY(start(core, selector));
        // Choose tracks behind the selector's back, then let it mirror them.
        QCOMPARE(mpv_set_property_string(core.handle(), "aid", "2"), 0);
        QCOMPARE(mpv_set_property_string(core.handle(), "sid", "1"), 0);
        // The property write returns before libmpv has switched. Polling the announced list avoids
        // racing its thread.
        QTRY_VERIFY_WITH_TIMEOUT(announced(core, "audio") == 2 && announced(core, "sub") == 1,
                                 quenlark::test::kEventPatienceMs);
        // Called directly, so the rebuild happens now rather than whenever the track notice is
        // delivered.
        selector.onTracksChanged();

        // Audio rows read id, codec, channel count and language in brackets. The untagged AAC
        // track shows und.
        QCOMPARE(itemTexts(selector.audioCombo()),
                 QStringList({QStringLiteral("1: AAC 6ch [und]"), QStringLiteral("2: AC3 2ch [eng]")}));
        // The subtitle list starts with an extra none row. The embedded track has no language
        // metadata, so its Hangul title gives the guessed Korean label. The external file is
        // labelled from its ko tag and named by its file name.
        QCOMPARE(itemTexts(selector.subtitleCombo()),
                 QStringList({QStringLiteral("자막 없음"),
                              QStringLiteral("#1  한국어(추정) · 우리말 자막 · SRT"),
                              QStringLiteral("#2  한국어 · movie.ko.srt · SRT")}));

        QComboBox *audio = selector.audioCombo();
        QComboBox *subs = selector.subtitleCombo();
        // Item data holds the libmpv track id. The subtitle none row carries 0, so here a subtitle
        // row index equals its id, while audio rows are one below their ids.
        QCOMPARE(audio->itemData(0).toInt(), 1);
        QCOMPARE(audio->itemData(1).toInt(), 2);
        QCOMPARE(subs->itemData(0).toInt(), 0);
        QCOMPARE(subs->itemData(1).toInt(), 1);
        QCOMPARE(subs->itemData(2).toInt(), 2);
        // The current rows follow the ids written earlier: aid 2 is audio row 1 and sid 1 is
        // subtitle row 1.
        QCOMPARE(audio->currentIndex(), 1);
        QCOMPARE(subs->currentIndex(), 1);

        QCOMPARE(subs->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("자막을 표시하지 않습니다."));
        // Tooltip lines give the track number, the raw language metadata and the format, then the
        // title for the embedded track or the full file path for the external one.
        QCOMPARE(subs->itemData(1, Qt::ToolTipRole).toString(),
                 QStringLiteral("트랙 #1\n언어 메타데이터: und\n형식: SRT\n제목: 우리말 자막"));
        QCOMPARE(subs->itemData(2, Qt::ToolTipRole).toString(),
                 QStringLiteral("트랙 #2\n언어 메타데이터: ko\n형식: SRT\n파일: ") + externalSub_);

        // With the file gone the lists fall back to their "none" entries.
        QSignalSpy tracks(&core, &MpvCore::tracksChanged);
        core.stop();
        // Waits until the engine announces an empty list, so the rebuild sees no file.
        QTRY_VERIFY_WITH_TIMEOUT(core.trackList().isEmpty(), quenlark::test::kEventPatienceMs);
        selector.onTracksChanged();
        QCOMPARE(itemTexts(audio), QStringList{QStringLiteral("오디오 없음")});
        QCOMPARE(itemTexts(subs), QStringList{QStringLiteral("자막 없음")});
        // The audio none row also carries id 0, the same as the subtitle none row.
        QCOMPARE(audio->itemData(0).toInt(), 0);
    }

    void rebuildNeverWritesTracks()
    {
        MpvCore core;
        TrackSelector selector;
        QVERIFY(start(core, selector));
        // No audio track and the external subtitle: refilling the combos moves
        // their current index through other entries, which must not be written.
        QCOMPARE(mpv_set_property_string(core.handle(), "aid", "no"), 0);
        QCOMPARE(mpv_set_property_string(core.handle(), "sid", "2"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(announced(core, "sub") == 2 && announced(core, "audio") == 0,
                                 quenlark::test::kEventPatienceMs);
        // A second rebuild over combos that are already filled must also leave aid and sid as they
        // were.
        for (int i = 0; i < 2; ++i) {
            selector.onTracksChanged();
            QCOMPARE(mpvText(core, "aid"), QStringLiteral("no"));
            QCOMPARE(mpvText(core, "sid"), QStringLiteral("2"));
        }
        // Audio shows its first entry when nothing matches; subtitles the current one.
        QCOMPARE(selector.audioCombo()->currentIndex(), 0);
        QCOMPARE(selector.subtitleCombo()->currentData().toInt(), 2);

        // The engine's own track change notice rebuilds too, still without writes.
        QSignalSpy tracks(&core, &MpvCore::tracksChanged);
        QCOMPARE(mpv_set_property_string(core.handle(), "sid", "1"), 0);
        // The test does not call onTracksChanged after this wait. Any change in the combo
        // therefore comes from the selector's own link to the core, set up in setCore.
        QVERIFY(tracks.wait(quenlark::test::kEventPatienceMs));
        // The file's own text track is shown once it has been read.
        // On a failure, say what libmpv had: a subtitle other than 1, or no file.
        QTRY_VERIFY2_WITH_TIMEOUT(selector.subtitleCombo()->currentData().toInt() == 1,
                                  qPrintable(QStringLiteral("sid=%1 idle=%2 tracks=%3")
                                                 .arg(mpvText(core, "sid"), mpvText(core, "idle-active"))
                                                 .arg(core.property(QStringLiteral("track-list")).toList().size())),
                                  quenlark::test::kEventPatienceMs);
        // aid stays no, so the rebuild triggered by the engine's notice wrote no audio choice.
        QCOMPARE(mpvText(core, "aid"), QStringLiteral("no"));
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(core, "sid"), QStringLiteral("1"), quenlark::test::kEventPatienceMs);
    }

    void choicesWriteTheEngine()
    {
        MpvCore core;
        TrackSelector selector;
        QVERIFY(start(core, selector));
        QCOMPARE(mpv_set_property_string(core.handle(), "sid", "2"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(announced(core, "sub"), 2, quenlark::test::kEventPatienceMs);
        selector.onTracksChanged();
        QComboBox *subs = selector.subtitleCombo();
        QComboBox *audio = selector.audioCombo();

        subs->setCurrentIndex(0); // "자막 없음"
        // Choosing the none row is read back at once, with no wait, as no.
        QCOMPARE(mpvText(core, "sid"), QStringLiteral("no"));
        subs->setCurrentIndex(1);
        // The file's own text track comes on once it has been read.
        QTRY_COMPARE_WITH_TIMEOUT(mpvText(core, "sid"), QStringLiteral("1"), quenlark::test::kEventPatienceMs);
        // Audio rows map to ids 1 and 2, so row 1 writes aid 2 and row 0 writes aid 1. Both are
        // read back at once.
        audio->setCurrentIndex(1);
        QCOMPARE(mpvText(core, "aid"), QStringLiteral("2"));
        audio->setCurrentIndex(0);
        QCOMPARE(mpvText(core, "aid"), QStringLiteral("1"));
    }

    void mainSelection_data()
    {
        QTest::addColumn<QVariantList>("tracks");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("expected");
        // Builds one track-list entry with the keys the selector reads. main-selection is added
        // only when it is given, so the "selected without an order" row checks a track that lacks
        // it.
        const auto track = [](int id, const char *type, bool selected, QVariant main = {}) {
            QVariantMap t{{QStringLiteral("id"), id},
                          {QStringLiteral("type"), QString::fromLatin1(type)},
                          {QStringLiteral("selected"), selected}};
            if (main.isValid())
                t.insert(QStringLiteral("main-selection"), main);
            return QVariant(t);
        };
        // Audio 1 and subtitle 1 share id 1. Subtitle 1 has main-selection 1 and subtitle 2 has
        // main-selection 0. For sub the result is therefore 2 and for audio it is 1, showing that
        // the match uses both the type and main-selection 0.
        const QVariantList both{track(1, "audio", true, 0), track(1, "sub", true, 1), track(2, "sub", true, 0)};
        QTest::newRow("the main subtitle, not the secondary") << both << "sub" << 2;
        QTest::newRow("audio by type, same id as a subtitle") << both << "audio" << 1;
        // A selected subtitle whose only main-selection is 1 gives 0, the value meaning no track.
        QTest::newRow("only the secondary subtitle") << QVariantList{track(3, "sub", true, 1)} << "sub" << 0;
        QTest::newRow("none selected") << QVariantList{track(1, "audio", false)} << "audio" << 0;
        // A selected track without main-selection still counts and returns its own id, 4.
        QTest::newRow("selected without an order") << QVariantList{track(4, "sub", true)} << "sub" << 4;
        QTest::newRow("no tracks") << QVariantList{} << "video" << 0;
    }

    void mainSelection()
    {
        QFETCH(QVariantList, tracks);
        QFETCH(QString, type);
        QFETCH(int, expected);
        QCOMPARE(TrackSelector::mainSelection(tracks, type), expected);
    }

    void languageLabel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("label");
        // Known tags are trimmed and matched without regard to case. They may be two- or
        // three-letter codes, English names or have a region suffix such as ko-KR.
        QTest::newRow("ko") << "ko" << "" << "한국어";
        QTest::newRow("KO with spaces") << "  KO " << "" << "한국어";
        QTest::newRow("kor") << "kor" << "" << "한국어";
        QTest::newRow("korean") << "Korean" << "" << "한국어";
        QTest::newRow("ko-kr") << "ko-KR" << "" << "한국어";
        QTest::newRow("eng") << "eng" << "" << "English";
        QTest::newRow("english") << "English" << "" << "English";
        QTest::newRow("jpn") << "jpn" << "" << "日本語";
        QTest::newRow("japanese") << "japanese" << "" << "日本語";
        QTest::newRow("chi") << "chi" << "" << "中文";
        QTest::newRow("cht") << "CHT" << "" << "中文";
        QTest::newRow("zho") << "zho" << "" << "中文";
        // A known, non-empty language wins over the hint: fre stays fre even though the hint names
        // a .ko. file.
        QTest::newRow("fre unchanged") << "fre" << "movie.ko.srt" << "fre";
        // An unknown tag comes back exactly as given, untrimmed and with its case kept.
        QTest::newRow("other tag keeps case and spaces") << " Fre " << "" << " Fre ";
        // The hint is searched only when the language is und or empty. ko or kor counts when it is
        // bounded by dots, dashes, underscores or brackets. korean also counts anywhere in the
        // hint, as does Hangul text. Any of these gives the guessed label.
        QTest::newRow("und, external .ko.") << "und" << " /films/movie.ko.srt" << "한국어(추정)";
        QTest::newRow("empty, _kor_") << "" << "x_kor_y.srt" << "한국어(추정)";
        QTest::newRow("empty, -ko-") << "" << "x-ko-y.ass" << "한국어(추정)";
        QTest::newRow("empty, [KO]") << "" << "Movie [KO].srt" << "한국어(추정)";
        QTest::newRow("empty, .kor.") << "" << "a.KOR.srt" << "한국어(추정)";
        QTest::newRow("empty, -kor-") << "" << "a-kor-b" << "한국어(추정)";
        QTest::newRow("empty, _ko_") << "" << "a_ko_b" << "한국어(추정)";
        QTest::newRow("empty, korean") << "" << "KoreanSubs" << "한국어(추정)";
        QTest::newRow("empty, 한국") << "" << "한국 " << "한국어(추정)";
        QTest::newRow("und, Hangul title") << "UND" << "자막 " << "한국어(추정)";
        // .en. in the hint, or ko inside a word such as kodak, is not a marker, so the label falls
        // back to unspecified.
        QTest::newRow("und, nothing") << "und" << "Commentary /a/movie.en.srt" << "언어 미지정";
        QTest::newRow("empty, ko without dots") << "" << "kodak.srt" << "언어 미지정";
        QTest::newRow("empty, empty") << "" << " " << "언어 미지정";
    }

    void languageLabel()
    {
        QFETCH(QString, language);
        QFETCH(QString, hint);
        QFETCH(QString, label);
        QCOMPARE(TrackSelector::languageLabel(language, hint), label);
    }

    void subtitleFormatName_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("name");
        // Codec names are trimmed and matched without regard to case onto short display names.
        // Aliases such as ssa and ass, or sami and smi, give the same name.
        QTest::newRow("subrip") << "subrip" << "SRT";
        QTest::newRow("srt") << " SRT " << "SRT";
        QTest::newRow("ass") << "ass" << "ASS";
        QTest::newRow("ssa") << "ssa" << "ASS";
        QTest::newRow("sami") << "sami" << "SMI";
        QTest::newRow("smi") << "smi" << "SMI";
        QTest::newRow("webvtt") << "webvtt" << "VTT";
        QTest::newRow("vtt") << "vtt" << "VTT";
        QTest::newRow("pgs") << "hdmv_pgs_subtitle" << "PGS";
        QTest::newRow("pgs short") << "PGS" << "PGS";
        // An empty or blank codec gives the generic subtitle word.
        QTest::newRow("empty") << "" << "자막";
        QTest::newRow("blank") << "  " << "자막";
        // An unknown codec is returned in upper case.
        QTest::newRow("dvd") << "dvd_subtitle" << "DVD_SUBTITLE";
    }

    void subtitleFormatName()
    {
        QFETCH(QString, codec);
        QFETCH(QString, name);
        QCOMPARE(TrackSelector::subtitleFormatName(codec), name);
    }
};

QUENLARK_TEST_MAIN(TestTrackSelector)
#include "tst_trackselector.moc"
