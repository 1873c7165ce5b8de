#include "Core/Storage/StorageManager.h"

#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/CriticalAlert.h"
#include "Platform/CrashReporterHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sqlite3.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

Breadcrumb databaseCrumb(Breadcrumb::Level level, const QString& message, QList<QPair<QString, QVariant>> data = {})
{
    return Breadcrumb::make(level, QStringLiteral("database"), message, std::move(data));
}

QStringList trio(const QString& dbURL)
{
    return {dbURL, dbURL + QStringLiteral("-wal"), dbURL + QStringLiteral("-shm")};
}

void removeTrio(const QString& dbURL)
{
    for (const QString& path : trio(dbURL))
        QFile::remove(path);
}

QString timestampText(const QDateTime& when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
}

// Moves a damaged database and its companions aside under
// "<name>.corrupt-<timestamp>", so that nothing of the user's data is lost.
// Returns false when the main file could not be moved.
bool moveTrioAside(const QString& dbURL)
{
    const QString stamp = timestampText(QDateTime::currentDateTime());
    QString base = dbURL + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(base) || QFileInfo(base).isSymLink(); ++n)
        base = dbURL + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(dbURL, base))
        return false;
    qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Moved damaged database aside: ") + QFileInfo(base).fileName();
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(dbURL + suffix))
            QFile::rename(dbURL + suffix, base + suffix);
    return true;
}

// The hidden name a backup is written under before it is renamed into place.
QString partialBackupName(const QString& fileName)
{
    return QStringLiteral(".") + fileName + QStringLiteral(".partial");
}

// Leaves the marker that keeps the recordings folder from being swept against
// a replacement database. Written before the damaged database moves, so that
// no later launch can miss it. False when it could not be written.
bool leaveUnlistedRecordingsMarker(const QString& marker, const QString& dbURL)
{
    QFile file(marker);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = "The database " + QFile::encodeName(dbURL)
        + " was replaced; the recordings it listed that the replacement does not are kept.\n";
    const bool written = file.write(text) == text.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    return written;
}

std::unique_ptr<DatabasePool> openPool(const QString& dbURL, const PoolConfiguration& config)
{
    // SQLite gives the log and index the main file's permissions.
    AppPaths::createPrivateFileIfMissing(dbURL);
    return DatabasePool::open(dbURL, config);
}

// Copies `backup` over the main file through a temporary name.
void installBackup(const QString& backup, const QString& dbURL)
{
    const QString temp = dbURL + QStringLiteral(".restoring");
    QFile::remove(temp);
    QFile source(backup);
    if (!source.copy(temp))
        throw std::runtime_error(QStringLiteral("could not copy %1: %2").arg(backup, source.errorString()).toStdString());
    AppPaths::makePrivateFile(temp);
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dbURL).constData()) != 0) {
        QFile::remove(temp);
        throw std::runtime_error(QStringLiteral("could not move the copy of %1 into place").arg(backup).toStdString());
    }
}

QDateTime creationDate(const QFileInfo& info)
{
    // Not every file system records a birth time; the modification time of a
    // backup file, which is never changed after it is written, stands in.
    const QDateTime born = info.birthTime();
    if (born.isValid())
        return born;
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? modified : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
}

} // namespace

// MARK: Opening

bool StorageManager::isCorruptionError(const std::exception& error)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&error);
    if (!db)
        return false;
    return db->primaryResultCode() == SQLITE_CORRUPT || db->primaryResultCode() == SQLITE_NOTADB;
}

QStringList StorageManager::backupsNewestFirst(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    QList<QFileInfo> candidates;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::NoSort))
        if (info.suffix() == QLatin1String("sqlite") && !info.fileName().startsWith(QLatin1Char('.')))
            candidates.append(info);
    std::stable_sort(candidates.begin(), candidates.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return creationDate(a) > creationDate(b);
    });
    QStringList paths;
    for (const QFileInfo& info : candidates)
        paths.append(info.absoluteFilePath());
    return paths;
}

std::optional<QString> StorageManager::findMostRecentBackup(const QString& folder)
{
    const QStringList backups = backupsNewestFirst(folder);
    if (backups.isEmpty())
        return std::nullopt;
    return backups.first();
}

