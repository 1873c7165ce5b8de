#include "Platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFileOpening openRegularFile(const QString& path, RegularFileAccess access)
{
    RegularFileOpening opening;
    const int mode = access == RegularFileAccess::readWrite ? O_RDWR : O_RDONLY;
    const int fd = ::open(QFile::encodeName(path).constData(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
