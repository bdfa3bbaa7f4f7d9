#include "engine/MpvCore.h"

#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "base/WebAddress.h"
#include "engine/AudioOutputChoice.h"
#include "engine/EngineTeardown.h"
#include "engine/OwnTextTracks.h"
#include "engine/FilterChain.h"
#include "engine/HwdecChooser.h"
#include "engine/LongNameShield.h"
#include "engine/MpvLogWriter.h"
#include "engine/StartedEntries.h"
#include "engine/SideCarSubtitles.h"
#include "engine/SubtitleBounds.h"
#include "engine/WebHeaderGuard.h"
#include "engine/MpvNames.h"
#include "engine/TextFileCodec.h"
#include "platform/LogFiles.h"
#include "platform/PlatformDefaults.h"
#include "platform/PowerStatus.h"
#include "platform/SmbStreams.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QtDebug>

#include <mpv/client.h>

#include <clocale>
#include <utility>
#include <vector>

namespace {

std::function<void(mpv_handle *)> &preInitializeHook()
{
    static std::function<void(mpv_handle *)> hook;
    return hook;
}

std::function<void(const char *)> &blockingCallHook()
{
    static std::function<void(const char *)> hook;
    return hook;
}

const QStringList &subtitleColours()
{
    static const QStringList colours{QStringLiteral("#FFFFFFFF"), QStringLiteral("#FFFFFF00"),
                                      QStringLiteral("#FF87CEEB"), QStringLiteral("#FF90EE90")};
    return colours;
}

} // namespace

MpvCore::MpvCore(QObject *parent)
    : QObject(parent)
    // Reply ids of the queued writes: far from those of awaited commands,
    // which count up from 1, and below the video group's.
    , writes_(quint64(1) << 61)
    , audioFilters_(new FilterChain(this, FilterChain::Kind::Audio, this))
    , videoFilters_(new FilterChain(this, FilterChain::Kind::Video, this))
    , feed_([this](const QStringList &args, std::function<void()> answered) {
        return sendAppend(args, std::move(answered));
    })
    , logWriter_(std::make_unique<MpvLogWriter>(&MpvCore::writeMpvLog))
    , logFlush_(new QTimer(this))
{
    logLines_.setMaxThreadCount(1);
    logFlush_->setSingleShot(true);
    connect(logFlush_, &QTimer::timeout, this, &MpvCore::flushLogLines);
    handOffs_.setMaxThreadCount(1);
    // libmpv parses and prints decimal numbers with a point.
    std::setlocale(LC_NUMERIC, "C");
}

MpvCore::~MpvCore()
{
    if (!shutDown_)
        shutdown();
}

void MpvCore::flushLogLines()
{
    logLines_.start([writer = logWriter_.get()] { writer->flush(); });
}

void MpvCore::setPreInitializeHookForTesting(std::function<void(mpv_handle *)> hook)
{
    preInitializeHook() = std::move(hook);
}

void MpvCore::setBlockingCallHookForTesting(std::function<void(const char *)> hook)
{
    blockingCallHook() = std::move(hook);
}

void MpvCore::noteBlockingCall(const char *name)
{
    if (const auto &hook = blockingCallHook())
        hook(name);
}

void MpvCore::check(int result) const
{
    if (result < 0)
        qWarning() << "[MPV] Error:" << mpv_error_string(result);
}

void MpvCore::setOption(const char *name, const QString &value)
{
    check(mpv_set_option_string(mpv_, name, value.toUtf8().constData()));
    startOptions_.insert(QByteArray(name), value);
}

void MpvCore::setPropertyString(const char *name, const QString &value)
{
    writes_.write(name, value, QueuedPropertyWrites::Refusal::Logged);
}

void MpvCore::setPropertyQuiet(const char *name, const QString &value)
{
    writes_.write(name, value);
}

