#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>

namespace quenlark::test {

// A widget that can paint the solid colour it lies on is tested both ways:
// one row with the colour given ("backdrop" true), one see-through.
inline void addBackdropRows()
{
    QTest::addColumn<bool>("backdrop");
    QTest::newRow("on a known backdrop") << true;
    QTest::newRow("see-through") << false;
}

// Makes `host` a surface of one colour, as a view's panel is.
inline void fillWith(QWidget &host, const QColor &colour)
{
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, colour);
    host.setPalette(palette);
}

// The widget drawn as its window shows it: into an opaque image.
inline QImage opaqueImage(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

} // namespace quenlark::test
