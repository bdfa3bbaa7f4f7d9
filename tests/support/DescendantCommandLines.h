#pragma once

#include <QByteArray>
#include <QList>

namespace quenlark::test {

// A process started by this test, directly or through others (the player,
// the helpers it runs), and its command line as any user of the machine may
// read it: its arguments joined by spaces.
struct CommandLine
{
    qint64 pid = 0;
    QByteArray line;
};

// The command lines of this test's descendants now running. Processes of
// other tests, run beside this one, are not among them.
QList<CommandLine> descendantCommandLines();

} // namespace quenlark::test
