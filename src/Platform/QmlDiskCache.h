#pragma once

#include <QString>

// Where Qt's QML engine keeps the views it has compiled.
//
// The engine takes a cached file as current when its time stamp matches the
// source's. The views are resources of the program, and a build with a fixed
// source date stamps every resource with that same date, so a new build
// would run the views of whichever build filled the cache first. Each build
// (the program's ELF build id, which changes with any byte of it, resources
// included) therefore compiles into a folder of its own.
namespace QmlDiskCache {

// The running program's build id as hexadecimal text; empty when the
// program carries none.
QString buildId();

// Points the engine at `<cache location>/qmlcache/<build id>/`, or turns its
// disk cache off when the program has no build id. Leaves everything as it
// is when the disk cache was turned off from the environment. Call it once
// the application object is named and before the first view loads; calling
// it again does nothing new.
void useFolderOfThisBuild();

// The folder the views of this build compile into ("" when there is none).
QString folderOfThisBuild();

// Removes what other builds left under `<cache location>/qmlcache/`: their
// folders and the files an earlier version kept there directly. Reads and
// deletes files: not for the GUI thread. Returns how many entries went.
int removeOtherBuilds();

} // namespace QmlDiskCache
