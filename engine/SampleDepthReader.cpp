#include "SampleDepthReader.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <algorithm>

namespace {

// Reads exact pieces of a device, each charged to one budget, so a file that
// claims huge or looping sizes costs no more than a few KB of reading.
class BoundedReader
{
public:
    explicit BoundedReader(QIODevice &device)
        : device_(device)
    {
    }

    // Exactly `count` bytes at `offset`, or nothing.
    QByteArray at(qint64 offset, qint64 count)
    {
        if (offset < 0 || count <= 0 || count > budget_ || !device_.seek(offset))
            return {};
        budget_ -= count;
        QByteArray bytes = device_.read(count);
        return bytes.size() == count ? bytes : QByteArray();
    }

private:
    QIODevice &device_;
    qint64 budget_ = SampleDepthReader::ReadBudget;
};

quint32 u8(const QByteArray &b, qsizetype at)
{
    return quint8(b.at(at));
}

quint32 be16(const QByteArray &b, qsizetype at)
{
    return (u8(b, at) << 8) | u8(b, at + 1);
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

quint32 le16(const QByteArray &b, qsizetype at)
{
    return u8(b, at) | (u8(b, at + 1) << 8);
}

quint32 le32(const QByteArray &b, qsizetype at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

bool named(const QByteArray &b, qsizetype at, const char (&name)[5])
{
    return b.size() >= at + 4 && b.mid(at, 4) == QByteArray(name, 4);
}

int withinRange(qint64 bits, qint64 most = 32)
{
    return bits >= 1 && bits <= most ? int(bits) : 0;
}

// STREAMINFO's body: its bits per sample less one sit in five bits across
// bytes 12 and 13.
int streamInfoBits(const QByteArray &streamInfo)
{
    if (streamInfo.size() < 34)
        return 0;
    const int bits = int(((u8(streamInfo, 12) & 0x01) << 4) | (u8(streamInfo, 13) >> 4)) + 1;
    return bits >= 4 ? bits : 0;
}

// "fLaC", then the STREAMINFO block, which must come first.
int flacBits(BoundedReader &in, qint64 start)
{
    const QByteArray block = in.at(start + 4, 4 + 34);
    if (block.isEmpty() || (u8(block, 0) & 0x7f) != 0 || ((be32(block, 0) & 0xffffff) < 34))
        return 0;
    return streamInfoBits(block.mid(4));
}

// A WavPack block header: the bytes stored per sample in the low two bits
// of its flags, DSD audio in the top one.
int wavPackBits(const QByteArray &header)
{
    const quint32 version = le16(header, 8);
    if (version < 0x402 || version > 0x410)
        return 0;
    const quint32 flags = le32(header, 24);
    if (flags & 0x80000000u)
        return 1;
    return int(((flags & 0x03) + 1) * 8);
}

// Monkey's Audio: since version 3.98 a descriptor precedes a header that
// names the bits; older files only flag 8 and 24 bits.
int apeBits(BoundedReader &in, qint64 start, const QByteArray &head)
{
    const quint32 version = le16(head, 4);
    if (version < 3800 || version > 3999)
        return 0;
    if (version < 3980) {
        const quint32 flags = le16(head, 8);
        return (flags & 0x01) ? 8 : (flags & 0x08) ? 24 : 16;
    }
    const quint32 descriptorBytes = le32(head, 8);
    if (descriptorBytes < 8)
        return 0;
    const QByteArray header = in.at(start + descriptorBytes, 24);
    return header.isEmpty() ? 0 : withinRange(le16(header, 16));
}

// Where a RIFF (little-endian sizes) or IFF (big-endian) chunk's body starts
// and how long it says it is; no body when the audio chunk or the end comes
// first (a file being written may leave the audio's size unknown).
struct Chunk
{
    qint64 body = -1;
    quint32 size = 0;
};

Chunk findChunk(BoundedReader &in, qint64 offset, const char (&wanted)[5], const char (&audio)[5], bool bigEndian)
{
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray header = in.at(offset, 8);
        if (header.isEmpty() || named(header, 0, audio))
            return {};
        const quint32 size = bigEndian ? be32(header, 4) : le32(header, 4);
        if (named(header, 0, wanted))
            return {offset + 8, size};
        offset += 8 + qint64(size) + (size & 1); // bodies are padded to even sizes
    }
    return {};
}

// WAV (RIFF or RF64): the "fmt " chunk, before the audio. Integer PCM keeps
// its valid bits when an extensible format names fewer than the container.
int wavBits(BoundedReader &in, qint64 offset)
{
    constexpr quint32 kPcm = 1, kFloat = 3, kExtensible = 0xfffe;
    const Chunk chunk = findChunk(in, offset, "fmt ", "data", false);
    if (chunk.body < 0 || chunk.size < 16)
        return 0;
    const QByteArray format = in.at(chunk.body, std::min<qint64>(chunk.size, 40));
    if (format.isEmpty())
        return 0;
    quint32 tag = le16(format, 0);
    const quint32 bits = le16(format, 14);
    quint32 valid = 0;
    if (tag == kExtensible) {
        if (format.size() < 40 || le16(format, 16) < 22)
            return 0;
        valid = le16(format, 18);
        tag = le16(format, 24);
    }
    if (tag == kFloat)
        return withinRange(bits, 64);
    if (tag != kPcm)
        return 0;
    return withinRange(valid >= 1 && valid <= bits ? valid : bits);
}

// AIFF and AIFF-C: the "COMM" chunk's sample size, for the uncompressed
// kinds of AIFF-C only.
int aiffBits(BoundedReader &in, qint64 offset, bool compressible)
{
    const Chunk chunk = findChunk(in, offset, "COMM", "SSND", true);
    const qint64 wanted = compressible ? 22 : 18;
    if (chunk.body < 0 || chunk.size < wanted)
        return 0;
    const QByteArray comm = in.at(chunk.body, wanted);
    if (comm.isEmpty())
        return 0;
    const int bits = withinRange(be16(comm, 6));
    if (!compressible)
        return bits;
    const QByteArray kind = comm.mid(18, 4);
    if (kind == "NONE" || kind == "twos" || kind == "sowt" || kind == "raw ")
        return bits;
    if (kind == "in24")
        return 24;
    if (kind == "in32" || kind == "fl32" || kind == "FL32")
        return 32;
    if (kind == "fl64" || kind == "FL64")
        return 64;
    return 0;
}

// MP4 boxes: from the top through moov/trak/mdia/minf/stbl to the sample
// descriptions, reading only box headers on the way (the audio box may come
// first and be hundreds of megabytes).
class Mp4Walk
{
public:
    explicit Mp4Walk(BoundedReader &in)
        : in_(in)
    {
    }

    int bitsIn(qint64 begin, qint64 end, int depth = 0)
    {
        static const QByteArray kContainers[] = {"moov", "trak", "mdia", "minf", "stbl"};
        qint64 at = begin;
        while (at + 8 <= end && depth < 8 && visits_++ < 256) {
            const QByteArray header = in_.at(at, 8);
            if (header.isEmpty())
                return 0;
            qint64 size = be32(header, 0);
            qint64 headerSize = 8;
            if (size == 1) {
                const QByteArray large = in_.at(at + 8, 8);
                if (large.isEmpty())
                    return 0;
                const quint64 largeSize = (quint64(be32(large, 0)) << 32) | be32(large, 4);
                if (largeSize > quint64(end - at))
                    return 0;
                size = qint64(largeSize);
                headerSize = 16;
            } else if (size == 0) {
                size = end - at;
            }
            if (size < headerSize || size > end - at)
                return 0;
            const QByteArray type = header.mid(4, 4);
            if (std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers)) {
                if (const int bits = bitsIn(at + headerSize, at + size, depth + 1))
                    return bits;
            } else if (type == "stsd") {
                if (const int bits = sampleDescriptionBits(at + headerSize, at + size))
                    return bits;
            }
            at += size;
        }
        return 0;
    }

private:
    // The first sample description, when it is ALAC or FLAC.
    int sampleDescriptionBits(qint64 begin, qint64 end)
    {
        // version and flags (4), entry count (4), then the entry: size, type
        const QByteArray head = in_.at(begin, 16);
        if (head.isEmpty() || be32(head, 4) < 1)
            return 0;
        const qint64 entrySize = be32(head, 8);
        const bool alac = named(head, 12, "alac");
        if ((!alac && !named(head, 12, "fLaC")) || entrySize < 36 || entrySize > end - begin - 8
            || entrySize > 1024)
            return 0;
        const QByteArray entry = in_.at(begin + 8, entrySize);
        if (entry.isEmpty())
            return 0;
        // The sound description's version sets where its child boxes start.
        const quint32 version = be16(entry, 16);
        const qint64 children = version == 0 ? 36 : version == 1 ? 52 : version == 2 ? 72 : -1;
        if (children < 0)
            return 0;
        return childBits(entry, children, alac);
    }

    // ALAC's magic cookie ("alac": version and flags, frame length,
    // compatible version, then the bit depth), possibly inside a QuickTime
    // "wave" box; FLAC's "dfLa" (version and flags, then the STREAMINFO block).
    static int childBits(const QByteArray &entry, qint64 at, bool alac, int depth = 0)
    {
        while (at + 8 <= entry.size() && depth < 2) {
            const qint64 size = be32(entry, at);
            if (size < 8 || size > entry.size() - at)
                return 0;
            if (alac && named(entry, at + 4, "alac") && size >= 8 + 4 + 24)
                return withinRange(u8(entry, at + 17));
            if (alac && named(entry, at + 4, "wave"))
                return childBits(entry.mid(at, size), 8, alac, depth + 1);
            if (!alac && named(entry, at + 4, "dfLa") && size >= 8 + 4 + 4 + 34
                && (u8(entry, at + 12) & 0x7f) == 0)
                return streamInfoBits(entry.mid(at + 16, 34));
            at += size;
        }
        return 0;
    }

    BoundedReader &in_;
    int visits_ = 0;
};

} // namespace