bool MpvCore::initialize(quint64 windowId)
{
    if (initialized_)
        return true;
    if (!mpv_) {
        mpv_ = mpv_create();
        if (!mpv_) {
            qCritical() << "[MPV] mpv_create 실패";
            return false;
        }
    }

    QSettings settings = SettingsStores::player();

    // Video output.
    if (windowId != 0) {
        int64_t wid = static_cast<int64_t>(windowId);
        check(mpv_set_option(mpv_, "wid", MPV_FORMAT_INT64, &wid));
        setOption("vo", QStringLiteral("gpu"));
    } else {
        setOption("vo", QStringLiteral("libmpv"));
        // Through the render API libmpv would hand each frame over ahead of
        // its display time and then hold the render call, on the GUI thread,
        // until that time. Handed over at its time, the frame is drawn at once
        // without a wait, in the same composition as the position it shows.
        setOption("video-timing-offset", QStringLiteral("0"));
        // Not "video-latency-hacks": it would spare each file's start the
        // wait for its first picture to be painted, but it times frames from
        // the container's frame rate, and a stream that reports none (live
        // and generated streams) then races through its frames.
        const QString stored = SettingKeys::VideoGpuApi.read(settings);
        const QString gpuApi = PlatformDefaults::gpuApiFor(stored);
        if (!gpuApi.isEmpty()) {
            setOption("gpu-api", gpuApi);
            qInfo() << "[MPV] gpu-api:" << gpuApi;
            if (gpuApi == QLatin1String("d3d12")) {
                setOption("scale", QStringLiteral("ewa_lanczossharp"));
                setOption("dscale", QStringLiteral("mitchell"));
                qInfo() << "[MPV] libplacebo 렌더러 활성화 (D3D12)";
            }
        }
    }

    // libmpv's own log file would hold every address it opens as given, with
    // user names, passwords and tokens (and so would yt-dlp's command line in
    // it). Its messages come through the event queue instead and are written
    // redacted, at the level libmpv's log file has. At least info level: the
    // filter chains watch for the lines that say a track was given up (see
    // FilterChain); only warnings and errors are printed.
    writesMpvLog_ = qEnvironmentVariableIsSet("QUENLARK_DEBUG");
    if (writesMpvLog_)
        LogFiles::ensureUserOnlyFile(LogFiles::mpvLogPath());
    mpv_request_log_messages(mpv_, writesMpvLog_ ? "debug" : "info");

    setOption("osc", QStringLiteral("no"));
    // libmpv's console and statistics scripts answer only keys libmpv never
    // receives here (the window takes every key). The console would still
    // keep the last hundred log lines, "Playing: <address>" among them, at
    // whatever length an address has, long after the file is gone.
    setOption("load-osd-console", QStringLiteral("no"));
    setOption("load-stats-overlay", QStringLiteral("no"));
    setOption("idle", QStringLiteral("yes"));
    // "always" would pause at the end of every file and never advance to the
    // next playlist entry, which breaks queue playback and the end-of-file signal.
    setOption("keep-open", QStringLiteral("no"));
    setOption(MpvProperty::Pause, QStringLiteral("no"));
    // Subtitles without a byte-order mark that are not UTF-8 are read in the
    // legacy code page, the one the subtitle editor and the lyrics read
    // Korean text in too (TextFileCodec), so each shows the same text.
    setOption("sub-codepage", TextFileCodec::legacyEngineCodepage());
    // The text subtitles libmpv reads by itself (a container's own tracks, a
    // web video's, the parts of an edit list) never pass SubtitleBounds: an
    // event of megabytes would hold the render call, on the GUI thread, for
    // seconds a frame. libmpv's own filters drop such an event as it is
    // decoded, before its renderer sees it.
    {
        const QList<QByteArray> patterns = SubtitleBounds::engineEventFilters();
        std::vector<mpv_node> items;
        for (const QByteArray &pattern : patterns) {
            mpv_node item{};
            item.format = MPV_FORMAT_STRING;
            item.u.string = const_cast<char *>(pattern.constData());
            items.push_back(item);
        }
        mpv_node_list list{};
        list.num = int(items.size());
        list.values = items.data();
        mpv_node node{};
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &list;
        // As a list: a string would be split at its commas.
        check(mpv_set_option(mpv_, "sub-filter-regex", MPV_FORMAT_NODE, &node));
        check(mpv_set_option_string(mpv_, "sub-filter-regex-enable", "yes"));
    }
    // Settings that belong to one file: the A-B loop goes back to its start
    // value when the next file plays. (Not the subtitle delay: libmpv puts
    // back the value a file started with, which is one set while nothing
    // played, or set on the file before when the next one had begun; each
    // file's start sets it to 0 instead.)
    setOption("reset-on-next-file", QStringLiteral("%1,%2").arg(QLatin1String(MpvProperty::AbLoopA),
                                                               QLatin1String(MpvProperty::AbLoopB)));

    // First audio output, from the same settings the audio policy reads.
    const AudioOutputChoice choice = AudioOutputChoice::read(settings);
    const QString &device = choice.device;
    const bool exclusive = choice.exclusive && audioSessionMode_ != MultiSharedPcm;
    passthroughEnabled_ = exclusive && choice.passthrough;
    passthroughCodecs_ = choice.codecList();
    const QString driver = PlatformDefaults::audioOutputDriver();
    if (!driver.isEmpty())
        setOption("ao", driver);
    setOption(MpvProperty::AudioDevice, device);
    setOption(MpvProperty::AudioExclusive, exclusive ? QStringLiteral("yes") : QStringLiteral("no"));
    setOption(MpvProperty::AudioSpdif, passthroughEnabled_ ? passthroughCodecs_ : QString());
    qInfo().noquote() << "[MPV] WASAPI 초기 정책: device=" + device
                      << "exclusive=" + QString::number(exclusive)
                      << "passthrough=" + QString::number(passthroughEnabled_)
                      << "session="
                             + QLatin1String(audioSessionMode_ == MultiSharedPcm ? "multi-shared-pcm"
                                                                                  : "single-preferred")
                      << "codecs=" + (passthroughEnabled_ ? passthroughCodecs_ : QString());

    if (preInitializeHook())
        preInitializeHook()(mpv_);

    const int initResult = mpv_initialize(mpv_);
    if (initResult < 0) {
        qCritical() << "[MPV] mpv_initialize 실패:" << mpv_error_string(initResult);
        // libmpv cannot be initialised twice on one handle (it aborts the
        // process), so the next attempt starts from a fresh handle.
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return false;
    }
    writes_.setHandle(mpv_);

    if (!SmbStreams::install(mpv_))
        qWarning() << "[MPV] SMB 읽기 등록 실패: smb:// 주소를 열 수 없습니다";
    setPropertyString("opengl-swapinterval", QStringLiteral("0"));
    const PowerStatus::Reading power = PowerStatus::read();
    isLaptop_ = power.available && power.hasSystemBattery;
    if (isLaptop_)
        qInfo() << "[MPV] 노트북 감지 → isLaptop_=true (영상 로드 후 video-sync 자동 선택)";
    setPropertyString(MpvProperty::Hwdec, QStringLiteral("auto-safe"));
    setPropertyString("framedrop", QStringLiteral("vo"));
    setPropertyString("vd-lavc-threads", QStringLiteral("0"));
    setPropertyString("video-sync", QStringLiteral("audio"));
    setPropertyString("keepaspect", QStringLiteral("yes"));
    setPropertyString("keepaspect-window", QStringLiteral("no"));

    renderEnv_ = detectRenderEnvironment();
    applyRenderEnvironment();
    // A rasterizer on the processor has no GPU surface a hardware decoder
    // could hand frames to: probing the decoders would only delay the first
    // frame to end up decoding in software anyway.
    if (renderEnv_.softwareRasterizer) {
        setPropertyString(MpvProperty::Hwdec, QStringLiteral("no"));
        qInfo() << "[MPV] 소프트웨어 렌더러 → hwdec=no (하드웨어 디코더 탐색 생략)";
    }

    setPropertyString("audio-fallback-to-null", QStringLiteral("yes"));
    setPropertyString("volume-max", QString::number(MaxVolume));
    setPropertyString(MpvProperty::AudioChannels, QStringLiteral("auto"));
    setPropertyString("ad-lavc-downmix", QStringLiteral("no"));
    setPropertyString("audio-normalize-downmix", QStringLiteral("no"));
    startSideCarSubtitles(); // before the style, which tells it "sub-auto"
    setPropertyString(MpvProperty::Slang, QStringLiteral("ko,kor,korean"));
    setPropertyString(MpvProperty::SubAuto, QStringLiteral("fuzzy"));
    applySubtitleStyle();
    setPropertyString(MpvProperty::Af, QString());

    setPropertyString("demuxer-readahead-secs", QStringLiteral("2"));
    setPropertyString("cache", QStringLiteral("yes"));
    setPropertyString("cache-secs", QStringLiteral("10"));
    setPropertyString(WebAddress::kHookOption, QStringLiteral("yes"));
    setPropertyString("ytdl-format", QStringLiteral("bestvideo[ext=mp4]+bestaudio[ext=m4a]/bestvideo+bestaudio/best"));
    setPropertyString("demuxer-max-bytes", QStringLiteral("150MiB"));
    setPropertyString("demuxer-max-back-bytes", QStringLiteral("75MiB"));

    for (const ObservedProperty &row : observedProperties())
        mpv_observe_property(mpv_, 0, row.name, static_cast<mpv_format>(row.format));

    mpv_set_wakeup_callback(mpv_, &MpvCore::wakeup, this);
    initialized_ = true;
    startHwdecChooser();
    headerGuard_ = new WebHeaderGuard;
    if (!headerGuard_->start(mpv_)) {
        // Web videos then play without it: their Referer may name the page
        // in full to the servers of its streams.
        qWarning() << "[MPV] 웹 동영상 헤더 확인 훅 등록 실패";
        delete headerGuard_;
        headerGuard_ = nullptr;
    }
    startedEntries_ = new StartedEntries;
    if (!startedEntries_->start(mpv_)) {
        // A loaded file's name is then read from libmpv, which may keep the
        // window waiting while it opens the file.
        qWarning() << "[MPV] 재생 항목 이름 훅 등록 실패";
        delete startedEntries_;
        startedEntries_ = nullptr;
    }
    longNameShield_ = new LongNameShield;
    if (!longNameShield_->start(mpv_)) {
        // Long addresses then play as before, their copy kept by libmpv's
        // web-video script until it collects its garbage.
        qWarning() << "[MPV] 긴 주소 보호 훅 등록 실패";
        delete longNameShield_;
        longNameShield_ = nullptr;
    }
    audioFilters_->handleEngineStarted();
    videoFilters_->handleEngineStarted();
    qInfo() << "[MPV] 초기화 완료 WID:" << windowId;
    return true;
}

