// Stored window geometry: any stored size and position against a plausible
// screen area. No sum may overflow (the sanitizers stop on one), and the
// result always shows the window on that area.
#include "FuzzSupport.h"

#include "app/MainWindow.h"

#include <cstring>

using namespace quenlark::fuzz;

namespace {

QByteArray ints(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    for (const qint32 v : values)
        bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // area x, y, width, height; saved width, height; saved x, y
    const QList<QByteArray> seeds{ints({0, 0, 1920, 1040, 1000, 700, 100, 50}),
                                  ints({0, 0, 1920, 1040, 800, 540, 2147483000, 0}),
                                  ints({1920, 0, 1280, 1024, -1, -1, -1, -1}),
                                  ints({0, 0, 640, 480, 900, 600, -2147483647 - 1, 2147483647})};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qint32 v[8] = {};
    std::memcpy(v, data, std::min(size, sizeof v));
    // Screens are what they are: a few thousand pixels, near the origin.
    const QRect area(v[0] % 40000, v[1] % 40000, 1 + qAbs(v[2] % 16384), 1 + qAbs(v[3] % 16384));
    const QSize savedSize(v[4], v[5]);
    const QPoint savedPos(v[6], v[7]);
    const MainWindow::RestoredGeometry g = MainWindow::restoredGeometry(area, savedSize, savedPos);
    check(!g.rect.isEmpty(), "an empty window");
    check(g.rect.width() <= std::max(area.width(), 1) && g.rect.height() <= std::max(area.height(), 1),
          "a window larger than the screen");
    check(g.rect.intersects(area), "a window off the screen");
    if (!g.writeBack)
        check(g.rect.size() == savedSize, "a kept geometry with another size");
    return 0;
}
