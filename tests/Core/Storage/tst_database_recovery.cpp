#include "helpers/TestPaths.h"

#include "Platform/Logging.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// A valid database file holding one marker value.
void writeMarkerDatabase(const QString& path, int marker)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto db = Connection::open(path, Connection::Mode::ReadWriteCreate);
    db->executeScript(QStringLiteral("CREATE TABLE marker (x INTEGER); INSERT INTO marker VALUES (%1);").arg(marker));
}

int markerOf(StorageManager& storage)
{
    return storage.pool().read([](Connection& db) {
        return db.fetchScalar(QStringLiteral("SELECT x FROM marker")).toInt();
    });
}

// Creation times are what order backups; make them distinct.
void pauseForDistinctTimes()
{
    QThread::msleep(20);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct ProbeResult {
    int exitCode;
    QString output;
};

ProbeResult runProbe(const TestEnvironment& env)
{
    QProcess probe;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("HOME"), env.root());
    pe.insert(QStringLiteral("XDG_DATA_HOME"), env.dataHome());
    pe.insert(QStringLiteral("XDG_CONFIG_HOME"), env.configHome());
    pe.remove(QStringLiteral("OMBRIX_HOME"));
    probe.setProcessEnvironment(pe);
    probe.start(TestPaths::programs("/storage_probe"), {});
    if (!probe.waitForFinished(60000))
        return {-1, {}};
    return {probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -2,
            QString::fromUtf8(probe.readAllStandardOutput() + probe.readAllStandardError())};
}

} // namespace

