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

using namespace quenlark::fuzz;

namespace {

QByteArray picture(const char *format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{picture("PNG", QSize(64, 64)),   picture("JPEG", QSize(300, 200)),
                                  picture("PNG", QSize(1, 40)),    picture("JPEG", QSize(400, 16)),
                                  picture("GIF", QSize(20, 20)),   picture("BMP", QSize(9, 7)),
                                  picture("PNG", QSize(1200, 30)), "GIF89a", "\x89PNG\r\n\x1a\n"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const QImage cell = OriginalsWidget::decodeCover(bytes);
    const int side = SongItemDelegate::kCoverSize;
    check(cell.isNull() || cell.size() == QSize(side, side), "a cover that is not the cell's square");

    const QImage cover = ArtworkFetcher::decode(bytes);
    check(cover.isNull()
              || (cover.width() <= CoverArtReader::MaxCoverSide && cover.height() <= CoverArtReader::MaxCoverSide),
          "a cover over the cover size");
    return 0;
}
