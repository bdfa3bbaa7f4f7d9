#pragma once

#include <QString>
#include <QStringList>

// Text of libavfilter graphs as libmpv takes them in its "af" and "vf"
// properties (see FilterChain).
namespace FilterGraph {

// One lavfi filter running the given libavfilter filters in sequence
// ("equalizer=f=1000:t=q:w=1.41:g=4", ...), quoted for libmpv so that
// commas and brackets inside the graph stay the graph's. Empty for none.
QString lavfi(const QStringList &graph);
// A value (a file name, a plug-in address) for one option of a filter
// inside such a graph ("amovie=filename=" + graphValue(path)), quoted
// for both of libavfilter's parsing levels, the graph and then the
// filter's options: no character in it (quote, comma, bracket,
// semicolon, colon, backslash) ends the value, adds an option or adds a
// filter.
QString graphValue(const QString &value);

} // namespace FilterGraph
