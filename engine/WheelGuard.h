#pragma once

#include <QObject>

class QWidget;

// Sliders, spin boxes and combo boxes inside a scrolling page (the settings
// pages, the tool pages, the recorder) take the mouse wheel only once they
// have the focus: turning the wheel to scroll the page over one of them
// changed its value (a volume of 100 % stored as 112 %). Installed on the
// application, it hands such a wheel on to the page, which scrolls, and stops
// the wheel from giving those controls the focus; a click or Tab still does.
// Controls outside scrolling pages (the transport bar's volume, the expert
// panel's own strip) keep the wheel.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    explicit WheelGuard(QObject *parent = nullptr);

    // The kinds of control the guard looks after (not scroll bars).
    static bool isGuarded(const QWidget *widget);
    // True when `widget` lies on a page inside a scroll area that scrolls
    // up and down.
    static bool onScrollingPage(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
