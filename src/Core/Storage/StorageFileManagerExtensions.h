#pragma once

#include <QString>

#include <functional>

struct stat;

// The space the files under `folder` occupy on disk (allocated blocks, not their
// lengths), recursively. Hidden entries (names beginning with ".") are left out
// together with their contents; symbolic links are not followed and count with
// their own allocation; entries that cannot be read are left out. A folder that
// cannot be read measures 0. Never fails.
qint64 allocatedSizeOfDirectory(const QString& folder);

// The canonical form of an absolute path that does not follow its last
// component: the canonical folder it lies in plus its name, so a link stays
// the link. Empty for a relative path, a name of "." or "..", or a folder that
// does not exist. `canonicalFolder` resolves folders (to cache them); by
// default each call resolves its own.
QString canonicalEntryPath(const QString& path, const std::function<QString(const QString&)>& canonicalFolder = {});

// Whether a canonical path lies below a canonical folder (never the folder itself).
bool liesInsideFolder(const QString& canonicalPath, const QString& canonicalFolder);

// Visits the regular files beneath `folder`, at any depth, with their path
// relative to `folder` and their status. Hidden entries (and everything below
// a hidden folder) are skipped, and links are never followed, not even to a
// folder: a link is neither visited nor walked into. An entry whose status
// cannot be read goes to `failed` with its errno. Returns false when `folder`
// itself cannot be opened as a folder.
bool forEachRegularFileBeneath(const QString& folder,
                               const std::function<void(const QString& relative, const struct stat& info)>& visit,
                               const std::function<void(const QString& relative, int error)>& failed = {});

// Deletes the regular file at `relative` below `folder`, reaching it without
// following a link on the way (a folder swapped for a link since it was
// walked makes the deletion fail). Returns 0, or the errno of the failure;
// anything but a regular file fails with EPERM.
int removeRegularFileBeneath(const QString& folder, const QString& relative);
