#pragma once

#include <QByteArray>
#include <QString>

// Files from outside read whole (playlists) are regular files, read to a
// limit. A name can stand for anything: a pipe (FIFO) that no one writes
// holds open() or read() for good, a device such as /dev/zero reports a
// size of 0 and never ends, a folder cannot be read at all. None of them is
// opened in a way that could wait, and none is read.
namespace RegularFile {

// What a name stands for, after symbolic links (never opened to find out).
enum class Kind {
    Regular,
    Missing,   // nothing of that name, or a link that leads nowhere
    Folder,
    Pipe,      // a FIFO
    Device,    // a character or block device
    Socket,
    Unknown,   // cannot be looked at (a folder on the way that may not be entered)
};
Kind kindOf(const QString &path);

// Why a name of that kind is not read or played, in Korean; empty for
// Regular, Missing and Unknown (those fail, or play, on their own terms).
QString notRegularReason(Kind kind);

struct Contents
{
    enum class Status { Read, Missing, NotRegular, TooLarge, Unreadable };
    Status status = Status::Unreadable;
    Kind kind = Kind::Unknown; // what the name stood for when it was opened
    QByteArray bytes;          // only when Read
};

// The bytes of `path` when it is a regular file of at most `limit` bytes.
// Opened without waiting (a FIFO put in its place after a look answers at
// once, and is then refused), and never more than `limit` + 1 bytes read,
// so a file that grows meanwhile is caught too.
Contents read(const QString &path, qint64 limit);

} // namespace RegularFile
