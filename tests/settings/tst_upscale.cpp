// The upscaling page: each mode's full sequence of libmpv changes, with and
// without shader files, accepted by a real libmpv without the page waiting
// for it; strength scaling; what modes leave behind; the GPU name from the
// vendor tool without blocking; graphs of measured figures only; and the
// original/upscaled comparison on the real video surface.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/PlaybackQueue.h"
#include "platform/GpuName.h"
#include "settings/PerfGraph.h"
#include "settings/UpscaleWidget.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using quenlark::test::LogCapture;
using quenlark::test::MediaFixtures;
using quenlark::test::mpvText;
using Step = UpscaleWidget::Step;
// Registers Step with Qt's meta-type system so the data tables can hold QList<Step> columns and
// QFETCH can read them back.
Q_DECLARE_METATYPE(UpscaleWidget::Step)

namespace {

// A minimal libmpv user shader that hooks MAIN and returns the hooked texture unchanged. Each
// shader file in the "with" folder holds it, so libmpv is given real files that compile and leave
// the picture as it was.
const QByteArray kShader = "//!HOOK MAIN\n//!BIND HOOKED\n//!DESC test\nvec4 hook() { return HOOKED_tex(HOOKED_pos); }\n";

// Builds the Property step that modeSteps is expected to produce. The rows compare whole lists of
// these, so Step's equality decides each match.
Step prop(const char *name, const char *value)
{
    return {Step::Property, QLatin1String(name), QLatin1String(value)};
}

// A Shaders step with "clr" and an empty value. modeSequences then expects glsl-shaders to read
// back as an empty list.
Step clearShaders()
{
    return {Step::Shaders, QStringLiteral("clr"), QString()};
}

// A Shaders step with "set" and the file path. The expected read-back is a list holding just that
// path.
Step setShader(const QString &path)
{
    return {Step::Shaders, QStringLiteral("set"), path};
}

// Finds a button by its exact visible text and returns the first match, or nullptr. Callers click
// the result without checking it, so the text must exist on the page.
QPushButton *presetButton(UpscaleWidget &page, const QString &text)
{
    for (QPushButton *button : page.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Runs `change` and waits for libmpv's answers to the changes it sent.
bool appliedAfter(UpscaleWidget &page, const std::function<void()> &change)
{
    // The spy is made before `change` runs, so a modeApplied emitted inside `change` itself is
    // already counted.
    QSignalSpy applied(&page, &UpscaleWidget::modeApplied);
    change();
    // An emission caught during `change` returns true at once. Otherwise it waits up to
    // kEventPatienceMs for one to arrive later, and returns false if none comes.
    return !applied.isEmpty() || applied.wait(quenlark::test::kEventPatienceMs);
}

// A 20 ms graph refresh keeps the graph tests short. gpuQueryLimitMs is how long the page lets the
// GPU tool run. gpuNameFromTool passes 300 so its hanging row ends well inside its own wait.
UpscaleWidget::Timing quickTiming(int gpuLimitMs = 2000)
{
    UpscaleWidget::Timing t;
    t.graphRefreshMs = 20;
    t.gpuQueryLimitMs = gpuLimitMs;
    return t;
}

} // namespace

// Uses one scratch folder for the whole run. withShaders_ holds the three shader files and
// withoutShaders_ stays empty, so the same mode can be tried with and without them. path_ keeps
// the starting PATH so each test can restore it.
class TestUpscale : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch_;
    QString withShaders_;
    QString withoutShaders_;
    QByteArray path_;

    // A failed open records the failure through QVERIFY and returns from this helper early. The
    // ExeOwner bit lets the written shell script run as a program.
    void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // Puts a fake "nvidia-smi" running `script` first on PATH.
    void fakeNvidiaSmi(const QByteArray &script)
    {
        // Every call rewrites the same scratch "bin/nvidia-smi", so each data row replaces the
        // previous row's script.
        const QString folder = scratch_.filePath(QStringLiteral("bin"));
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/nvidia-smi"), "#!/bin/sh\n" + script, true);
        // The fake folder comes before the saved PATH, so it shadows any real tool of that name.
        // init puts the saved PATH back before the next test.
        qputenv("PATH", QFile::encodeName(folder) + ':' + path_);
    }

private Q_SLOTS:
    // Creates the scratch folders and shader files once, for all tests.
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        path_ = qgetenv("PATH");
        withShaders_ = scratch_.filePath(QStringLiteral("with"));
        withoutShaders_ = scratch_.filePath(QStringLiteral("without"));
        QDir().mkpath(withShaders_);
        QDir().mkpath(withoutShaders_);
        // One file per mode that uses a shader. modeSteps looks them up by these names in the
        // folder it is given.
        for (const char *name : {"realesrgan-x4plus.glsl", "rife-v4.glsl", "anime4k.glsl"})
            writeFile(withShaders_ + QLatin1Char('/') + QLatin1String(name), kShader);
        // Headless video is set once here. comparisonSplitsThePicture undoes it for its own run
        // and restores it on the way out.
        quenlark::test::useHeadlessVideo();
    }