void MpvCore::startHwdecChooser()
{
    // The rule works on copies: it runs on the chooser's thread.
    const bool laptop = isLaptop_;
    const RenderEnv env = renderEnv_;
    hwdecChooser_ = new HwdecChooser([laptop, env](const QString &codec) { return hwdecTarget(codec, laptop, env); },
                                     this);
    connect(hwdecChooser_, &HwdecChooser::decoderChosen, this, &MpvCore::reportHwdecChoice, Qt::QueuedConnection);
    if (!hwdecChooser_->start(mpv_)) {
        // The choice then comes with the first picture, at the cost of a decoder restart.
        qWarning() << "[MPV] 디코더 선택 훅 등록 실패: 첫 화면 뒤에 hwdec 적용";
        delete hwdecChooser_;
        hwdecChooser_ = nullptr;
    }
}

void MpvCore::applyRenderEnvironment()
{
    const RenderEnv &env = renderEnv_;
    const auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    setPropertyString("scale", env.scale);
    setPropertyString("dscale", env.dscale);
    setPropertyString("cscale", env.cscale);
    setPropertyString("sigmoid-upscaling", yesNo(env.sigmoidUpscaling));
    const QString antiring = env.resClass == UHD5KPlus ? QStringLiteral("0.0") : QStringLiteral("0.7");
    setPropertyString("scale-antiring", antiring);
    setPropertyString("cscale-antiring", antiring);
    // Detection never reports an HDR display, so the SDR tone-mapping branch always applies.
    setPropertyString(MpvProperty::ToneMapping, QStringLiteral("bt.2446a"));
    qInfo() << "[MPV] HDR 디스플레이:" << "OFF → tone-mapping=bt.2446a";
    setPropertyString("hdr-compute-peak", yesNo(env.hdrComputePeak));
    setPropertyString("target-colorspace-hint", QStringLiteral("yes"));
    if (env.gpuCode != 8 && env.gpuCode != 9)
        setPropertyString("tone-mapping-mode", QStringLiteral("auto"));
    setPropertyString("icc-profile-auto", QStringLiteral("yes"));
    // libmpv takes the rendering intent as its ICC number: 1 is relative colorimetric.
    setPropertyString("icc-intent", QStringLiteral("1"));
    setPropertyString("linear-upscaling", yesNo(env.linearUpscaling));
    setPropertyString("correct-downscaling", yesNo(env.correctDownscaling));
    setPropertyString("deband", yesNo(env.deband));
    if (env.deband) {
        setPropertyString("deband-iterations", QString::number(env.debandIterations));
        setPropertyString("deband-threshold", QStringLiteral("48"));
        setPropertyString("deband-range", QStringLiteral("16"));
        setPropertyString("deband-grain", QStringLiteral("24"));
    }
    setPropertyString("dither-depth", QStringLiteral("auto"));
    setPropertyString("dither", env.dither);
    // Through the render API libmpv cannot see the display: tell it the
    // refresh rate so display-synchronised video-sync modes can work.
    if (env.refreshHz > 0)
        setPropertyString("override-display-fps", QString::number(env.refreshHz));
}

