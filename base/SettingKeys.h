#pragma once

// Keys of the settings stores (SettingsStores.h) that more than one place
// reads or writes, each with its default stated once, so that two readers
// cannot disagree and a misspelt key fails to compile. A key only one place
// uses may stay a literal there; move it here when a second place needs it.
//
// Add a key to the block of its store and group, as
//     inline const SettingKey<Type> GroupName{"group/name", default};
// and use it as `SettingKeys::GroupName.read(store)`,
// `SettingKeys::GroupName.write(store, value)` or `.remove(store)`.
// The stores are still opened where they are used.

#include "base/SettingsStores.h"
#include "base/StoredNumber.h"

#include <QLatin1String>
#include <QPoint>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <type_traits>

template <typename T>
constexpr T lowestSettingOf()
{
    if constexpr (std::is_arithmetic_v<T>)
        return std::numeric_limits<T>::lowest();
    else
        return T{};
}

template <typename T>
constexpr T highestSettingOf()
{
    if constexpr (std::is_arithmetic_v<T>)
        return std::numeric_limits<T>::max();
    else
        return T{};
}

template <typename T>
struct SettingKey
{
    QLatin1String name; // as the player names it
    T fallback;         // what a store without the key gives
    // For a number: the values it may take. One outside them, as one that
    // is no number, gives the fallback.
    T lowest = lowestSettingOf<T>();
    T highest = highestSettingOf<T>();

    // The name in the store's file (see SettingsStores::storedKey).
    QString storedName() const { return SettingsStores::storedKey(QString(name)); }
    bool isIn(const QSettings &store) const { return store.contains(storedName()); }
    T read(const QSettings &store) const
    {
        // A number that cannot be read gives the default, not QVariant's 0.
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
            return StoredNumber::readWithin<T>(store, storedName(), fallback, lowest, highest);
        else
            return store.value(storedName(), QVariant::fromValue(fallback)).template value<T>();
    }
    void write(QSettings &store, const T &value) const { store.setValue(storedName(), QVariant::fromValue(value)); }
    void remove(QSettings &store) const { store.remove(storedName()); }
};

