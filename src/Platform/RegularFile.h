#pragma once

#include <QString>
#include <QtGlobal>

// A file opened for reading only when it is a regular file. The open never
// waits and nothing is read before the check, so a named pipe, a device or a
// socket put in the file's place holds the reader up neither at the open nor
// at the read (a pipe could wait for ever, /dev/zero never ends).
struct RegularFileOpening {
    int fd = -1;            // open, read-only, close-on-exec; the caller closes it
    qint64 size = 0;        // the file's size when opened
    bool notRegular = false; // it exists but is no regular file
    int error = 0;          // errno of a failed open or fstat
};

RegularFileOpening openRegularFileForReading(const QString& path);
