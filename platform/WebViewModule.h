#pragma once

#include <QString>

// The streaming page's browser engine lives in a module of its own beside the
// program, loaded the first time a browser is created: the player starts
// without Chromium's libraries, and only a user who opens the streaming page
// pays for them.
namespace WebViewModule {

// The module's file beside the running program (needs the application).
QString besideProgram();

// Makes the module at modulePath the engine of BrowserControl::create. A
// build without the browser has no such file: then nothing is registered and
// the streaming page says the browser is missing.
void install(const QString &modulePath);

} // namespace WebViewModule