namespace SettingKeys {

// --- Player store (SettingsStores::player()) ---------------------------------

// Window
inline const SettingKey<QSize> WindowSize{QLatin1String("window/size"), QSize()};
inline const SettingKey<QPoint> WindowPos{QLatin1String("window/pos"), QPoint(-1, -1)};
inline const SettingKey<bool> WindowAlwaysOnTop{QLatin1String("window/alwaysOnTop"), false};

// Audio output: read together through AudioOutputChoice (engine/AudioOutputChoice.h).
inline const SettingKey<QString> AudioDevice{QLatin1String("audio/device"), QStringLiteral("auto")};
inline const SettingKey<bool> AudioExclusive{QLatin1String("audio/exclusive"), false};
inline const SettingKey<bool> AudioPassthrough{QLatin1String("audio/passthrough"), false};
// One switch per pass-through codec; all on by default.
inline const SettingKey<bool> AudioPassthroughAc3{QLatin1String("audio/pt_ac3"), true};
inline const SettingKey<bool> AudioPassthroughEac3{QLatin1String("audio/pt_eac3"), true};
inline const SettingKey<bool> AudioPassthroughDts{QLatin1String("audio/pt_dts"), true};
inline const SettingKey<bool> AudioPassthroughDtsHd{QLatin1String("audio/pt_dtshd"), true};
inline const SettingKey<bool> AudioPassthroughTrueHd{QLatin1String("audio/pt_truehd"), true};

// Audio, other
// Percent, up to the engine's ceiling (MpvCore::MaxVolume, which is checked
// against it).
inline constexpr SettingKey<int> AudioVolume{QLatin1String("audio/volume"), 100, 0, 200};
// Set while a resume is being checked for a multichannel output that fell
// back to stereo; left set, it tells the next start to check again.
inline const SettingKey<bool> AudioSleepRecoveryPending{
    QLatin1String("audio/sleep_multichannel_recovery_pending"), false};

// Audio, the settings dialog's own: 0 PCM, 1 DoP, 2 DSD Direct. libmpv converts
// DSD to PCM; the other two are offered only where the platform has them.
inline const SettingKey<int> AudioDsdMode{QLatin1String("audio/dsd_mode"), 0};

// Video
inline const SettingKey<QString> VideoGpuApi{QLatin1String("video/gpu_api"), QStringLiteral("d3d11")};
// The settings dialog's own video keys: the GPU API combo's index (the
// fallback of an unknown "video/gpu_api"), combo texts as shown, and the
// render profile (RenderProfile).
inline const SettingKey<int> VideoVoIndex{QLatin1String("video/vo_index"), 0};
inline const SettingKey<QString> VideoHwdec{QLatin1String("video/hwdec"), QStringLiteral("d3d11va (DirectX 11)")};
inline const SettingKey<QString> VideoScaling{QLatin1String("video/scaling"), QStringLiteral("spline36")};
inline const SettingKey<bool> VideoDeband{QLatin1String("video/deband"), false};
// The "디밴딩 강도" choice: 0 약하게, 1 보통, 2 강하게.
inline const SettingKey<int> VideoDebandStrength{QLatin1String("video/deband_strength"), 1};
inline const SettingKey<bool> VideoMotionSmoothing{QLatin1String("video/motion_smoothing"), false};
inline const SettingKey<int> VideoRenderProfile{QLatin1String("video/render_profile"), 2};

// Subtitles
inline const SettingKey<QString> SubtitleFont{QLatin1String("subtitle/font"), QStringLiteral("맑은 고딕")};
inline const SettingKey<int> SubtitleSize{QLatin1String("subtitle/size"), 36};
inline const SettingKey<bool> SubtitleBold{QLatin1String("subtitle/bold"), false};
inline const SettingKey<bool> SubtitleShadow{QLatin1String("subtitle/shadow"), true};
inline const SettingKey<int> SubtitleColor{QLatin1String("subtitle/color"), 0};
inline const SettingKey<bool> SubtitleAutoLoad{QLatin1String("subtitle/auto_load"), true};

// General
inline const SettingKey<bool> GeneralRememberPos{QLatin1String("general/remember_pos"), true};
inline const SettingKey<bool> GeneralResume{QLatin1String("general/resume"), false};
// Empty here: a store without the key means the user's Pictures folder,
// looked up where it is read.
inline const SettingKey<QString> GeneralScreenshotDir{QLatin1String("general/screenshot_dir"), QString()};
inline const SettingKey<QString> GeneralScreenshotFormat{QLatin1String("general/screenshot_format"),
                                                         QStringLiteral("PNG")};
inline const SettingKey<bool> RemoteEnabled{QLatin1String("remote/enabled"), false};

// Online services: the Papago client id (its secret lives in SecretStore).
inline const SettingKey<QString> PapagoClientId{QLatin1String("subtitle/papago_client_id"), QString()};
// Their addresses: https (http only to this machine's loopback, for tests).
// The maker's service (MakerService): empty means none is configured.
inline const SettingKey<QString> ServiceBaseUrl{QLatin1String("service/base_url"), QString()};
// The music catalogue's address; without the key, the maker's service's
// catalogue endpoint (MakerService::CataloguePath).
inline const SettingKey<QString> OriginalsApiUrl{QLatin1String("originals/api_url"), QString()};
inline const SettingKey<QString> OpenSubtitlesUrl{QLatin1String("subtitle/opensubtitles_url"),
                                                  QStringLiteral("https://api.opensubtitles.com/api/v1")};
inline const SettingKey<QString> DeeplUrl{QLatin1String("subtitle/deepl_url"),
                                          QStringLiteral("https://api-free.deepl.com")};
inline const SettingKey<QString> PapagoUrl{QLatin1String("subtitle/papago_url"),
                                           QStringLiteral("https://openapi.naver.com")};
// yt-dlp's download and the release's SHA-256 list.
inline const SettingKey<QString> YtdlpDownloadUrl{
    QLatin1String("ytdlp/download_url"),
    QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download/yt-dlp")};
inline const SettingKey<QString> YtdlpChecksumsUrl{
    QLatin1String("ytdlp/checksums_url"),
    QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS")};

// History
inline const SettingKey<QStringList> RecentFiles{QLatin1String("recent/files"), QStringList()};
// Play statistics: one group per file under "stats/<md5 of the path>", with
// these keys inside it.
namespace PlayStats {
inline const QLatin1String Group{"stats"};
inline const QLatin1String Path{"path"};
inline const QLatin1String Count{"count"};
inline const QLatin1String LastPlayed{"last_played"};
} // namespace PlayStats

// Lyrics service (LRCLIB): base address, https (http only to loopback).
inline const SettingKey<QString> LyricsServiceUrl{QLatin1String("lyrics/base_url"),
                                                  QStringLiteral("https://lrclib.net")};

// --- Account store (SettingsStores::account()) --------------------------------

// Last.fm: the client and the settings dialog read and write these here, in
// the account store only. The session key and the API secret are secrets and
// live in SecretStore (LastfmSessionKey, LastfmApiSecret).
inline const SettingKey<bool> LastfmEnabled{QLatin1String("lastfm/enabled"), false};
// Empty means the built-in application key (ScrobbleManager::DefaultApiKey).
inline const SettingKey<QString> LastfmApiKey{QLatin1String("lastfm/api_key"), QString()};
// The API endpoint and the web authorisation page; https (http only to loopback).
inline const SettingKey<QString> LastfmApiUrl{QLatin1String("lastfm/api_url"),
                                              QStringLiteral("https://ws.audioscrobbler.com/2.0/")};
inline const SettingKey<QString> LastfmAuthUrl{QLatin1String("lastfm/auth_url"),
                                               QStringLiteral("https://www.last.fm/api/auth/")};

// The speech page's translation service (LibreTranslate); its key is a
// secret and lives in SecretStore (TranslateApiKey).
inline const SettingKey<QString> WhisperTranslateApiUrl{QLatin1String("whisper/translateApiUrl"),
                                                        QStringLiteral("https://libretranslate.com/translate")};

// Cloud drives: the providers' hosts, the application's client ids and the
// port of the sign-in's loopback redirect. The tokens are secrets and live in
// SecretStore (OneDriveToken, GoogleToken and their refresh tokens). Hosts
// are https (http only to loopback).
inline const SettingKey<QString> CloudMicrosoftLoginUrl{QLatin1String("cloud/microsoft_login_url"),
                                                        QStringLiteral("https://login.microsoftonline.com")};
inline const SettingKey<QString> CloudGraphUrl{QLatin1String("cloud/graph_url"),
                                               QStringLiteral("https://graph.microsoft.com")};
inline const SettingKey<QString> CloudGoogleAuthUrl{QLatin1String("cloud/google_auth_url"),
                                                    QStringLiteral("https://accounts.google.com")};
inline const SettingKey<QString> CloudGoogleTokenUrl{QLatin1String("cloud/google_token_url"),
                                                     QStringLiteral("https://oauth2.googleapis.com")};
inline const SettingKey<QString> CloudGoogleApiUrl{QLatin1String("cloud/google_api_url"),
                                                   QStringLiteral("https://www.googleapis.com")};
inline const SettingKey<QString> CloudOneDriveClientId{QLatin1String("cloud/onedrive_client_id"),
                                                       QStringLiteral("7c41e9b2-0d6a-4f3e-9b85-2a6c1d7e40f9")};
inline const SettingKey<QString> CloudGoogleClientId{QLatin1String("cloud/google_client_id"),
                                                     QStringLiteral("sxwjkqh-ahzhr-sxg-crfm")};
inline const SettingKey<int> CloudRedirectPort{QLatin1String("cloud/redirect_port"), 9876};

} // namespace SettingKeys
