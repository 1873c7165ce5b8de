#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {

QString applicationSupportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString applicationFolder()
{
    const QByteArray home = qgetenv("OMBRIX_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    return QDir(applicationSupportFolder()).filePath(QStringLiteral("Ombrix"));
}

QString stateFolder()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(QDir::cleanPath(base)).filePath(QStringLiteral("Ombrix"));
}

namespace {
mode_t g_userMask = 022;
}

void restrictFileCreationMask()
{
    g_userMask = ::umask(077);
}

mode_t userFileCreationMask()
{
    return g_userMask;
}

bool makePrivateFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // From the deepest existing folder down, so that each new one starts private.
    QStringList missing;
    QString current = clean;
    while (!QFileInfo::exists(current) && current != QFileInfo(current).path()) {
        missing.prepend(current);
        current = QFileInfo(current).path();
    }
    for (const QString& folder : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(clean).isDir();
}

bool ensurePrivateFolder(const QString& path)
{
    if (!makePrivateFolders(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st{};
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) != 0700)
        ::chmod(native.constData(), 0700);
    return true;
}

namespace {

// Why the folder at `native` is not a folder of ours, or an empty text.
QString ownershipProblem(const QString& path, const QByteArray& native, struct stat& info)
{
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder (a link or a file is in its place); remove it and start again").arg(path);
    if (info.st_uid != ::getuid())
        return QStringLiteral("the folder %1 belongs to another user (uid %2); remove it and start again")
            .arg(path, QString::number(info.st_uid));
    return {};
}

} // namespace

QString claimPrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (!makePrivateFolders(QFileInfo(path).path()) || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST))
        return QStringLiteral("cannot create the folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info{};
    if (QString problem = ownershipProblem(path, native, info); !problem.isEmpty())
        return problem;
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return QStringLiteral("cannot make the folder %1 private: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

QString privateFolderProblem(const QString& path)
{
    struct stat info{};
    if (QString problem = ownershipProblem(path, QFile::encodeName(path), info); !problem.isEmpty())
        return problem;
    if ((info.st_mode & 0077) != 0)
        return QStringLiteral("the folder %1 is open to other users (mode %2); it must be 0700")
            .arg(path, QString::number(info.st_mode & 0777, 8));
    return {};
}

void makePrivateFile(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

bool createPrivateFileIfMissing(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::fchmod(fd, 0600); // whatever the umask
    ::close(fd);
    return true;
}

} // namespace AppPaths
