// Render environment (screen, GPU, power), render profiles and the per-file
// choices of upscaler, hardware decoder and video-sync mode.
#include "engine/MpvCore.h"

#include "engine/HwdecChooser.h"
#include "engine/MpvNames.h"

#include "platform/PlatformDefaults.h"
#include "platform/PowerStatus.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QtDebug>

#include <mpv/client.h>

#include <cmath>

namespace {

// The constant names give the OpenGL extension each query belongs to. queryVram uses the NVIDIA
// one only when GL_NVX_gpu_memory_info is present, and the ATI one only when GL_ATI_meminfo is
// present.
constexpr int kGlGpuMemoryInfoTotalAvailableNvx = 0x9048;
constexpr int kGlTextureFreeMemoryAti = 0x87FC;

// Values outside the four cases fall through to the "FHD" label after the switch, so the summary
// string always gets a label.
QString resolutionClassLabel(ResolutionClass c)
{
    switch (c) {
    case FHD: return QStringLiteral("FHD");
    case QHD: return QStringLiteral("QHD");
    case UHD4K: return QStringLiteral("4K");
    case UHD5KPlus: return QStringLiteral("5K+");
    }
    return QStringLiteral("FHD");
}

// Matching is a case-sensitive substring test, so callers lowercase the text first. An empty
// needle list returns false.
bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

// Branch order matters because later tests are broader substrings. For example, "geforce rtx 2060"
// skips the rtx 20 High branch by its exclusion and lands in the generic "rtx" branch as Medium
// with code 1. A card that is neither RTX nor GTX, such as a Quadro, gets code 2 at Medium.
void classifyNvidiaGpu(const QString &r, RenderEnv &env)
{
    if (containsAny(r, {"rtx 40", "rtx 50"})) {
        env.gpuCode = 1; env.tier = Ultra;
    } else if (r.contains(QLatin1String("rtx 30"))
               || (r.contains(QLatin1String("rtx 20")) && !r.contains(QLatin1String("rtx 2060")))) {
        env.gpuCode = 1; env.tier = High;
    } else if (r.contains(QLatin1String("rtx"))) {
        env.gpuCode = 1; env.tier = Medium;
    } else if (containsAny(r, {"gtx 1080", "gtx 1070", "gtx 1660", "gtx 1650"})) {
        env.gpuCode = 2; env.tier = Medium;
    } else if (containsAny(r, {"gtx 1060", "gtx 970", "gtx 980", "gtx 960"})) {
        env.gpuCode = 2; env.tier = Low;
    } else if (r.contains(QLatin1String("gtx"))) {
        env.gpuCode = 3; env.tier = Low;
    } else {
        env.gpuCode = 2; env.tier = Medium;
    }
}

// "rx 7900" is tested before the wider "rx 7", so only that family reaches Ultra. "rx 5" is a
// plain substring, so any renderer text with "rx 5" in it gets code 5 at Medium. Anything
// unmatched, including the bare "radeon" or "amd" that routed here, gets code 6 at Low.
void classifyAmdGpu(const QString &r, RenderEnv &env)
{
    if (r.contains(QLatin1String("rx 7900"))) {
        env.gpuCode = 4; env.tier = Ultra;
    } else if (r.contains(QLatin1String("rx 7"))) {
        env.gpuCode = 4; env.tier = High;
    } else if (containsAny(r, {"rx 6700", "rx 6800", "rx 6900"})) {
        env.gpuCode = 4; env.tier = High;
    } else if (r.contains(QLatin1String("rx 6"))) {
        env.gpuCode = 4; env.tier = Medium;
    } else if (r.contains(QLatin1String("rx 5"))) {
        env.gpuCode = 5; env.tier = Medium;
    } else {
        env.gpuCode = 6; env.tier = Low;
    }
}

// Arc is the only Intel match that leaves the Integrated tier. Codes 8 and 9 separate the named
// integrated families from the rest, and hwdecForCodec reads that split for HEVC.
void classifyIntelGpu(const QString &r, RenderEnv &env)
{
    if (r.contains(QLatin1String("arc"))) {
        env.gpuCode = 7; env.tier = Low;
    } else if (containsAny(r, {"iris xe", "iris(r) xe", "uhd", "iris plus", "iris(r) plus"})) {
        env.gpuCode = 8; env.tier = Integrated;
    } else {
        env.gpuCode = 9; env.tier = Integrated;
    }
}

// Mesa's llvmpipe, softpipe and swrast, and drivers that call themselves
// software renderers: OpenGL executed by the processor.
bool isSoftwareRasterizer(const QString &lowerRenderer)
{
    // "software" is a broad match, so any renderer string containing that word counts as CPU
    // rendering.
    return containsAny(lowerRenderer, {"llvmpipe", "softpipe", "swrast", "software"});
}

// This needs a current OpenGL context, which is the one detectRenderEnvironment runs under. It
// returns 0 when there is no context, no supported extension, or a non-positive reading. Callers
// treat 0 as unknown, which is why the re-tiering test starts at 1 MB.
int queryVram()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || !context->functions())
        return 0;
    QOpenGLFunctions *gl = context->functions();
    // Only one extension path is tried: a context exposing the NVX one never falls back to the ATI
    // query.
    if (context->hasExtension(QByteArrayLiteral("GL_NVX_gpu_memory_info"))) {
        GLint kb = 0;
        // The driver reports kilobytes, so 8388608 KB becomes 8192 MB.
        gl->glGetIntegerv(kGlGpuMemoryInfoTotalAvailableNvx, &kb);
        if (kb > 0) {
            qInfo() << "[RenderEnv] NVIDIA VRAM:" << kb / 1024 << "MB";
            return kb / 1024;
        }
    } else if (context->hasExtension(QByteArrayLiteral("GL_ATI_meminfo"))) {
        // The ATI query writes four integers, so the buffer must hold four even though only the
        // first is used. That first value is free memory, not total memory.
        GLint values[4] = {0, 0, 0, 0};
        gl->glGetIntegerv(kGlTextureFreeMemoryAti, values);
        if (values[0] > 0) {
            qInfo() << "[RenderEnv] AMD VRAM (free):" << values[0] / 1024 << "MB";
            return values[0] / 1024;
        }
    } else {
        qInfo() << "[RenderEnv] VRAM 감지 불가 (확장 미지원)";
    }
    return 0;
}

} // namespace

