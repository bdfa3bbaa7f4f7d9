#pragma once

// The streaming page's browser control on Qt WebEngine. Kept out of the core
// library so that only the program and the test that needs a real browser
// load Chromium.
namespace WebEngineBrowser {

// Registers Qt WebEngine as the engine of BrowserControl::create.
void install();

} // namespace WebEngineBrowser
