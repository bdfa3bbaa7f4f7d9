#pragma once

// Names of the libmpv properties and commands that code outside the engine
// reads, writes or sends, each spelled once so that a typo fails to compile
// instead of silently doing nothing. The engine uses the same constants where
// it names one of these (or names one in more than one of its files).
//
// What belongs here: a property or command name, nothing else. Values passed
// with them ("yes", "inf", "absolute-percent", "video") stay at the call.
// Add a name to the group it belongs to, in libmpv's spelling, with the
// constant named after it in CamelCase.
//
// Each name is a plain character array: it goes to libmpv's C calls as it
// stands and converts to QString for MpvCore::property(), setProperty() and
// command() (`core->command({MpvCommand::PlaylistNext})`).

#include <QString>

namespace MpvProperty {

// Transport and playback state
inline constexpr char Pause[] = "pause";
inline constexpr char TimePos[] = "time-pos";
inline constexpr char Duration[] = "duration";
inline constexpr char Speed[] = "speed";
inline constexpr char IdleActive[] = "idle-active";
inline constexpr char CoreIdle[] = "core-idle";
inline constexpr char Chapter[] = "chapter";
inline constexpr char ChapterList[] = "chapter-list";
inline constexpr char AbLoopA[] = "ab-loop-a";
inline constexpr char AbLoopB[] = "ab-loop-b";
inline constexpr char LoopFile[] = "loop-file";
inline constexpr char LoopPlaylist[] = "loop-playlist";

// Playlist
inline constexpr char Playlist[] = "playlist";
inline constexpr char PlaylistCount[] = "playlist-count";
inline constexpr char PlaylistPos[] = "playlist-pos";
inline constexpr char PlaylistPlayingPos[] = "playlist-playing-pos";
inline constexpr char Shuffle[] = "shuffle";
// The file name of the playlist entry at `index` ("playlist/N/filename").
inline QString playlistEntryFilename(int index)
{
    return QStringLiteral("playlist/%1/filename").arg(index);
}
// The id libmpv gave the playlist entry at `index` ("playlist/N/id").
inline QString playlistEntryId(int index)
{
    return QStringLiteral("playlist/%1/id").arg(index);
}

// Metadata
inline constexpr char MediaTitle[] = "media-title";
// The playing file's name as libmpv makes it (an address unescaped, its last
// part, query included): media-title's fallback.
inline constexpr char Filename[] = "filename";
// The playing file's path or address as handed to libmpv.
inline constexpr char Path[] = "path";
// The address libmpv is about to open; writable only while a load hook runs.
inline constexpr char StreamOpenFilename[] = "stream-open-filename";
inline constexpr char MetadataTitle[] = "metadata/by-key/title";
inline constexpr char MetadataArtist[] = "metadata/by-key/artist";
inline constexpr char MetadataAlbum[] = "metadata/by-key/album";
inline constexpr char MetadataDate[] = "metadata/by-key/date";

// Tracks
inline constexpr char TrackList[] = "track-list";
inline constexpr char Vid[] = "vid";
inline constexpr char Aid[] = "aid";
inline constexpr char Sid[] = "sid";
inline constexpr char Sub[] = "sub"; // alias of "sid", for cycling through the subtitles
inline constexpr char SecondarySid[] = "secondary-sid";

// Audio
inline constexpr char Volume[] = "volume";
inline constexpr char Mute[] = "mute";
inline constexpr char AudioDelay[] = "audio-delay";
inline constexpr char AudioCodecName[] = "audio-codec-name";
inline constexpr char AudioChannels[] = "audio-channels";
inline constexpr char AudioSampleRate[] = "audio-samplerate";
inline constexpr char AudioParams[] = "audio-params";
inline constexpr char AudioParamsSampleRate[] = "audio-params/samplerate";
inline constexpr char AudioParamsFormat[] = "audio-params/format";
inline constexpr char AudioParamsChannelCount[] = "audio-params/channel-count";
inline constexpr char AudioOutParams[] = "audio-out-params";
inline constexpr char AudioOutParamsSampleRate[] = "audio-out-params/samplerate";
inline constexpr char AudioOutParamsFormat[] = "audio-out-params/format";
inline constexpr char AudioOutParamsChannelCount[] = "audio-out-params/channel-count";
// The keys of the audio-params and audio-out-params maps.
namespace AudioParamKey {
inline constexpr char SampleRate[] = "samplerate";
inline constexpr char Format[] = "format";
inline constexpr char ChannelCount[] = "channel-count";
inline constexpr char HrChannels[] = "hr-channels";
} // namespace AudioParamKey
inline constexpr char AudioDevice[] = "audio-device";
inline constexpr char CurrentAo[] = "current-ao";
inline constexpr char AudioDeviceList[] = "audio-device-list";
inline constexpr char AudioOutDetectedDevice[] = "audio-out-detected-device";
inline constexpr char AudioExclusive[] = "audio-exclusive";
inline constexpr char AudioSpdif[] = "audio-spdif";
inline constexpr char GaplessAudio[] = "gapless-audio";

// Filter chains: written only through the engine's FilterChain segments
inline constexpr char Af[] = "af";
inline constexpr char Vf[] = "vf";

// Video and picture
inline constexpr char VideoParamsWidth[] = "video-params/w";
inline constexpr char VideoParamsHeight[] = "video-params/h";
inline constexpr char ContainerFps[] = "container-fps";
inline constexpr char VideoCodec[] = "video-codec";
inline constexpr char VideoAspectOverride[] = "video-aspect-override";
inline constexpr char Panscan[] = "panscan";
inline constexpr char Brightness[] = "brightness";
inline constexpr char Contrast[] = "contrast";
inline constexpr char Saturation[] = "saturation";
inline constexpr char Gamma[] = "gamma";
inline constexpr char Hwdec[] = "hwdec";
// Output colour space (the advanced video page's presets)
inline constexpr char TargetPrim[] = "target-prim";
inline constexpr char TargetTrc[] = "target-trc";
inline constexpr char TargetColorspaceHint[] = "target-colorspace-hint";
inline constexpr char ToneMapping[] = "tone-mapping";
// Scalers, smoothing and shaders (the upscaling page)
inline constexpr char Scale[] = "scale";
inline constexpr char Cscale[] = "cscale";
inline constexpr char Dscale[] = "dscale";
inline constexpr char ScaleParam1[] = "scale-param1";
inline constexpr char LinearDownscaling[] = "linear-downscaling";
inline constexpr char Deband[] = "deband";
// Its options (the settings' "디밴딩 강도")
inline constexpr char DebandIterations[] = "deband-iterations";
inline constexpr char DebandThreshold[] = "deband-threshold";
inline constexpr char DebandRange[] = "deband-range";
inline constexpr char DebandGrain[] = "deband-grain";
inline constexpr char Interpolation[] = "interpolation";
inline constexpr char Tscale[] = "tscale";
inline constexpr char VideoSync[] = "video-sync";
inline constexpr char GlslShaders[] = "glsl-shaders";
// libmpv's own playback figures
inline constexpr char EstimatedVfFps[] = "estimated-vf-fps";
inline constexpr char FrameDropCount[] = "frame-drop-count";

// Subtitles
inline constexpr char SubAuto[] = "sub-auto";
// The preferred subtitle languages, a comma-separated list.
inline constexpr char Slang[] = "slang";
inline constexpr char SubDelay[] = "sub-delay";
inline constexpr char SubScale[] = "sub-scale";
// The file of the external subtitle being shown; unavailable for an embedded
// track or none.
inline constexpr char CurrentSubExternalFilename[] = "current-tracks/sub/external-filename";

// Screenshots. libmpv 0.35 knows the folder only as "screenshot-directory";
// later releases name it "screenshot-dir".
inline constexpr char ScreenshotDir[] = "screenshot-dir";
inline constexpr char ScreenshotDirectory[] = "screenshot-directory";
inline constexpr char ScreenshotFormat[] = "screenshot-format";
inline constexpr char ScreenshotTemplate[] = "screenshot-template";

// Web video
inline constexpr char ScriptOpts[] = "script-opts";
inline constexpr char YtdlRawOptions[] = "ytdl-raw-options";

} // namespace MpvProperty