// This returns display text only. Any int outside the five tiers reads "Unknown".
QString MpvCore::gpuTierName(int tier)
{
    switch (tier) {
    case Ultra: return QStringLiteral("Ultra (RTX 4080+)");
    case High: return QStringLiteral("High (RTX 3070+)");
    case Medium: return QStringLiteral("Medium (GTX 1070+)");
    case Low: return QStringLiteral("Low (GTX 960+)");
    case Integrated: return QStringLiteral("Integrated GPU");
    default: return QStringLiteral("Unknown");
    }
}

// The thresholds are 1920×1080 = 2073600, 2560×1440 = 3686400 and 3840×2160 = 8294400 pixels, each
// inclusive. The product is taken in 64 bits so large sizes cannot overflow int. A 3440×1440
// screen (4953600 pixels) classes as UHD4K.
ResolutionClass MpvCore::resolutionClassFor(int width, int height)
{
    const qint64 pixels = static_cast<qint64>(width) * static_cast<qint64>(height);
    if (pixels <= 2073600)
        return FHD;
    if (pixels <= 3686400)
        return QHD;
    if (pixels <= 8294400)
        return UHD4K;
    return UHD5KPlus;
}

// Vendors are tried in order: software, NVIDIA, AMD, Intel. The first match wins, and both the
// vendor and the renderer strings are checked for each. An unrecognised GPU keeps code 0 at
// Medium.
void MpvCore::classifyGpu(const QString &renderer, const QString &vendor, RenderEnv &env)
{
    const QString r = renderer.toLower();
    const QString v = vendor.toLower();
    // A rasterizer that runs on the processor pays for every shader pass with
    // CPU time, far more than the sharper scalers and debanding show: it gets
    // the minimum-load settings of an integrated GPU.
    env.softwareRasterizer = isSoftwareRasterizer(r);
    if (env.softwareRasterizer) {
        env.gpuCode = 0;
        env.tier = Integrated;
        qInfo() << "[RenderEnv] 소프트웨어 렌더러 감지 → 통합 GPU 등급 (최소 부하)";
    } else if (v.contains(QLatin1String("nvidia")) || containsAny(r, {"nvidia", "geforce", "quadro"}))
        classifyNvidiaGpu(r, env);
    else if (v.contains(QLatin1String("ati")) || v.contains(QLatin1String("amd"))
             || containsAny(r, {"radeon", "amd"}))
        classifyAmdGpu(r, env);
    else if (v.contains(QLatin1String("intel")) || r.contains(QLatin1String("intel")))
        classifyIntelGpu(r, env);
    else {
        env.gpuCode = 0;
        env.tier = Medium;
    }
}