class DatabaseRecoveryTests : public QObject {
    Q_OBJECT

private slots:
    void corruptDatabaseIsReplacedByNewestBackupAndKeptAside()
    {
        StorageFixture f;
        const QString backups = QDir(f.appFolder()).filePath(QStringLiteral("backups"));
        writeMarkerDatabase(QDir(backups).filePath(QStringLiteral("chunks-2024-03-01_090000.sqlite")), 1);
        pauseForDistinctTimes();
        const QString newest = QDir(backups).filePath(QStringLiteral("chunks-2024-03-02_090000.sqlite"));
        writeMarkerDatabase(newest, 2);
        QVERIFY(QFile::setPermissions(newest, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
        TestEnvironment::writeFile(f.dbPath(), "this is a text file, not a database");

        CrashReporterScope reporter;
        LogCapture console;
        StorageManager& storage = f.open();

        QCOMPARE(markerOf(storage), 2);
        // The restored database is the user's alone, whatever the backup's mode.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QCOMPARE(TestEnvironment::fileMode(f.dbPath() + suffix), 0600);
        QVERIFY(console.contains(QStringLiteral("[StorageManager] Attempting recovery from backup: chunks-2024-03-02_090000.sqlite")));
        QVERIFY(console.contains(QStringLiteral("[StorageManager] Successfully recovered from backup")));
        QCOMPARE(reporter->withMessage(QStringLiteral("Database recovered from backup")).first().dataValue(QStringLiteral("backup")).toString(),
                 QStringLiteral("chunks-2024-03-02_090000.sqlite"));
        // Both backups stay; the damaged database is kept aside, not deleted.
        QVERIFY(QFileInfo::exists(QDir(backups).filePath(QStringLiteral("chunks-2024-03-01_090000.sqlite"))));
        QVERIFY(QFileInfo::exists(QDir(backups).filePath(QStringLiteral("chunks-2024-03-02_090000.sqlite"))));
        const QStringList aside = QDir(f.appFolder()).entryList({QStringLiteral("chunks.sqlite.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(f.appFolder()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("this is a text file, not a database"));
    }

    void backupThatWillNotOpenFallsBackToAnOlderOne()
    {
        StorageFixture f;
        const QString backups = QDir(f.appFolder()).filePath(QStringLiteral("backups"));
        writeMarkerDatabase(QDir(backups).filePath(QStringLiteral("chunks-2024-03-01_090000.sqlite")), 1);
        pauseForDistinctTimes();
        TestEnvironment::writeFile(QDir(backups).filePath(QStringLiteral("chunks-2024-03-02_090000.sqlite")), "garbage");
        TestEnvironment::writeFile(f.dbPath(), "not a database");

        LogCapture console;
        StorageManager& storage = f.open();
        QCOMPARE(markerOf(storage), 1);
        QCOMPARE(console.linesStartingWith(QStringLiteral("[StorageManager] Backup recovery failed: ")).size(), 1);
    }

    void corruptDatabaseWithoutBackupsStartsFresh()
    {
        StorageFixture f;
        TestEnvironment::writeFile(f.dbPath(), "not a database");
        CrashReporterScope reporter;
        LogCapture console;
        StorageManager& storage = f.open();
        QVERIFY(console.contains(QStringLiteral("[StorageManager] Starting with fresh database")));
        QCOMPARE(reporter->withMessage(QStringLiteral("Started with fresh database after all recovery attempts failed")).size(), 1);
        QCOMPARE(storage.pool().read([](Connection& db) {
                     return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM timeline_cards")).toInt();
                 }),
                 0);
    }

    void unopenableDatabaseQuitsWithStatusOneAndDeletesNothing()
    {
        TestEnvironment env;
        const QString app = env.applicationFolder();
        QDir().mkpath(QDir(app).filePath(QStringLiteral("chunks.sqlite")));
        const QString backup = QDir(app).filePath(QStringLiteral("backups/chunks-2024-03-01_090000.sqlite"));
        writeMarkerDatabase(backup, 1);

        const ProbeResult result = runProbe(env);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.output.contains(QStringLiteral("Ombrix Can't Open Its Database")), qPrintable(result.output));
        QVERIFY2(result.output.contains(QStringLiteral("is a folder, where its database file belongs")), qPrintable(result.output));
        QVERIFY2(!result.output.contains(QStringLiteral("disk is full")), qPrintable(result.output));
        QVERIFY(!result.output.contains(QStringLiteral("probe: storage ready")));
        QVERIFY(QFileInfo(QDir(app).filePath(QStringLiteral("chunks.sqlite"))).isDir());
        QVERIFY(QFileInfo::exists(backup));
    }

    // The alert says what stands where the database belongs; only when
    // nothing there explains it does it name the usual cause, a full disk.
    void theAlertSaysWhatStandsInTheWay_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("a folder") << "folder" << "is a folder, where its database file belongs";
        QTest::newRow("a named pipe") << "fifo" << "is not a regular file";
        QTest::newRow("a database file") << "file" << "This usually happens when the disk is full";
        QTest::newRow("nothing yet") << "none" << "This usually happens when the disk is full";
    }

    void theAlertSaysWhatStandsInTheWay()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        TestEnvironment env;
        const QString path = QDir(env.applicationFolder()).filePath(QStringLiteral("chunks.sqlite"));
        QDir().mkpath(env.applicationFolder());
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("file"))
            writeMarkerDatabase(path, 1);
        const QString text = StorageManager::databaseUnavailableExplanation(path);
        QVERIFY2(text.contains(says), qPrintable(text));
        if (kind == QLatin1String("folder") || kind == QLatin1String("fifo"))
            QVERIFY2(text.contains(path), qPrintable(text));
    }

    void backupCandidatesAndOrder()
    {
        TestEnvironment env;
        const QString dir = QDir(env.root()).filePath(QStringLiteral("backups"));
        QCOMPARE(StorageManager::findMostRecentBackup(dir), std::nullopt); // missing folder
        writeMarkerDatabase(QDir(dir).filePath(QStringLiteral("chunks-2024-03-02_090000.sqlite")), 1);
        pauseForDistinctTimes();
        for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral(".hidden.sqlite"), QStringLiteral("UPPER.SQLITE"),
                                    QStringLiteral("sub/chunks-2030-01-01_000000.sqlite"), QStringLiteral("x.sqlite-journal")})
            TestEnvironment::writeFile(QDir(dir).filePath(name), "x");
        QCOMPARE(QFileInfo(*StorageManager::findMostRecentBackup(dir)).fileName(), QStringLiteral("chunks-2024-03-02_090000.sqlite"));
        // Creation time decides, not the name.
        TestEnvironment::writeFile(QDir(dir).filePath(QStringLiteral("aaa.sqlite")), "x");
        QCOMPARE(QFileInfo(*StorageManager::findMostRecentBackup(dir)).fileName(), QStringLiteral("aaa.sqlite"));
    }

    void firstStartWritesAValidPrivateBackup()
    {
        StorageFixture f;
        CrashReporterScope reporter;
        StorageManager& storage = f.open();
        const QStringList backups = entries(storage.backupsDir());
        QCOMPARE(backups.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^chunks-\\d{4}-\\d{2}-\\d{2}_\\d{6}\\.sqlite$")).match(backups.first()).hasMatch());
        const QString path = QDir(storage.backupsDir()).filePath(backups.first());
        QCOMPARE(TestEnvironment::fileMode(path), 0600);
        auto db = Connection::open(path, Connection::Mode::ReadOnly);
        QCOMPARE(db->fetchScalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(db->fetchScalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QCOMPARE(db->fetchScalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")).toInt(), 17); // with sqlite_sequence
        QCOMPARE(reporter->withMessage(QStringLiteral("Database backup created")).size(), 1);

        // A launch that finds a backup makes none.
        const QString backupsDir = storage.backupsDir();
        db.reset();
        f.close();
        f.open();
        QCOMPARE(entries(backupsDir).size(), 1);
    }

    void unfinishedBackupsAreRemovedAtStart()
    {
        StorageFixture f;
        const QString backups = QDir(f.appFolder()).filePath(QStringLiteral("backups"));
        const QString backup = QStringLiteral("chunks-2024-03-01_090000.sqlite");
        writeMarkerDatabase(QDir(backups).filePath(backup), 1);
        // What backups killed while copying leave behind.
        const QStringList leftovers{QStringLiteral(".chunks-2024-03-02_090000.sqlite.partial"),
                                    QStringLiteral(".chunks-2024-03-02_090000.sqlite.partial-journal"),
                                    QStringLiteral(".chunks-2024-03-03_090000.sqlite.partial"),
                                    QStringLiteral(".chunks-2024-03-03_090000.sqlite.partial-wal"),
                                    QStringLiteral(".chunks-2024-03-03_090000.sqlite.partial-shm")};
        const QStringList others{QStringLiteral(".keep"), QStringLiteral("notes.txt"), QStringLiteral(".chunks-notes.partial"),
                                 QStringLiteral("chunks-2024-03-02_090000.sqlite.partial")};
        for (const QString& name : leftovers + others)
            TestEnvironment::writeFile(QDir(backups).filePath(name), QByteArray(4096, 'x'));

        LogCapture console;
        f.open();
        QCOMPARE(entries(backups), (QStringList{QStringLiteral(".chunks-notes.partial"), QStringLiteral(".keep"), backup,
                                                QStringLiteral("chunks-2024-03-02_090000.sqlite.partial"),
                                                QStringLiteral("notes.txt")}));
        QCOMPARE(console.linesStartingWith(QStringLiteral("[StorageManager] Removed an unfinished backup: ")).size(), 5);
    }

    void successfulBackupPrunesToTheThreeNewest()
    {
        StorageFixture f;
        const QString backups = QDir(f.appFolder()).filePath(QStringLiteral("backups"));
        const QStringList old{QStringLiteral("chunks-2024-03-01_090000.sqlite"), QStringLiteral("chunks-2024-03-01_100000.sqlite"),
                              QStringLiteral("chunks-2024-03-01_110000.sqlite"), QStringLiteral("chunks-2024-03-01_120000.sqlite")};
        for (const QString& name : old) {
            writeMarkerDatabase(QDir(backups).filePath(name), 1);
            pauseForDistinctTimes();
        }
        TestEnvironment::writeFile(QDir(backups).filePath(QStringLiteral("readme.txt")), "kept");
        StorageManager& storage = f.open();

        LogCapture console;
        storage.createBackup();
        storage.waitForMaintenance();
        QCOMPARE(console.linesStartingWith(QStringLiteral("[StorageManager] Pruned old backup: ")),
                 (QStringList{QStringLiteral("[StorageManager] Pruned old backup: chunks-2024-03-01_100000.sqlite"),
                              QStringLiteral("[StorageManager] Pruned old backup: chunks-2024-03-01_090000.sqlite")}));
        const QStringList left = entries(backups);
        QCOMPARE(left.size(), 4);
        QVERIFY(left.contains(QStringLiteral("readme.txt")));
        QVERIFY(left.contains(old[2]) && left.contains(old[3]));
    }

    void damagedDatabaseIsNeverBackedUp()
    {
        StorageFixture f;
        StorageManager& storage = f.open();
        storage.pool().write([](Connection& db) {
            db.executeScript(QStringLiteral("CREATE TABLE filler (x TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 2000) "
                                            "INSERT INTO filler SELECT hex(randomblob(200)) FROM n;"));
        });
        storage.checkpoint(CheckpointMode::Truncate);
        const QStringList before = entries(storage.backupsDir());

        // Damage a page of the table in the file itself.
        const int rootPage = storage.pool().read([](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'filler'")).toInt();
        });
        {
            QFile file(f.dbPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(qint64(rootPage - 1) * 4096);
            file.write(QByteArray(4096, '\xff'));
        }
        LogCapture console;
        storage.createBackup();
        storage.waitForMaintenance();
        QCOMPARE(entries(storage.backupsDir()), before);
        QCOMPARE(console.linesStartingWith(QStringLiteral("[StorageManager] Backup skipped")).size(), 1);
        static const QRegularExpression removal(QStringLiteral("^\\[StorageManager\\] (Removed an unfinished|Pruned old) backup"));
        QVERIFY(console.lines().filter(removal).isEmpty());
    }

    void checkpointReportsItsOutcome()
    {
        StorageFixture f;
        StorageManager& storage = f.open();
        CrashReporterScope reporter;
        LogCapture console;
        storage.checkpoint(CheckpointMode::Passive);
        QVERIFY(console.contains(QStringLiteral("[StorageManager] WAL checkpoint completed (mode: passive)")));

        // A reader holding an old snapshot makes TRUNCATE fail as busy.
        const QString path = f.dbPath();
        auto other = Connection::open(path, Connection::Mode::ReadWriteCreate);
        other->executeScript(QStringLiteral("PRAGMA busy_timeout = 0"));
        storage.pool().write([](Connection& db) { db.execute(QStringLiteral("INSERT INTO chunks (start_ts, end_ts, file_url) VALUES (1, 2, 'x')")); });
        other->executeScript(QStringLiteral("BEGIN; SELECT COUNT(*) FROM chunks;"));
        storage.pool().write([](Connection& db) { db.execute(QStringLiteral("INSERT INTO chunks (start_ts, end_ts, file_url) VALUES (3, 4, 'y')")); });
        storage.pool().writeWithoutTransaction([](Connection& db) { db.executeScript(QStringLiteral("PRAGMA busy_timeout = 0")); });
        storage.checkpoint(CheckpointMode::Truncate);
        storage.pool().writeWithoutTransaction([](Connection& db) { db.executeScript(QStringLiteral("PRAGMA busy_timeout = 5000")); });
        other->executeScript(QStringLiteral("COMMIT"));

        QCOMPARE(console.linesStartingWith(QStringLiteral("[StorageManager] WAL checkpoint failed: ")).size(), 1);
        const auto crumbs = reporter->withMessage(QStringLiteral("WAL checkpoint failed"));
        QCOMPARE(crumbs.size(), 1);
        QCOMPARE(crumbs.first().dataValue(QStringLiteral("mode")).toString(), QStringLiteral("truncate"));
        // Still usable.
        storage.pool().write([](Connection& db) { db.execute(QStringLiteral("DELETE FROM chunks")); });
    }
};

QTEST_GUILESS_MAIN(DatabaseRecoveryTests)
#include "tst_database_recovery.moc"