std::unique_ptr<DatabasePool> StorageManager::openDatabaseSafely(const QString& dbURL, const QString& backupsDir,
                                                                 const PoolConfiguration& config)
{
    try {
        auto pool = openPool(dbURL, config);
        qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Database opened successfully");
        return pool;
    } catch (const std::exception& error) {
        const QString text = describeError(error);
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Failed to open database: ") + text;
        CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Error,
                                                         QStringLiteral("Database open failed, attempting recovery"),
                                                         {{QStringLiteral("error"), text}}));
        if (!isCorruptionError(error))
            showDatabaseUnavailableAlertAndQuit(text, dbURL);
    }

    // Without the marker the first purge would sweep every recording that the
    // replacement does not list.
    const QString marker = unlistedRecordingsMarker(dbURL);
    if (!leaveUnlistedRecordingsMarker(marker, dbURL))
        showDatabaseUnavailableAlertAndQuit(QStringLiteral("could not write %1").arg(marker));

    if (!moveTrioAside(dbURL))
        showDatabaseUnavailableAlertAndQuit(
            QStringLiteral("the damaged database could not be moved aside: %1").arg(dbURL));

    // Newest backup first; an older one is tried when a newer one will not open.
    for (const QString& backup : backupsNewestFirst(backupsDir)) {
        const QString name = QFileInfo(backup).fileName();
        qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Attempting recovery from backup: ") + name;
        removeTrio(dbURL);
        try {
            installBackup(backup, dbURL);
            auto pool = openPool(dbURL, config);
            qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Successfully recovered from backup");
            CrashReporterHelper::addBreadcrumb(databaseCrumb(
                Breadcrumb::Level::Info, QStringLiteral("Database recovered from backup"), {{QStringLiteral("backup"), name}}));
            return pool;
        } catch (const std::exception& error) {
            qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Backup recovery failed: ") + describeError(error);
            removeTrio(dbURL); // only our copy of the backup
        }
    }

    qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Starting with fresh database");
    removeTrio(dbURL);
    try {
        auto pool = openPool(dbURL, config);
        CrashReporterHelper::addBreadcrumb(databaseCrumb(
            Breadcrumb::Level::Warning, QStringLiteral("Started with fresh database after all recovery attempts failed")));
        return pool;
    } catch (const std::exception& error) {
        showDatabaseUnavailableAlertAndQuit(describeError(error), dbURL);
    }
}

QString StorageManager::unlistedRecordingsMarker(const QString& dbURL)
{
    return QFileInfo(dbURL).dir().filePath(QStringLiteral("recordings-unlisted.pending"));
}

QString StorageManager::databaseUnavailableExplanation(const QString& dbURL)
{
    const QFileInfo file(dbURL);
    if (!dbURL.isEmpty() && file.exists() && file.isDir())
        return QCoreApplication::translate("StorageManager",
                                           "Ombrix couldn't open its database and has to quit: %1 is a folder, where its "
                                           "database file belongs. Move the folder elsewhere and open Ombrix again.")
            .arg(QDir::toNativeSeparators(dbURL));
    if (file.exists() && !file.isFile())
        return QCoreApplication::translate("StorageManager",
                                           "Ombrix couldn't open its database and has to quit: %1 is not a regular file. "
                                           "Move it elsewhere and open Ombrix again.")
            .arg(QDir::toNativeSeparators(dbURL));
    const QByteArray path = dbURL.isEmpty() ? QByteArray() : QFile::encodeName(file.exists() ? dbURL : file.absolutePath());
    if (!path.isEmpty() && ::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return QCoreApplication::translate("StorageManager",
                                           "Ombrix couldn't open its database and has to quit: it may not read and write "
                                           "%1. Give your user access to it and open Ombrix again.")
            .arg(QDir::toNativeSeparators(file.exists() ? dbURL : file.absolutePath()));
    return QCoreApplication::translate("StorageManager",
                                       "Ombrix couldn't open its database and has to quit. This usually happens when the "
                                       "disk is full — free up some space and open Ombrix again.");
}

void StorageManager::showDatabaseUnavailableAlertAndQuit(const QString& errorText, const QString& dbURL)
{
    if (CrashReporterHelper::isEnabled()) {
        CrashReporterHelper::captureMessage(QStringLiteral("Database unavailable, quitting: ") + errorText);
        CrashReporterHelper::flush(2s);
    }
    CriticalAlert::Alert alert;
    alert.message = QCoreApplication::translate("StorageManager", "Ombrix Can't Open Its Database");
    alert.informativeText = databaseUnavailableExplanation(dbURL) + QStringLiteral("\n\n") + QCoreApplication::translate("StorageManager", "Error: ") + errorText;
    alert.buttonTitle = QCoreApplication::translate("StorageManager", "Quit");
    // A quit asked for while the alert shows (the session ends, the service is
    // stopped) closes it; the start failed all the same, and whoever started
    // the program is told so.
    CriticalAlert::show(alert, 60s);
    CriticalAlert::terminateProcess(1);
}

void StorageManager::performIntegrityCheck()
{
    try {
        const QVariant result = m_db->read([](Connection& db) { return db.fetchScalar(QStringLiteral("PRAGMA quick_check")); });
        const QString text = result.isNull() ? QString() : result.toString();
        if (!result.isNull() && text == QLatin1String("ok")) {
            qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Database integrity check passed");
            return;
        }
        const QString shown = result.isNull() ? QStringLiteral("unknown") : text;
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Database integrity issues: ") + shown;
        CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Warning,
                                                         QStringLiteral("Database integrity check found issues"),
                                                         {{QStringLiteral("result"), shown}}));
    } catch (const std::exception& error) {
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Integrity check failed: ") + describeError(error);
        CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Error,
                                                         QStringLiteral("Database integrity check error"),
                                                         {{QStringLiteral("error"), describeError(error)}}));
    }
}