// The fields set before the tier test are written unconditionally because detectRenderEnvironment
// can call this a second time on the same env after re-tiering. Without these writes, bilinear
// dscale or dither "no" from a first Integrated pass would survive into a higher tier.
void MpvCore::chooseRenderDefaults(RenderEnv &env)
{
    env.dscale = QStringLiteral("mitchell");
    env.sigmoidUpscaling = true;
    env.dither = QStringLiteral("fruit");
    env.framedrop = QStringLiteral("vo");
    env.videoSync = QStringLiteral("audio");

    // Integrated returns before the table, so its scalers are all bilinear and the resolution
    // class plays no part.
    if (env.tier == Integrated) {
        env.scale = env.dscale = env.cscale = QStringLiteral("bilinear");
        env.deband = false;
        env.debandIterations = 0;
        env.sigmoidUpscaling = env.linearUpscaling = env.correctDownscaling = env.hdrComputePeak = false;
        env.dither = QStringLiteral("no");
        qInfo() << "[RenderEnv] 통합 GPU 감지 → 최소 부하 설정 적용";
        return;
    }

    // Each row holds scale, cscale, deband iterations, and the linear-upscaling,
    // correct-downscaling and hdr-compute-peak flags. dscale is not in the rows; it stays mitchell
    // outside Integrated.
    struct Row { const char *scale; const char *cscale; int iterations; bool lin, corr, peak; };
    static const Row sharp2{"ewa_lanczossharp", "sinc", 2, true, true, true};
    static const Row sharp1{"ewa_lanczossharp", "sinc", 1, true, true, true};
    static const Row spline{"spline36", "spline36", 1, false, true, false};
    static const Row sharp4k{"ewa_lanczossharp", "sinc", 1, false, true, true};
    static const Row spline4k{"spline36", "spline36", 1, false, false, false};
    static const Row lanczos{"lanczos", "lanczos", 0, false, false, false};

    // spline is the row used if resClass matches none of the cases.
    const Row *row = &spline;
    const int tier = env.tier;
    switch (env.resClass) {
    // The tier comparisons depend on the order of the tier enum values. For example, FHD at Medium
    // takes sharp1: ewa_lanczossharp with sinc, one deband iteration, and all three flags on.
    case FHD: row = tier <= High ? &sharp2 : tier == Medium ? &sharp1 : &spline; break;
    case QHD: row = tier <= High ? &sharp1 : &spline; break;
    case UHD4K: row = tier == Ultra ? &sharp4k : tier == High ? &spline : &spline4k; break;
    case UHD5KPlus: row = &lanczos; break;
    }
    env.scale = QLatin1String(row->scale);
    env.cscale = QLatin1String(row->cscale);
    // Debanding is off only at 5K and above. At that size sigmoid upscaling and dither are also
    // turned off below, on top of the lanczos row with zero iterations.
    env.deband = env.resClass != UHD5KPlus;
    env.debandIterations = row->iterations;
    env.linearUpscaling = row->lin;
    env.correctDownscaling = row->corr;
    env.hdrComputePeak = row->peak;
    if (env.resClass == UHD5KPlus) {
        env.sigmoidUpscaling = false;
        env.dither = QStringLiteral("no");
    }
}

// This is used when no GUI screen exists. It describes a 1920×1080 60 Hz Medium setup whose scaler
// values equal the spline row, so playback still gets a complete configuration.
RenderEnv MpvCore::fallbackRenderEnv()
{
    RenderEnv env;
    env.dpr = 1.0;
    env.width = 1920;
    env.height = 1080;
    env.refreshHz = 60.0;
    env.gpuCode = 0;
    env.tier = Medium;
    env.glRenderer = env.glVendor = QStringLiteral("Unknown");
    env.resClass = FHD;
    env.scale = QStringLiteral("spline36");
    env.dscale = QStringLiteral("mitchell");
    env.cscale = QStringLiteral("spline36");
    env.deband = true;
    env.debandIterations = 1;
    env.sigmoidUpscaling = true;
    env.linearUpscaling = false;
    env.correctDownscaling = true;
    env.hdrComputePeak = false;
    env.dither = QStringLiteral("fruit");
    env.videoSync = QStringLiteral("audio");
    env.framedrop = QStringLiteral("vo");
    env.summary = QStringLiteral("기본값 (화면 감지 실패)");
    return env;
}

