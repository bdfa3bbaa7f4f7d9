#pragma once

#include <QTabWidget>

// A tab widget whose bar measures each tab once. When a style sheet gives
// the tabs a font of their own, Qt measures a tab's text with both fonts
// each time it asks for the tab's size, and it asks for every tab's size on
// every tab added and several times more when the bar is first laid out:
// with a dozen tabs of Korean text and pictographs, that measuring was the
// largest single cost of showing the bar the first time.
//
// A tab's size is kept for its text, icon, whether it is selected, enabled,
// first or last, and its buttons; the bar's first styling, a change of its
// font, style sheet (its own or one above it), direction or screen forgets
// all sizes. Sizes that change only on hover or focus are not kept apart
// (the bar does not lay itself out again for those either), nor those that
// follow a dynamic property the sheet selects on.
class MeasuredTabWidget : public QTabWidget
{
public:
    explicit MeasuredTabWidget(QWidget *parent = nullptr);

    // How many tab sizes the bar has measured since it was made: lets tests
    // see that laying the bar out again measures nothing again.
    int tabsMeasured() const;
};
