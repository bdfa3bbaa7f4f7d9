#pragma once

// Puts the application's identity (AppIdentity) on the application object.
namespace AppIdentitySetup {

// Sets name, display name, version, organisation and window icon, in that
// order, keeps window titles exactly as set and loads Qt's Korean words.
// Needs the application object to exist.
void apply();

} // namespace AppIdentitySetup
