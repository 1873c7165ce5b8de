#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

// A file opened only when it is a regular file. The open never waits and
// nothing is read or written before the check, so a named pipe, a device or
// a socket put in the file's place holds the caller up neither at the open
// nor after it (a pipe could wait for ever, /dev/zero never ends).
// `append` writes at the end only and creates a missing file, for the
// owner alone.
enum class RegularFileAccess { read, readWrite, append };

struct RegularFileOpening {
    int fd = -1;            // open, close-on-exec; the caller closes it
    qint64 size = 0;        // the file's size when opened
    bool notRegular = false; // it exists but is no regular file
    int error = 0;          // errno of a failed open or fstat
};

RegularFileOpening openRegularFile(const QString& path, RegularFileAccess access = RegularFileAccess::read);
// The same for reading, into `file`, which then owns the descriptor: `fd`
// is -1 unless `file` is open.
RegularFileOpening openRegularFile(const QString& path, QFile& file);