// MARK: Checkpoints

void StorageManager::checkpoint(CheckpointMode mode)
{
    const QString name = checkpointModeName(mode);
    try {
        m_db->writeWithoutTransaction([mode](Connection& db) { db.checkpoint(mode); });
        qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] WAL checkpoint completed (mode: %1)").arg(name);
    } catch (const std::exception& error) {
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] WAL checkpoint failed: ") + describeError(error);
        CrashReporterHelper::addBreadcrumb(databaseCrumb(
            Breadcrumb::Level::Warning, QStringLiteral("WAL checkpoint failed"),
            {{QStringLiteral("mode"), name}, {QStringLiteral("error"), describeError(error)}}));
    }
}

void StorageManager::startCheckpointScheduler()
{
    m_checkpointTimer = std::make_unique<RepeatingTimer>(*m_dbWriteQueue, 300s, 300s,
                                                         [this] { checkpoint(CheckpointMode::Passive); });
}

// MARK: Backups

void StorageManager::removeBackupLeftovers()
{
    // A backup cut short (the process killed while it copied) leaves its
    // hidden partial copy (named by partialBackupName) and the copy's journals.
    static const QRegularExpression leftover(QStringLiteral("^\\.chunks-.+\\.sqlite\\.partial(-journal|-wal|-shm)?$"));
    const QDir folder(m_backupsDir);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!leftover.match(name).hasMatch())
            continue;
        if (QFile::remove(folder.filePath(name)))
            qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Removed an unfinished backup: ") + name;
    }
}

void StorageManager::startBackupScheduler()
{
    removeBackupLeftovers();
    m_backupTimer = std::make_unique<RepeatingTimer>(*m_dbWriteQueue, 3600s, 86400s, [this] { createBackup(); });
    if (!findMostRecentBackup(m_backupsDir))
        createBackup();
}

void StorageManager::createBackup()
{
    m_dbWriteQueue->async([this] { writeBackup(); });
}

void StorageManager::writeBackup()
{
    // A damaged database must never push good backups out.
    try {
        const QVariant check = m_db->read([](Connection& db) { return db.fetchScalar(QStringLiteral("PRAGMA quick_check")); });
        if (check.toString() != QLatin1String("ok")) {
            const QString shown = check.isNull() ? QStringLiteral("unknown") : check.toString();
            qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Backup skipped, database integrity issues: ") + shown;
            CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Warning,
                                                             QStringLiteral("Database backup skipped"),
                                                             {{QStringLiteral("result"), shown}}));
            return;
        }
    } catch (const std::exception& error) {
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Backup failed: ") + describeError(error);
        CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Error, QStringLiteral("Database backup failed"),
                                                         {{QStringLiteral("error"), describeError(error)}}));
        return;
    }

    const QString fileName = QStringLiteral("chunks-") + timestampText(clock().now()) + QStringLiteral(".sqlite");
    const QString finalPath = QDir(m_backupsDir).filePath(fileName);
    // Written under a hidden name that is never taken for a backup, then renamed.
    const QString partialPath = QDir(m_backupsDir).filePath(partialBackupName(fileName));
    try {
        QFile::remove(partialPath);
        if (!AppPaths::createPrivateFileIfMissing(partialPath))
            throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file"), partialPath);
        {
            auto destination = Connection::open(partialPath, Connection::Mode::ReadWriteCreate);
            m_db->read([&destination](Connection& db) { db.backupTo(*destination); });
            destination->executeScript(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        if (std::rename(QFile::encodeName(partialPath).constData(), QFile::encodeName(finalPath).constData()) != 0)
            throw DatabaseError(SQLITE_IOERR, QStringLiteral("could not rename the backup into place"), finalPath);
    } catch (const std::exception& error) {
        removeTrio(partialPath);
        QFile::remove(partialPath + QStringLiteral("-journal"));
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Backup failed: ") + describeError(error);
        CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Error, QStringLiteral("Database backup failed"),
                                                         {{QStringLiteral("error"), describeError(error)}}));
        return;
    }
    qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Backup created: ") + fileName;
    CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Info, QStringLiteral("Database backup created"),
                                                     {{QStringLiteral("filename"), fileName}}));
    pruneOldBackups(3);
}

void StorageManager::pruneOldBackups(int keeping)
{
    const QStringList backups = backupsNewestFirst(m_backupsDir);
    for (qsizetype i = keeping; i < backups.size(); ++i) {
        QFile::remove(backups[i]);
        qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Pruned old backup: ") + QFileInfo(backups[i]).fileName();
    }
}