    void init()
    {
        qputenv("PATH", path_);
        quenlark::test::clearPlayerStores();
    }

    // Each row holds a mode as an int, later cast to UpscaleMode, whether the shader folder has
    // files, and the full expected steps at strength 3.
    void modeSequences_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("shaders");
        QTest::addColumn<QList<Step>>("steps");
        const QString with = scratch_.filePath(QStringLiteral("with"));
        // Off resets video-sync and interpolation, which the rife row sets, and clears any shader.
        QTest::newRow("off") << 0 << true
                             << QList<Step>{prop("video-sync", "audio"), prop("interpolation", "no"), clearShaders()};
        QTest::newRow("rtx vsr") << 1 << true
                                 << QList<Step>{prop("hwdec", "vaapi"), prop("scale", "ewa_lanczossharp"),
                                                prop("scale-param1", "1.5")};
        QTest::newRow("fsr") << 2 << true
                             << QList<Step>{prop("hwdec", "auto"), prop("scale", "ewa_lanczos"),
                                            prop("scale-param1", "1.2")};
        QTest::newRow("lanczos") << 3 << true
                                 << QList<Step>{prop("hwdec", "auto-safe"), prop("scale", "lanczos"),
                                                prop("scale-param1", "1.5"), clearShaders()};
        QTest::newRow("real-esrgan") << 4 << true
                                     << QList<Step>{prop("hwdec", "auto"), prop("scale", "ewa_lanczossharp"),
                                                    setShader(with + QStringLiteral("/realesrgan-x4plus.glsl"))};
        // With the shader missing, the mode keeps its property steps but ends by clearing the
        // shader list instead of setting a file.
        QTest::newRow("real-esrgan, no shader")
            << 4 << false << QList<Step>{prop("hwdec", "auto"), prop("scale", "ewa_lanczossharp"), clearShaders()};
        QTest::newRow("rife") << 5 << true
                              << QList<Step>{prop("hwdec", "auto"), prop("video-sync", "display-resample"),
                                             prop("interpolation", "yes"), prop("tscale", "oversample"),
                                             setShader(with + QStringLiteral("/rife-v4.glsl"))};
        QTest::newRow("rife, no shader") << 5 << false
                                         << QList<Step>{prop("hwdec", "auto"), prop("video-sync", "display-resample"),
                                                        prop("interpolation", "yes"), prop("tscale", "oversample"),
                                                        clearShaders()};
        QTest::newRow("anime4k") << 6 << true
                                 << QList<Step>{prop("hwdec", "auto-safe"), prop("deband", "no"),
                                                setShader(with + QStringLiteral("/anime4k.glsl"))};
        // Anime4K without its shader sends more properties than with it: it sets the scalers
        // explicitly and turns linear downscaling off.
        QTest::newRow("anime4k, no shader")
            << 6 << false
            << QList<Step>{prop("hwdec", "auto-safe"), prop("deband", "no"), prop("scale", "ewa_lanczossharp"),
                           prop("cscale", "ewa_lanczossharp"), prop("dscale", "mitchell"),
                           prop("linear-downscaling", "no"), clearShaders()};
    }
    // Each mode's whole sequence, and a real libmpv takes every step of it
    // (the page warns of any it refuses).
    void modeSequences()
    {
        QFETCH(int, mode);
        QFETCH(bool, shaders);
        QFETCH(QList<Step>, steps);
        const QString folder = shaders ? withShaders_ : withoutShaders_;
        // modeSteps is checked on its own first, with no libmpv involved. Strength 3 is the level
        // at which each scale-param1 takes its base value.
        QCOMPARE(UpscaleWidget::modeSteps(UpscaleMode(mode), 3, folder), steps);

        MpvCore core;
        QVERIFY(core.initialize(0));
        UpscaleWidget page(&core, nullptr, folder, quickTiming());
        LogCapture log;
        // The hook records the name of every libmpv call that would wait for a reply. It is
        // removed again before the comparison, so later calls are not recorded. An empty list
        // means setMode only sent requests. appliedAfter then waits for libmpv's answers.
        QVERIFY(appliedAfter(page, [&] {
            QStringList waited;
            MpvCore::setBlockingCallHookForTesting([&](const char *name) { waited << QString::fromUtf8(name); });
            page.setMode(UpscaleMode(mode));
            MpvCore::setBlockingCallHookForTesting({});
            // Sent without waiting on libmpv (a decoder change keeps it busy).
            QCOMPARE(waited, QStringList());
        }));
        // The page logs lines tagged [Upscale] for refused steps. Zero such lines means libmpv
        // took every step.
        QCOMPARE(log.count(QStringLiteral("[Upscale]")), 0);
        QVERIFY(!page.statusText().startsWith(QStringLiteral("⚠️ 적용되지")));
        for (const Step &step : steps) {
            if (step.kind == Step::Property) {
                const QString read = mpvText(core, step.name.toUtf8().constData());
                // Compared as numbers, because libmpv prints a float property in its own form (for
                // example "1.500000"), not the text that was sent.
                if (step.name == QLatin1String("scale-param1"))
                    QCOMPARE(read.toDouble(), step.value.toDouble());
                else
                    QCOMPARE(read, step.value);
            } else {
                // Every row has at most one shader step, so checking it against the final list is
                // exact: one path after "set", none after "clr".
                QCOMPARE(core.property(QStringLiteral("glsl-shaders")).toStringList(),
                         step.value.isEmpty() ? QStringList() : QStringList{step.value});
            }
        }
        core.shutdown();
    }

    // The param rows follow param = base × level / 3. The fsr base is 1.2, so level 4 gives 1.6
    // and level 1 gives 0.4. Levels 9 and 0 clamp to 4 and 1. The rtx base is 1.5, so 4 gives 2.0.
    // The lanczos base is 1.5, so 1 gives 0.5.
    void strengthScaling_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("param");
        QTest::newRow("fsr 4") << 2 << 4 << 1.6;
        QTest::newRow("fsr 1") << 2 << 1 << 0.4;
        QTest::newRow("fsr 9 clamps") << 2 << 9 << 1.6;
        QTest::newRow("fsr 0 clamps") << 2 << 0 << 0.4;
        QTest::newRow("rtx 4") << 1 << 4 << 2.0;
        QTest::newRow("lanczos 1") << 3 << 1 << 0.5;
    }
    void strengthScaling()
    {
        QFETCH(int, mode);
        QFETCH(int, level);
        QFETCH(double, param);
        MpvCore core;
        QVERIFY(core.initialize(0));
        UpscaleWidget page(&core, nullptr, withoutShaders_, quickTiming());
        // The mode is set first, so setStrength scales that mode's base value.
        QVERIFY(appliedAfter(page, [&] { page.setMode(UpscaleMode(mode)); }));
        QVERIFY(appliedAfter(page, [&] { page.setStrength(level); }));
        QCOMPARE(page.strength(), std::clamp(level, 1, 4));
        // QCOMPARE on doubles uses a fuzzy compare, which absorbs rounding such as 1.2 × 1 / 3.
        QCOMPARE(mpvText(core, "scale-param1").toDouble(), param);
        core.shutdown();
    }

    // What a mode leaves behind stays until OFF; a preset in OFF moves only
    // the slider; status texts follow the click, then the row's own text.
    void modesLeaveTheirSettings()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        UpscaleWidget page(&core, nullptr, withShaders_, quickTiming());
        // The page starts in OFF.
        QCOMPARE(page.statusText(), QStringLiteral("업스케일링 비활성")); // it starts at OFF
        const QString scaleBefore = mpvText(core, "scale");
        presetButton(page, QStringLiteral("속도 우선"))->click();
        QCOMPARE(page.findChild<QSlider *>()->value(), 1);
        QCOMPARE(page.strength(), 1);
        QCOMPARE(mpvText(core, "scale"), scaleBefore);
        QCOMPARE(mpvText(core, "hwdec"), QStringLiteral("auto-safe"));

        page.setMode(UpscaleMode::Rife);
        QVERIFY(appliedAfter(page, [&] { page.setMode(UpscaleMode::RtxVsr); }));
        QCOMPARE(page.statusText(), QStringLiteral("NVIDIA RTX VSR 활성화됨"));
        QCOMPARE(mpvText(core, "video-sync"), QStringLiteral("display-resample"));
        QCOMPARE(mpvText(core, "interpolation"), QStringLiteral("yes"));
        QCOMPARE(core.property(QStringLiteral("glsl-shaders")).toStringList(),
                 QStringList{withShaders_ + QStringLiteral("/rife-v4.glsl")});
        // Only Off resets what Rife left behind.
        QVERIFY(appliedAfter(page, [&] { page.setMode(UpscaleMode::Off); }));
        QCOMPARE(page.statusText(), QStringLiteral("업스케일링 비활성"));
        QCOMPARE(mpvText(core, "video-sync"), QStringLiteral("audio"));
        QCOMPARE(mpvText(core, "interpolation"), QStringLiteral("no"));
        QCOMPARE(core.property(QStringLiteral("glsl-shaders")).toStringList(), QStringList());

        QVERIFY(appliedAfter(page, [&] { presetButton(page, QStringLiteral("Real-ESRGAN"))->click(); }));
        QCOMPARE(page.mode(), UpscaleMode::RealEsrgan);
        QCOMPARE(page.statusText(), QStringLiteral("활성화됨"));
        QVERIFY(appliedAfter(page, [&] { page.findChild<QSlider *>()->setValue(2); }));
        QCOMPARE(page.statusText(), QStringLiteral("✅ Real-ESRGAN 셋어 적용"));
        // A second page shares the same core but uses the empty folder, so Anime4K falls back to
        // its built-in steps and warns about the missing shader.
        UpscaleWidget bare(&core, nullptr, withoutShaders_, quickTiming());
        QVERIFY(appliedAfter(bare, [&] { bare.setMode(UpscaleMode::Anime4K); }));
        QVERIFY(appliedAfter(bare, [&] { bare.setStrength(4); }));
        QCOMPARE(bare.statusText(), QStringLiteral("⚠️ 셔이더 없음 - 내장 애니메이션 모드"));
        core.shutdown();
    }

    // Only the first line is kept, with spaces trimmed. Output that is only blank lines yields an
    // empty name. The Korean row shows that UTF-8 bytes come back as the same text.
    void gpuNameOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("name");
        QTest::newRow("two lines") << QByteArray("  NVIDIA GeForce RTX 4090 \nNVIDIA RTX A2000\n")
                                   << "NVIDIA GeForce RTX 4090";
        QTest::newRow("empty") << QByteArray("\n  \n") << "";
        QTest::newRow("korean") << QByteArray("그래픽카드 1\n") << "그래픽카드 1";
    }
    void gpuNameOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, name);
        QCOMPARE(gpuNameFromOutput(output), name);
    }

    void gpuNameFromTool_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("name");
        // The script exits with 3 unless it receives exactly the query arguments, so a wrong query
        // shows up as an empty name rather than as the expected one.
        QTest::newRow("two lines") << QByteArray("[ \"$1 $2\" = \"--query-gpu=name --format=csv,noheader\" ] || exit 3\n"
                                                 "echo 'NVIDIA GeForce RTX 3060'; echo 'NVIDIA T400'\n")
                                   << "NVIDIA GeForce RTX 3060";
        QTest::newRow("empty") << QByteArray("exit 0\n") << "";
        // A non-zero exit yields an empty name even though the tool printed something.
        QTest::newRow("fails") << QByteArray("echo 'NVIDIA-SMI has failed'; exit 9\n") << "";
        // exec replaces the shell with sleep, so stopping the process stops the sleep itself. The
        // 300 ms limit decides this row.
        QTest::newRow("hangs") << QByteArray("exec sleep 600\n") << "";
    }
    // The page is built at once; the name (or nothing) follows, and a tool
    // that hangs is given up at the time limit.
    void gpuNameFromTool()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, name);
        fakeNvidiaSmi(script);
        // No core is given: finding the GPU name needs no libmpv.
        UpscaleWidget page(nullptr, nullptr, withoutShaders_, quickTiming(300));
        QSignalSpy known(&page, &UpscaleWidget::gpuNameKnown);
        // Checked straight after construction: no answer yet shows the query runs in the
        // background.
        QCOMPARE(known.count(), 0); // not waited for while the page was built
        QVERIFY(known.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(known.at(0).at(0).toString(), name);
        // The label appears, visible and with the prefix, only when a name was found.
        bool shown = false;
        for (QLabel *label : page.findChildren<QLabel *>())
            shown = shown || (label->isVisibleTo(&page) && label->text() == QStringLiteral("감지: ") + name);
        QCOMPARE(shown, !name.isEmpty());
        // After a short wait there must be no second gpuNameKnown, for example one from the time
        // limit firing after an answer.
        QVERIFY(quenlark::test::waitPastInterval(50));
        QCOMPARE(known.count(), 1);
    }

    // The page that asked goes (the window closes) before the tool has
    // answered: the tool is stopped, and its end reaches nothing of the page
    // being destroyed (a widget's children, its labels, go first).
    void aContextGoingBeforeTheAnswerHearsNothing()
    {
        const QString asked = scratch_.filePath(QStringLiteral("asked"));
        QFile::remove(asked);
        // The script creates the `asked` file, which proves the tool really started before the
        // page goes away. Then it sleeps, so it never answers.
        fakeNvidiaSmi("touch '" + QFile::encodeName(asked) + "'\nexec sleep 600\n");
        bool heard = false;
        auto page = std::make_unique<QWidget>();
        auto *badge = new QLabel(page.get());
        detectGpuName(page.get(), [&heard, badge](const QString &name) {
            heard = true;
            badge->setText(name);
        }, 10 * quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(asked), quenlark::test::kEventPatienceMs);
        // Destroying the page deletes `badge` first. The callback still holds `badge`, so it must
        // never run after this point, and `heard` must stay false.
        page.reset();
        QVERIFY(!heard);
    }

    void noToolNoName()
    {
        // PATH points to a folder that does not exist, so no tool is found. The page still reports
        // a name, and it is empty.
        qputenv("PATH", QFile::encodeName(scratch_.filePath(QStringLiteral("empty"))));
        UpscaleWidget page(nullptr, nullptr, withoutShaders_, quickTiming());
        QSignalSpy known(&page, &UpscaleWidget::gpuNameKnown);
        QVERIFY(known.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(known.at(0).at(0).toString(), QString());
    }

    // Only measured figures: a new graph and a GPU the system tells
    // nothing of read "측정 불가" and draw no line; the frame-rate graph
    // shows libmpv's own figures while a file plays.
    void graphsShowOnlyMeasuredFigures()
    {
        PerfGraph graph(QStringLiteral("GPU"), QStringLiteral("%"));
        QCOMPARE(graph.header(), QStringLiteral("GPU  측정 불가"));
        QVERIFY(graph.samples().isEmpty());
        QVERIFY(!graph.isAvailable());

        MpvCore core;
        QVERIFY(core.initialize(0));
        // Looping keeps the clip playing while libmpv's frame-rate estimate settles.
        core.setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        UpscaleWidget page(&core, nullptr, withoutShaders_, quickTiming());
        // A missing DRM root gives no GPU figures, whatever this machine's own files hold.
        page.gpuUsage()->setDrmRoot(scratch_.filePath(QStringLiteral("no-drm")));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QList<PerfGraph *> graphs = page.findChildren<PerfGraph *>();
        // The checks below treat the graphs by position: index 0 is GPU, 1 is VRAM and 2 is FPS.
        QCOMPARE(graphs.size(), 3);
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        core.loadFile(MediaFixtures::clip());
        QVERIFY(started.wait(quenlark::test::kEventPatienceMs));
        // libmpv's estimate settles on the clip's 25 frames per second.
        QTRY_VERIFY2(graphs.at(2)->header().startsWith(QStringLiteral("FPS  25.0 / 드롭 ")),
                     qPrintable(graphs.at(2)->header()));
        QVERIFY(graphs.at(2)->isAvailable());
        // This machine's OpenGL runs on the processor: no GPU figures.
        QCOMPARE(graphs.at(0)->header(), QStringLiteral("GPU  측정 불가"));
        QCOMPARE(graphs.at(1)->header(), QStringLiteral("VRAM  측정 불가"));
        QVERIFY(!graphs.at(0)->isAvailable() && !graphs.at(1)->isAvailable());
        core.shutdown();
    }

    // The GPU's own figures, where its DRM files give them.
    void gpuFiguresFromTheSystem()
    {
        // A fake DRM tree. 3221225472 is 3 × 2^30 and 8589934592 is 8 × 2^30, so the header reads
        // 3.0GB / 8.0GB and the sample is 3 / 8 = 37.5.
        const QString root = scratch_.filePath(QStringLiteral("drm"));
        QDir().mkpath(root + QStringLiteral("/card0/device"));
        writeFile(root + QStringLiteral("/card0/device/vendor"), "0x1002\n");
        writeFile(root + QStringLiteral("/card0/device/gpu_busy_percent"), "42\n");
        writeFile(root + QStringLiteral("/card0/device/mem_info_vram_used"), "3221225472\n");
        writeFile(root + QStringLiteral("/card0/device/mem_info_vram_total"), "8589934592\n");
        MpvCore core;
        QVERIFY(core.initialize(0));
        UpscaleWidget page(&core, nullptr, withoutShaders_, quickTiming());
        page.gpuUsage()->setDrmRoot(root);
        page.setGpu({QStringLiteral("AMD"), QStringLiteral("AMD Radeon RX 6600"), false});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QList<PerfGraph *> graphs = page.findChildren<PerfGraph *>();
        QTRY_COMPARE(graphs.at(0)->header(), QStringLiteral("GPU  42%"));
        QTRY_COMPARE(graphs.at(1)->header(), QStringLiteral("VRAM  3.0GB / 8.0GB"));
        QVERIFY(graphs.at(0)->isAvailable());
        QCOMPARE(graphs.at(1)->samples().last(), 37.5);
        // Hidden, the page reads nothing.
        page.hide();
        QCOMPARE(page.gpuUsage()->source(), GpuUsage::Source::None);
        core.shutdown();
    }

    // The comparison on the real surface: a divider in the accent colour at
    // the middle of the picture while it is on (also after a mode change,
    // whose shader list would replace it), gone when it is off, and linear
    // upscaling as it was before.
    void comparisonSplitsThePicture()
    {
        // An empty hook lets libmpv draw on the window's real surface. The scope guard restores
        // headless video however the test ends.
        MpvCore::setPreInitializeHookForTesting({}); // drawn on the real surface
        const auto headlessAgain = qScopeGuard([] { quenlark::test::useHeadlessVideo(); });
        quenlark::test::MainWindowFixture::useFreshSettingsWithoutResume();
        quenlark::test::MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        // Repeating one file keeps the clip playing while the test waits for pixels.
        fixture.window()->queue()->setRepeatMode(PlaybackQueue::RepeatOne);
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        QTRY_VERIFY(mpvText(*core, "core-idle") == QLatin1String("no"));
        // Linear upscaling is turned on first, so the test can show that the comparison switches
        // it off and later restores it.
        core->setProperty(QStringLiteral("linear-upscaling"), true);
        UpscaleWidget page(core, nullptr, withShaders_, quickTiming());
        // Samples the four columns from mid−2 to mid+1 (for a width of 640, columns 318–321) at
        // three quarters of the height. It looks for a pixel within 30 of red 0, green 212, blue
        // 180.
        const auto dividerShown = [&] {
            const QImage image = fixture.surface()->grabFramebuffer();
            if (image.isNull())
                return false;
            // The clip is 4:3 in a wider surface: the picture's middle is the surface's.
            const int mid = image.width() / 2;
            for (int x = mid - 2; x <= mid + 1; ++x) {
                const QColor c = image.pixelColor(x, image.height() * 3 / 4);
                if (c.red() < 30 && std::abs(c.green() - 212) < 30 && std::abs(c.blue() - 180) < 30)
                    return true;
            }
            return false;
        };
        // Drawn without the divider first.
        QTRY_VERIFY([&] {
            const QImage image = fixture.surface()->grabFramebuffer();
            return !image.isNull() && image.pixelColor(image.width() / 2 - 40, image.height() * 3 / 4) != Qt::black;
        }());
        QVERIFY(!dividerShown());
        // The comparison button is found by object name. It must start enabled and unchecked.
        auto *compare = page.findChild<QPushButton *>(QStringLiteral("btnCmp"));
        QVERIFY(compare && compare->isEnabled() && !compare->isChecked());
        compare->click();
        QVERIFY(page.compare());
        QTRY_VERIFY(dividerShown());
        QCOMPARE(mpvText(*core, "linear-upscaling"), QStringLiteral("no"));

        // After a mode change, the comparison shader is put back after the mode's own shader, so
        // both stay in the list, the mode's first.
        QVERIFY(appliedAfter(page, [&] { page.setMode(UpscaleMode::RealEsrgan); }));
        QCOMPARE(core->property(QStringLiteral("glsl-shaders")).toStringList(),
                 (QStringList{withShaders_ + QStringLiteral("/realesrgan-x4plus.glsl"),
                              UpscaleWidget::compareShaderPath()}));
        QTRY_VERIFY(dividerShown());

        // Switching off removes only the comparison shader, leaving the mode's shader in place,
        // and returns linear-upscaling to yes.
        compare->click();
        QTRY_VERIFY(!dividerShown());
        QCOMPARE(core->property(QStringLiteral("glsl-shaders")).toStringList(),
                 QStringList{withShaders_ + QStringLiteral("/realesrgan-x4plus.glsl")});
        QTRY_COMPARE(mpvText(*core, "linear-upscaling"), QStringLiteral("yes"));
    }
};

QUENLARK_TEST_MAIN(TestUpscale)
#include "tst_upscale.moc"
