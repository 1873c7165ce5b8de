#pragma once

#include <QString>

// The space the files under `folder` occupy on disk (allocated blocks, not their
// lengths), recursively. Hidden entries (names beginning with ".") are left out
// together with their contents; symbolic links are not followed and count with
// their own allocation; entries that cannot be read are left out. A folder that
// cannot be read measures 0. Never fails.
qint64 allocatedSizeOfDirectory(const QString& folder);
