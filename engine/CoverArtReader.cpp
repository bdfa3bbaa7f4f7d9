#include "CoverArtReader.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kMaxId3TagSize = 0x1000000;  // 16 MiB
constexpr qint64 kMaxMp4ReadSize = 0x2000000; // 32 MiB

quint32 readBigEndian32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// 28-bit integer spread over four bytes of seven bits each.
quint32 readSyncSafe32(const uchar *p)
{
    return (quint32(p[0] & 0x7f) << 21) | (quint32(p[1] & 0x7f) << 14)
        | (quint32(p[2] & 0x7f) << 7) | quint32(p[3] & 0x7f);
}

QString lowerExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? path : path.mid(dot + 1)).toLower();
}

} // namespace

QPixmap CoverArtReader::extract(const QString &path)
{
    return QPixmap::fromImage(extractImage(path));
}

QPixmap CoverArtReader::readId3(const QString &path)
{
    return QPixmap::fromImage(readId3Image(path));
}

QPixmap CoverArtReader::readFlac(const QString &path)
{
    return QPixmap::fromImage(readFlacImage(path));
}

QPixmap CoverArtReader::readMp4(const QString &path)
{
    return QPixmap::fromImage(readMp4Image(path));
}

QImage CoverArtReader::extractImage(const QString &path)
{
    const QString extension = lowerExtension(path);
    QImage image;
    if (extension == QLatin1String("mp3")) {
        image = readId3Image(path);
    } else if (extension == QLatin1String("flac")) {
        image = readFlacImage(path);
    } else if (extension == QLatin1String("m4a") || extension == QLatin1String("mp4")
               || extension == QLatin1String("alac") || extension == QLatin1String("aac")) {
        image = readMp4Image(path);
    }
    // Any file may carry a leading ID3v2 tag (FLAC, WAV and MP4 written by
    // some taggers), so a second look is worth it.
    if (image.isNull() && extension != QLatin1String("mp3"))
        image = readId3Image(path);
    return image;
}

