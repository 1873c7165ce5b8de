#include "Core/Recording/StorageFileManagerExtensions.h"
#include "Core/Recording/StorageManager.h"
#include "Core/Recording/StoragePreferences.h"
#include "Platform/Console.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Sets a file's (or a link's own) modification time to `age` seconds ago.
void age(const QString& path, int seconds)
{
    const time_t when = time(nullptr) - seconds;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

struct Recordings {
    Recordings()
    {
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
        const QString young = r.path(QStringLiteral("young.bin"));
        const QString old = r.path(QStringLiteral("old.bin"));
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
        const QString stray = r.path(QStringLiteral("stray.bin"));
        TestEnvironment::writeFile(stray, "x");
        age(stray, 7200);
        CrashReporterScope reporter;
        r.purge(StoragePreferences::unlimitedBytes);
        QCOMPARE(r.live_rows(segment), 2);
        QVERIFY(QFile::exists(segment) && QFile::exists(stray));
        QVERIFY(reporter->breadcrumbs().isEmpty()); // not even measured
    }

    void sweepDeletesOnlyOldUnreferencedFiles()
    {
        Recordings r;
        const QString shared = r.segment(QStringLiteral("shared.mp4"), 1000, 4096, 3);
        r.s().pool().write([&](Connection& db) {
            db.execute(QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE file_path = ? AND frame_index > 0"), {shared});
        });
        r.live = r.path(QStringLiteral("writing.mp4")); // no rows yet
        TestEnvironment::writeFile(r.live, "x");
        age(r.live, 7200);
        const QString nested = r.path(QStringLiteral("sub/dir/orphan.mp4"));
        const QString hidden = r.path(QStringLiteral(".keep"));
        const QString hiddenDir = r.path(QStringLiteral(".cache/file"));
        for (const QString& file : {nested, hidden, hiddenDir}) {
            TestEnvironment::writeFile(file, "x");
            age(file, 7200);
        }
        // A link is removed itself; what it points at is never touched.
        QTemporaryDir outside;
        const QString target = QDir(outside.path()).filePath(QStringLiteral("precious"));
        TestEnvironment::writeFile(target, "keep me");
        const QString link = r.path(QStringLiteral("link.mp4"));
        QVERIFY(QFile::link(target, link));
        age(link, 7200);

        r.purge(StoragePreferences::defaultLimitBytes);
        QVERIFY(QFile::exists(shared));
        QVERIFY(QFile::exists(r.live));
        QVERIFY(!QFile::exists(nested));
        QVERIFY(QDir(r.path(QStringLiteral("sub/dir"))).exists()); // folders stay
        QVERIFY(QFile::exists(hidden) && QFile::exists(hiddenDir));
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(target));
    }

    void sweepStopsWhenReferencesCannotBeTrusted()
    {
        Recordings r;
        // Every row points into a folder that is not the recordings folder.
        r.s().saveScreenshot(QStringLiteral("/old/home/recordings/a.mp4"), 0, QDateTime::fromSecsSinceEpoch(1000), {});
        const QString file = r.path(QStringLiteral("a.mp4"));
        TestEnvironment::writeFile(file, "x");
        age(file, 7200);
        Console::Capture console;
        r.purge(StoragePreferences::defaultLimitBytes);
        QVERIFY(QFile::exists(file));
        QVERIFY(console.contains(QStringLiteral("⚠️ [StorageManager] Skipped the recordings sweep: no capture row "
                                                "references the recordings folder")));

        // The referenced paths cannot be read at all.
        Recordings u;
        const QString other = u.path(QStringLiteral("b.mp4"));
        TestEnvironment::writeFile(other, "x");
        age(other, 7200);
        u.s().pool().write([](Connection& db) { db.executeScript(QStringLiteral("DROP TABLE batch_screenshots; DROP TABLE screenshots;")); });
        console.clear();
        u.purge(StoragePreferences::defaultLimitBytes);
        QVERIFY(QFile::exists(other));
        QVERIFY(!console.linesStartingWith(QStringLiteral("⚠️ [StorageManager] Skipped the recordings sweep: SQLite error")).isEmpty());
    }

    void failedMarkingEndsTheRun()
    {
        Recordings r;
        const QString segment = r.segment(QStringLiteral("seg.mp4"), 1000, 8192);
        r.s().pool().write([](Connection& db) {
            db.executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON screenshots BEGIN SELECT RAISE(ABORT, 'no'); END"));
        });
        Console::Capture console;
        r.purge(1);
        const QStringList lines = console.linesStartingWith(QStringLiteral("❌ Purge error: "));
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
        const QString stray = r.path(QStringLiteral("stray.bin"));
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
