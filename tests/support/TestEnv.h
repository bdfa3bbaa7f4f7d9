#pragma once

#include "support/GraphicsDrivers.h"

#include <QApplication>
#include <QString>
#include <QTest>

namespace quenlark::test {

// Gives this test process its own XDG config, data, cache and runtime folders
// and its own temporary folder, so no test sees another's settings or files.
// Must run before the application object exists. The folders are removed at exit.
void isolateProcess();

// The isolated root folder made by isolateProcess().
QString isolatedRoot();

// Application-wide set-up every GUI test shares with the real start-up:
// shared OpenGL contexts and the default surface format.
void configureApplicationDefaults();

// Empties the player and defaults settings stores, so a test function starts
// from a first run's settings (with outside services kept offline, below).
void clearPlayerStores();

// Points the outside services a view asks on its own (the lyrics service)
// at a closed loopback port, so no test reaches the network by default.
// Tests of those clients set their own loopback server.
void keepServicesOffline();

} // namespace quenlark::test

// Replacement for QTEST_MAIN that isolates the process first.
#define QUENLARK_TEST_MAIN(TestObject)                                   \
    int main(int argc, char **argv)                                      \
    {                                                                    \
        quenlark::test::isolateProcess();                                \
        quenlark::test::configureApplicationDefaults();                  \
        QApplication app(argc, argv);                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                         \
        quenlark::test::pinGraphicsDrivers();                            \
        quenlark::test::keepServicesOffline();                           \
        TestObject tc;                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                       \
        return QTest::qExec(&tc, argc, argv);                            \
    }
