#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace quenlark::test {

// A file's whole contents; empty when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces a file's contents; false when any of it could not be written.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A small program (a script with its #! line) only the owner may run.
inline bool writeProgram(const QString &path, const QByteArray &script)
{
    return writeFile(path, script) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace quenlark::test