QImage CoverArtReader::readCapped(QImageReader &reader)
{
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > MaxCoverSide || size.height() > MaxCoverSide))
        reader.setScaledSize(size.scaled(MaxCoverSide, MaxCoverSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    // A reader may announce another size than it decodes (a GIF's screen
    // against its frame): the cap holds for what came out.
    if (image.width() > MaxCoverSide || image.height() > MaxCoverSide)
        return image.scaled(MaxCoverSide, MaxCoverSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage CoverArtReader::decode(const char *data, qint64 size)
{
    if (!data || size <= 0)
        return {};
    const QByteArray bytes = QByteArray::fromRawData(data, qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // No format hint: the format is detected from the bytes, since the MIME
    // type stored in the file is often wrong.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return readCapped(reader);
}

QImage CoverArtReader::readId3Image(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};

    const QByteArray header = file.read(10);
    if (header.size() < 10 || !header.startsWith("ID3"))
        return {};
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const int majorVersion = h[3];

    const qint64 tagSize = readSyncSafe32(h + 6);
    const qint64 fileSize = file.size();
    const qint64 available = fileSize > 10 ? fileSize - 10 : 0;
    if (tagSize > kMaxId3TagSize || tagSize > available)
        return {};

    const QByteArray body = file.read(tagSize);
    const qint64 bodySize = body.size();
    if (bodySize < 10)
        return {};
    const auto *data = reinterpret_cast<const uchar *>(body.constData());

    qint64 offset = 0;
    while (offset + 10 <= bodySize) {
        const uchar *frame = data + offset;
        if (frame[0] == 0) // the zero fill after the last frame
            return {};
        const qint64 frameSize = majorVersion < 4 ? qint64(readBigEndian32(frame + 4))
                                                  : qint64(readSyncSafe32(frame + 4));
        if (frameSize == 0)
            return {};
        const qint64 frameEnd = offset + 10 + frameSize;
        if (frameEnd > bodySize)
            return {};
        if (std::memcmp(frame, "APIC", 4) == 0) {
            const QImage image = parseApicFrame(frame + 10, frameSize);
            if (!image.isNull())
                return image;
        }
        if (bodySize - frameEnd < 10)
            return {};
        offset = frameEnd;
    }
    return {};
}

QImage CoverArtReader::parseApicFrame(const uchar *payload, qint64 size)
{
    // encoding (1) | MIME type, zero-terminated | picture type (1) |
    // description, terminated per encoding | picture bytes
    if (size < 1)
        return {};
    const int encoding = payload[0];

    const uchar *mimeEnd = static_cast<const uchar *>(std::memchr(payload + 1, 0, size_t(size - 1)));
    if (!mimeEnd)
        return {};
    const qint64 descriptionStart = (mimeEnd - payload) + 2; // skip the zero and the picture type
    if (descriptionStart > size)
        return {};

    qint64 imageStart = -1;
    if (encoding == 1 || encoding == 2) {
        // UTF-16: a zero pair on a character boundary.
        for (qint64 i = descriptionStart; i + 1 < size; i += 2) {
            if (payload[i] == 0 && payload[i + 1] == 0) {
                imageStart = i + 2;
                break;
            }
        }
    } else {
        const void *end = std::memchr(payload + descriptionStart, 0, size_t(size - descriptionStart));
        if (end)
            imageStart = (static_cast<const uchar *>(end) - payload) + 1;
    }
    if (imageStart < 0)
        return {};
    while (imageStart < size && payload[imageStart] == 0)
        ++imageStart;
    return decode(reinterpret_cast<const char *>(payload + imageStart), size - imageStart);
}

QImage CoverArtReader::readFlacImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.read(4) != QByteArrayLiteral("fLaC"))
        return {};

    while (!file.atEnd()) {
        const QByteArray header = file.read(4);
        if (header.size() < 4)
            return {};
        const auto *h = reinterpret_cast<const uchar *>(header.constData());
        const bool last = (h[0] & 0x80) != 0;
        const int type = h[0] & 0x7f;
        const qint64 length = (qint64(h[1]) << 16) | (qint64(h[2]) << 8) | qint64(h[3]);

        if (type == 6) { // PICTURE
            if (file.size() - file.pos() < length)
                return {};
            const QByteArray block = file.read(length);
            if (block.size() < length)
                return {};
            const QImage image = parseFlacPicture(block);
            if (!image.isNull())
                return image;
        } else if (!file.seek(file.pos() + length)) {
            return {};
        }
        if (last)
            return {};
    }
    return {};
}

QImage CoverArtReader::parseFlacPicture(const QByteArray &block)
{
    // type (4) | MIME length (4) | MIME | description length (4) | description |
    // width, height, depth, colours (16) | data length (4) | data
    const qint64 size = block.size();
    const auto *data = reinterpret_cast<const uchar *>(block.constData());
    if (size < 8)
        return {};
    const qint64 mimeLength = readBigEndian32(data + 4);
    const qint64 descriptionLengthAt = 8 + mimeLength;
    if (descriptionLengthAt + 4 > size)
        return {};
    const qint64 descriptionLength = readBigEndian32(data + descriptionLengthAt);
    const qint64 dataLengthAt = descriptionLengthAt + 4 + descriptionLength + 16;
    if (dataLengthAt + 4 > size)
        return {};
    const qint64 dataLength = readBigEndian32(data + dataLengthAt);
    const qint64 imageStart = dataLengthAt + 4; // MIME length + description length + 32
    const qint64 imageLength = std::min(dataLength, size - imageStart);
    return decode(block.constData() + imageStart, imageLength);
}

QImage CoverArtReader::readMp4Image(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // No box walk: the cover item is found by its name in the first 32 MiB.
    const QByteArray buffer = file.read(std::min(file.size(), kMaxMp4ReadSize));
    const qint64 size = buffer.size();
    const auto *data = reinterpret_cast<const uchar *>(buffer.constData());

    qint64 covr = buffer.indexOf("covr");
    while (covr >= 0) {
        // The "data" box must start within 16 bytes of "covr"; looking further
        // would only find one that is rejected, so the search stays that short.
        const qint64 windowEnd = std::min(size, covr + 16 + 4);
        const qint64 found = QByteArrayView(buffer).first(windowEnd).indexOf("data", covr);
        if (found < 0) {
            covr = buffer.indexOf("covr", covr + 4);
            continue;
        }
        const qint64 dataAt = found;
        if (dataAt + 12 >= size || dataAt < 4)
            return {};
        const qint64 boxStart = dataAt - 4;
        const qint64 boxSize = readBigEndian32(data + boxStart);
        if (boxSize <= 15 || boxStart + boxSize > size)
            return {};
        // box size, "data", type indicator and locale come before the picture
        const QImage image = decode(buffer.constData() + dataAt + 12, boxSize - 16);
        if (!image.isNull())
            return image;
        covr = buffer.indexOf("covr", covr + 4);
    }
    return {};
}
