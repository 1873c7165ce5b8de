#include "Core/Storage/StorageFileManagerExtensions.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Storage/StoragePreferences.h"
#include "Platform/Logging.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets a file's (or a link's own) modification time.
void setModified(const QString& path, double when)
{
    const struct timespec times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

// Sets a file's (or a link's own) modification time to `seconds` ago.
void age(const QString& path, int seconds)
{
    setModified(path, double(time(nullptr) - seconds));
}

struct Recordings {
    explicit Recordings(const Clock* clock = nullptr)
    {
        if (clock)
            f.clock = clock;
        f.configure = [this](StorageEnvironment& e) {
            e.activeSegmentPath = [this]() -> std::optional<QString> {
                if (live.isEmpty())
                    return std::nullopt;
                return live;
            };
        };
        // No purge at launch: the tests start each one themselves.
        StoragePreferences::setRecordingsLimitBytes(f.settings, StoragePreferences::unlimitedBytes);
        f.open();
    }

    StorageManager& s() { return f.storage(); }
    QString path(const QString& name) { return QDir(f.storage().root()).filePath(name); }

    // A finished segment: `frames` rows sharing `bytes` (unsized when
    // `sized` is false) and a file of `bytes` bytes last written long ago.
    QString segment(const QString& name, qint64 capturedAt, qint64 bytes, int frames = 2, bool sized = true)
    {
        const QString file = path(name);
        TestEnvironment::writeFile(file, QByteArray(bytes, 'x'));
        age(file, 7200);
        for (int i = 0; i < frames; ++i)
            s().saveScreenshot(file, i, QDateTime::fromSecsSinceEpoch(capturedAt + i), std::nullopt);
        if (sized)
            s().updateScreenshotFileSizes(file, bytes);
        return file;
    }

    void purge(qint64 limit)
    {
        StoragePreferences::setRecordingsLimitBytes(f.settings, limit);
        s().purgeIfNeeded();
        s().waitForMaintenance();
    }

    int live_rows(const QString& file)
    {
        return s().pool().read([&](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE file_path = ? AND is_deleted = 0"), {file})
                .toInt();
        });
    }

    // Replaces the database with text, as a damaged disk would.
    void corruptDatabase()
    {
        f.close();
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(f.dbPath() + suffix);
        TestEnvironment::writeFile(f.dbPath(), "not a database any more");
    }

    StorageFixture f;
    QString live;
};

} // namespace

class StoragePurgeTests : public QObject {
    Q_OBJECT

private slots:
    void oldestSegmentsGoUntilTheFolderFitsItsCap()
    {
        Recordings r;
        CrashReporterScope reporter;
        // The live segment is the oldest group and still unsized.
        r.live = r.path(QStringLiteral("live.mp4"));
        TestEnvironment::writeFile(r.live, QByteArray(10 * 1024, 'x'));
        age(r.live, 7200);
        r.s().saveScreenshot(r.live, 0, QDateTime::fromSecsSinceEpoch(500), std::nullopt);
        QStringList segments;
        for (int i = 0; i < 30; ++i)
            segments.append(r.segment(QStringLiteral("seg%1.mp4").arg(i), 1000 + 100 * i, 10 * 1024));
        const QString young = r.path(QStringLiteral("20240101_090000000.mp4"));
        const QString old = r.path(QStringLiteral("20240101_080000000.mp4"));
        TestEnvironment::writeFile(young, "x");
        TestEnvironment::writeFile(old, "x");
        age(young, 600);
        age(old, 700);

        r.purge(100 * 1024);
        for (const QString& segment : segments) {
            QCOMPARE(r.live_rows(segment), 0);
            QVERIFY2(!QFile::exists(segment), qPrintable(segment));
        }
        QCOMPARE(r.live_rows(r.live), 1);
        QVERIFY(QFile::exists(r.live));
        QVERIFY(QFile::exists(young));
        QVERIFY(!QFile::exists(old));
        // Two passes of at most 20 groups: 19 (the live one skipped), then 11.
        QCOMPARE(reporter->withMessage(QStringLiteral("DB write: purgeScreenshots")).size(), 2);
        QVERIFY(r.s().pool().read([](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 1")).toInt();
        }) == 60);
    }

