#pragma once

#include <QByteArray>
#include <QString>

// The check of a 3D lookup table file before it goes to libavfilter's
// "lut3d" filter, which reads it only when a file starts and then gives up
// the picture. The rules are the filter's, read the way it reads them: a
// .cube file has a line that starts with LUT_3D_SIZE (2 to 256 points per
// axis) followed by size³ lines that start with three numbers (comments,
// blank lines and lines that start with TITLE, DOMAIN_MIN or DOMAIN_MAX may
// come between; lines are read in pieces of 511 bytes, as the filter does); a
// .3dl file has its input-point line and then 17³ lines of three integers.
// Reads the whole file: run it off the GUI thread.
class LutFile
{
public:
    // Why the file cannot serve as a table (Korean, for the user, naming the
    // file and where it goes wrong), or an empty string when it can.
    static QString check(const QString &path);
    // The same for a file's bytes; `suffix` is its lower-case extension.
    static QString checkBytes(const QByteArray &bytes, const QString &suffix, const QString &fileName);

    // libavfilter's limits.
    static constexpr int MaxCubeSize = 256;
    static constexpr int ThreeDlSize = 17;
    // Larger files are no table of these sizes (256³ lines of text).
    static constexpr qint64 MaxFileBytes = 1024LL * 1024 * 1024;
};
