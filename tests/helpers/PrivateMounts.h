#pragma once

#include <QString>

// File systems that only this test process and its children see: a small
// tmpfs standing for a full disk, a read-only bind mount standing for a file
// the program may not write. Read-only file modes do not stop root, and a
// real small disk would need root too; a private mount namespace (inside a
// user namespace when not root) works for both, and its mounts vanish with
// the process.
//
// Enter it first thing in main(), before any thread starts:
//   QTEST_MAIN_WRAPPER(Tests, PrivateMounts::enter(); QTEST_MAIN_SETUP())
namespace PrivateMounts {

// Moves the process into a mount namespace of its own; false when the system
// does not allow it (the tests that need it then skip).
bool enter();
// Whether enter() succeeded; the reason when it did not.
bool available();
QString unavailableReason();

// Mounts a tmpfs of `bytes` over `folder` (created when missing). An error
// text, or empty on success.
QString mountSmallFileSystem(const QString& folder, qint64 bytes);
// Makes the file or folder at `path` read-only for everyone, root included.
QString bindReadOnly(const QString& path);
// Puts the file `source` in the place of the file `target` (bound over it).
QString bindOver(const QString& source, const QString& target);
// Takes the mount at `path` away again (a temporary folder holding a mount
// point cannot be removed).
void unmount(const QString& path);
// Writes `path` until the file system is full; its size afterwards.
qint64 fillFileSystem(const QString& path);

} // namespace PrivateMounts