    void onePassMarksTheTwentyOldestAndStops()
    {
        Recordings r;
        QStringList segments;
        // Captured out of name order: age is the group's first capture.
        for (int i = 0; i < 30; ++i)
            segments.append(r.segment(QStringLiteral("seg%1.mp4").arg(29 - i), 1000 + 100 * i, 10 * 1024));
        const qint64 measured = allocatedSizeOfDirectory(r.s().root());
        r.purge(measured - 20 * 10 * 1024);
        for (int i = 0; i < 30; ++i) {
            QCOMPARE(r.live_rows(segments[i]), i < 20 ? 0 : 2);
            QCOMPARE(QFile::exists(segments[i]), i >= 20);
        }
    }

    void unsizedSegmentsCountTheirSizeOnDisk()
    {
        Recordings r;
        QStringList segments;
        for (int i = 0; i < 25; ++i)
            segments.append(r.segment(QStringLiteral("seg%1.mp4").arg(i), 1000 + 100 * i, 8192, 2, false));
        r.purge(allocatedSizeOfDirectory(r.s().root()) - 1);
        // One pass frees 20 segments' worth on disk; the 5 newest stay.
        for (int i = 0; i < 25; ++i)
            QCOMPARE(r.live_rows(segments[i]), i < 20 ? 0 : 2);
    }

    void noCapChangesNothing()
    {
        Recordings r;
        const QString segment = r.segment(QStringLiteral("seg.mp4"), 1000, 100'000);
        const QString stray = r.path(QStringLiteral("20240101_080000000.mp4"));
        TestEnvironment::writeFile(stray, "x");
        age(stray, 7200);
        CrashReporterScope reporter;
        r.purge(StoragePreferences::unlimitedBytes);
        QCOMPARE(r.live_rows(segment), 2);
        QVERIFY(QFile::exists(segment) && QFile::exists(stray));
        QVERIFY(reporter->breadcrumbs().isEmpty()); // not even measured
    }

    void sweepDeletesOnlyOldUnreferencedFilesOfTheStore()
    {
        Recordings r;
        // Segments that one live row still names, whichever frame it is.
        const QString shared = r.segment(QStringLiteral("shared.mp4"), 1000, 4096, 3);
        const QString firstGone = r.segment(QStringLiteral("20240101_070000000.mp4"), 1100, 4096, 3);
        r.s().pool().write([&](Connection& db) {
            db.execute(QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE file_path = ? AND frame_index > 0"), {shared});
            db.execute(QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE file_path = ? AND frame_index = 0"), {firstGone});
        });
        // A legacy image that a live row names.
        const QString liveImage = r.path(QStringLiteral("capture-0.jpg"));
        TestEnvironment::writeFile(liveImage, "x");
        age(liveImage, 7200);
        r.s().pool().write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO screenshots(captured_at, file_path) VALUES (800, ?)"), {liveImage});
        });
        r.live = r.path(QStringLiteral("20240101_100000000.mp4")); // no rows yet
        TestEnvironment::writeFile(r.live, "x");
        age(r.live, 7200);
        // A retired legacy image: a frame-less row names it.
        const QString legacy = r.path(QStringLiteral("capture-1.jpg"));
        r.s().pool().write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO screenshots(captured_at, file_path, is_deleted) VALUES (900, ?, 1)"), {legacy});
        });
        const QStringList swept{r.path(QStringLiteral("20240101_080000000.mp4")), r.path(QStringLiteral("20240101_080000000_2.mp4")),
                                r.path(QStringLiteral("sub/dir/20240101_090000000.mp4")), legacy};
        // Only what the store makes goes: nothing else is its to delete.
        const QStringList kept{r.path(QStringLiteral("notes.txt")), r.path(QStringLiteral("photo.jpg")),
                               r.path(QStringLiteral("chunks.sqlite")), r.path(QStringLiteral("2024_01.mp4")),
                               r.path(QStringLiteral("20240101_080000000.mp4.part")), r.path(QStringLiteral("sub/report.pdf")),
                               r.path(QStringLiteral(".keep")), r.path(QStringLiteral(".cache/20240101_080000000.mp4"))};
        for (const QString& file : swept + kept) {
            TestEnvironment::writeFile(file, "x");
            age(file, 7200);
        }
        // Links are never followed nor removed, whatever their name.
        QTemporaryDir outside;
        const QString target = QDir(outside.path()).filePath(QStringLiteral("20240101_070000000.mp4"));
        TestEnvironment::writeFile(target, "keep me");
        age(target, 7200);
        const QString fileLink = r.path(QStringLiteral("20240101_060000000.mp4"));
        const QString folderLink = r.path(QStringLiteral("linked"));
        QVERIFY(QFile::link(target, fileLink));
        QVERIFY(QFile::link(outside.path(), folderLink));
        age(fileLink, 7200);

