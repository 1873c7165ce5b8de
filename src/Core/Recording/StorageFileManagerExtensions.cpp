#include "Core/Recording/StorageFileManagerExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