void MpvCore::applySubtitleStyle()
{
    if (!mpv_)
        return;
    QSettings settings = SettingsStores::player();
    const QString font = SettingKeys::SubtitleFont.read(settings);
    const int size = std::min(std::max(SettingKeys::SubtitleSize.read(settings), 12), 96);
    const bool bold = SettingKeys::SubtitleBold.read(settings);
    const bool shadow = SettingKeys::SubtitleShadow.read(settings);
    const int colour = SettingKeys::SubtitleColor.read(settings);
    const bool autoLoad = SettingKeys::SubtitleAutoLoad.read(settings);

    // libmpv takes one family name: a stored font that is not installed here
    // (the default "맑은 고딕" is a Windows font) gives way to an installed
    // one that covers Hangul.
    setPropertyString("sub-font", PlatformDefaults::singleFontFamily(font));
    setPropertyString("sub-font-size", QString::number(size));
    setPropertyString("sub-bold", bold ? QStringLiteral("yes") : QStringLiteral("no"));
    setPropertyString("sub-shadow-offset", shadow ? QStringLiteral("2") : QStringLiteral("0"));
    const QStringList &colours = subtitleColours();
    setPropertyString("sub-color", colours.value(colour >= 0 && colour < colours.size() ? colour : 0));
    const QString subAuto = autoLoad ? QStringLiteral("fuzzy") : QStringLiteral("no");
    setPropertyString(MpvProperty::SubAuto, subAuto);
    if (sideCars_)
        sideCars_->setMode(subAuto);
    debugLog(QStringLiteral("자막 스타일 적용: font=%1 size=%2").arg(font).arg(size));
}

