#pragma once

#include <QString>

#include <functional>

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
