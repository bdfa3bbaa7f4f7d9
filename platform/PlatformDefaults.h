#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Engine and interface defaults whose values depend on the operating system.
// The player's stored settings keep their original values; this layer decides
// how each is realised here.
class PlatformDefaults
{
public:
    // The audio output driver to request from libmpv, or an empty string to let
    // libmpv pick its own chain (pulse, pipewire, alsa ...).
    static QString audioOutputDriver();

    // The "gpu-api" value to give libmpv for the stored "video/gpu_api" setting,
    // or an empty string when the value only names the Windows default and the
    // option should stay unset.
    static QString gpuApiFor(const QString &storedValue);

    // The hardware decoder name to use for a decoder name chosen for Windows
    // ("d3d11va", "d3d11va-copy", "dxva2"); other names pass unchanged.
    static QString hwdecName(const QString &windowsName);

    // The hardware decoding choices the settings offer here, in the order
    // shown: the text the user reads (and the settings store), and the
    // decoder name given to libmpv. A "-copy" entry gives its family's name,
    // as the plain entry does.
    struct DecoderChoice
    {
        QString text;
        QString hwdec;
    };
    static QList<DecoderChoice> hardwareDecoderChoices();
    // The choice a stored hardware decoding text stands for here: the
    // Windows texts a settings file may hold ("d3d11va (DirectX 11)",
    // "dxva2", ...) read as this system's nearest entry; any other text is
    // returned as it is.
    static QString hardwareDecoderText(const QString &stored);

    // The graphics interfaces the settings offer here, in the order shown:
    // the name the settings store (one of "d3d11", "d3d12", "opengl",
    // "vulkan", the names settings files hold on every system, realised
    // through gpuApiFor) and the text the user reads. "d3d11" stands for the
    // system's own default.
    struct GpuApiChoice
    {
        QString name;
        QString text;
    };
    static QList<GpuApiChoice> gpuApiChoices();
    // The note under the graphics interface choice, or an empty string
    // for none.
    static QString gpuApiNote();

    // The font families for a family the interface names ("맑은 고딕",
    // "Segoe UI", "Consolas", "Malgun Gothic": Windows fonts, rarely installed
    // here): the named family first, then installed stand-ins that cover
    // Hangul or a monospaced face.
    static QStringList fontFamilies(const QString &family);

    // Whether the settings' DSD output mode (0 PCM conversion, 1 DoP, 2 DSD
    // Direct) can be played here, and why not when it cannot (Korean, for
    // the user). libmpv decodes DSD to PCM everywhere; DoP and native DSD
    // need an output path it has only on Windows.
    static bool dsdModeAvailable(int mode);
    static QString dsdModeUnavailableReason();

    // The audio output system as notices name it ("WASAPI" on Windows): here
    // libmpv's own output chain, so a plain word.
    static QString audioOutputName();

    // Whether output to libmpv's audio device `device` can be exclusive and
    // so bit-perfect. Here only an ALSA hardware device ("alsa/hw:...")
    // chosen as the device is: it is opened for this player alone and takes
    // the samples as they are. Every other device ("auto", PulseAudio,
    // PipeWire, ALSA's plug and mixing devices) goes through a mixer that
    // shares it and may convert the samples, whatever "audio-exclusive" says.
    static bool exclusiveOutputPossible(const QString &device);
    // Why not, for the user (Korean), when it is not possible.
    static QString exclusiveOutputUnavailableReason();

    // The operating system as the settings texts name it ("Windows" on
    // Windows).
    static QString systemName();

    // The label of an output device in the settings dialog's device list
    // ("WASAPI: <description>" there), or an empty string for a device the
    // list does not offer: no name, libmpv's "auto", or not one of this
    // system's outputs (PulseAudio, PipeWire, ALSA).
    static QString audioDeviceLabel(const QString &name, const QString &description);

    // What the system media controls need, for the notice when they cannot attach
    // ("Windows 10+ 필요" there; the session bus's media-player interface here).
    static QString mediaControlsRequirement();

    // One family name for consumers that take a single name (libmpv's
    // "sub-font"): the named family when it is installed, else the first
    // installed stand-in, else the name itself.
    static QString singleFontFamily(const QString &family);

    // The subtitle fonts the settings offer: the families installed on this
    // system that draw Hangul, first, then those that draw Latin letters
    // (symbol, dingbat, emoji and private families, and fontconfig's generic
    // names, left out). Empty without a GUI.
    static QStringList subtitleFontChoices();

    // A family name as fontconfig (and so libmpv) knows it: Qt tells apart
    // a family installed by two foundries as "URW Gothic [urw]", a name
    // nothing else understands.
    static QString plainFamilyName(const QString &qtFamily);

    // The encoding of text files from programs that do not write Unicode (the
    // "ANSI code page" on Windows). Linux systems run UTF-8 locales, so it is
    // the locale's own encoding only when that is a legacy one, and otherwise
    // CP949: the Korean code page the interface's users' older playlists are
    // written in.
    static QByteArray legacyTextEncoding();
};
