#include "Core/Recording/TimelapseStorageManager.h"

#include "Core/Storage/StorageFileManagerExtensions.h"
#include "Core/Storage/StoragePreferences.h"
#include "Platform/AppPaths.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace TimelapsePreferences {

bool saveAllTimelapsesToDisk(const SettingsStore& settings)
{
    return settings.boolValue(QStringLiteral("saveAllTimelapsesToDisk")).value_or(false);
}

bool saveAllTimelapsesToDisk()
{
    return saveAllTimelapsesToDisk(SettingsStore::standard());
}

} // namespace TimelapsePreferences

namespace {

struct Entry {
    QString name;
    qint64 date = std::numeric_limits<qint64>::min(); // ns since the epoch; none sorts first
};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The entry's creation time, else its modification time, of the entry itself
// (a link's own times).
qint64 entryDate(int folderFd, const char* name)
{
    struct statx info {};
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::numeric_limits<qint64>::min();
    if (info.stx_mask & STATX_BTIME)
        return qint64(info.stx_btime.tv_sec) * 1'000'000'000 + info.stx_btime.tv_nsec;
    if (info.stx_mask & STATX_MTIME)
        return qint64(info.stx_mtime.tv_sec) * 1'000'000'000 + info.stx_mtime.tv_nsec;
    return std::numeric_limits<qint64>::min();
}

// The visible entries of `folder` in listing order; sets `error` when it cannot be read.
std::optional<QList<Entry>> listEntries(const QString& folder, QString& error)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        error = errnoText(errno);
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    QList<Entry> entries;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue;
        entries.append({QFile::decodeName(item->d_name), entryDate(::dirfd(dir), item->d_name)});
    }
    ::closedir(dir);
    return entries;
}

// Size of an entry: a folder's allocation, else the item's byte size (a
// link's own); none when it cannot be read.
std::optional<qint64> entrySize(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    if (S_ISDIR(info.st_mode))
        return allocatedSizeOfDirectory(path);
    return qint64(info.st_size);
}

// Deletes one entry of the folder: a real folder with everything in it,
// anything else (a link included) by itself. The error text on failure.
std::optional<QString> deleteEntry(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errnoText(errno);
    if (S_ISDIR(info.st_mode)) {
        // removeRecursively removes links inside as links.
        if (!QDir(path).removeRecursively())
            return QStringLiteral("the folder could not be removed completely");
        return std::nullopt;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return errnoText(errno);
    return std::nullopt;
}

} // namespace

TimelapseStorageManager& TimelapseStorageManager::shared()
{
    static TimelapseStorageManager* store = [] {
        auto* created = new TimelapseStorageManager(
            QDir(AppPaths::applicationFolder()).filePath(QStringLiteral("timelapses")), SettingsStore::standard());
        ApplicationQuit::addQueue(QStringLiteral("the timelapse purge"), *created->m_queue);
        return created;
    }();
    return *store;
}

TimelapseStorageManager::TimelapseStorageManager(QString root, SettingsStore& settings)
    : m_root(std::move(root)), m_settings(settings),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.timelapse.purge"), QualityOfService::Utility))
{
    AppPaths::ensurePrivateFolder(m_root);
}

TimelapseStorageManager::~TimelapseStorageManager()
{
    m_queue.reset();
}

void TimelapseStorageManager::purgeIfNeeded(std::optional<qint64> limit)
{
    m_queue->async([this, limit] {
        performPurge(limit.value_or(StoragePreferences::timelapsesLimitBytes(m_settings)));
    });
}

void TimelapseStorageManager::updateLimit(qint64 bytes)
{
    const qint64 previous = StoragePreferences::timelapsesLimitBytes(m_settings);
    StoragePreferences::setTimelapsesLimitBytes(m_settings, bytes);
    if (bytes < previous)
        purgeIfNeeded(bytes);
}

void TimelapseStorageManager::purgeNow(std::function<void()> completion)
{
    m_queue->async([this, completion = std::move(completion)] {
        performPurge(StoragePreferences::timelapsesLimitBytes(m_settings));
        if (!completion)
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, completion, Qt::QueuedConnection);
    });
}

void TimelapseStorageManager::waitUntilIdle()
{
    m_queue->waitUntilIdle();
}

void TimelapseStorageManager::performPurge(qint64 limitBytes)
{
    if (limitBytes == std::numeric_limits<qint64>::max())
        return;
    qint64 usage = allocatedSizeOfDirectory(m_root);
    if (usage <= limitBytes)
        return;
    QString error;
    std::optional<QList<Entry>> entries = listEntries(m_root, error);
    if (!entries) {
        qCWarning(lcRecording).noquote() << QStringLiteral("Timelapse purge error: ") + error;
        return;
    }
    std::stable_sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.date < b.date; });

    // Entries come from listing the folder itself, so each lies directly in
    // it; the check guards against a name that would lead elsewhere.
    const QString folder = QFileInfo(m_root).canonicalFilePath();
    for (const Entry& entry : std::as_const(*entries)) {
        if (usage <= limitBytes)
            break;
        if (folder.isEmpty() || entry.name.contains(QLatin1Char('/')) || entry.name == QLatin1String(".."))
            continue;
        const QString path = folder + QLatin1Char('/') + entry.name;
        const qint64 size = entrySize(path).value_or(0);
        if (const std::optional<QString> failure = deleteEntry(path)) {
            qCWarning(lcRecording).noquote() << QStringLiteral("Failed to delete timelapse entry at ") + path + QStringLiteral(": ") + *failure;
            continue;
        }
        usage -= size;
    }
}
