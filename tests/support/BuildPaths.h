#pragma once

#include <QString>

// Where this build put the things tests run or read. They live in one
// generated source rather than in compile definitions, so that the test
// programs' compile commands are the same in every checkout and the compiler
// cache serves a fresh clone.
namespace quenlark::test::buildPaths {

// The folder of generated media fixtures, shared by all tests of a build.
QString fixtureDir();
// The speech-to-text server script beside the built player.
QString whisperServerScript();
// The built player executable.
QString playerExecutable();
// The streaming browser's module; empty when the build has none.
QString webEngineModule();

} // namespace quenlark::test::buildPaths
