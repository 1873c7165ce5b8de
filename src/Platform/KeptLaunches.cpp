#include "Platform/KeptLaunches.h"

#include "Platform/AppPaths.h"
#include "Platform/Logging.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A launch's file: its number, padded so that names sort as numbers do, and
// the launch's arguments as a JSON array of texts. It is written beside its
// place under another name, then renamed into it.
const QString kSuffix = QStringLiteral(".json");
const QString kPartSuffix = QStringLiteral(".part");
constexpr qsizetype kMaxLaunchBytes = 64 * 1024;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::optional<QStringList> argumentsIn(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

// What was renamed in the folder stays so once the folder is on the disk.
bool syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

KeptLaunches::KeptLaunches(QString folder) : m_folder(std::move(folder)) {}

QString KeptLaunches::pathOf(quint64 number) const
{
    return QDir(m_folder).filePath(QStringLiteral("%1").arg(number, 20, 10, QLatin1Char('0')) + kSuffix);
}

QList<KeptLaunches::Launch> KeptLaunches::load()
{
    QList<Launch> launches;
    const QDir folder(m_folder);
    if (!folder.exists())
        return launches;
    quint64 last = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        if (name.endsWith(kPartSuffix)) {
            QFile::remove(path);
            continue;
        }
        bool isNumber = false;
        const quint64 number = name.endsWith(kSuffix) ? name.chopped(kSuffix.size()).toULongLong(&isNumber) : 0;
        if (!isNumber || number == 0)
            continue; // not a launch's
        last = std::max(last, number);
        QFile file;
        const RegularFileOpening opening = openRegularFile(path, file);
        if (opening.fd < 0 && !opening.notRegular) {
            qCWarning(lcPlatform, "[SingleInstance] Cannot read the links a launch left in %s: %s", qPrintable(path),
                      qPrintable(systemError(opening.error)));
            continue;
        }
        const std::optional<QStringList> arguments =
            opening.fd >= 0 && opening.size <= kMaxLaunchBytes ? argumentsIn(file.read(kMaxLaunchBytes)) : std::nullopt;
        if (!arguments) {
            qCWarning(lcPlatform, "[SingleInstance] %s holds no launch's links: removed", qPrintable(path));
            file.close();
            QFile::remove(path);
            continue;
        }
        launches.append({number, *arguments});
    }
    std::sort(launches.begin(), launches.end(), [](const Launch& a, const Launch& b) { return a.number < b.number; });
    quint64 next = m_next.load();
    while (next <= last && !m_next.compare_exchange_weak(next, last + 1)) { }
    return launches;
}

std::optional<quint64> KeptLaunches::add(const QStringList& arguments, QString* error)
{
    if (const QString problem = AppPaths::claimPrivateFolder(m_folder); !problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    const quint64 number = m_next++;
    const QString path = pathOf(number);
    const QByteArray part = QFile::encodeName(path + kPartSuffix);
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(part), systemError(errno));
        return std::nullopt;
    }
    const QByteArray bytes = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QFile file;
    const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        && file.write(bytes) == bytes.size() && file.flush();
    const bool synced = written && ::fdatasync(fd) == 0;
    const QString why = !written ? file.errorString() : systemError(errno);
    file.close();
    ::close(fd);
    if (!synced || ::rename(part.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, synced ? systemError(errno) : why);
        ::unlink(part.constData());
        return std::nullopt;
    }
    if (!syncFolder(m_folder)) {
        *error = QStringLiteral("cannot keep %1 on the disk: %2").arg(path, systemError(errno));
        QFile::remove(path);
        return std::nullopt;
    }
    return number;
}

void KeptLaunches::remove(const QList<quint64>& numbers)
{
    for (const quint64 number : numbers) {
        const QString path = pathOf(number);
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            qCWarning(lcPlatform, "[SingleInstance] Cannot remove the followed links in %s: %s: the next launch follows them again",
                      qPrintable(path), qPrintable(systemError(errno)));
    }
}