RenderEnv MpvCore::detectRenderEnvironment()
{
    // The cast guards against a QCoreApplication-only process, where asking for a primary screen
    // is not possible.
    QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                          ? QGuiApplication::primaryScreen()
                          : nullptr;
    if (!screen)
        return fallbackRenderEnv();

    RenderEnv env;
    env.dpr = screen->devicePixelRatio();
    env.refreshHz = screen->refreshRate();
    // Qt reports the screen size in logical pixels, so it is scaled by the device pixel ratio. A
    // 2560×1440 logical screen at DPR 1.5 becomes 3840×2160 and classes as UHD4K.
    env.width = static_cast<int>(screen->size().width() * env.dpr);
    env.height = static_cast<int>(screen->size().height() * env.dpr);
    env.hiDpi = env.dpr >= 1.5;
    env.resClass = resolutionClassFor(env.width, env.height);
    env.gpuCode = 0;
    env.tier = Medium;
    env.glRenderer = env.glVendor = QStringLiteral("Unknown");

    QOpenGLContext *context = QOpenGLContext::currentContext();
    // Without a current context the GPU stays unknown (code 0, Medium) and the renderer and vendor
    // stay "Unknown".
    if (context && context->functions()) {
        QOpenGLFunctions *gl = context->functions();
        if (const GLubyte *renderer = gl->glGetString(GL_RENDERER))
            env.glRenderer = QString::fromLatin1(reinterpret_cast<const char *>(renderer));
        if (const GLubyte *vendor = gl->glGetString(GL_VENDOR))
            env.glVendor = QString::fromLatin1(reinterpret_cast<const char *>(vendor));
        classifyGpu(env.glRenderer, env.glVendor, env);
    }

    chooseRenderDefaults(env);
    // The summary is composed from the values chosen at this point, before the VRAM and power
    // readings below.
    env.summary = QStringLiteral("화면: %1×%2 (DPR=%3, %4Hz, %5) | GPU: %6 [%7] | 렌더: scale=%8, deband=%9×%10")
                      .arg(env.width)
                      .arg(env.height)
                      .arg(QString::number(env.dpr, 'f', 1))
                      .arg(static_cast<int>(env.refreshHz))
                      .arg(resolutionClassLabel(env.resClass), env.glRenderer, gpuTierName(env.tier),
                           env.scale, env.deband ? QStringLiteral("ON") : QStringLiteral("OFF"))
                      .arg(env.debandIterations);

    env.vramMb = queryVram();
    env.hdr = false;
    // Codes 1 and 4 are the ones classifyNvidiaGpu gives RTX names and classifyAmdGpu gives rx 6
    // and rx 7 names.
    env.gpuNextCapable = env.tier != Integrated && (env.gpuCode == 1 || env.gpuCode == 4);
    // 0 means automatic, and the log below prints it that way. Integrated GPUs are pinned to 2
    // threads and 4K-and-up screens get 4.
    env.decoderThreads = env.tier == Integrated ? 2 : (env.resClass == UHD4K || env.resClass == UHD5KPlus) ? 4 : 0;

    const PowerStatus::Reading power = PowerStatus::read();
    // When no power reading is available, isLaptop, onBattery and hybridGraphics keep their
    // RenderEnv defaults.
    if (power.available) {
        env.isLaptop = power.hasSystemBattery;
        env.onBattery = env.isLaptop && !power.acOnline;
        qInfo().noquote() << "[RenderEnv] 전원 상태:"
                          << (env.isLaptop ? QStringLiteral("노트북") : QStringLiteral("데스크탑"))
                          << "| AC:" << (power.acOnline ? QStringLiteral("연결") : QStringLiteral("미연결"))
                          << "| 배터리:" << QString::number(power.batteryPercent) + QLatin1Char('%');
        if (env.isLaptop && env.tier == Integrated) {
            env.hybridGraphics = true;
            qInfo() << "[RenderEnv] 노트북 + 통합 GPU 감지 → Optimus/Hybrid 환경 가능성";
        }
    }

    // Re-tiering reruns chooseRenderDefaults so the scaler fields follow the new tier. For
    // example, 12288 MB on a Medium GPU at FHD moves from the sharp1 row to sharp2. The upgrade
    // only applies from Medium, while the downgrade applies to any tier that passes the <= Medium
    // comparison.
    if (env.vramMb > 8191 && env.tier == Medium) {
        env.tier = High;
        qInfo() << "[RenderEnv] VRAM 8GB+ 감지 → GPU 등급 Medium→High 상향";
        chooseRenderDefaults(env);
    } else if (env.vramMb >= 1 && env.vramMb <= 2047 && env.tier <= Medium) {
        env.tier = Low;
        qInfo() << "[RenderEnv] VRAM 2GB 미만 감지 → GPU 등급 Low 강등";
        chooseRenderDefaults(env);
    }

    qInfo().noquote() << "[RenderEnv]" << env.summary;
    if (env.vramMb > 0) {
        qInfo().noquote() << "[RenderEnv] VRAM:" << env.vramMb << "MB"
                          << "| HDR:" << (env.hdr ? "ON" : "OFF")
                          << "| gpu-next:" << (env.gpuNextCapable ? QStringLiteral("가능") : QStringLiteral("불가"))
                          << "| lavc-threads:"
                          << (env.decoderThreads == 0 ? QStringLiteral("자동") : QString::number(env.decoderThreads));
    }
    return env;
}

