#pragma once

#include "support/GraphicsDrivers.h"
#include "support/Waits.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <initializer_list>

// Qt's QTRY_ macros give up after 5 s, which a busy two-core machine can take
// for a window manager's answer or a file's first frame. Every test waits
// with the shared patience instead; a passing check still returns as soon as
// it holds.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), quenlark::test::kEventPatienceMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), quenlark::test::kEventPatienceMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), quenlark::test::kEventPatienceMs)

namespace quenlark::test {

class LoopbackHttpServer;

// Whether this build runs under AddressSanitizer, whose leak check runs at
// exit. Some faults only it tells: a use of freed memory that happens not to
// crash, memory left behind at exit. Tests of those say so where they skip.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Gives this test process its own XDG config, data, cache and runtime folders
// and its own temporary folder, so no test sees another's settings or files.
// Must run before the application object exists. The folders are removed at exit.
void isolateProcess();

// The isolated root folder made by isolateProcess().
QString isolatedRoot();

// Application-wide set-up every GUI test shares with the real start-up:
// shared OpenGL contexts and the default surface format.
void configureApplicationDefaults();

// Leaves what the application object's set-up allocates out of the leak
// check (on: before it is made; off: after). Qt makes its shared OpenGL
// context there, and Mesa's software driver keeps an allocation of that for
// the process's life; the driver has no frame pointers, so the checker
// cannot tell the allocation is Mesa's, which it otherwise leaves alone.
// Does nothing in builds without the address sanitizer.
void pauseLeakCheck(bool on);

// The environment for a player process a test starts: the test's own, with
// the leak check off in the sanitizer build (the other checks stay). The
// player's start-up keeps Mesa's allocation the checker cannot attribute
// (above), and recording whole call chains to attribute it makes the player
// too slow; the player's own code is leak-checked in the window tests.
QProcessEnvironment playerEnvironment();

// Empties the player and defaults settings stores, so a test function starts
// from a first run's settings (with outside services kept offline, below).
void clearPlayerStores();

// Waits for the libmpv handles ended in the background (EngineTeardown) to
// be gone, so the process does not end under them.
void finishEngineTeardowns();

// For tests whose rows or functions share something an ended engine may still
// reach (a loopback server and its request log): runs the event loop until
// every libmpv handle ended so far in the background (EngineTeardown) is
// gone, then until each of `servers` has taken in and answered every
// connection made to it. What the row before sent is in the servers' logs
// by then, so the next row that clears them hears nothing of it. The event
// loop runs meanwhile, so a server on this thread answers an ending handle's
// last requests instead of holding its end up until libmpv's network
// time-out. False when that takes longer than the shared patience.
bool awaitEngineTeardowns(std::initializer_list<LoopbackHttpServer *> servers = {});

// Points the outside services a view asks on its own (the lyrics service)
// at a closed loopback port, so no test reaches the network by default.
// Tests of those clients set their own loopback server.
void keepServicesOffline();

// The arguments Qt Test runs with. A long test is registered as several
// CTest entries (tests/CMakeLists.txt); when no function is named on the
// command line, QUENLARK_TEST_FUNCTIONS (comma-separated) names the test
// functions of one entry, and QUENLARK_TEST_SKIP_FUNCTIONS those the entry
// for all the others leaves out. Empty when there is no function to run.
QStringList testArguments(const QObject &testObject, int argc, char **argv);

} // namespace quenlark::test

// Replacement for QTEST_MAIN that isolates the process first.
#define QUENLARK_TEST_MAIN(TestObject)                                   \
    int main(int argc, char **argv)                                      \
    {                                                                    \
        quenlark::test::isolateProcess();                                \
        quenlark::test::configureApplicationDefaults();                  \
        quenlark::test::pauseLeakCheck(true);                            \
        QApplication app(argc, argv);                                    \
        quenlark::test::pauseLeakCheck(false);                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                         \
        quenlark::test::pinGraphicsDrivers();                            \
        quenlark::test::keepServicesOffline();                           \
        int result = 0;                                                  \
        {                                                                \
            TestObject tc;                                               \
            QTEST_SET_MAIN_SOURCE_PATH                                   \
            const QStringList arguments =                                \
                quenlark::test::testArguments(tc, argc, argv);           \
            if (!arguments.isEmpty())                                    \
                result = QTest::qExec(&tc, arguments);                   \
        }                                                                \
        quenlark::test::finishEngineTeardowns();                         \
        return result;                                                   \
    }
