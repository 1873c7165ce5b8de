#include "helpers/PrivateMounts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

bool g_entered = false;
QString g_reason = QStringLiteral("PrivateMounts::enter() was not called");

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

QString systemError(const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

namespace PrivateMounts {

bool enter()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            g_reason = systemError(QStringLiteral("unshare(CLONE_NEWNS)"));
            return false;
        }
    } else {
        // Root of a user namespace of our own may mount there.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            g_reason = systemError(QStringLiteral("unshare(CLONE_NEWUSER | CLONE_NEWNS)"));
            return false;
        }
        writeProcFile("/proc/self/setgroups", "deny");
        if (!writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
            g_reason = systemError(QStringLiteral("writing the user namespace's id maps"));
            return false;
        }
    }
    // Nothing mounted here may reach the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_reason = systemError(QStringLiteral("making / private"));
        return false;
    }
    g_entered = true;
    g_reason.clear();
    return true;
}

bool available()
{
    return g_entered;
}

QString unavailableReason()
{
    return g_reason;
}

QString mountSmallFileSystem(const QString& folder, qint64 bytes)
{
    if (!g_entered)
        return g_reason;
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
        return systemError(QStringLiteral("mounting a tmpfs on ") + folder);
    return {};
}

QString bindReadOnly(const QString& path)
{
    if (!g_entered)
        return g_reason;
    const QByteArray native = QFile::encodeName(path);
    if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0)
        return systemError(QStringLiteral("binding ") + path);
    if (::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return systemError(QStringLiteral("remounting ") + path + QStringLiteral(" read-only"));
    return {};
}

QString bindOver(const QString& source, const QString& target)
{
    if (!g_entered)
        return g_reason;
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND, nullptr)
        != 0)
        return systemError(QStringLiteral("binding ") + source + QStringLiteral(" over ") + target);
    return {};
}

void unmount(const QString& path)
{
    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
}

qint64 fillFileSystem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return -1;
    const QByteArray block(64 * 1024, '\x5a');
    // Big blocks first, then small ones to use up the last pages.
    for (qint64 size = block.size(); size >= 512; size /= 8)
        while (file.write(block.constData(), size) == size) {
        }
    file.close();
    return QFileInfo(path).size();
}

} // namespace PrivateMounts
