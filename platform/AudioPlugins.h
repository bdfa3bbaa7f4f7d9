#pragma once

#include <QString>

// The audio plug-ins the advanced audio page can put in the sound chain, and
// the words the page shows for them. VST/VST3 plug-ins, which the page offers
// on Windows, are Windows DLLs, and libavfilter here has no VST host; it runs
// LV2 and LADSPA plug-ins, so this layer names those and turns a chosen
// plug-in file into the libavfilter filter that runs it.
namespace AudioPlugins {

// Words of the plug-in tab, its list, its file dialog and its status line.
QString tabTitle();
QString description();
QString listTitle();
QString dialogCaption();
QString dialogFilter();
QString chainCheckText();
// "%1" is the number of plug-ins in the chain.
QString chainAppliedText();
QString chainOffText();

// The libavfilter filter running the plug-in at `path`, or an empty string
// when it is none this system runs:
//   - an LV2 bundle (a folder named "*.lv2", or a file in one): the first
//     plug-in its manifest.ttl declares, as "lv2=p=<URI>";
//   - a LADSPA library (a ".so" outside an LV2 bundle): its first plug-in, as
//     "ladspa=file=<path>:plugin=<label>".
// Values are quoted for a libavfilter graph (FilterGraph::graphValue); the
// plug-in is followed by the channel layout its outputs lack.
QString filterFor(const QString &path);

// The first plug-in URI a bundle manifest (Turtle text) declares, or an
// empty string. Exposed for tests.
QString lv2PluginUri(const QByteArray &manifest);

} // namespace AudioPlugins
