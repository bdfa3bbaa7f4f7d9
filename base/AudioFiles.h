#pragma once

#include <QString>
#include <QStringList>

// The one list of file types the player counts as songs: the hi-fi chain and
// music mode, the playlist view's icons, the library's scan, and the engine's
// rule that a song's side-car files (lyrics) are not subtitles all read it.
namespace AudioFiles {

// Lower-case extensions without the dot ("mp3", "aac", "wav", ...).
const QStringList &extensions();

// Whether the file name's last suffix (any letter case) is one of them.
bool hasAudioExtension(const QString &path);

} // namespace AudioFiles
