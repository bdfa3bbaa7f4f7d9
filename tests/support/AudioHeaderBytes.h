#pragma once

#include "support/CoverTagBytes.h"

#include <QByteArray>

// Byte builders for the headers of hand-made lossless and PCM audio files
// (FLAC, WAV, AIFF, WavPack, Monkey's Audio, MP4 sample descriptions), shared
// by the sample-depth reader's tests and its fuzzing harness. Only the header:
// no audio follows.
namespace quenlark::test {

inline QByteArray bigEndian16(quint32 v)
{
    return QByteArray(1, char(v >> 8)) + char(v);
}

inline QByteArray littleEndian16(quint32 v)
{
    return QByteArray(1, char(v)) + char(v >> 8);
}

inline QByteArray littleEndian32(quint32 v)
{
    return littleEndian16(v & 0xffff) + littleEndian16(v >> 16);
}

// STREAMINFO of 44.1 kHz stereo with `bits` per sample (4..32).
inline QByteArray flacStreamInfo(int bits)
{
    QByteArray body(34, '\0');
    body[1] = char(0x10);                                  // block sizes of 4096
    body[3] = char(0x10);
    const quint32 rate = 44100;
    body[10] = char(rate >> 12);
    body[11] = char(rate >> 4);
    body[12] = char(((rate & 0x0f) << 4) | (1 << 1) | (((bits - 1) >> 4) & 1)); // two channels
    body[13] = char(((bits - 1) & 0x0f) << 4);
    return body;
}

inline QByteArray flacHeader(int bits)
{
    return QByteArray("fLaC") + flacBlock(0, true, flacStreamInfo(bits));
}

// RIFF/WAVE with a "fmt " chunk (plain, or extensible with `validBits` and
// the sub-format `tag`) after a JUNK chunk of `junk` bytes, then "data".
inline QByteArray wavHeader(quint32 tag, int bits, bool extensible = false, int validBits = 0, int junk = 0,
                            const char *riff = "RIFF")
{
    QByteArray fmt = littleEndian16(extensible ? 0xfffe : tag) + littleEndian16(2) + littleEndian32(44100)
        + littleEndian32(quint32(44100 * 2 * bits / 8)) + littleEndian16(quint32(2 * bits / 8))
        + littleEndian16(quint32(bits));
    if (extensible)
        fmt += littleEndian16(22) + littleEndian16(quint32(validBits)) + littleEndian32(3) + littleEndian16(tag)
            + QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    QByteArray chunks;
    if (junk > 0)
        chunks += QByteArray("JUNK") + littleEndian32(quint32(junk)) + QByteArray(junk + (junk & 1), '\0');
    chunks += QByteArray("fmt ") + littleEndian32(quint32(fmt.size())) + fmt;
    chunks += QByteArray("data") + littleEndian32(0);
    return QByteArray(riff) + littleEndian32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

// FORM/AIFF, or FORM/AIFC with the compression type `kind` ("NONE", "in24",
// "fl32", "ulaw" ...), with a COMM chunk of `bits` per sample.
inline QByteArray aiffHeader(int bits, const QByteArray &kind = {})
{
    QByteArray comm = bigEndian16(2) + bigEndian32(0) + bigEndian16(quint32(bits))
        + QByteArray("\x40\x0e\xac\x44\0\0\0\0\0\0", 10); // 44.1 kHz as an 80-bit float
    if (!kind.isEmpty())
        comm += kind + QByteArray(2, '\0'); // an empty name, padded
    const QByteArray chunks = QByteArray("COMM") + bigEndian32(quint32(comm.size())) + comm
        + QByteArray("SSND") + bigEndian32(8) + QByteArray(8, '\0');
    return QByteArray("FORM") + bigEndian32(quint32(chunks.size() + 4)) + (kind.isEmpty() ? "AIFF" : "AIFC")
        + chunks;
}

// A WavPack block header of `bytesPerSample` (1..4) and further `flags`.
inline QByteArray wavPackHeader(int bytesPerSample, quint32 flags = 0, quint32 version = 0x410)
{
    return QByteArray("wvpk") + littleEndian32(24) + littleEndian16(version) + QByteArray(2, '\0')
        + littleEndian32(0) + littleEndian32(0) + littleEndian32(4096)
        + littleEndian32(flags | quint32(bytesPerSample - 1)) + littleEndian32(0);
}

// Monkey's Audio: a descriptor and header (version 3980 on) naming `bits`,
// or an older header whose flags say 8 or 24 bits (`bits` 8, 16 or 24).
inline QByteArray apeHeader(int version, int bits)
{
    if (version < 3980) {
        const quint32 flags = bits == 8 ? 0x01 : bits == 24 ? 0x08 : 0;
        return QByteArray("MAC ") + littleEndian16(quint32(version)) + littleEndian16(2000)
            + littleEndian16(flags) + littleEndian16(2) + littleEndian32(44100) + QByteArray(16, '\0');
    }
    const QByteArray descriptor = QByteArray("MAC ") + littleEndian16(quint32(version)) + littleEndian16(0)
        + littleEndian32(52) + littleEndian32(24) + QByteArray(36, '\0');
    const QByteArray header = littleEndian16(2000) + littleEndian16(0) + littleEndian32(73728)
        + littleEndian32(100) + littleEndian32(1) + littleEndian16(quint32(bits)) + littleEndian16(2)
        + littleEndian32(44100);
    return descriptor + header;
}

inline QByteArray mp4Box(const char *type, const QByteArray &body)
{
    return bigEndian32(quint32(body.size() + 8)) + QByteArray(type, 4) + body;
}

// An M4A's boxes down to one sample description of `entryType` ("alac",
// "fLaC", "mp4a") whose child box is `child`, as version 0 sound
// description; `mdatFirst` puts a (short) audio box before the movie box.
inline QByteArray mp4Header(const char *entryType, const QByteArray &child, bool mdatFirst = false)
{
    const QByteArray entry = mp4Box(entryType, QByteArray(6, '\0') + bigEndian16(1) + bigEndian16(0)
                                                   + bigEndian16(0) + bigEndian32(0) + bigEndian16(2)
                                                   + bigEndian16(16) + bigEndian16(0) + bigEndian16(0)
                                                   + bigEndian32(44100u << 16) + child);
    const QByteArray stsd = mp4Box("stsd", bigEndian32(0) + bigEndian32(1) + entry);
    const QByteArray moov = mp4Box(
        "moov", mp4Box("mvhd", QByteArray(100, '\0'))
                    + mp4Box("trak", mp4Box("mdia", mp4Box("minf", mp4Box("stbl", stsd)))));
    const QByteArray mdat = mp4Box("mdat", QByteArray(64, '\x5a'));
    const QByteArray ftyp = mp4Box("ftyp", QByteArray("M4A \0\0\0\0M4A mp42", 16));
    return ftyp + (mdatFirst ? mdat + moov : moov + mdat);
}

// ALAC's magic cookie box naming `bits`.
inline QByteArray alacCookie(int bits)
{
    return mp4Box("alac", bigEndian32(0) + bigEndian32(4096) + char(0) + char(bits) + "\x28\x0a\x0e\x02"
                              + bigEndian16(255) + bigEndian32(0) + bigEndian32(0) + bigEndian32(44100));
}

// FLAC-in-MP4's "dfLa" box holding a STREAMINFO of `bits`.
inline QByteArray dflaBox(int bits)
{
    return mp4Box("dfLa", bigEndian32(0) + flacBlock(0, true, flacStreamInfo(bits)));
}

} // namespace quenlark::test
