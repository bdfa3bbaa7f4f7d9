/*
 * Finds every process descended from this one by reading each /proc entry's parent pid into a map
 * and then walking up from each process. A command line is kept only when the walk reaches this
 * process.
 */
#include "support/DescendantCommandLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

namespace quenlark::test {

QList<CommandLine> descendantCommandLines()
{
    QHash<qint64, qint64> parents;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            parents.insert(pid.toLongLong(), rest.at(1).toLongLong());
    }
    const qint64 self = QCoreApplication::applicationPid();
    QList<CommandLine> lines;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        // The walk stops at pid 0 or 1, at this process, or after 64 steps. An unknown parent (a
        // process that already exited) gives 0 and so ends the walk.
        for (int depth = 0; up > 1 && up != self && depth < 64; ++depth)
            up = parents.value(up, 0);
        if (up != self)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(it.key()));
        if (cmdline.open(QIODevice::ReadOnly))
            lines.append({it.key(), cmdline.readAll().replace('\0', ' ')});
    }
    return lines;
}

} // namespace quenlark::test
