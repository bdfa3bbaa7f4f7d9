#pragma once

// Registers the engine's shared value types (play-queue entries and lists of
// them, the repeat mode) and the settings shells with the meta-type system, so
// they can travel in queued signals and be created by name. Call once on the
// GUI thread after the application object exists; calling again is harmless.
void registerEngineMetaTypes();
