#include "platform/PlatformDefaults.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>

#include <fontconfig/fontconfig.h>
#include <langinfo.h>

#include <utility>

QString PlatformDefaults::audioOutputDriver()
{
    // libmpv's default chain already falls back sensibly (and to the null output
    // through "audio-fallback-to-null"); forcing one driver would only lose that.
    return {};
}

QString PlatformDefaults::audioOutputName()
{
    return QStringLiteral("오디오");
}

bool PlatformDefaults::dsdModeAvailable(int mode)
{
    return mode == 0;
}

QString PlatformDefaults::dsdModeUnavailableReason()
{
    return QStringLiteral("이 시스템의 재생 엔진(libmpv)은 DSD 신호를 그대로 내보내지 못합니다. "
                          "DSD 파일은 PCM으로 변환해 재생합니다.");
}

bool PlatformDefaults::exclusiveOutputPossible(const QString &device)
{
    return device.startsWith(QLatin1String("alsa/hw:"));
}

QString PlatformDefaults::exclusiveOutputUnavailableReason()
{
    return QStringLiteral("이 출력 장치는 사운드 서버(PulseAudio / PipeWire)를 거쳐 다른 앱의 소리와 섞여 나가므로 "
                          "독점 모드와 비트퍼펙트 출력을 쓸 수 없습니다. "
                          "출력 장치에서 ALSA 하드웨어 장치(hw:)를 고르면 켤 수 있습니다.");
}

QString PlatformDefaults::systemName()
{
    return QStringLiteral("시스템");
}

QString PlatformDefaults::audioDeviceLabel(const QString &name, const QString &description)
{
    // libmpv names a device after its output driver: "pulse/<sink>",
    // "pipewire/<node>", "alsa/<pcm>". Case-sensitive, as libmpv writes them.
    static const struct
    {
        QLatin1String prefix;
        QLatin1String label;
    } outputs[] = {
        {QLatin1String("pulse/"), QLatin1String("PulseAudio")},
        {QLatin1String("pipewire/"), QLatin1String("PipeWire")},
        {QLatin1String("alsa/"), QLatin1String("ALSA")},
    };
    if (name.isEmpty() || name == QLatin1String("auto"))
        return {};
    for (const auto &output : outputs) {
        if (name.startsWith(output.prefix))
            return QStringLiteral("%1: %2").arg(output.label, description.isEmpty() ? name : description);
    }
    return {};
}

QString PlatformDefaults::mediaControlsRequirement()
{
    // The controls are an MPRIS player on the user's session bus.
    return QStringLiteral("D-Bus 세션 버스 필요");
}

QString PlatformDefaults::gpuApiFor(const QString &storedValue)
{
    const QString value = storedValue.trimmed();
    if (value.isEmpty() || value == QLatin1String("d3d11"))
        return {};
    return value;
}

QString PlatformDefaults::hwdecName(const QString &windowsName)
{
    if (windowsName == QLatin1String("d3d11va"))
        return QStringLiteral("vaapi");
    if (windowsName == QLatin1String("d3d11va-copy"))
        return QStringLiteral("vaapi-copy");
    if (windowsName == QLatin1String("dxva2"))
        return QStringLiteral("auto-copy-safe");
    return windowsName;
}

QList<PlatformDefaults::DecoderChoice> PlatformDefaults::hardwareDecoderChoices()
{
    // The decoders libmpv has on Linux: VA-API (Intel, AMD), VDPAU (older
    // NVIDIA and AMD drivers), NVDEC (NVIDIA), its own pick, or none.
    return {{QStringLiteral("vaapi (VA-API)"), QStringLiteral("vaapi")},
            {QStringLiteral("vaapi-copy"), QStringLiteral("vaapi")},
            {QStringLiteral("vdpau (VDPAU)"), QStringLiteral("vdpau")},
            {QStringLiteral("vdpau-copy"), QStringLiteral("vdpau")},
            {QStringLiteral("nvdec (NVIDIA)"), QStringLiteral("nvdec")},
            {QStringLiteral("nvdec-copy"), QStringLiteral("nvdec")},
            {QStringLiteral("auto"), QStringLiteral("auto")},
            {QStringLiteral("no (소프트웨어)"), QStringLiteral("no")}};
}

