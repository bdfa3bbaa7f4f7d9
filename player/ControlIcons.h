#pragma once

// The transport and title bar icons are compiled into the static core
// library; the linker drops a resource object nobody references, so the bars
// register the icon set themselves before they first use it.
namespace ControlIcons {

// Registers the ":/icons/..." set of the player controls once per process.
void ensureLoaded();

} // namespace ControlIcons
