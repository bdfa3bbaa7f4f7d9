/*
 * Averages the colour of a cover's mid-tone pixels after shrinking it to a small square, returning
 * nothing for a null pixmap or when every pixel is filtered out.
 */
#include "kit/CoverColour.h"

#include <QImage>

std::optional<QColor> meanMidtoneColour(const QPixmap &cover, int side, int darkest, int brightest)
{
    if (cover.isNull())
        return std::nullopt;
    // Scaling first bounds the work to side by side pixels whatever the cover's size; RGB32 makes
    // each scan line an array of QRgb.
    const QImage image = cover.toImage()
                             .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    qint64 sumR = 0, sumG = 0, sumB = 0, count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // A pixel (200, 40, 30) has grey 90 and counts only when 90 lies within darkest to
            // brightest, both ends included.
            const int grey = (r + g + b) / 3;
            if (grey < darkest || grey > brightest)
                continue;
            sumR += r;
            sumG += g;
            sumB += b;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    // Each channel's mean is rounded down by integer division.
    return QColor(int(sumR / count), int(sumG / count), int(sumB / count));
}
