#pragma once

#include <QString>

class QIODevice;

// The bits per sample a lossless or PCM audio file says it holds, read from
// the few header bytes its format fixes: FLAC's STREAMINFO, a WavPack block
// header, Monkey's Audio's header, WAV's "fmt " and AIFF's "COMM" chunks, and
// the ALAC or FLAC sample description of an MP4/M4A. libmpv decodes every
// sample wider than 16 bits into a 32-bit one, so its sample format cannot
// tell a 24-bit file from a 32-bit one; the file can.
//
// The bytes are untrusted: at most ReadBudget bytes are read, whatever sizes
// and offsets the file claims, and every one is checked against what was read.
// The format is told by the bytes, not the name (a leading ID3v2 tag is
// skipped). Stateless; safe on any thread, but it reads the disk: not on the
// GUI thread.
class SampleDepthReader
{
public:
    static constexpr qint64 ReadBudget = 8192;

    // Bits per sample (1 for DSD), or 0 when the file is none of those
    // formats, cannot be read or is damaged. `path` is a local file name.
    static int read(const QString &path);
    // The same from an open, seekable device (read from its start).
    static int read(QIODevice &device);
};