// This does nothing before initialisation, and the remembered profile is not updated then either.
// Properties a profile does not list keep whatever an earlier profile wrote. For example,
// deband-threshold 64 from HiEnd remains after switching to Quality, and Eco leaves
// deband-iterations as it was.
void MpvCore::applyRenderProfile(RenderProfile profile)
{
    if (!initialized_)
        return;
    renderProfile_ = profile;

    struct Setting { const char *name; const char *value; };
    // HiEnd's upscaler: libmpv has no "ewa_lanczossharp4sharpest", so the
    // sharpest documented polar scaler stands in for it.
    static const std::vector<Setting> hiEnd{
        {"scale", "ewa_lanczossharp"}, {"dscale", "ewa_lanczossharp"}, {"cscale", "ewa_lanczossharp"},
        {"sigmoid-upscaling", "yes"}, {"scale-antiring", "0.8"}, {"cscale-antiring", "0.8"},
        {"deband", "yes"}, {"deband-iterations", "4"}, {"deband-threshold", "64"},
        {"deband-range", "20"}, {"deband-grain", "32"}, {"dither", "fruit"}, {"dither-depth", "auto"},
        {"correct-downscaling", "yes"}, {"linear-upscaling", "yes"}, {"hdr-compute-peak", "yes"},
        {"keepaspect", "yes"}, {"keepaspect-window", "no"}};
    static const std::vector<Setting> quality{
        {"scale", "ewa_lanczossharp"}, {"dscale", "mitchell"}, {"cscale", "sinc"},
        {"sigmoid-upscaling", "yes"}, {"scale-antiring", "0.7"}, {"cscale-antiring", "0.7"},
        {"deband", "yes"}, {"deband-iterations", "1"}, {"dither", "fruit"},
        {"correct-downscaling", "yes"}, {"linear-upscaling", "yes"}, {"hdr-compute-peak", "yes"},
        {"keepaspect", "yes"}, {"keepaspect-window", "no"}};
    static const std::vector<Setting> balanced{
        {"scale", "spline36"}, {"dscale", "mitchell"}, {"cscale", "spline36"},
        {"sigmoid-upscaling", "yes"}, {"scale-antiring", "0.5"}, {"cscale-antiring", "0.5"},
        {"deband", "yes"}, {"deband-iterations", "1"}, {"dither", "fruit"},
        {"correct-downscaling", "yes"}, {"linear-upscaling", "yes"}, {"hdr-compute-peak", "yes"},
        {"keepaspect", "yes"}, {"keepaspect-window", "no"}};
    static const std::vector<Setting> eco{
        {"scale", "bilinear"}, {"dscale", "bilinear"}, {"cscale", "bilinear"},
        {"sigmoid-upscaling", "no"}, {"scale-antiring", "0.0"}, {"cscale-antiring", "0.0"},
        {"deband", "no"}, {"dither", "no"},
        {"correct-downscaling", "no"}, {"linear-upscaling", "no"}, {"hdr-compute-peak", "no"},
        {"keepaspect", "yes"}, {"keepaspect-window", "no"}};

    // A profile value outside the four cases writes no properties and logs nothing, but the change
    // signal is still emitted.
    const std::vector<Setting> *settings = nullptr;
    const char *line = nullptr;
    switch (profile) {
    case HiEnd: settings = &hiEnd; line = "[MPV] 렌더 프로파일: HiEnd (최고화질 - 전문가용)"; break;
    case Quality: settings = &quality; line = "[MPV] 렌더 프로파일: Quality (화질 - 고급 GPU)"; break;
    case Balanced: settings = &balanced; line = "[MPV] 렌더 프로파일: Balanced (균형 - 중급 GPU)"; break;
    case Eco: settings = &eco; line = "[MPV] 렌더 프로파일: Eco (절전 - 통합 GPU 최적화)"; break;
    }
    if (settings) {
        for (const Setting &s : *settings)
            setPropertyQuiet(s.name, QString::fromLatin1(s.value));
        qInfo().noquote() << QString::fromUtf8(line);
    }
    Q_EMIT renderProfileChanged(profile);
}