QString PlatformDefaults::hardwareDecoderText(const QString &stored)
{
    // Settings written where DirectX decodes (and the key's default).
    if (stored == QLatin1String("d3d11va (DirectX 11)"))
        return QStringLiteral("vaapi (VA-API)");
    if (stored == QLatin1String("d3d11va-copy"))
        return QStringLiteral("vaapi-copy");
    if (stored == QLatin1String("dxva2") || stored == QLatin1String("dxva2-copy"))
        return QStringLiteral("auto");
    return stored;
}

QList<PlatformDefaults::GpuApiChoice> PlatformDefaults::gpuApiChoices()
{
    // No Direct3D here: the default (left to libmpv, see gpuApiFor), OpenGL
    // and Vulkan.
    return {{QStringLiteral("d3d11"), QStringLiteral("자동 (기본, 안정적)")},
            {QStringLiteral("opengl"), QStringLiteral("OpenGL (호환성)")},
            {QStringLiteral("vulkan"), QStringLiteral("Vulkan (실험적)")}};
}

QString PlatformDefaults::gpuApiNote()
{
    // On Windows the note praises Direct3D 12, which this system does not
    // have; the warning above the choice already says when a change applies.
    return {};
}

QStringList PlatformDefaults::fontFamilies(const QString &family)
{
    static const QString kSans = QStringLiteral("Noto Sans CJK KR");
    static const QString kMono = QStringLiteral("DejaVu Sans Mono");
    QStringList families{family};
    if (family == QLatin1String("Consolas"))
        families << kMono << kSans;
    else if (family != kSans)
        families << kSans;
    return families;
}

QString PlatformDefaults::plainFamilyName(const QString &qtFamily)
{
    if (!qtFamily.endsWith(QLatin1Char(']')))
        return qtFamily;
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    return QString(qtFamily).remove(foundry);
}

namespace {

// The families fontconfig (which libmpv draws subtitles with) has a font of
// with a glyph for every character of `sample`, under each name it gives
// the family; fontconfig's generic names ("Sans Serif", "Monospace"), which
// Qt lists as families, are no fonts and never among them. One look
// through fontconfig's cache: no font is opened.
QSet<QString> familiesDrawing(const QString &sample)
{
    QSet<QString> families;
    FcPattern *pattern = FcPatternCreate();
    FcCharSet *characters = FcCharSetCreate();
    for (const char32_t c : sample.toUcs4())
        FcCharSetAddChar(characters, FcChar32(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
    FcObjectSet *wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet *fonts = FcFontList(nullptr, pattern, wanted)) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8 *name = nullptr;
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
                families.insert(QString::fromUtf8(reinterpret_cast<const char *>(name)));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return families;
}

} // namespace

QString PlatformDefaults::singleFontFamily(const QString &family)
{
    // A name stored with Qt's foundry suffix still means its family.
    const QStringList candidates = fontFamilies(plainFamilyName(family));
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return candidates.value(candidates.size() > 1 ? 1 : 0);
    // Asked at every file's start: names only, no writing systems.
    const QStringList installed = QFontDatabase::families();
    for (const QString &candidate : candidates) {
        for (const QString &name : installed) {
            if (plainFamilyName(name).compare(candidate, Qt::CaseInsensitive) == 0)
                return candidate;
        }
    }
    return family;
}

QStringList PlatformDefaults::subtitleFontChoices()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    // The whole alphabet with the apostrophe of running text ("’"), and
    // syllables of everyday Korean text. A symbol font (D050000L's
    // dingbats, Standard Symbols PS) is said to cover the first 256 code
    // points, where its pictures sit, and nothing past them.
    const QSet<QString> latin =
        familiesDrawing(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\u2019"));
    const QSet<QString> hangul = familiesDrawing(QStringLiteral("가나다라마바사아자차카타파하한글이는을"));
    QStringList hangulFirst;
    QStringList latinAfter;
    QSet<QString> seen;
    // In Qt's order, each family once under its plain name (Qt tells apart
    // the foundries of one family).
    for (const QString &family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        const QString plain = plainFamilyName(family);
        if (seen.contains(plain))
            continue;
        seen.insert(plain);
        if (hangul.contains(plain))
            hangulFirst << plain;
        else if (latin.contains(plain))
            latinAfter << plain;
    }
    return hangulFirst + latinAfter;
}

QByteArray PlatformDefaults::legacyTextEncoding()
{
    const QByteArray codeset(nl_langinfo(CODESET));
    const QByteArray normalized = codeset.toUpper().replace('-', QByteArray());
    if (codeset.isEmpty() || normalized == "UTF8" || normalized == "ANSI_X3.41968" || normalized == "ASCII")
        return QByteArrayLiteral("CP949");
    return codeset;
}
