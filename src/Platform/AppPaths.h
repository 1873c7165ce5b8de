#pragma once

#include <QString>

// Where the application keeps its files.
namespace AppPaths {

// The application folder: $OMBRIX_HOME when set (tests), else the generic data
// location + "Ombrix" (~/.local/share/Ombrix).
QString applicationFolder();

// The user's generic data folder, standing in for the platform's
// "Application Support" folder.
QString applicationSupportFolder();

// The application's state folder: $XDG_STATE_HOME/Ombrix
// (~/.local/state/Ombrix), for what the program keeps about its own runs.
QString stateFolder();

// Creates `path` (with its parents) and restricts it to the owner (0700).
// Returns false when the folder could not be created.
bool ensurePrivateFolder(const QString& path);

// Restricts an existing file to the owner (0600).
void makePrivateFile(const QString& path);

// Creates an empty file readable and writable by the owner only, unless
// something already exists at `path`. Returns false on failure.
bool createPrivateFileIfMissing(const QString& path);

} // namespace AppPaths
