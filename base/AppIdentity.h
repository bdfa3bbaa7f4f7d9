#pragma once

#include <QString>

// The application's names, set on the application object (AppIdentitySetup)
// before any settings store is opened: the default store takes its
// organisation and application names from here.
class AppIdentity
{
public:
    static QString applicationName();  // "Quenlark"
    static QString displayName();      // "푸레담솔"
    static QString version();          // "6.21.13"
    static QString organizationName(); // "Quenlark"
    static QString iconResource();     // ":/icons/quenlark-v62111.ico"
    static QString desktopEntry();     // "quenlark", the .desktop file's base name
};