void MpvCore::reapplyAudioSessionPolicy()
{
    if (initialized_)
        applyAudioSessionPolicy(true);
}

namespace {

// Appends "HH:mm:ss.zzz text" to a log file kept open per process (a failed
// open is tried again at the next line), flushed at once so nothing is lost
// when the process dies.
void appendLogLine(QFile &file, const QString &path, const QString &text)
{
    if (!file.isOpen()) {
        if (!LogFiles::ensureUserOnlyFile(path))
            return;
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
    }
    QTextStream out(&file);
    out << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << ' ' << text << '\n';
    out.flush();
}

} // namespace

void MpvCore::debugLog(const QString &message)
{
    static const bool enabled = qEnvironmentVariableIsSet("QUENLARK_DEBUG");
    if (!enabled)
        return;
    static QFile file;
    appendLogLine(file, LogFiles::appLogPath(), redactText(message));
}

void MpvCore::writeMpvLog(const QString &line)
{
    static QFile file;
    appendLogLine(file, LogFiles::mpvLogPath(), line);
}

void MpvCore::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    if (spectrumTimer_)
        spectrumTimer_->stop();
    if (!mpv_) {
        initialized_ = false;
        return;
    }
    // Nothing of libmpv reaches this object any more.
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    logFlush_->stop();
    flushLogLines();
    HwdecChooser *chooser = hwdecChooser_;
    hwdecChooser_ = nullptr;
    WebHeaderGuard *headerGuard = std::exchange(headerGuard_, nullptr);
    LongNameShield *longNameShield = std::exchange(longNameShield_, nullptr);
    StartedEntries *startedEntries = std::exchange(startedEntries_, nullptr);
    SideCarSubtitles *sideCars = std::exchange(sideCars_, nullptr);
    if (sideCars)
        sideCars->setNotice(nullptr); // this object may be gone before its last load
    OwnTextTracks *ownTracks = std::exchange(ownTracks_, nullptr);
    if (ownTracks)
        ownTracks->setNotice(nullptr);
    if (chooser) {
        chooser->disconnect(this);
        chooser->setParent(nullptr);
        // Deleted on the teardown's thread.
        chooser->moveToThread(nullptr);
    }
    mpv_handle *fence = writes_.release();
    mpv_handle *handle = mpv_;
    mpv_ = nullptr;
    initialized_ = false;
    heldOutputWrites_.clear();
    heldOutputReload_ = false;
    startPending_ = false;
    // Their answers go with the handle.
    feed_.clear();
    longNames_.clear();
    pendingReplies_.clear();
    pendingReads_.clear();
    videoGroupReading_ = false;

    // Stopping and destroying the handle waits for libmpv's threads, which a
    // file on a server that stopped answering holds up to the server's
    // time-out: that wait is the teardown's, not the caller's.
    EngineTeardown::start(handle, [handle, chooser, headerGuard, longNameShield, startedEntries, sideCars, ownTracks,
                                   fence] {
        const char *stopCmd[] = {MpvCommand::Stop, nullptr};
        mpv_command(handle, stopCmd);
        // "stop" returns before libmpv has unloaded the file on its own
        // thread. Once it is idle the audio output is closed and the device
        // released; changing the output options then can crash inside
        // libmpv 0.35 (seen after exclusive output was switched during
        // playback), so the writes below are only made when the output could
        // still be open.
        // An unreadable answer counts as idle: nothing is left to wait for.
        const auto idle = [handle] {
            int flag = 1;
            return mpv_get_property(handle, MpvProperty::IdleActive, MPV_FORMAT_FLAG, &flag) < 0 || flag;
        };
        QElapsedTimer unloading;
        unloading.start();
        while (!idle() && unloading.elapsed() < 2000)
            mpv_wait_event(handle, 0.02);
        if (!idle()) {
            // Leave the device in shared PCM state so a pass-through or
            // exclusive output is released for other programs.
            mpv_set_property_string(handle, MpvProperty::AudioSpdif, "");
            mpv_set_property_string(handle, MpvProperty::AudioExclusive, "no");
        }
        // The other client handles go before the core's own.
        delete chooser;
        delete headerGuard;
        delete longNameShield;
        delete startedEntries;
        delete sideCars;
        delete ownTracks; // its reads ended and waited for
        if (fence)
            mpv_destroy(fence);
    });
    qInfo() << "[MPV] 종료 요청: libmpv 정리와 출력 장치 해제는 백그라운드에서 마칩니다";
}
