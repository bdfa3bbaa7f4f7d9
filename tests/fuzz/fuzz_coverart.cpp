// Embedded cover art: ID3v2 picture frames, FLAC picture blocks and MP4 cover
// items, with the picture decoded at a capped size. The first byte picks the
// file name's suffix, the rest is the file.
#include "FuzzSupport.h"

#include "engine/CoverArtReader.h"
#include "support/CoverTagBytes.h"

#include <QFile>
#include <QImage>

using namespace quenlark::fuzz;
using namespace quenlark::test;

namespace {

const char *const kSuffixes[] = {"mp3", "flac", "m4a", "wav"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QByteArray png = pictureBytes("PNG", QSize(8, 8));
    const QByteArray jpeg = pictureBytes("JPEG", QSize(16, 8));
    const QByteArray bigPng = pictureBytes("PNG", QSize(1500, 40)); // decoded at the capped size
    const auto id3 = [](int major, const QByteArray &image) {
        return id3Tag(major, id3Frame(major, "APIC", apicPayload(0, QByteArray("cover", 6), image)));
    };
    const auto flac = [](const QByteArray &image) {
        return flacStart() + flacBlock(6, true, flacPictureBody(image));
    };
    const auto mp4 = [](const QByteArray &image) { return mp4WithCovr(mp4Data(image)); };
    // The first byte of each picks the suffix: 0 mp3, 1 flac, 2 m4a, 3 wav.
    const QList<QByteArray> seeds{char(0) + id3(3, png),  char(0) + id3(4, jpeg), char(0) + id3(3, bigPng),
                                  char(1) + flac(png),    char(1) + flac(jpeg),   char(2) + mp4(png),
                                  char(2) + mp4(jpeg),    char(3) + id3(4, png)};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString path = scratchFolder() + QStringLiteral("/input.") + QLatin1String(kSuffixes[data[0] % 4]);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();

    const QImage image = CoverArtReader::extractImage(path);
    check(image.isNull()
              || (image.width() <= CoverArtReader::MaxCoverSide && image.height() <= CoverArtReader::MaxCoverSide),
          "a cover larger than the cap");
    return 0;
}
