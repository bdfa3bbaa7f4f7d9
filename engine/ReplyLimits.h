#pragma once

#include <QtGlobal>

// The most bytes the player takes from one web reply, by what it carries.
// GuardedNetworkAccess enforces them as a body arrives: a reply that says or
// turns out to be larger is stopped at once, so a server (or a host on the
// LAN) cannot fill the player's memory however much it sends.
namespace ReplyLimits {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

// A web service's answer (search results, a translation, lyrics, Last.fm,
// a token, an update notice, advertisements): the largest real ones are a
// few hundred kilobytes. Also the limit of a request that names none.
constexpr qint64 ServiceAnswer = 8 * MiB;
// A LAN device's description or its answer to a launch request: well under
// a kilobyte from a real receiver.
constexpr qint64 DeviceAnswer = 64 * KiB;
// One WebDAV folder listing: about 150,000 entries of a typical server.
constexpr qint64 FolderListing = 64 * MiB;
// One page of a cloud drive's listing (200 entries ask for ~100 KB).
constexpr qint64 CloudListing = 8 * MiB;
// The song catalogue of the maker's service (a few thousand songs).
constexpr qint64 Catalogue = 32 * MiB;
// A cover, an artwork or an advertisement picture.
constexpr qint64 Picture = 12 * MiB;
// A subtitle file.
constexpr qint64 SubtitleFile = 20 * MiB;
// The yt-dlp program (a few megabytes, the standalone build ~35 MB).
constexpr qint64 ToolProgram = 128 * MiB;
// One part of an update package, streamed to disk.
constexpr qint64 UpdatePart = 2048 * MiB;

} // namespace ReplyLimits
