#pragma once

#include <QString>

#include <sys/types.h>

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

// Makes every file and folder the process creates from now on its user's
// alone (umask 077), whatever umask it was started with. Call it first thing
// in main(), before any thread or library creates a file.
void restrictFileCreationMask();

// The umask the process was started with, for programs it starts on the
// person's behalf (their editor, file manager, agents), which should create
// files as the person's own settings say. 022 until restrictFileCreationMask ran.
mode_t userFileCreationMask();

// Creates the folders of `path` that are missing, each 0700, and leaves
// existing ones as they are. Returns false when one could not be created.
bool makePrivateFolders(const QString& path);

// Creates `path` (with its parents, each 0700 when created) and restricts it
// to the owner (0700). Returns false when the folder could not be created.
bool ensurePrivateFolder(const QString& path);

// A folder only this user may use: created (0700, with missing parents) when
// missing, refused when a link or a file stands in its place or another user
// owns it, and made 0700 when it is ours but open to others. An empty text
// when it can be used, else why not (naming the folder).
QString claimPrivateFolder(const QString& path);

// The same check without changing anything: an empty text when `path` is a
// folder (not a link) of this user that no one else may enter, else why not.
QString privateFolderProblem(const QString& path);

// Restricts an existing file to the owner (0600).
void makePrivateFile(const QString& path);

// Creates an empty file readable and writable by the owner only, unless
// something already exists at `path`. Returns false on failure.
bool createPrivateFileIfMissing(const QString& path);

} // namespace AppPaths
