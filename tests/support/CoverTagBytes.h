/*
 * Builds the bytes of small hand-made audio files with embedded pictures: ID3v2 frames and tags,
 * FLAC metadata blocks and a minimal MP4 cover item list. Callers nest the helpers: apicPayload
 * goes into id3Frame, frames into id3Tag, flacPictureBody into flacBlock after flacStart, and
 * mp4Data into mp4WithCovr. The optional length arguments let a test write sizes that disagree
 * with the bytes that follow.
 */
#pragma once

#include <QByteArray>

// Byte builders for hand-made audio files with embedded pictures (ID3v2
// frames and tags, FLAC metadata blocks, MP4 cover items), shared by the cover
// reader's tests and its fuzzing harness.
namespace quenlark::test {

// Most significant byte first: 0x01020304 gives the bytes 01 02 03 04.
inline QByteArray bigEndian32(quint32 v)
{
    QByteArray b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

// Keeps seven bits per byte, so no byte has its top bit set. For example 200 gives 00 00 01 48.
// Values from 2^28 up lose their high bits.
inline QByteArray syncSafe32(quint32 v)
{
    QByteArray b(4, '\0');
    b[0] = char((v >> 21) & 0x7f);
    b[1] = char((v >> 14) & 0x7f);
    b[2] = char((v >> 7) & 0x7f);
    b[3] = char(v & 0x7f);
    return b;
}

inline QByteArray id3Frame(int major, const char *id, const QByteArray &payload)
{
    const quint32 size = quint32(payload.size());
    // Versions before 4 store the frame size as a plain 32-bit number; version 4 and later use the
    // sync-safe form. The two zero bytes are the frame flags.
    return QByteArray(id, 4) + (major < 4 ? bigEndian32(size) : syncSafe32(size))
        + QByteArray(2, '\0') + payload;
}

inline QByteArray id3Tag(int major, const QByteArray &frames, int padding = 0)
{
    const QByteArray body = frames + QByteArray(padding, '\0');
    // The header is "ID3", the major version, a zero revision and zero flags, then the sync-safe
    // size of the frames plus padding. The ten header bytes are not counted in that size.
    return QByteArray("ID3") + char(major) + '\0' + '\0' + syncSafe32(quint32(body.size())) + body;
}

inline QByteArray apicPayload(int encoding, const QByteArray &description, const QByteArray &image,
                              const QByteArray &mime = "image/png")
{
    // The layout is the encoding byte, the MIME type ending in a zero byte, a picture-type byte,
    // then the description and the image. The description gets no terminator here, so a test must
    // add one if it wants one.
    return char(encoding) + mime + '\0' + char(3) + description + image;
}

inline QByteArray flacBlock(int type, bool last, const QByteArray &body)
{
    const quint32 length = quint32(body.size());
    QByteArray header(4, '\0');
    // The top bit marks the last metadata block and the low bits hold the type. The length takes
    // three bytes, so bodies of 2^24 bytes or more wrap.
    header[0] = char((last ? 0x80 : 0) | type);
    header[1] = char(length >> 16);
    header[2] = char(length >> 8);
    header[3] = char(length);
    return header + body;
}

inline QByteArray flacPictureBody(const QByteArray &image, const QByteArray &mime = "image/png",
                                  const QByteArray &description = "cover", qint64 dataLength = -1,
                                  qint64 mimeLength = -1, qint64 descriptionLength = -1)
{
    // A negative override uses the real size of that part. Any other value is written as given,
    // while the bytes themselves stay the same, so a reader can be handed lengths that run past
    // the data.
    return bigEndian32(3) + bigEndian32(quint32(mimeLength < 0 ? mime.size() : mimeLength)) + mime
        + bigEndian32(quint32(descriptionLength < 0 ? description.size() : descriptionLength))
        + description + bigEndian32(8) + bigEndian32(8) + bigEndian32(24) + bigEndian32(0)
        + bigEndian32(quint32(dataLength < 0 ? image.size() : dataLength)) + image;
}

inline QByteArray flacStart()
{
    // After the marker come two blocks, neither flagged as last, so a test can append the picture
    // block and flag that one last.
    return QByteArray("fLaC") + flacBlock(0, false, QByteArray(34, '\x11'))
        + flacBlock(4, false, QByteArray("\x05\x00\x00\x00quen\x00\x00\x00\x00", 12));
}

inline QByteArray mp4Data(const QByteArray &image, qint64 sizeOverride = -1)
{
    // By default the size covers the box header of 16 bytes (size, "data", and two 32-bit words)
    // plus the image. A 100-byte image gives 116.
    const quint32 size = quint32(sizeOverride < 0 ? image.size() + 16 : sizeOverride);
    return bigEndian32(size) + "data" + bigEndian32(14) + bigEndian32(0) + image;
}

inline QByteArray mp4WithCovr(const QByteArray &dataBox)
{
    // Each box size is its content plus 8 bytes for its own size and name. The ilst box follows
    // the ftyp box directly, with no enclosing boxes.
    const QByteArray covr = bigEndian32(quint32(dataBox.size() + 8)) + "covr" + dataBox;
    return QByteArray("\0\0\0\x18" "ftypM4A \0\0\0\0M4A mp42", 24)
        + bigEndian32(quint32(covr.size() + 8)) + "ilst" + covr;
}

} // namespace quenlark::test
