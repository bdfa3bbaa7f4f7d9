#pragma once

#include <QFont>
#include <QString>

// Text from outside (tags, file names, web page titles) as the views show it.
namespace DisplayText {

// Control characters (tabs, line breaks, escapes, ...) and the Unicode line
// and paragraph separators each become one space: fonts draw them as boxes,
// and a line break would split a one-line title.
QString clean(const QString &text);

// The text word-wrapped into at most `lines` lines of `width` pixels in
// `font`; when it needs more, the last line ends in "…".
QString elided(const QString &text, const QFont &font, int width, int lines = 1);

} // namespace DisplayText
