// Cover pictures of the catalogue's songs (any bytes a cover address
// answers): the song list's cell is exactly its square or nothing, and the
// music view's cover never exceeds the cover size.
#include "FuzzSupport.h"

#include "engine/CoverArtReader.h"
#include "music/ArtworkFetcher.h"
#include "music/OriginalsWidget.h"
#include "music/SongItemDelegate.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <array>
#include <utility>

using namespace quenlark::fuzz;

namespace {

// The decoders are Qt's, outside the coverage the fuzzer sees. Each kind of
// input (the format the bytes read as, how large they say the picture is,
// whether a cover came out) passes through a function of its own, so the
// fuzzer keeps one input of each kind to mutate instead of a handful.
template <size_t N>
void mark()
{
    [[maybe_unused]] static volatile size_t seen = 0;
    seen = N;
}

template <size_t... I>
constexpr std::array<void (*)(), sizeof...(I)> markTable(std::index_sequence<I...>)
{
    return {&mark<I>...};
}

constexpr auto kMarks = markTable(std::make_index_sequence<32>());

void noteKind(const QByteArray &bytes, const QImage &cell)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    static const QList<QByteArray> formats{"png", "jpeg", "gif", "bmp", "ico", "cur", "ppm", "pgm", "pbm",
                                           "xbm", "xpm", "svg", "webp", "tiff", "tga", "wbmp"};
    kMarks[size_t(formats.indexOf(reader.format()) + 1)]();
    const QSize size = reader.size();
    const int longest = std::max(size.width(), size.height());
    kMarks[!size.isValid() ? 20 : longest <= 52 ? 21 : longest <= 208 ? 22 : longest <= 4096 ? 23 : 24]();
    kMarks[cell.isNull() ? 25 : 26]();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{pictureBytes("PNG", QSize(64, 64)),   pictureBytes("JPEG", QSize(300, 200)),
                                  pictureBytes("PNG", QSize(1, 40)),    pictureBytes("JPEG", QSize(400, 16)),
                                  pictureBytes("GIF", QSize(20, 20)),   pictureBytes("BMP", QSize(9, 7)),
                                  pictureBytes("PNG", QSize(1200, 30)), "GIF89a", "\x89PNG\r\n\x1a\n",
                                  // Found: a GIF announcing 44 x 46 that decodes to 44 x 11264.
                                  QByteArray::fromHex("4749463837612c00002c282c002c32292c005d0102000000000000000000"
                                                      "00000021d80000004749463837610000"),
                                  // Found: a GIF of 49603 x 1 that the row's cover grew to 2 GB.
                                  QByteArray::fromHex("4749463837612c2c00000000322c3cc1010087000000000100f835")};
    prepare(argc, argv, seeds);
    // Every broken picture makes Qt warn: millions of lines of log, and time.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const QImage cell = OriginalsWidget::decodeCover(bytes);
    const int side = SongItemDelegate::kCoverSize;
    check(cell.isNull() || cell.size() == QSize(side, side), "a cover that is not the cell's square");
    noteKind(bytes, cell);

    const QImage cover = ArtworkFetcher::decode(bytes);
    check(cover.isNull()
              || (cover.width() <= CoverArtReader::MaxCoverSide && cover.height() <= CoverArtReader::MaxCoverSide),
          "a cover over the cover size");
    return 0;
}