QString MpvCore::scaleForRatio(int videoWidth, int videoHeight, const RenderEnv &env)
{
    // The larger of the two axis ratios decides, so the picture's fitted size is judged by its
    // tighter axis. A 1280×720 video on a 3840×2160 screen gives 3.0.
    const double ratio = std::max(static_cast<double>(env.height) / videoHeight,
                                  static_cast<double>(env.width) / videoWidth);
    const QString r = QString::number(ratio);
    // A ratio of exactly 1.0, meaning native size, also takes bilinear here, since no resampling
    // is needed.
    if (ratio <= 1.0) {
        qInfo().noquote() << "[RenderEnv] 다운스케일 감지 (ratio=" + r + ") → scale=bilinear (부하 최소화)";
        return QStringLiteral("bilinear");
    }
    // A rasterizer on the processor computes a filter scaler for every
    // output pixel of every drawn frame: on a full-screen picture that alone
    // takes more CPU than decoding. It keeps the cheapest scaler.
    if (env.softwareRasterizer) {
        qInfo().noquote() << "[RenderEnv] 업스케일 (ratio=" + r + ") → scale=bilinear (소프트웨어 렌더러)";
        return QStringLiteral("bilinear");
    }
    if (ratio <= 1.5) {
        qInfo().noquote() << "[RenderEnv] 소폭 업스케일 (ratio=" + r + ") → scale=spline36";
        return QStringLiteral("spline36");
    }
    // From 1.5 up to 3.0 inclusive, a tier past Medium in enum order keeps spline36 and the others
    // get ewa_lanczossharp. The 1280×720-on-4K example lands here.
    if (ratio <= 3.0) {
        if (env.tier > Medium) {
            qInfo().noquote() << "[RenderEnv] 중간 업스케일 (ratio=" + r + ") → scale=spline36 (중급 GPU)";
            return QStringLiteral("spline36");
        }
        qInfo().noquote() << "[RenderEnv] 중간 업스케일 (ratio=" + r + ") → scale=ewa_lanczossharp (고성능 GPU)";
        return QStringLiteral("ewa_lanczossharp");
    }
    qInfo().noquote() << "[RenderEnv] 대폭 업스케일 (ratio=" + r + ") → scale=ewa_lanczossharp (효과 극대화)";
    return QStringLiteral("ewa_lanczossharp");
}

void MpvCore::chooseScaleForRatio(mpv_handle *handle, int videoWidth, int videoHeight, const RenderEnv &env)
{
    // The size check keeps scaleForRatio from dividing by zero. The handle comparison drops calls
    // that carry a handle other than the current mpv instance.
    if (!handle || handle != mpv_ || videoWidth <= 0 || videoHeight <= 0)
        return;
    // Queued: called as the video starts, when a write that waited would
    // hold the window.
    setPropertyQuiet(MpvProperty::Scale, scaleForRatio(videoWidth, videoHeight, env));
}

