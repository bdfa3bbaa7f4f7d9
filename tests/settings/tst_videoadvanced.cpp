// The advanced video page: a lookup table changes the picture on the real
// video surface, files that are no table are refused with a message before
// they reach the engine, switching off lasts, and the colour presets reach
// libmpv.
#include "app/MainWindow.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "engine/PlaybackQueue.h"
#include "settings/VideoAdvancedWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using quenlark::test::MediaFixtures;

namespace {

// A 2-point table sending every colour to one colour.
QByteArray solidCube(const char *rgb)
{
    QByteArray text = "TITLE \"solid\"\n# every input to one colour\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        text += QByteArray(rgb) + '\n';
    return text;
}

QCheckBox *lutBox(VideoAdvancedWidget &page)
{
    return page.findChild<QCheckBox *>();
}

QString statusText(VideoAdvancedWidget &page)
{
    for (QLabel *label : page.findChildren<QLabel *>()) {
        if (label->objectName().startsWith(QStringLiteral("settingsStatus")))
            return label->text();
    }
    return {};
}

bool nearBlue(const QColor &c)
{
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

} // namespace

class TestVideoAdvanced : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch_;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = scratch_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(scratch_.isValid()); }
    void init() { quenlark::test::clearPlayerStores(); }

    // The whole file is read as libavfilter's "lut3d" reads it: the size
    // line, the number of values, and that each is a number.
    void lutFileChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QByteArray threeDl = "# shaper\n0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n";
        for (int i = 0; i < 17 * 17 * 17; ++i)
            threeDl += "0 0 4095\n";
        QTest::newRow("cube") << "ok.cube" << solidCube("0 0 1") << "";
        QTest::newRow("cube with domain, comments, CRLF")
            << "domain.cube"
            << QByteArray("TITLE \"x\"\r\nDOMAIN_MIN 0 0 0\r\nDOMAIN_MAX 1 1 1\r\nLUT_3D_SIZE 2\r\n# data\r\n"
                          "0 0 1\r\n0 0 1\r\n\r\n0 0 1\r\n0 0 1\r\n1e-1 0 1\r\n0 0 1\r\n0 0 1\r\n0.0 0.0 1.0\r\n")
            << "";
        QTest::newRow("3dl") << "ok.3dl" << threeDl << "";
        QTest::newRow("no size line") << "corrupt.cube" << QByteArray("\x89PNG garbage\n0 0 1\n")
                                      << "오류: LUT_3D_SIZE 줄이 없어 3D LUT 파일이 아닙니다: corrupt.cube";
        QTest::newRow("size out of range") << "huge.cube" << QByteArray("LUT_3D_SIZE 9999\n")
                                           << "오류: LUT_3D_SIZE 값 '9999'은(는) 2~256 사이의 정수여야 합니다: huge.cube";
        QTest::newRow("too few values") << "short.cube" << QByteArray("LUT_3D_SIZE 2\n0 0 1\n0 0 1\n1 1 1\n")
                                        << "오류: 크기 2의 LUT에는 색상 값이 8줄 있어야 하는데 3줄뿐입니다: short.cube";
        QTest::newRow("not a number") << "broken.cube" << QByteArray("LUT_3D_SIZE 2\n0 0 1\n0 0 x\n")
                                      << "오류: 3번째 줄이 숫자 세 개(R G B)가 아닙니다: broken.cube";
        QTest::newRow("two numbers") << "pair.cube" << QByteArray("LUT_3D_SIZE 2\n0 0\n")
                                     << "오류: 2번째 줄이 숫자 세 개(R G B)가 아닙니다: pair.cube";
        QTest::newRow("not finite is a number") << "nan.cube" << QByteArray("LUT_3D_SIZE 2\nnan 0 1\n")
                                                << "오류: 크기 2의 LUT에는 색상 값이 8줄 있어야 하는데 1줄뿐입니다: nan.cube";
        QTest::newRow("size line indented") << "indented.cube" << QByteArray(" LUT_3D_SIZE 2\n0 0 1\n")
                                            << "오류: LUT_3D_SIZE 줄이 없어 3D LUT 파일이 아닙니다: indented.cube";
        QTest::newRow("line too long")
            << "long.cube" << QByteArray("LUT_3D_SIZE 2\n0 0 1 #" + QByteArray(600, 'x') + "\n")
            << "오류: 2번째 줄이 511바이트보다 길어 읽을 수 없습니다: long.cube";
        QTest::newRow("3dl cut short") << "short.3dl" << QByteArray("# shaper\n0 512 1023\n0 0 0\n")
                                       << "오류: .3dl LUT에는 색상 값이 4913줄 있어야 하는데 1줄뿐입니다: short.3dl";
        QTest::newRow("other format") << "table.lut" << solidCube("0 0 1") << "오류: 지원하지 않는 LUT 형식입니다 (.cube, .3dl): table.lut";
    }
    void lutFileChecks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QCOMPARE(VideoAdvancedWidget::checkLutFile(write(name, bytes)), problem);
        QCOMPARE(VideoAdvancedWidget::checkLutFile(scratch_.filePath(QStringLiteral("missing.cube"))),
                 QStringLiteral("오류: LUT 파일을 찾을 수 없습니다: missing.cube"));
    }

    // The check says yes exactly where libavfilter's lut3d filter (the one
    // libmpv runs) takes the file: each table is given to the real filter.
    void lutCheckAgreesWithFilter_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray values;
        for (int i = 0; i < 8; ++i)
            values += "0 0 1\n";
        const auto row = [&](const char *name, const QByteArray &bytes) { QTest::newRow(name) << bytes; };
        row("plain", "LUT_3D_SIZE 2\n" + values);
        row("space before LUT_3D_SIZE", " LUT_3D_SIZE 2\n" + values);
        row("LUT_3D_SIZE2", "LUT_3D_SIZE2\n" + values);
        row("LUT_3D_SIZE with a tab", "LUT_3D_SIZE\t2\n" + values);
        row("LUT_3D_SIZE in hex", "LUT_3D_SIZE 0x2\n" + values);
        row("LUT_3D_SIZE past an int", "LUT_3D_SIZE 4294967298\n" + values);
        row("indented TITLE", "LUT_3D_SIZE 2\n  TITLE \"x\"\n" + values);
        row("TITLE between values", "LUT_3D_SIZE 2\n0 0 1\nTITLE \"x\"\n" + values.mid(6));
        row("indented values", "LUT_3D_SIZE 2\n" + QByteArray(values).replace("0 0", "  0\t0"));
        row("value line over 511 bytes", "LUT_3D_SIZE 2\n0 0 1 #" + QByteArray(600, 'x') + "\n" + values);
        row("value line of 511 bytes", "LUT_3D_SIZE 2\n0 0 1 #" + QByteArray(503, 'x') + "\n" + values.mid(6));
        row("value line padded past 511", "LUT_3D_SIZE 2\n0 0 1" + QByteArray(600, ' ') + "\n" + values.mid(6));
        row("DOMAIN before the size, not numbers", "DOMAIN_MIN a b c\nLUT_3D_SIZE 2\n" + values);
        row("DOMAIN after the size, not numbers", "LUT_3D_SIZE 2\nDOMAIN_MAX 1 1\n" + values);
        row("DOMAIN after the size", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n" + values);
        row("DOMAIN_ of another name", "LUT_3D_SIZE 2\nDOMAIN_MID 0 0 0\n" + values);
        row("not finite", "LUT_3D_SIZE 2\nnan inf 1\n" + values.mid(6));
        row("exponent without digits", "LUT_3D_SIZE 2\n1e 0 1\n" + values.mid(6));
        row("hexadecimal values", "LUT_3D_SIZE 2\n0x1p-1 0 1\n" + values.mid(6));
        row("text after the numbers", "LUT_3D_SIZE 2\n0 0 1x\n" + values.mid(6));
        row("commas", "LUT_3D_SIZE 2\n0,0,1\n" + values.mid(6));
        row("one value short", "LUT_3D_SIZE 2\n" + values.mid(6));
        row("NUL ends a line", "LUT_3D_SIZE 2\n" + QByteArray("0 0 1\0garbage\n", 15) + values.mid(6));
        row("comment lines", "# x\nLUT_3D_SIZE 2\n   # indented\n\n" + values);
        row("no size line", "\x89PNG\n" + values);
    }

    void lutCheckAgreesWithFilter()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write(QStringLiteral("agree.cube"), bytes);
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(scratch_.path());
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=size=16x16:duration=0.04"), QStringLiteral("-vf"),
                      QStringLiteral("lut3d=file=agree.cube"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        QVERIFY(ffmpeg.waitForFinished(quenlark::test::kEventPatienceMs));
        QCOMPARE(ffmpeg.exitStatus(), QProcess::NormalExit);
        const bool filterTakesIt = ffmpeg.exitCode() == 0;
        const QString problem = VideoAdvancedWidget::checkLutFile(path);
        QVERIFY2(problem.isEmpty() == filterTakesIt,
                 qPrintable(QStringLiteral("filter %1, check: %2")
                                .arg(filterTakesIt ? QStringLiteral("takes it") : QStringLiteral("refuses it"),
                                     problem.isEmpty() ? QStringLiteral("takes it") : problem)));
    }

    // On the real surface: the table turns the picture blue; off brings the
    // picture back, and stays off at the next start.
    void lutChangesThePictureAndOffLasts()
    {
        quenlark::test::MainWindowFixture::useFreshSettingsWithoutResume();
        const QString cube = write(QStringLiteral("blue's table.cube"), solidCube("0 0 1"));
        {
            quenlark::test::MainWindowFixture fixture;
            QVERIFY(fixture.showAndWaitReady());
            MpvCore *core = fixture.engine();
            // The clip plays in a loop until the table shows, however slowly
            // the picture comes on a busy machine. Through the queue's repeat
            // mode: opening a file writes libmpv's loop option from it.
            fixture.window()->queue()->setRepeatMode(PlaybackQueue::RepeatOne);
            QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
            // The table goes in once the file really plays: on a slow machine
            // a filter chain rebuilt while libmpv still prepares the first
            // picture can leave libmpv 0.35 waiting.
            QTRY_VERIFY(quenlark::test::mpvText(*core, "pause") == QLatin1String("no")
                        && quenlark::test::mpvText(*core, "core-idle") == QLatin1String("no"));
            VideoAdvancedWidget page(core);
            QSignalSpy changed(&page, &VideoAdvancedWidget::lutChanged);
            page.chooseLutFile(cube);
            QTRY_COMPARE(page.lutPath(), cube);
            lutBox(page)->setChecked(true);
            QTRY_COMPARE(statusText(page), QStringLiteral("3D LUT 적용됨: blue's table.cube"));
            QCOMPARE(changed.count(), 1);
            QCOMPARE(core->videoFilters()->labels(), QStringList{FilterChain::LutLabel});
            QTRY_VERIFY(nearBlue([&] {
                const QImage image = fixture.surface()->grabFramebuffer();
                return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
            }()));

            lutBox(page)->setChecked(false);
            QCOMPARE(statusText(page), QStringLiteral("3D LUT 비활성화됨"));
            QCOMPARE(core->videoFilters()->labels(), QStringList());
            QTRY_VERIFY(!nearBlue([&] {
                const QImage image = fixture.surface()->grabFramebuffer();
                return image.isNull() ? QColor(Qt::blue) : image.pixelColor(image.width() / 2, image.height() / 2);
            }()));
        }
        // The next start: the file is known, the table stays off.
        MpvCore core;
        quenlark::test::useHeadlessVideo();
        QVERIFY(core.initialize(0));
        VideoAdvancedWidget restarted(&core);
        QCOMPARE(restarted.lutPath(), cube);
        QVERIFY(lutBox(restarted)->isEnabled());
        QVERIFY(!lutBox(restarted)->isChecked());
        QCOMPARE(core.videoFilters()->labels(), QStringList());
        core.shutdown();
    }

    // A file that is no table is refused when it is chosen: the page says
    // why and keeps the file it had. One that breaks after it was chosen is
    // refused when switched on, and the box goes off. A stored "on" applies
    // at start.
    void badFilesRejected()
    {
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(core.initialize(0));
        const QString good = write(QStringLiteral("good.cube"), solidCube("0 0 1"));
        {
            VideoAdvancedWidget page(&core);
            page.chooseLutFile(write(QStringLiteral("broken.cube"), QByteArray("LUT_3D_SIZE 2\n0 0 1\n0 0 x\n")));
            QTRY_COMPARE(statusText(page), QStringLiteral("오류: 3번째 줄이 숫자 세 개(R G B)가 아닙니다: broken.cube"));
            QVERIFY(page.lutPath().isEmpty());
            QVERIFY(!lutBox(page)->isEnabled());

            page.chooseLutFile(scratch_.filePath(QStringLiteral("nowhere.cube")));
            QTRY_COMPARE(statusText(page), QStringLiteral("오류: LUT 파일을 찾을 수 없습니다: nowhere.cube"));
            QVERIFY(page.lutPath().isEmpty());

            const QString later = write(QStringLiteral("later.cube"), solidCube("0 0 1"));
            page.chooseLutFile(later);
            QTRY_COMPARE(page.lutPath(), later);
            QVERIFY(lutBox(page)->isEnabled());
            // A refused choice keeps the file the page had.
            page.chooseLutFile(write(QStringLiteral("empty.cube"), QByteArray()));
            QTRY_VERIFY(statusText(page).startsWith(QStringLiteral("오류: LUT_3D_SIZE 줄이 없어")));
            QCOMPARE(page.lutPath(), later);

            write(QStringLiteral("later.cube"), QByteArray("LUT_3D_SIZE 2\n1 1 1\n")); // broken since
            lutBox(page)->setChecked(true);
            QTRY_VERIFY(!lutBox(page)->isChecked());
            QCOMPARE(statusText(page), QStringLiteral("오류: 크기 2의 LUT에는 색상 값이 8줄 있어야 하는데 1줄뿐입니다: "
                                                      "later.cube"));
            QCOMPARE(core.videoFilters()->labels(), QStringList());

            page.chooseLutFile(good);
            QTRY_COMPARE(page.lutPath(), good);
            lutBox(page)->setChecked(true);
            QTRY_COMPARE(statusText(page), QStringLiteral("3D LUT 적용됨: good.cube"));
            QVERIFY(lutBox(page)->isChecked());
        }
        VideoAdvancedWidget again(&core);
        QVERIFY(lutBox(again)->isChecked());
        QTRY_COMPARE(core.videoFilters()->segment(FilterChain::LutLabel), VideoAdvancedWidget::lutFilter(good));
        core.shutdown();
    }

    // A table put in while nothing plays that libmpv still refuses when the
    // next file starts: the file plays without it, and the page and the
    // picture say why.
    void tableRefusedAtStartIsDroppedAndTheFilePlays()
    {
        quenlark::test::MainWindowFixture::useFreshSettingsWithoutResume();
        const QString cube = write(QStringLiteral("turns bad.cube"), solidCube("0 0 1"));
        quenlark::test::MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        VideoAdvancedWidget page(core);
        page.chooseLutFile(cube);
        QTRY_COMPARE(page.lutPath(), cube);
        lutBox(page)->setChecked(true);
        QTRY_COMPARE(statusText(page), QStringLiteral("3D LUT 적용됨: turns bad.cube"));
        // The file is spoilt after it was taken: the filter cannot read it.
        write(QStringLiteral("turns bad.cube"), QByteArray("LUT_3D_SIZE 2\n0 0 1\n0 0 x\n"));

        QSignalSpy failed(core, &MpvCore::loadFailed);
        QSignalSpy started(core, &MpvCore::playbackStarted);
        fixture.window()->queue()->setRepeatMode(PlaybackQueue::RepeatOne);
        fixture.window()->openFiles({MediaFixtures::clip()});
        QTRY_VERIFY(!started.isEmpty());
        QTRY_VERIFY(!lutBox(page)->isChecked());
        QVERIFY(statusText(page).startsWith(QStringLiteral("오류: 3D LUT를 적용할 수 없어 끄고 재생합니다")));
        QCOMPARE(core->videoFilters()->labels(), QStringList());
        QTRY_VERIFY(!quenlark::test::mpvText(*core, "current-tracks/video/id").isEmpty());
        QTRY_VERIFY(quenlark::test::mpvText(*core, "time-pos").toDouble() > 0.2);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(fixture.window()->currentFile(), MediaFixtures::clip());
    }

    // The presets read back from libmpv: DCI-P3, then automatic, which sets
    // only the hint and leaves the primaries and curve as they were.
    void colourPresetsReadBack()
    {
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(core.initialize(0));
        VideoAdvancedWidget page(&core);
        auto *box = page.findChild<QComboBox *>();
        QCOMPARE(box->count(), 5);
        core.setProperty(QStringLiteral("target-colorspace-hint"), false);
        box->setCurrentIndex(3);
        QCOMPARE(quenlark::test::mpvText(core, "target-prim"), QStringLiteral("dci-p3"));
        QCOMPARE(quenlark::test::mpvText(core, "target-trc"), QStringLiteral("gamma2.6"));
        box->setCurrentIndex(0);
        QCOMPARE(quenlark::test::mpvText(core, "target-colorspace-hint"), QStringLiteral("yes"));
        QCOMPARE(quenlark::test::mpvText(core, "target-prim"), QStringLiteral("dci-p3"));
        QCOMPARE(quenlark::test::mpvText(core, "target-trc"), QStringLiteral("gamma2.6"));
        box->setCurrentIndex(4);
        QCOMPARE(quenlark::test::mpvText(core, "target-trc"), QStringLiteral("srgb"));
        QSettings store(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"));
        QCOMPARE(store.value(QStringLiteral("video_advanced/colorspace_idx")).toInt(), 4);

        // A stored index out of range leaves the first entry; a stored preset
        // is shown without being sent.
        store.setValue(QStringLiteral("video_advanced/colorspace_idx"), 7);
        VideoAdvancedWidget outOfRange(&core);
        QCOMPARE(outOfRange.findChild<QComboBox *>()->currentIndex(), 0);
        core.setProperty(QStringLiteral("target-trc"), QStringLiteral("pq"));
        store.setValue(QStringLiteral("video_advanced/colorspace_idx"), 1);
        VideoAdvancedWidget stored(&core);
        QCOMPARE(stored.findChild<QComboBox *>()->currentIndex(), 1);
        QCOMPARE(quenlark::test::mpvText(core, "target-trc"), QStringLiteral("pq"));
        core.shutdown();
    }
};

QUENLARK_TEST_MAIN(TestVideoAdvanced)
#include "tst_videoadvanced.moc"
