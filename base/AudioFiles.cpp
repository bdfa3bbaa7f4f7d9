/*
 * A fixed list of audio extensions, built once in a function-local static on first use, and a
 * membership test against a path's last suffix.
 */
#include "base/AudioFiles.h"

#include "base/FileNames.h"

namespace AudioFiles {

const QStringList &extensions()
{
    // The audio types of the player's open dialog.
    static const QStringList list{
        QStringLiteral("mp3"),  QStringLiteral("mp2"),  QStringLiteral("mpa"),  QStringLiteral("aac"),
        QStringLiteral("m4a"),  QStringLiteral("alac"), QStringLiteral("flac"), QStringLiteral("wav"),
        QStringLiteral("wave"), QStringLiteral("wma"),  QStringLiteral("ogg"),  QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("ape"),  QStringLiteral("wv"),   QStringLiteral("dsf"),
        QStringLiteral("dff"),  QStringLiteral("dsd"),  QStringLiteral("mka"),  QStringLiteral("dts"),
        QStringLiteral("ac3"),  QStringLiteral("eac3"), QStringLiteral("truehd"), QStringLiteral("thd"),
        QStringLiteral("aiff"), QStringLiteral("aif"),  QStringLiteral("au"),   QStringLiteral("amr"),
        QStringLiteral("tak"),  QStringLiteral("tta"),  QStringLiteral("mpc"),  QStringLiteral("spx")};
    return list;
}

bool hasAudioExtension(const QString &path)
{
    // suffixOf lower-cases the suffix, which matters because contains compares case-sensitively
    // against this all-lower-case list. It returns empty when there is no dot, when a slash
    // follows the dot, or when the suffix is longer than 16 characters.
    const QString suffix = FileNames::suffixOf(path);
    // "Song.FLAC" gives "flac" and matches. "a.b/c" gives an empty suffix and returns false
    // without a lookup.
    return !suffix.isEmpty() && extensions().contains(suffix);
}

} // namespace AudioFiles
