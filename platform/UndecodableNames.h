#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Files a folder listing through Qt never shows. Qt reads a folder through
// names it can decode as UTF-8 and leaves the others out without a word, and
// a path it cannot spell cannot be opened through QString either. These are
// read with the raw bytes, so that whoever lists a folder can at least say
// how many it could not list.
namespace UndecodableNames {

// How deep a folder whose own name is not UTF-8 is followed: each level holds
// one open folder, and media folders are seldom more than a few levels deep.
constexpr int MaxDepth = 32;

// The files in `folder` itself whose names are not UTF-8 and that `wanted`
// accepts (given the raw name), plus the files `wanted` accepts at any depth
// below a sub-folder whose name is not UTF-8, since nothing there can be
// reached by name. Hidden names (a leading ".") are passed over, as Qt's
// listing does; symbolic links are not followed.
int countFiles(const QString &folder, const std::function<bool(const QByteArray &name)> &wanted);

} // namespace UndecodableNames