// For example, "av01" on code 2 returns "no", keeping AV1 in software. "hevc" on an Intel code-8
// GPU returns the copy-back decoder. Unrecognised codecs get "auto-safe".
QString MpvCore::hwdecForCodec(const QString &codec, int gpuCode, int tier)
{
    const QString c = codec.toLower();
    QString choice;
    if (containsAny(c, {"av1", "av01"}))
        choice = (gpuCode == 1 || gpuCode == 4) ? QStringLiteral("d3d11va") : QStringLiteral("no");
    else if (containsAny(c, {"hevc", "h265", "h.265"})) {
        // Among Integrated GPUs, only the Intel codes 8 and 9 differ. The software-rasterizer code
        // 0 would take d3d11va here, but hwdecTarget returns before reaching this.
        if (tier != Integrated)
            choice = QStringLiteral("d3d11va");
        else if (gpuCode == 9)
            choice = QStringLiteral("no");
        else if (gpuCode == 8)
            choice = QStringLiteral("d3d11va-copy");
        else
            choice = QStringLiteral("d3d11va");
    } else if (containsAny(c, {"mpeg2", "mpeg-2", "vc1", "vc-1", "wmv3"}))
        choice = QStringLiteral("dxva2");
    else if (containsAny(c, {"h264", "h.264", "avc", "vp9", "vp8"}))
        choice = QStringLiteral("d3d11va");
    else
        choice = QStringLiteral("auto-safe");
    // The choices are made per Windows decoder family; the platform layer names
    // the equivalent decoder here.
    return PlatformDefaults::hwdecName(choice);
}

QString MpvCore::hwdecTarget(const QString &codec, bool isLaptop, const RenderEnv &env)
{
    // A laptop's switchable graphics can hand the decoder to the wrong GPU.
    if (isLaptop)
        return QStringLiteral("auto-safe");
    // A software rasterizer has no GPU surface to take decoded frames from a
    // hardware decoder: the decoder stays in software.
    if (env.softwareRasterizer)
        return {};
    // An empty result from this function means the decoder is not changed. reportHwdecChoice logs
    // that case separately.
    return hwdecForCodec(codec, env.gpuCode, env.tier);
}

void MpvCore::applyHwdecForCodec(const QString &codec)
{
    if (!initialized_ || codec.isEmpty())
        return;
    // The laptop flag comes from isLaptop_, not from renderEnv_.isLaptop, so the two may differ.
    const QString choice = hwdecTarget(codec, isLaptop_, renderEnv_);
    writes_.settle(); // the choice reads and writes "hwdec" itself
    reportHwdecChoice(codec, choice, HwdecChooser::write(mpv_, choice));
}

void MpvCore::reportHwdecChoice(const QString &codec, const QString &hwdec, bool written)
{
    // The codec is recorded whether or not the write succeeded. A failed write on a desktop with a
    // non-empty choice is not logged.
    videoCodec_ = codec;
    if (isLaptop_)
        qInfo() << "[MPV] 노트북 Optimus 환경 → hwdec=auto-safe 유지 (d3d11va 강제 금지)";
    else if (hwdec.isEmpty())
        qInfo() << "[MPV] 소프트웨어 렌더러 → hwdec 유지 (하드웨어 디코더 없음)";
    else if (written)
        qInfo().noquote() << "[MPV] 코덱별 hwdec 최적화:" << codec << "→ hwdec=" + hwdec;
}

void MpvCore::setHwdec(const QString &value)
{
    if (!initialized_)
        return;
    setPropertyQuiet(MpvProperty::Hwdec, value);
}

