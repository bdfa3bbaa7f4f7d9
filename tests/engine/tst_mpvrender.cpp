// Render environment, profiles and the per-file choices: pure tables, every
// profile read back from libmpv, and detection under Xvfb with Mesa.
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>

using quenlark::test::LogCapture;
using quenlark::test::mpvText;
using quenlark::test::settleEngine;

class TestMpvRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // init runs before every test function and before each data row, so every case starts with
    // headless video set up again.
    void init() { quenlark::test::useHeadlessVideo(); }

    // Each row pairs a GL renderer and vendor string with the expected gpuCode and tier. Models of
    // one family split across tiers: RTX 3080 and 2070 both land in tier 1, while 2060 drops to
    // tier 2.
    void classifyGpu_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("tier");
        QTest::newRow("rtx 4090") << "NVIDIA GeForce RTX 4090/PCIe/SSE2" << "NVIDIA Corporation" << 1 << 0;
        QTest::newRow("rtx 3080") << "NVIDIA GeForce RTX 3080" << "NVIDIA Corporation" << 1 << 1;
        QTest::newRow("rtx 2070") << "GeForce RTX 2070" << "NVIDIA Corporation" << 1 << 1;
        QTest::newRow("rtx 2060") << "GeForce RTX 2060" << "NVIDIA Corporation" << 1 << 2;
        QTest::newRow("gtx 1660") << "GeForce GTX 1660 SUPER" << "NVIDIA Corporation" << 2 << 2;
        QTest::newRow("gtx 1060") << "GeForce GTX 1060 6GB" << "NVIDIA Corporation" << 2 << 3;
        QTest::newRow("gtx 1050") << "GeForce GTX 1050" << "NVIDIA Corporation" << 3 << 3;
        // The Quadro row has an empty vendor, so its code and tier must come from the renderer
        // text alone.
        QTest::newRow("quadro") << "Quadro P2000" << "" << 2 << 2;
        QTest::newRow("rx 7900") << "AMD Radeon RX 7900 XTX" << "ATI Technologies Inc." << 4 << 0;
        QTest::newRow("rx 7600") << "AMD Radeon RX 7600" << "AMD" << 4 << 1;
        QTest::newRow("rx 6800") << "AMD Radeon RX 6800 XT" << "AMD" << 4 << 1;
        QTest::newRow("rx 6600") << "AMD Radeon RX 6600" << "AMD" << 4 << 2;
        QTest::newRow("rx 580") << "Radeon RX 580 Series" << "ATI Technologies Inc." << 5 << 2;
        QTest::newRow("vega") << "AMD Radeon Vega 8 Graphics" << "AMD" << 6 << 3;
        QTest::newRow("arc") << "Intel(R) Arc(TM) A770 Graphics" << "Intel" << 7 << 3;
        QTest::newRow("uhd 630") << "Intel(R) UHD Graphics 630" << "Intel" << 8 << 4;
        // A "Mesa" prefix on a hardware renderer still gets code 8, like UHD 630, so the prefix
        // alone does not mark a software rasterizer.
        QTest::newRow("mesa uhd") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << "Intel" << 8 << 4;
        QTest::newRow("hd 4000") << "Intel(R) HD Graphics 4000" << "Intel" << 9 << 4;
        // Substring vendor test: "Corporation" holds "ati", so this lands in the AMD table.
        QTest::newRow("ati inside a word") << "GDI Generic" << "Microsoft Corporation" << 6 << 3;
        // Software rasterizers are graded like an integrated GPU, whatever the vendor text says.
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << "Mesa" << 0 << 4;
        QTest::newRow("softpipe") << "softpipe" << "VMware, Inc." << 0 << 4;
        QTest::newRow("swrast") << "Mesa X11 swrast" << "Mesa Project" << 0 << 4;
        QTest::newRow("software rasterizer") << "Software Rasterizer" << "Microsoft Corporation" << 0 << 4;
        // Not recognised and not software: the Medium default.
        QTest::newRow("unrecognised gpu") << "Mali-G78" << "ARM" << 0 << 2;
    }
    // classifyGpu writes into a fresh RenderEnv, and only gpuCode and tier are checked. The tier
    // enum is compared by its underlying int.
    void classifyGpu()
    {
        QFETCH(QString, renderer);
        QFETCH(QString, vendor);
        RenderEnv env;
        MpvCore::classifyGpu(renderer, vendor, env);
        QTEST(env.gpuCode, "code");
        QTEST(int(env.tier), "tier");
    }

    // Rows give a logical size and a device pixel ratio, and the class is computed on the physical
    // size. So 2560×1440 at 1.5 becomes 3840×2160 and expects the same class (2) as the 4k row.
    void resolutionClasses_data()
    {
        QTest::addColumn<double>("logicalWidth");
        QTest::addColumn<double>("logicalHeight");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<int>("resClass");
        QTest::newRow("fhd") << 1920.0 << 1080.0 << 1.0 << 0;
        QTest::newRow("qhd") << 2560.0 << 1440.0 << 1.0 << 1;
        QTest::newRow("4k") << 3840.0 << 2160.0 << 1.0 << 2;
        QTest::newRow("4k at 1.5") << 2560.0 << 1440.0 << 1.5 << 2;
        QTest::newRow("5k") << 5120.0 << 2880.0 << 1.0 << 3;
    }
    void resolutionClasses()
    {
        QFETCH(double, logicalWidth);
        QFETCH(double, logicalHeight);
        QFETCH(double, dpr);
        // int() truncates the product rather than rounding it. Every row here multiplies to a
        // whole number, so truncation changes no expected class.
        QTEST(int(MpvCore::resolutionClassFor(int(logicalWidth * dpr), int(logicalHeight * dpr))), "resClass");
    }

    // Rows give a resolution class and a tier, plus every setting chooseRenderDefaults must pick
    // for that pair. The dscale setting is checked separately below, since it depends on tier
    // alone.
    void renderDefaults_data()
    {
        QTest::addColumn<int>("resClass");
        QTest::addColumn<int>("tier");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("cscale");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<bool>("deband");
        QTest::addColumn<bool>("linear");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<bool>("peak");
        QTest::addColumn<QString>("dither");
        // At FHD, Ultra and Medium differ only in deband iterations (2 against 1). Low drops to
        // spline36 and turns off linear upscaling and peak computation.
        QTest::newRow("fhd ultra") << 0 << 0 << "ewa_lanczossharp" << "sinc" << 2 << true << true << true << true << "fruit";
        QTest::newRow("fhd medium") << 0 << 2 << "ewa_lanczossharp" << "sinc" << 1 << true << true << true << true << "fruit";
        QTest::newRow("fhd low") << 0 << 3 << "spline36" << "spline36" << 1 << true << false << true << false << "fruit";
        QTest::newRow("qhd high") << 1 << 1 << "ewa_lanczossharp" << "sinc" << 1 << true << true << true << true << "fruit";
        // QHD Medium gets exactly the FHD Low values, and QHD High gets the FHD Medium values.
        QTest::newRow("qhd medium") << 1 << 2 << "spline36" << "spline36" << 1 << true << false << true << false << "fruit";
        // 4K Ultra keeps ewa_lanczossharp and peak computation but turns linear upscaling off. No
        // FHD row has that mix.
        QTest::newRow("4k ultra") << 2 << 0 << "ewa_lanczossharp" << "sinc" << 1 << true << false << true << true << "fruit";
        QTest::newRow("4k high") << 2 << 1 << "spline36" << "spline36" << 1 << true << false << true << false << "fruit";
        QTest::newRow("4k low") << 2 << 3 << "spline36" << "spline36" << 1 << true << false << false << false << "fruit";
        // 5K at tier 0 already turns every optional stage off and uses lanczos, so the top tier
        // does not keep extras at the largest class.
        QTest::newRow("5k") << 3 << 0 << "lanczos" << "lanczos" << 0 << false << false << false << false << "no";
        // Tier 4 gets bilinear and no extras even at FHD, the smallest class.
        QTest::newRow("integrated") << 0 << 4 << "bilinear" << "bilinear" << 0 << false << false << false << false << "no";
    }
    // Only resClass and tier are set before the call, so each expected value follows from those
    // two fields and RenderEnv's defaults.
    void renderDefaults()
    {
        QFETCH(int, resClass);
        QFETCH(int, tier);
        RenderEnv env;
        env.resClass = ResolutionClass(resClass);
        env.tier = GpuTier(tier);
        MpvCore::chooseRenderDefaults(env);
        QTEST(env.scale, "scale");
        QTEST(env.cscale, "cscale");
        QTEST(env.debandIterations, "iterations");
        QTEST(env.deband, "deband");
        QTEST(env.linearUpscaling, "linear");
        QTEST(env.correctDownscaling, "correct");
        QTEST(env.hdrComputePeak, "peak");
        QTEST(env.dither, "dither");
        // dscale splits on tier only: bilinear for tier 4 and mitchell for every other row,
        // whatever the class.
        QCOMPARE(env.dscale, tier == 4 ? QStringLiteral("bilinear") : QStringLiteral("mitchell"));
    }

    // Each row fits a video into the 3840×2160 target set below, and the row names take the ratio
    // as target over video. For example, 1920×1080 gives 2, 1280×720 gives exactly 3, and 1276×718
    // gives just above 3 (3840/1276 ≈ 3.009).
    void scaleForRatio_data()
    {
        QTest::addColumn<int>("videoWidth");
        QTest::addColumn<int>("videoHeight");
        QTest::addColumn<int>("tier");
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("scale");
        const QString gpu = QStringLiteral("NVIDIA GeForce RTX 3060");
        const QString software = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
        // At ratio 1 or below the tier makes no difference: tier 0 and tier 4 both expect
        // bilinear.
        QTest::newRow("downscale") << 3840 << 2160 << 0 << gpu << "bilinear";
        QTest::newRow("same size") << 3840 << 2160 << 4 << gpu << "bilinear";
        QTest::newRow("small upscale") << 2880 << 1620 << 0 << gpu << "spline36";
        QTest::newRow("ratio 2 medium") << 1920 << 1080 << 2 << gpu << "ewa_lanczossharp";
        QTest::newRow("ratio 2 low") << 1920 << 1080 << 3 << gpu << "spline36";
        QTest::newRow("ratio 2 integrated") << 1920 << 1080 << 4 << gpu << "spline36";
        // Exactly 3 at tier 3 expects spline36, while the next row, just above 3 at the same tier,
        // expects ewa_lanczossharp. The boundary therefore lies strictly above 3.
        QTest::newRow("ratio exactly 3") << 1280 << 720 << 3 << gpu << "spline36";
        QTest::newRow("ratio above 3") << 1276 << 718 << 3 << gpu << "ewa_lanczossharp";
        // With the llvmpipe renderer every row expects bilinear, from downscale to ratio 30 and
        // from tier 0 to tier 4.
        QTest::newRow("software, downscale") << 3840 << 2160 << 4 << software << "bilinear";
        QTest::newRow("software, small upscale") << 2880 << 1620 << 0 << software << "bilinear";
        QTest::newRow("software, ratio 2") << 1920 << 1080 << 0 << software << "bilinear";
        QTest::newRow("software, ratio 30") << 128 << 72 << 4 << software << "bilinear";
    }
    void scaleForRatio()
    {
        QFETCH(int, videoWidth);
        QFETCH(int, videoHeight);
        QFETCH(int, tier);
        QFETCH(QString, renderer);
        RenderEnv env;
        env.width = 3840;
        env.height = 2160;
        // classifyGpu runs first so that env carries the renderer's software flag; the vendor is
        // passed empty.
        MpvCore::classifyGpu(renderer, QString(), env);
        env.tier = GpuTier(tier); // the tier under test, whatever the renderer's grade
        QTEST(MpvCore::scaleForRatio(videoWidth, videoHeight, env), "scale");
    }

    // display-resample is expected for 24 on 144, 30 on 60 and 25 on 120. Audio is expected for
    // 23.976 on 60 (about 2.5 refreshes per frame), 50 on 75 (1.5), equal rates, and a zero fps.
    void videoSync_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<double>("refresh");
        QTest::addColumn<QString>("mode");
        QTest::newRow("23.976 on 60") << 23.976 << 60.0 << "audio";
        QTest::newRow("24 on 144") << 24.0 << 144.0 << "display-resample";
        QTest::newRow("30 on 60") << 30.0 << 60.0 << "display-resample";
        QTest::newRow("50 on 75") << 50.0 << 75.0 << "audio";
        QTest::newRow("25 on 120") << 25.0 << 120.0 << "display-resample";
        QTest::newRow("120 fps") << 120.0 << 120.0 << "audio";
        // A zero fps stands for an unknown rate, and the row expects the audio clock.
        QTest::newRow("no fps") << 0.0 << 60.0 << "audio";
    }
    void videoSync()
    {
        QFETCH(double, fps);
        QFETCH(double, refresh);
        QTEST(MpvCore::chooseVideoSync(fps, refresh), "mode");
    }

    // The codec text varies in case ("AV1"), in naming ("h265" beside "hevc") and may carry a
    // description ("h264 (H.264 / AVC)"), yet each row expects its family's decoder.
    void hwdecForCodec_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("gpuCode");
        QTest::addColumn<int>("tier");
        QTest::addColumn<QString>("hwdec");
        // AV1 with code 1 at tier 0 gets vaapi, while code 2 at tier 2 gets no hardware decoding.
        QTest::newRow("av1 nvidia") << "av1" << 1 << 0 << "vaapi";
        QTest::newRow("av1 old") << "AV1" << 2 << 2 << "no";
        QTest::newRow("hevc desktop") << "hevc" << 0 << 2 << "vaapi";
        // HEVC on codes 8 and 9, both at tier 4, splits into vaapi-copy and no, so gpuCode rather
        // than tier decides between these two rows.
        QTest::newRow("hevc uhd igpu") << "h265" << 8 << 4 << "vaapi-copy";
        QTest::newRow("hevc old igpu") << "hevc" << 9 << 4 << "no";
        // mpeg2video expects auto-copy-safe even on a code 1, tier 0 row.
        QTest::newRow("mpeg2") << "mpeg2video" << 1 << 0 << "auto-copy-safe";
        QTest::newRow("h264") << "h264 (H.264 / AVC)" << 0 << 2 << "vaapi";
        QTest::newRow("vp9") << "vp9" << 0 << 2 << "vaapi";
        QTest::newRow("other") << "prores" << 0 << 2 << "auto-safe";
    }
    void hwdecForCodec()
    {
        QFETCH(QString, codec);
        QFETCH(int, gpuCode);
        QFETCH(int, tier);
        QTEST(MpvCore::hwdecForCodec(codec, gpuCode, tier), "hwdec");
    }

    // Index 9, above every tier the rows use, reads as "Unknown".
    void tierNames()
    {
        QCOMPARE(MpvCore::gpuTierName(0), QStringLiteral("Ultra (RTX 4080+)"));
        QCOMPARE(MpvCore::gpuTierName(4), QStringLiteral("Integrated GPU"));
        QCOMPARE(MpvCore::gpuTierName(9), QStringLiteral("Unknown"));
    }

    // One row per RenderProfile value, 0 to 3, each with the log line that applying it must write
    // exactly once.
    void everyProfileIsAcceptedByLibmpv_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("eco") << 0 << "[MPV] 렌더 프로파일: Eco (절전 - 통합 GPU 최적화)";
        QTest::newRow("balanced") << 1 << "[MPV] 렌더 프로파일: Balanced (균형 - 중급 GPU)";
        QTest::newRow("quality") << 2 << "[MPV] 렌더 프로파일: Quality (화질 - 고급 GPU)";
        QTest::newRow("hiend") << 3 << "[MPV] 렌더 프로파일: HiEnd (최고화질 - 전문가용)";
    }
    // Applies each profile to a real libmpv instance and reads every property back. A name or
    // value libmpv refuses shows up as a mismatch or as a logged error.
    void everyProfileIsAcceptedByLibmpv()
    {
        QFETCH(int, profile);
        QFETCH(QString, logLine);
        MpvCore core;
        // initialize must succeed first; a profile applied before it is ignored, as
        // profileBeforeInitialisationIsIgnored checks.
        QVERIFY(core.initialize(0));
        // Start every property from a value no profile uses, so each read-back proves a write.
        core.setProperty(QStringLiteral("scale"), QStringLiteral("oversample"));
        core.setProperty(QStringLiteral("dscale"), QStringLiteral("oversample"));
        core.setProperty(QStringLiteral("cscale"), QStringLiteral("oversample"));
        core.setProperty(QStringLiteral("scale-antiring"), QStringLiteral("0.3"));
        QSignalSpy changed(&core, &MpvCore::renderProfileChanged);
        LogCapture log;
        core.applyRenderProfile(RenderProfile(profile));
        QCOMPARE(changed.count(), 1);
        // The signal carries the new profile as its first argument, unpacked from its QVariant.
        QCOMPARE(changed.first().at(0).value<RenderProfile>(), RenderProfile(profile));
        QCOMPARE(core.renderProfile(), RenderProfile(profile));
        QCOMPARE(log.count(logLine), 1);

        // values holds one string per profile in enum order, so e.values[profile] picks this row's
        // column. Numeric properties read back as six-decimal text, for example "0.500000".
        struct Expect { const char *name; const char *values[4]; }; // Eco, Balanced, Quality, HiEnd
        static const Expect table[] = {
            {"scale", {"bilinear", "spline36", "ewa_lanczossharp", "ewa_lanczossharp"}},
            {"dscale", {"bilinear", "mitchell", "mitchell", "ewa_lanczossharp"}},
            {"cscale", {"bilinear", "spline36", "sinc", "ewa_lanczossharp"}},
            {"sigmoid-upscaling", {"no", "yes", "yes", "yes"}},
            {"scale-antiring", {"0.000000", "0.500000", "0.700000", "0.800000"}},
            {"cscale-antiring", {"0.000000", "0.500000", "0.700000", "0.800000"}},
            {"deband", {"no", "yes", "yes", "yes"}},
            {"dither", {"no", "fruit", "fruit", "fruit"}},
            {"correct-downscaling", {"no", "yes", "yes", "yes"}},
            {"linear-upscaling", {"no", "yes", "yes", "yes"}},
            {"hdr-compute-peak", {"no", "yes", "yes", "yes"}},
            {"keepaspect", {"yes", "yes", "yes", "yes"}},
            {"keepaspect-window", {"no", "no", "no", "no"}},
        };
        // mpvText reads back from libmpv, so each comparison checks the value libmpv holds, not
        // the value MpvCore meant to write.
        for (const Expect &e : table)
            QCOMPARE(mpvText(core, e.name), QString::fromLatin1(e.values[profile]));
        // Only HiEnd's deband strength values are asserted; the other profiles leave these
        // properties unchecked.
        if (profile == HiEnd) {
            QCOMPARE(mpvText(core, "deband-iterations"), QStringLiteral("4"));
            QCOMPARE(mpvText(core, "deband-threshold"), QStringLiteral("64.000000"));
            QCOMPARE(mpvText(core, "deband-range"), QStringLiteral("20.000000"));
            QCOMPARE(mpvText(core, "deband-grain"), QStringLiteral("32.000000"));
        }
        settleEngine(core); // refusals come with libmpv's answers
        // No "[MPV] Error:" line may appear once the engine has settled.
        QCOMPARE(log.count(QStringLiteral("[MPV] Error:")), 0);
    }

    // Without initialize the call must neither emit nor change the profile. It stays at Quality,
    // the profile reported before any is applied.
    void profileBeforeInitialisationIsIgnored()
    {
        MpvCore core;
        QSignalSpy changed(&core, &MpvCore::renderProfileChanged);
        core.applyRenderProfile(Eco);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(core.renderProfile(), Quality);
    }

    // Makes an offscreen GL context current before detection, so detectRenderEnvironment sees the
    // Mesa renderer rather than no context at all.
    void detectionUnderXvfbWithMesa()
    {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        QVERIFY(context.create());
        QVERIFY(context.makeCurrent(&surface));
        MpvCore core;
        const RenderEnv env = core.detectRenderEnvironment();
        // The context is released right after detection; the checks below only read the returned
        // RenderEnv.
        context.doneCurrent();

        QCOMPARE(env.width, 1920);
        QCOMPARE(env.height, 1080);
        QCOMPARE(env.resClass, FHD);
        QVERIFY(env.glRenderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive));
        QVERIFY(env.softwareRasterizer);
        // Mesa's software rasterizer gets the minimum-load settings.
        QCOMPARE(env.gpuCode, 0);
        QCOMPARE(env.tier, Integrated);
        // The software renderer is expected to report no video memory.
        QCOMPARE(env.vramMb, 0);
        QVERIFY(!env.hdr);
        QCOMPARE(env.scale, QStringLiteral("bilinear"));
        QCOMPARE(env.cscale, QStringLiteral("bilinear"));
        QVERIFY(!env.deband);
        QVERIFY(!env.hdrComputePeak);
        // The summary starts with the screen size and DPR and carries the tier's display name in
        // brackets, the same text gpuTierName(4) returns.
        QVERIFY(env.summary.startsWith(QStringLiteral("화면: 1920×1080 (DPR=1.0, ")));
        QVERIFY(env.summary.contains(QStringLiteral("[Integrated GPU]")));
    }

    // With no current GL context the renderer stays "Unknown" and the tier falls back to Medium,
    // the same default an unrecognised GPU gets.
    void detectionWithoutAContextKeepsUnknownGpu()
    {
        MpvCore core;
        const RenderEnv env = core.detectRenderEnvironment();
        QCOMPARE(env.glRenderer, QStringLiteral("Unknown"));
        QCOMPARE(env.tier, Medium);
        QCOMPARE(env.vramMb, 0);
    }

    // fallbackRenderEnv is static, so it needs neither an initialised engine nor a GL context.
    void fallbackRecord()
    {
        const RenderEnv env = MpvCore::fallbackRenderEnv();
        QCOMPARE(env.width, 1920);
        QCOMPARE(env.refreshHz, 60.0);
        QCOMPARE(env.scale, QStringLiteral("spline36"));
        QCOMPARE(env.summary, QStringLiteral("기본값 (화면 감지 실패)"));
    }

    // Each step depends on the state the one before it left: automatic video-sync, then smoothing
    // on and off, then interpolation written directly, then hwdec.
    void videoSyncAndMotionSmoothingOnTheEngine()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        // initialize is expected to have set override-display-fps to a positive rate.
        QVERIFY(core.property(QStringLiteral("override-display-fps")).toDouble() > 0);
        const double refresh = core.renderEnvironment().refreshHz;
        // Half the refresh rate gives exactly two refreshes per video frame. The engine maps that
        // to display-resample with framedrop off.
        core.applyVideoSync(refresh / 2);
        QCOMPARE(mpvText(core, "video-sync"), QStringLiteral("display-resample"));
        QCOMPARE(mpvText(core, "framedrop"), QStringLiteral("no"));
        core.applyVideoSync(23.976);
        // 23.976 fps gets display-resample only on a display of 120 Hz or more; below that it
        // keeps the audio clock.
        QCOMPARE(mpvText(core, "video-sync"), refresh >= 120 ? QStringLiteral("display-resample") : QStringLiteral("audio"));

        core.setMotionSmoothing(true);
        QCOMPARE(mpvText(core, "interpolation"), QStringLiteral("yes"));
        // Turning smoothing on also sets video-sync: audio on a laptop, display-resample
        // elsewhere.
        QCOMPARE(mpvText(core, "video-sync"), core.isLaptop() ? QStringLiteral("audio") : QStringLiteral("display-resample"));
        // While smoothing is on, the automatic choice leaves video-sync alone.
        core.applyVideoSync(123.0);
        QCOMPARE(mpvText(core, "video-sync"), core.isLaptop() ? QStringLiteral("audio") : QStringLiteral("display-resample"));
        core.setMotionSmoothing(false);
        QCOMPARE(mpvText(core, "interpolation"), QStringLiteral("no"));
        // Turning smoothing off returns video-sync to audio, not to the earlier automatic choice.
        QCOMPARE(mpvText(core, "video-sync"), QStringLiteral("audio"));
        // Smoothing turned on by a generic write (an upscale preset) counts too.
        core.setProperty(QStringLiteral("interpolation"), true);
        // Half refresh gave display-resample before, but with interpolation written through
        // setProperty the automatic choice leaves video-sync at audio.
        core.applyVideoSync(refresh / 2);
        QCOMPARE(mpvText(core, "video-sync"), QStringLiteral("audio"));
        core.setProperty(QStringLiteral("interpolation"), QStringLiteral("no"));
        // Writing "no" through the same generic path clears that state, so half refresh gives
        // display-resample again.
        core.applyVideoSync(refresh / 2);
        QCOMPARE(mpvText(core, "video-sync"), QStringLiteral("display-resample"));

        // hwdec is reset to no first, so each value read afterwards is one applyHwdecForCodec
        // wrote.
        core.setHwdec(QStringLiteral("no"));
        // prores gets auto-safe on any machine, while the h264 result below depends on isLaptop.
        core.applyHwdecForCodec(QStringLiteral("prores"));
        QCOMPARE(mpvText(core, "hwdec"), QStringLiteral("auto-safe"));
        core.applyHwdecForCodec(QStringLiteral("h264"));
        QCOMPARE(mpvText(core, "hwdec"), core.isLaptop() ? QStringLiteral("auto-safe") : QStringLiteral("vaapi"));
    }

    // The codec's decoder is set while libmpv holds the file before decoding
    // (a switch after the first picture restarts the decoder and loses the
    // picture up to the next keyframe), and not switched again once the
    // picture's parameters arrive.
    void decoderIsChosenBeforeDecodingStarts()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        // The engine was initialised without a current GL context, so it must not count as a
        // software rasterizer. Otherwise the codec rule would leave hwdec alone.
        QVERIFY(!core.renderEnvironment().softwareRasterizer);
        const QString expected = core.isLaptop() ? QStringLiteral("auto-safe") : QStringLiteral("vaapi");
        QStringList hwdecAtLoad;
        // Records hwdec at each fileLoaded, the moment the comment above requires the decoder to
        // be chosen already.
        connect(&core, &MpvCore::fileLoaded, this, [&] { hwdecAtLoad << mpvText(core, "hwdec"); });
        LogCapture log;
        QSignalSpy video(&core, &MpvCore::videoInfoChanged);

        core.loadFile(quenlark::test::MediaFixtures::clip());
        // Waiting for videoInfoChanged carries the file past loading, and exactly one recorded
        // entry means one fileLoaded so far.
        QVERIFY(video.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(hwdecAtLoad, QStringList{expected});
        if (!core.isLaptop())
            QCOMPARE(log.count(QStringLiteral("코덱별 hwdec 최적화: h264 → hwdec=vaapi")), 1);

        // A file without video leaves the decoder as it is.
        core.setHwdec(QStringLiteral("no"));
        core.loadFile(quenlark::test::MediaFixtures::toneWav());
        // Polls for the second fileLoaded instead of waiting on the video spy, because the spy is
        // not used for the audio file.
        QTRY_COMPARE(hwdecAtLoad.size(), 2);
        QCOMPARE(hwdecAtLoad.last(), QStringLiteral("no"));

        // The next video file gets its codec's decoder again.
        QVERIFY(quenlark::test::loadMarkerFile(core));
        QCOMPARE(hwdecAtLoad.last(), expected);
    }

    // Initialised with Mesa's software rasterizer current, as the video
    // surface does under Xvfb: a whole refresh/fps ratio keeps the audio
    // clock, decoding stays in software from the start, and the codec rule
    // leaves the decoder alone.
    void softwareRasterizerKeepsAudioSyncAndDecoder()
    {
        // The llvmpipe context is current only while initialize runs. What the engine detected
        // then still governs the checks after doneCurrent.
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        QVERIFY(context.create());
        QVERIFY(context.makeCurrent(&surface));
        MpvCore core;
        QVERIFY(core.initialize(0));
        context.doneCurrent();
        QVERIFY(core.renderEnvironment().glRenderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive));
        QCOMPARE(mpvText(core, "scale"), QStringLiteral("bilinear"));
        QCOMPARE(mpvText(core, "deband"), QStringLiteral("no"));
        // No hardware decoder to probe: there is no GPU surface to hand frames to.
        QCOMPARE(mpvText(core, "hwdec"), QStringLiteral("no"));

        const double refresh = core.renderEnvironment().refreshHz;
        QVERIFY(refresh > 0);
        // The pure rule picks display-resample for a ratio of exactly 2. The audio result expected
        // below therefore comes from the software renderer, not from the ratio.
        QCOMPARE(MpvCore::chooseVideoSync(refresh / 2, refresh), QStringLiteral("display-resample"));
        core.applyVideoSync(refresh / 2);
        QCOMPARE(mpvText(core, "video-sync"), QStringLiteral("audio"));
        // framedrop is vo here, where the hardware path in videoSyncAndMotionSmoothingOnTheEngine
        // expects no.
        QCOMPARE(mpvText(core, "framedrop"), QStringLiteral("vo"));

        core.setHwdec(QStringLiteral("no"));
        core.applyHwdecForCodec(QStringLiteral("h264"));
        // On a laptop the call still writes auto-safe; elsewhere hwdec stays no.
        QCOMPARE(mpvText(core, "hwdec"), core.isLaptop() ? QStringLiteral("auto-safe") : QStringLiteral("no"));

        // Nor does a file's own codec change it.
        QString hwdecAtLoad;
        // Records hwdec at fileLoaded, as decoderIsChosenBeforeDecodingStarts does, so a switch
        // made during loading would show up here.
        connect(&core, &MpvCore::fileLoaded, this, [&] { hwdecAtLoad = mpvText(core, "hwdec"); });
        QVERIFY(quenlark::test::loadMarkerFile(core));
        QCOMPARE(hwdecAtLoad, core.isLaptop() ? QStringLiteral("auto-safe") : QStringLiteral("no"));
    }
};

QUENLARK_TEST_MAIN(TestMpvRender)
#include "tst_mpvrender.moc"
