#pragma once

#include "support/TestEnv.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quenlark::test {

// Second processes for tests of instance coordination. The test executable
// starts itself again with QUENLARK_TEST_CHILD_ROLE set; the child keeps the
// parent's isolated folders (it inherits the environment) and plays one role:
//
//   "start"  runs the start-up decision on its own command line and prints
//            "role=<n> multi=<0|1> exit=<code> listening=<0|1>", then exits with
//            the decision's exit code (100 when it would open a window).
//            QUENLARK_TEST_TIMING="tries,timeoutMs,sleepMs" shortens the sends.
//   "serve"  becomes the coordinator with the real message handler and prints
//            "ready", then for each request "raise", "open <json files>" or
//            "multi"; runs until its input closes.
//   "hold"   becomes the coordinator and joins the multi-window session, prints
//            "ready" and then never serves a request (no event loop) until its
//            input closes or it is killed.
//   "race"   waits for a line on its input, then tries to become the
//            coordinator and prints "coordinator=<0|1>"; holds on until its
//            input closes.
//   "marker" creates the NamedMarker named by QUENLARK_TEST_MARKER_KEY, prints
//            "ready" or "failed" and holds it until its input closes. With
//            QUENLARK_TEST_SPAWN_SLEEP set it first starts a detached "sleep 60"
//            and prints "ready <its pid>".
//   "mpris"  attaches the desktop's media controls on the bus at
//            QUENLARK_TEST_BUS_ADDRESS, prints "ready <bus name>" (or
//            "failed"), then "play", "pause", "stop", "next" or "previous" for
//            each request; runs until its input closes.
bool isInstanceChild();
int runInstanceChild(int argc, char **argv);

class InstanceChild
{
public:
    explicit InstanceChild(const QString &role, const QStringList &arguments = {},
                           const QMap<QString, QString> &environment = {});
    ~InstanceChild();

    InstanceChild(const InstanceChild &) = delete;
    InstanceChild &operator=(const InstanceChild &) = delete;

    void setWorkingDirectory(const QString &dir) { process_.setWorkingDirectory(dir); }
    bool start();
    // Next line of the child's output without the line break; empty when the
    // child ended or nothing came within the time.
    QByteArray readLine(int timeoutMs = 20000);
    void write(const QByteArray &bytes);
    void closeInput();
    bool waitForExit(int timeoutMs = 20000);
    void killHard(); // SIGKILL, then reap
    QProcess &process() { return process_; }

private:
    QProcess process_;
};

} // namespace quenlark::test

// Like QUENLARK_TEST_MAIN, but a re-launched child plays its role instead of
// running the tests (and keeps the parent's isolated folders).
#define QUENLARK_TEST_MAIN_WITH_CHILDREN(TestObject)                     \
    int main(int argc, char **argv)                                      \
    {                                                                    \
        if (quenlark::test::isInstanceChild())                           \
            return quenlark::test::runInstanceChild(argc, argv);         \
        quenlark::test::isolateProcess();                                \
        quenlark::test::configureApplicationDefaults();                  \
        quenlark::test::pauseLeakCheck(true);                            \
        QApplication app(argc, argv);                                    \
        quenlark::test::pauseLeakCheck(false);                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                         \
        TestObject tc;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                       \
        return QTest::qExec(&tc, argc, argv);                            \
    }
