#pragma once

#include <QString>

// The player's dark teal palette. Every view builds its style sheets from these
// strings at run time, so the look is defined in one place. The values never
// change after start-up, so they can be read from anywhere without locking.
namespace Theme {

extern const QString Base;         // darkest background, the main window surface
extern const QString Surface;      // second background tier
extern const QString SurfaceHigh;  // raised surfaces, pop-up menu background
extern const QString Panel;        // panel tone (title bar)
extern const QString PanelAlt;     // second panel tone (title bar buttons); same value as Panel
extern const QString Line;         // thin borders
extern const QString LineStrong;   // stronger borders, menu frame and separators
extern const QString AccentDeep;   // dark accent for selections
extern const QString Accent;       // the teal accent
extern const QString AccentBright; // brighter accent
extern const QString Text;         // primary text
extern const QString TextDim;      // secondary text
extern const QString TextMuted;    // muted text, disabled items
extern const QString Danger;       // red
extern const QString Warning;      // amber

} // namespace Theme

// Style sheet for a themed pop-up menu; callers set it on every QMenu they build.
QString menuStyleSheet();

// Style sheet rules for thin dark scroll bars (both orientations, no step
// buttons); views add them to the style sheet of a scrolling list or area.
QString scrollBarStyleSheet();

// Style sheet rules for a check box's box on the dark pages: a widget whose
// own style sheet sets a background draws its check box without a visible
// box unless the indicator is styled too.
QString checkBoxStyleSheet();
