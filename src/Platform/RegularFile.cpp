#include "Platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFileOpening openRegularFile(const QString& path, RegularFileAccess access)
{
    RegularFileOpening opening;
    int mode = O_RDONLY;
    if (access == RegularFileAccess::readWrite)
        mode = O_RDWR;
    else if (access == RegularFileAccess::append)
        mode = O_WRONLY | O_APPEND | O_CREAT;
    const int fd = ::open(QFile::encodeName(path).constData(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        opening.error = errno;
        return opening;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        opening.error = errno;
        ::close(fd);
        return opening;
    }
    if (!S_ISREG(st.st_mode)) {
        opening.notRegular = true;
        ::close(fd);
        return opening;
    }
    opening.fd = fd;
    opening.size = st.st_size;
    return opening;
}

RegularFileOpening openRegularFile(const QString& path, QFile& file)
{
    RegularFileOpening opening = openRegularFile(path);
    if (opening.fd >= 0 && !file.open(opening.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opening.fd);
        opening.fd = -1;
    }
    return opening;
}
