#pragma once

#include <QString>

// Where the tests find the built programs, their own sources and the folder
// for screenshots. The build writes these into "test-paths.json" in the build
// folder, which is found from the running program's own folder; nothing of
// the build folder's place is compiled into a test, so a clone in another
// folder compiles the same objects (and hits the compiler cache).
namespace TestPaths {

// The built `ombrix` program.
QString binary();
// A file under the folder of the small test programs ("/socket_peer").
QString programs(const char* rest = "");
// A file under the tests' source folder ("/fixtures/ai/x.json").
QString source(const char* rest = "");
// A file under the folder that screenshots of the tests go to.
QString screenshots(const char* rest = "");

} // namespace TestPaths