namespace MpvCommand {

// Generic property commands: {Set, property, value}, {Add, property, step}, {Cycle, property}
inline constexpr char Set[] = "set";
inline constexpr char Add[] = "add";
inline constexpr char Cycle[] = "cycle";
inline constexpr char ChangeList[] = "change-list";

// Transport
inline constexpr char Stop[] = "stop";
inline constexpr char Seek[] = "seek";
inline constexpr char PlaylistNext[] = "playlist-next";
inline constexpr char PlaylistPrev[] = "playlist-prev";
inline constexpr char PlaylistPlayIndex[] = "playlist-play-index";
inline constexpr char PlaylistMove[] = "playlist-move";
// Does nothing: a request that reaches libmpv after those before it.
inline constexpr char Ignore[] = "ignore";
// Sets the first unset A-B loop point at the playhead (both set: clears them).
inline constexpr char AbLoop[] = "ab-loop";

// Audio output
inline constexpr char AoReload[] = "ao-reload";

// Subtitles
inline constexpr char SubAdd[] = "sub-add";
inline constexpr char SubRemove[] = "sub-remove";
inline constexpr char SubStep[] = "sub-step";

// On-screen text and pictures
inline constexpr char ShowText[] = "show-text";
inline constexpr char ShowProgress[] = "show-progress";
inline constexpr char Screenshot[] = "screenshot";
inline constexpr char ScreenshotToFile[] = "screenshot-to-file";

} // namespace MpvCommand
