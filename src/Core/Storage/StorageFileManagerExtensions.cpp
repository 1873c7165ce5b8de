#include "Core/Storage/StorageFileManagerExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sums the allocation of everything under an open folder; takes over `folderFd`.
qint64 allocatedSizeUnder(int folderFd)
{
    DIR* folder = ::fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return 0;
    }
    qint64 total = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        struct stat info;
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                total += allocatedSizeUnder(child);
        } else {
            total += qint64(info.st_blocks) * 512; // st_blocks counts 512-byte units
        }
    }
    ::closedir(folder);
    return total;
}

using Visit = std::function<void(const QString&, const struct stat&)>;
using Failed = std::function<void(const QString&, int)>;

// Walks an open folder; takes over `folderFd`.
void walkRegularFiles(int folderFd, const QString& prefix, const Visit& visit, const Failed& failed)
{
    DIR* folder = ::fdopendir(folderFd);
    if (!folder) {
        if (failed)
            failed(prefix, errno);
        ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        const QString relative = prefix + QFile::decodeName(entry->d_name);
        struct stat info;
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (failed)
                failed(relative, errno);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                walkRegularFiles(child, relative + QLatin1Char('/'), visit, failed);
            else if (failed)
                failed(relative, errno);
        } else if (S_ISREG(info.st_mode)) {
            visit(relative, info);
        }
    }
    ::closedir(folder);
}

} // namespace

qint64 allocatedSizeOfDirectory(const QString& folder)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folderFd < 0 ? 0 : allocatedSizeUnder(folderFd);
}

QString canonicalEntryPath(const QString& path, const std::function<QString(const QString&)>& canonicalFolder)
{
    if (!QDir::isAbsolutePath(path))
        return {};
    const QFileInfo info(QDir::cleanPath(path));
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString folder = canonicalFolder ? canonicalFolder(info.path()) : QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool liesInsideFolder(const QString& canonicalPath, const QString& canonicalFolder)
{
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

bool forEachRegularFileBeneath(const QString& folder, const Visit& visit, const Failed& failed)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    walkRegularFiles(folderFd, QString(), visit, failed);
    return true;
}

int removeRegularFileBeneath(const QString& folder, const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return EINVAL;
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int child = ::openat(fd, QFile::encodeName(parts[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        if (child < 0)
            return error;
        fd = child;
    }
    const QByteArray name = QFile::encodeName(parts.last());
    struct stat info;
    int result = 0;
    if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        result = errno;
    else if (!S_ISREG(info.st_mode))
        result = EPERM;
    else if (::unlinkat(fd, name.constData(), 0) != 0)
        result = errno;
    ::close(fd);
    return result;
}