int SampleDepthReader::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return read(file);
}

int SampleDepthReader::read(QIODevice &device)
{
    if (!device.isOpen() || device.isSequential())
        return 0;
    BoundedReader in(device);
    qint64 start = 0;
    QByteArray head = in.at(0, 32);
    // Some taggers put an ID3v2 tag before any format (its size is
    // synchronisation-safe: seven bits a byte; a footer adds ten bytes).
    if (head.startsWith("ID3")) {
        const qint64 tagSize = (qint64(u8(head, 6) & 0x7f) << 21) | (qint64(u8(head, 7) & 0x7f) << 14)
            | (qint64(u8(head, 8) & 0x7f) << 7) | qint64(u8(head, 9) & 0x7f);
        start = 10 + tagSize + ((u8(head, 5) & 0x10) ? 10 : 0);
        head = in.at(start, 32);
    }
    if (head.isEmpty())
        return 0;
    if (head.startsWith("fLaC"))
        return flacBits(in, start);
    if (head.startsWith("wvpk"))
        return wavPackBits(head);
    if (head.startsWith("MAC "))
        return apeBits(in, start, head);
    if ((head.startsWith("RIFF") || head.startsWith("RF64")) && named(head, 8, "WAVE"))
        return wavBits(in, start + 12);
    if (head.startsWith("FORM") && (named(head, 8, "AIFF") || named(head, 8, "AIFC")))
        return aiffBits(in, start + 12, named(head, 8, "AIFC"));
    if (named(head, 4, "ftyp"))
        return Mp4Walk(in).bitsIn(start, device.size());
    return 0;
}
