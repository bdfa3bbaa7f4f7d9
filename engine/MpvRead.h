#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

class LongNames;
struct mpv_handle;
struct mpv_node;

// Reads of one libmpv property on any client handle, from any thread.
// ok (when given) tells whether libmpv had the property; a handle of null
// reads as missing. With `names`, text is taken as names (see LongNames).
QString mpvReadString(mpv_handle *handle, const char *name, bool *ok = nullptr, const LongNames *names = nullptr);
qint64 mpvReadInt64(mpv_handle *handle, const char *name, qint64 fallback = 0, bool *ok = nullptr);
// A libmpv node as Qt values: maps, lists, text, numbers and flags.
QVariant mpvNodeToVariant(const mpv_node &node, const LongNames *names = nullptr);
QVariant mpvReadNode(mpv_handle *handle, const char *name, bool *ok = nullptr, const LongNames *names = nullptr);