// Missing or non-positive rates fall back to the audio clock. For example, 24 fps at 144 Hz gives
// ratio 6.0, which is whole, so the result is display-resample. 24 fps at 60 Hz gives 2.5, which
// rounds to 3 and misses by 0.5, so below 120 Hz the result is audio.
QString MpvCore::chooseVideoSync(double fps, double refreshHz)
{
    if (fps <= 0 || refreshHz <= 0)
        return QStringLiteral("audio");
    const double ratio = refreshHz / fps;
    const double n = std::round(ratio); // half away from zero
    // n >= 1 rejects rates above the refresh rate, where the ratio rounds to 0. The 0.05 tolerance
    // admits 23.976 fps at 48 Hz (2.002) but not 23.976 at 60 Hz (2.5025).
    const bool whole = std::abs(ratio - n) < 0.05 && n >= 1;
    const QString head = QStringLiteral("(fps=%1, refresh=%2, ratio=%3")
                             .arg(QString::number(fps), QString::number(refreshHz), QString::number(ratio));
    // The high-frame-rate test comes before the whole-ratio test, so 120 fps at 120 Hz still
    // returns audio.
    if (fps > 60) {
        qInfo().noquote() << "[RenderEnv] video-sync=audio (고프레임 fps=" + QString::number(fps) + ")";
        return QStringLiteral("audio");
    }
    if (whole) {
        qInfo().noquote() << "[RenderEnv] video-sync=display-resample"
                          << head + " ≈ " + QString::number(static_cast<int>(n)) + "배)";
        return QStringLiteral("display-resample");
    }
    if (refreshHz >= 120) {
        qInfo().noquote() << "[RenderEnv] video-sync=display-resample" << head + " 비정수이나 120Hz+)";
        return QStringLiteral("display-resample");
    }
    qInfo().noquote() << "[RenderEnv] video-sync=audio" << head + " 비정수 60Hz → audio 안전)";
    return QStringLiteral("audio");
}

void MpvCore::applyVideoSync(double fps)
{
    if (!initialized_ || fps <= 0)
        return;
    // The rate is stored before the early returns so later code sees the current video's rate even
    // when motion smoothing skips the sync choice.
    videoFps_ = fps;
    // As last written, not read: libmpv is busy starting the video now.
    if (writes_.lastWritten(MpvProperty::Interpolation) == QLatin1String("yes")) {
        qInfo().noquote() << "[MPV] video-sync: 모션 스무딩 활성화 →"
                          << (isLaptop_ ? QStringLiteral("audio 유지 (노트북)")
                                        : QStringLiteral("display-resample 유지"));
        return;
    }
    // An unknown refresh rate is taken as 60 Hz for the ratio test.
    const double refresh = renderEnv_.refreshHz > 0 ? renderEnv_.refreshHz : 60.0;
    // Display-synchronised modes draw at the refresh rate, every video frame
    // once per refresh. A software rasterizer pays for each of those draws
    // with CPU time and has no real vertical sync to align them to, so it
    // keeps the audio clock and draws each frame once.
    const bool softwareRenderer = renderEnv_.softwareRasterizer;
    const QString mode = softwareRenderer ? QStringLiteral("audio") : chooseVideoSync(fps, refresh);
    if (softwareRenderer)
        qInfo() << "[MPV] video-sync: 소프트웨어 렌더러 → audio (화면 주사율 재렌더링 생략)";
    qInfo().noquote() << "[MPV] video-sync 자동 선택:" << mode
                      << "(fps=" + QString::number(fps) + "Hz=" + QString::number(refresh) + ")";
    setPropertyQuiet("video-sync", mode);
    // Display-resample turns off frame dropping and allows mpv to change the video speed by up to
    // 10 percent to match the display. The other modes restore framedrop to "vo".
    if (mode == QLatin1String("display-resample")) {
        setPropertyQuiet(MpvProperty::Interpolation, QStringLiteral("no"));
        setPropertyQuiet("framedrop", QStringLiteral("no"));
        setPropertyQuiet("video-sync-max-video-change", QStringLiteral("10"));
    } else {
        setPropertyQuiet("framedrop", QStringLiteral("vo"));
    }
}

// Turning smoothing off always returns video-sync to audio, even if applyVideoSync had picked
// display-resample for this video. The next applyVideoSync call redoes that choice.
void MpvCore::setMotionSmoothing(bool on)
{
    if (!initialized_)
        return;
    if (!on) {
        setPropertyQuiet(MpvProperty::Interpolation, QStringLiteral("no"));
        setPropertyQuiet("video-sync", QStringLiteral("audio"));
        return;
    }
    // Interpolation is written as "yes" before video-sync, and applyVideoSync keys on that
    // last-written value to leave these choices alone.
    setPropertyQuiet(MpvProperty::Interpolation, QStringLiteral("yes"));
    setPropertyQuiet("tscale", QStringLiteral("oversample"));
    if (isLaptop_) {
        setPropertyQuiet("video-sync", QStringLiteral("audio"));
        qInfo() << "[MPV] 모션 스무딩: 노트북 → display-resample 차단, audio 유지";
    } else {
        setPropertyQuiet("video-sync", QStringLiteral("display-resample"));
    }
}