        r.purge(StoragePreferences::defaultLimitBytes);
        QVERIFY(QFile::exists(shared) && QFile::exists(firstGone) && QFile::exists(liveImage));
        QVERIFY(QFile::exists(r.live));
        for (const QString& file : swept)
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        for (const QString& file : kept)
            QVERIFY2(QFile::exists(file), qPrintable(file));
        QVERIFY(QDir(r.path(QStringLiteral("sub/dir"))).exists()); // folders stay
        QVERIFY(QFileInfo(fileLink).isSymLink() && QFileInfo(folderLink).isSymLink());
        QVERIFY(QFile::exists(target));
    }

    void stragglerAgeLimitHoldsToTheSecond()
    {
        // The sweep's "now" is the storage's clock, not the wall clock.
        ManualClock clock(double(time(nullptr)) - 100'000);
        Recordings r(&clock);
        const QString young = r.path(QStringLiteral("20240101_080000000.mp4"));
        const QString old = r.path(QStringLiteral("20240101_080100000.mp4"));
        TestEnvironment::writeFile(young, "x");
        TestEnvironment::writeFile(old, "x");
        setModified(young, clock.absoluteTime() - 659);
        setModified(old, clock.absoluteTime() - 661);
        r.purge(StoragePreferences::defaultLimitBytes);
        QVERIFY(QFile::exists(young));
        QVERIFY(!QFile::exists(old));
    }

    void filesNotOfTheStoreDoNotCountAgainstTheCap()
    {
        Recordings r;
        const QString first = r.segment(QStringLiteral("20240101_080000000.mp4"), 1000, 64 * 1024);
        const QString second = r.segment(QStringLiteral("20240101_081000000.mp4"), 2000, 64 * 1024);
        const qint64 segments = allocatedSizeOfDirectory(r.s().root());
        // A person's document, far larger than the cap leaves room for.
        const QString document = r.path(QStringLiteral("Documents/thesis.pdf"));
        TestEnvironment::writeFile(document, QByteArray(1024 * 1024, 'd'));
        age(document, 7200);

        r.purge(segments);
        QCOMPARE(r.live_rows(first), 2);
        QCOMPARE(r.live_rows(second), 2);
        QVERIFY(QFile::exists(first) && QFile::exists(second) && QFile::exists(document));

    }

    void recordingsFolderLinkedOutOfTheApplicationFolderIsLeftAlone()
    {
        Recordings r;
        const QString root = r.s().root();
        QTemporaryDir elsewhere;
        const QString segment = QDir(elsewhere.path()).filePath(QStringLiteral("20240101_080000000.mp4"));
        const QString orphan = QDir(elsewhere.path()).filePath(QStringLiteral("20240101_090000000.mp4"));
        const QString document = QDir(elsewhere.path()).filePath(QStringLiteral("letter.odt"));
        for (const QString& file : {segment, orphan, document}) {
            TestEnvironment::writeFile(file, QByteArray(8192, 'x'));
            age(file, 7200);
        }
        QVERIFY(QDir(root).removeRecursively());
        QVERIFY(QFile::link(elsewhere.path(), root));
        const QString stored = QDir(root).filePath(QStringLiteral("20240101_080000000.mp4"));
        for (int i = 0; i < 2; ++i)
            r.s().saveScreenshot(stored, i, QDateTime::fromSecsSinceEpoch(1000 + i), std::nullopt);
        r.s().updateScreenshotFileSizes(stored, 8192);

        LogCapture console;
        r.purge(1); // far over the cap
        QVERIFY(QFile::exists(segment) && QFile::exists(orphan) && QFile::exists(document));
        QCOMPARE(r.live_rows(stored), 2);
        QVERIFY(console.contains(QStringLiteral("[StorageManager] Not purging the recordings folder: it leads outside the "
                                                "application folder, to ")
                                 + QFileInfo(elsewhere.path()).canonicalFilePath()));

        // A link to a folder inside the application folder is the store's own.
        const QString inside = QDir(r.f.appFolder()).filePath(QStringLiteral("recordings-on-other-disk"));
        QVERIFY(QDir().mkpath(inside));
        QVERIFY(QFile::remove(root));
        QVERIFY(QFile::link(inside, root));
        const QString insideOrphan = QDir(inside).filePath(QStringLiteral("20240101_090000000.mp4"));
        TestEnvironment::writeFile(insideOrphan, "x");
        age(insideOrphan, 7200);
        r.purge(StoragePreferences::defaultLimitBytes);
        QVERIFY(!QFile::exists(insideOrphan));
    }

    void recoveredLaunchKeepsWhatTheBackupDoesNotList()
    {
        Recordings r;
        const qint64 now = time(nullptr);
        // Twenty segments made it into the backup.
        QStringList backedUp;
        for (int i = 0; i < 20; ++i)
            backedUp.append(r.segment(QStringLiteral("20240102_%1.mp4").arg(i, 9, 10, QLatin1Char('0')), now - 20'000 + i * 100, 16384));
        r.s().createBackup();
        r.s().waitForMaintenance();
        // Then one older file (say, from a folder moved back in) and one newer segment.
        const QString older = r.segment(QStringLiteral("20240101_080000000.mp4"), now - 30'000, 16384);
        const QString newer = r.segment(QStringLiteral("20240103_080000000.mp4"), now - 5000, 16384);
        age(older, 30'000);
        age(newer, 5000);
        r.corruptDatabase();

        StoragePreferences::setRecordingsLimitBytes(r.f.settings, StoragePreferences::defaultLimitBytes);
        LogCapture console;
        r.f.open(); // recovers from the backup, then the launch purge
        const QString marker = StorageManager::unlistedRecordingsMarker(r.f.dbPath());
        QVERIFY(console.contains(QStringLiteral("[StorageManager] Successfully recovered from backup")));
        QVERIFY(!console.linesStartingWith(QStringLiteral("[StorageManager] Keeping 2 recordings")).isEmpty());
        QVERIFY(!QFile::exists(marker));
        for (const QString& file : backedUp + QStringList{older, newer})
            QVERIFY2(QFile::exists(file), qPrintable(file));

        // Later purges keep them while there is room, and count them.
        r.purge(StoragePreferences::defaultLimitBytes);
        QVERIFY(QFile::exists(older) && QFile::exists(newer));
        const qint64 used = allocatedSizeOfDirectory(r.s().root());
        r.purge(used);
        QVERIFY(QFile::exists(older) && QFile::exists(newer));
        for (const QString& file : backedUp)
            QCOMPARE(r.live_rows(file), 2);

        // Over the cap they take their turn by age: one pass of twenty takes
        // the older file and the nineteen oldest listed segments.
        r.purge(used - 1);
        QVERIFY(!QFile::exists(older));
        QVERIFY(QFile::exists(newer));
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(r.live_rows(backedUp[i]), i < 19 ? 0 : 2);
            QCOMPARE(QFile::exists(backedUp[i]), i == 19);
        }
    }

    void freshStartAfterCorruptionKeepsEveryRecording()
    {
        Recordings r;
        const QString listed = r.segment(QStringLiteral("20240101_080000000.mp4"), 1000, 16384);
        const QString unsized = r.segment(QStringLiteral("20240101_081000000.mp4"), 2000, 16384, 2, false);
        const QString note = r.path(QStringLiteral("notes.txt"));
        TestEnvironment::writeFile(note, "mine");
        age(note, 7200);
        QVERIFY(QDir(r.s().backupsDir()).removeRecursively());
        r.corruptDatabase();

        // A launch that dies before its first purge leaves the marker for the next.
        const QString marker = StorageManager::unlistedRecordingsMarker(r.f.dbPath());
        r.f.open();
        QVERIFY(QFile::exists(marker));
        r.f.close();
        StoragePreferences::setRecordingsLimitBytes(r.f.settings, StoragePreferences::defaultLimitBytes);
        r.f.open();
        QVERIFY(!QFile::exists(marker));
        r.f.close();
        r.f.open(); // and a launch after that
        for (const QString& file : {listed, unsized, note})
            QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(r.s().pool().read([](Connection& db) {
                     return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM unlisted_recordings")).toInt();
                 }),
                 2);
        // Over the cap they go too; an entry whose file the person has
        // deleted meanwhile leaves with them.
        QVERIFY(QFile::remove(unsized));
        r.purge(1);
        QVERIFY(!QFile::exists(listed));
        QVERIFY(QFile::exists(note));
        QCOMPARE(r.s().pool().read([](Connection& db) {
                     return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM unlisted_recordings")).toInt();
                 }),
                 0);
    }

    void purgeStopsWhenReferencesCannotBeTrusted()
    {
        Recordings r;
        // The rows point into a folder that is not the recordings folder.
        const QString file = r.path(QStringLiteral("20240101_080000000.mp4"));
        TestEnvironment::writeFile(file, QByteArray(8192, 'x'));
        age(file, 7200);
        for (int i = 0; i < 3; ++i)
            r.s().saveScreenshot(QStringLiteral("/old/home/recordings/2024010%1_080000000.mp4").arg(i + 1), 0,
                                 QDateTime::fromSecsSinceEpoch(1000 + i), {});
        LogCapture console;
        r.purge(1);
        QVERIFY(QFile::exists(file));
        // Nothing is marked for files that cannot be accounted for.
        QCOMPARE(r.s().pool().read([](Connection& db) {
                     return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 0")).toInt();
                 }),
                 3);
        QVERIFY(console.contains(QStringLiteral("[StorageManager] Skipped the recordings purge: the newest capture row lies "
                                                "outside the recordings folder")));

        // The referenced paths cannot be read at all.
        Recordings u;
        const QString other = u.path(QStringLiteral("20240101_080000000.mp4"));
        TestEnvironment::writeFile(other, "x");
        age(other, 7200);
        u.s().pool().write([](Connection& db) { db.executeScript(QStringLiteral("DROP TABLE batch_screenshots; DROP TABLE screenshots;")); });
        console.clear();
        u.purge(StoragePreferences::defaultLimitBytes);
        QVERIFY(QFile::exists(other));
        QVERIFY(!console.linesStartingWith(QStringLiteral("[StorageManager] Skipped the recordings purge: SQLite error")).isEmpty());
    }

    void failedMarkingEndsTheRun()
    {
        Recordings r;
        const QString segment = r.segment(QStringLiteral("seg.mp4"), 1000, 8192);
        r.s().pool().write([](Connection& db) {
            db.executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON screenshots BEGIN SELECT RAISE(ABORT, 'no'); END"));
        });
        LogCapture console;
        r.purge(1);
        const QStringList lines = console.linesStartingWith(QStringLiteral("Purge error: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(QStringLiteral("no")));
        QCOMPARE(r.live_rows(segment), 2);
        QVERIFY(QFile::exists(segment));
    }

    void capsReadWithTheirDefault_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << StoragePreferences::defaultLimitBytes;
        QTest::newRow("text") << QJsonValue(QStringLiteral("5")) << StoragePreferences::defaultLimitBytes;
        QTest::newRow("boolean") << QJsonValue(true) << StoragePreferences::defaultLimitBytes;
        QTest::newRow("zero") << QJsonValue(0) << StoragePreferences::defaultLimitBytes;
        QTest::newRow("negative") << QJsonValue(-5) << StoragePreferences::defaultLimitBytes;
        QTest::newRow("a number") << QJsonValue(qint64(5'000'000'000)) << qint64(5'000'000'000);
        QTest::newRow("unlimited") << QJsonValue(StoragePreferences::unlimitedBytes) << StoragePreferences::unlimitedBytes;
    }

    void capsReadWithTheirDefault()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(qint64, limit);
        TestEnvironment env;
        const QString file = QDir(env.configHome()).filePath(QStringLiteral("Ombrix/settings.json"));
        {
            SettingsStore settings(file);
            if (!stored.isUndefined()) {
                settings.setValue(QStringLiteral("storageLimitRecordingsBytes"), stored);
                settings.setValue(QStringLiteral("storageLimitTimelapsesBytes"), stored);
            }
        }
        const SettingsStore reread(file); // the value as it comes back from the file
        QCOMPARE(StoragePreferences::recordingsLimitBytes(reread), limit);
        QCOMPARE(StoragePreferences::timelapsesLimitBytes(reread), limit);
    }

    void loweringTheCapPurgesAtOnce()
    {
        Recordings r;
        StoragePreferences::setRecordingsLimitBytes(r.f.settings, 10'000'000'000);
        CrashReporterScope reporter;
        r.s().updateStorageLimit(5'000'000'000);
        r.s().waitForMaintenance();
        QCOMPARE(StoragePreferences::recordingsLimitBytes(r.f.settings), 5'000'000'000);
        QVERIFY(!reporter->withMessage(QStringLiteral("DB read: activeScreenshotPaths")).isEmpty());

        reporter->clear();
        r.s().updateStorageLimit(10'000'000'000);
        r.s().updateStorageLimit(10'000'000'000);
        r.s().waitForMaintenance();
        QCOMPARE(StoragePreferences::recordingsLimitBytes(r.f.settings), 10'000'000'000);
        QVERIFY(reporter->breadcrumbs().isEmpty());
    }

    void purgeNowCompletesOnTheMainThread()
    {
        Recordings r;
        const QString stray = r.path(QStringLiteral("20240101_080000000.mp4"));
        TestEnvironment::writeFile(stray, "x");
        age(stray, 7200);
        StoragePreferences::setRecordingsLimitBytes(r.f.settings, StoragePreferences::defaultLimitBytes);
        int calls = 0;
        bool onMain = false;
        bool purged = false;
        r.s().purgeNow([&] {
            ++calls;
            onMain = QThread::currentThread() == qApp->thread();
            purged = !QFile::exists(stray);
        });
        QTRY_COMPARE(calls, 1);
        QVERIFY(onMain);
        QVERIFY(purged);
        QTest::qWait(20);
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(StoragePurgeTests)
#include "tst_storage_purge.moc"
