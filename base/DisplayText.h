#pragma once

#include <QFont>
#include <QString>

// Text from outside (tags, file names, web page titles) as the views show it.
namespace DisplayText {

// The longest name or title the player keeps for showing, in UTF-16 units.
// Far longer than any real one (a whole local path holds at most 4096 bytes,
// a tag a few hundred characters), and short enough that a window title, a
// list row, a label or a published title made from it costs nothing to lay
// out or send: a name of megabytes from a listing or a tag would freeze the
// window and overflow the window system's request limit. Addresses that are
// played stay whole; only what is shown is cut.
inline constexpr qsizetype kMaxShownChars = 4096;

// `text` cut to `maxChars` (never inside a surrogate pair), ending in "…"
// when cut; shorter text as it is.
QString bounded(const QString &text, qsizetype maxChars = kMaxShownChars);

// Control characters (tabs, line breaks, escapes, ...) and the Unicode line
// and paragraph separators each become one space: fonts draw them as boxes,
// and a line break would split a one-line title.
QString clean(const QString &text);

// The text word-wrapped into at most `lines` lines of `width` pixels in
// `font`; when it needs more, the last line ends in "…".
QString elided(const QString &text, const QFont &font, int width, int lines = 1);

} // namespace DisplayText
