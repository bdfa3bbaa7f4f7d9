#pragma once

#include <QProxyStyle>

// The application's style: the platform's own, except where it would paint
// light surfaces into the dark theme that no style sheet reaches. A combo
// box's pop-up list sits in a frame of Qt's own whose top and bottom margins
// (and edges) are painted with the light default palette; here they take the
// colour of the list inside, so every combo box of every view, whatever its
// style sheet, opens without white bars.
class ThemeStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ThemeStyle();

    // Makes a ThemeStyle the application's style (needs the application).
    static void install();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};
