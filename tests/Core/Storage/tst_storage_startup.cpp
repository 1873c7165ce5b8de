#include "Platform/Logging.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

QStringList names(Connection& db, const QString& type)
{
    QStringList out;
    for (const Row& row : db.fetchAll(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                                      {type}))
        out.append(row.string(QStringLiteral("name")));
    return out;
}

// Runs raw SQL on a database file before the storage opens it.
void prepareDatabase(const QString& path, const QString& sql)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto db = Connection::open(path, Connection::Mode::ReadWriteCreate);
    db->executeScript(sql);
}

} // namespace

class StorageStartupTests : public QObject {
    Q_OBJECT

private slots:
    void firstStartCreatesPrivateFoldersAndFullSchema()
    {
        StorageFixture f;
        LogCapture console;
        ::umask(0022);
        StorageManager& storage = f.open();

        for (const QString& folder : {f.appFolder(), storage.root(), storage.backupsDir()}) {
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
            QCOMPARE(TestEnvironment::fileMode(folder), 0700);
        }
        QCOMPARE(storage.root(), QDir(f.appFolder()).filePath(QStringLiteral("recordings")));
        QCOMPARE(TestEnvironment::fileMode(f.dbPath()), 0600);
        QCOMPARE(TestEnvironment::fileMode(f.dbPath() + QStringLiteral("-wal")), 0600);

        storage.pool().read([](Connection& db) {
            QCOMPARE(db.fetchScalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
            QCOMPARE(db.fetchScalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
            QCOMPARE(db.fetchScalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), 5000);
            const QStringList tables = names(db, QStringLiteral("table"));
            const QStringList expected{
                QStringLiteral("analysis_batches"), QStringLiteral("batch_chunks"), QStringLiteral("batch_screenshots"),
                QStringLiteral("chat_conversations"), QStringLiteral("chat_messages"), QStringLiteral("chunks"),
                QStringLiteral("daily_standup_entries"), QStringLiteral("day_goal_categories"), QStringLiteral("day_goals"),
                QStringLiteral("journal_entries"), QStringLiteral("llm_calls"), QStringLiteral("observations"),
                QStringLiteral("screenshots"), QStringLiteral("timeline_cards"), QStringLiteral("timeline_review_ratings"),
                QStringLiteral("unlisted_recordings")};
            QCOMPARE(tables, expected);
            const QStringList indexes = names(db, QStringLiteral("index"));
            QVERIFY(indexes.contains(QStringLiteral("idx_timeline_cards_active_start_ts")));
            QVERIFY(indexes.contains(QStringLiteral("idx_timeline_cards_active_batch")));
            QVERIFY(indexes.contains(QStringLiteral("idx_screenshots_file_path")));
            QVERIFY(indexes.contains(QStringLiteral("idx_screenshots_live_captured_at")));
            QVERIFY(indexes.contains(QStringLiteral("idx_timeline_cards_active_end_start_ts")));
            QVERIFY(indexes.contains(QStringLiteral("idx_observations_end_ts")));
            QVERIFY(indexes.contains(QStringLiteral("idx_unlisted_recordings_modified_at")));
            QVERIFY(indexes.contains(QStringLiteral("idx_screenshots_live_first_frames")));
            QCOMPARE(indexes.size(), 32);
            QCOMPARE(db.columns(QStringLiteral("timeline_cards")).last(), QStringLiteral("is_deleted"));
        });
        storage.pool().write([](Connection& db) {
            QCOMPARE(db.fetchScalar(QStringLiteral("PRAGMA synchronous")).toInt(), 1); // NORMAL
        });

        QCOMPARE(console.linesStartingWith(QStringLiteral("Added")),
                 QStringList{QStringLiteral("Added is_deleted column and composite indexes to timeline_cards")});
        QVERIFY(console.contains(QStringLiteral("[StorageManager] Database opened successfully")));
        QVERIFY(console.contains(QStringLiteral("[StorageManager] Database integrity check passed")));
        QVERIFY(f.settings.boolValue(QStringLiteral("didMigrateFromSandbox"), false));
    }

    void secondStartAddsNothing()
    {
        StorageFixture f;
        f.open();
        const auto schemaOf = [&f] {
            return f.storage().pool().read([](Connection& db) {
                QStringList sql;
                for (const Row& row : db.fetchAll(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")))
                    sql.append(row.string(QStringLiteral("sql")));
                return sql;
            });
        };
        const QStringList before = schemaOf();
        f.close();

        LogCapture console;
        f.open();
        QVERIFY(console.linesStartingWith(QStringLiteral("Added")).isEmpty());
        QCOMPARE(schemaOf(), before);
    }

    void oldSchemaGainsGuardedColumnsInOrder()
    {
        StorageFixture f;
        prepareDatabase(f.dbPath(), QStringLiteral(R"(
            CREATE TABLE screenshots (id INTEGER PRIMARY KEY AUTOINCREMENT, captured_at INTEGER NOT NULL,
                file_path TEXT NOT NULL, file_size INTEGER, is_deleted INTEGER DEFAULT 0,
                created_at DATETIME DEFAULT CURRENT_TIMESTAMP);
            INSERT INTO screenshots (captured_at, file_path) VALUES (100, '/a.mp4');
            CREATE TABLE day_goals (day TEXT NOT NULL PRIMARY KEY, focus_target_minutes INTEGER NOT NULL,
                distraction_limit_minutes INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
            INSERT INTO day_goals VALUES ('2025-03-14', 270, 120, 1, 1);
        )"));

        LogCapture console;
        StorageManager& storage = f.open();
        QCOMPARE(console.linesStartingWith(QStringLiteral("Added")),
                 (QStringList{QStringLiteral("Added is_deleted column and composite indexes to timeline_cards"),
                              QStringLiteral("Added idle_seconds_at_capture column to screenshots"),
                              QStringLiteral("Added frame_index column to screenshots"),
                              QStringLiteral("Added is_skipped column to day_goals")}));
        storage.pool().read([](Connection& db) {
            const QStringList columns = db.columns(QStringLiteral("screenshots"));
            QCOMPARE(columns.mid(columns.size() - 2),
                     (QStringList{QStringLiteral("idle_seconds_at_capture"), QStringLiteral("frame_index")}));
            const Row shot = *db.fetchOne(QStringLiteral("SELECT * FROM screenshots"));
            QVERIFY(shot.isNull(QStringLiteral("idle_seconds_at_capture")));
            QVERIFY(shot.isNull(QStringLiteral("frame_index")));
            QCOMPARE(db.fetchScalar(QStringLiteral("SELECT is_skipped FROM day_goals")).toInt(), 0);
        });
    }

    void existingDeletedColumnDoesNotBringPartialIndexes()
    {
        StorageFixture f;
        prepareDatabase(f.dbPath(), QStringLiteral(R"(
            CREATE TABLE timeline_cards (id INTEGER PRIMARY KEY AUTOINCREMENT, batch_id INTEGER, start TEXT NOT NULL,
                end TEXT NOT NULL, start_ts INTEGER, end_ts INTEGER, day DATE NOT NULL, title TEXT NOT NULL,
                summary TEXT, category TEXT NOT NULL, subcategory TEXT, detailed_summary TEXT, metadata TEXT,
                video_summary_url TEXT, created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
                is_deleted INTEGER NOT NULL DEFAULT 0);
            CREATE INDEX idx_timeline_cards_active_end_ts ON timeline_cards(end_ts) WHERE is_deleted = 0;
        )"));
        StorageManager& storage = f.open();
        storage.pool().read([](Connection& db) {
            const QStringList indexes = names(db, QStringLiteral("index"));
            QVERIFY(!indexes.contains(QStringLiteral("idx_timeline_cards_active_start_ts")));
            QVERIFY(indexes.contains(QStringLiteral("idx_timeline_cards_day")));
            // The end-only index gives way to the one that also holds the start.
            QVERIFY(!indexes.contains(QStringLiteral("idx_timeline_cards_active_end_ts")));
            QVERIFY(indexes.contains(QStringLiteral("idx_timeline_cards_active_end_start_ts")));
            // Overlapping cards are found by end and start from that index alone.
            QString plan;
            for (const Row& row : db.fetchAll(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM timeline_cards "
                                                             "WHERE end_ts > ? AND +start_ts < ? AND is_deleted = 0"),
                                              {0, 1}))
                plan += row.string(QStringLiteral("detail"));
            QVERIFY2(plan.contains(QLatin1String("COVERING INDEX idx_timeline_cards_active_end_start_ts")), qPrintable(plan));
        });
    }

    void failedSchemaStepLeavesNothingAndStartUpContinues()
    {
        StorageFixture f;
        // A view in place of a table makes the schema script fail part-way.
        prepareDatabase(f.dbPath(), QStringLiteral("CREATE VIEW timeline_cards AS SELECT 1 AS day;"));
        StorageManager& storage = f.open();
        storage.pool().read([](Connection& db) {
            QCOMPARE(names(db, QStringLiteral("table")), QStringList());
        });
        QVERIFY(QFileInfo::exists(storage.backupsDir()));
    }

    void schemaRulesHold()
    {
        StorageFixture f;
        StorageManager& storage = f.open();
        storage.pool().write([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO analysis_batches (id, batch_start_ts, batch_end_ts) VALUES (1, 0, 900)"));
            db.execute(QStringLiteral("INSERT INTO screenshots (id, captured_at, file_path) VALUES (7, 10, '/r/a.mp4')"));
            db.execute(QStringLiteral("INSERT INTO batch_screenshots VALUES (1, 7)"));
            db.execute(QStringLiteral("INSERT INTO chunks (id, start_ts, end_ts, file_url) VALUES (3, 0, 1, '/c')"));
            db.execute(QStringLiteral("INSERT INTO batch_chunks VALUES (1, 3)"));
            db.execute(QStringLiteral("INSERT INTO observations (batch_id, start_ts, end_ts, observation) VALUES (1, 0, 5, 'x')"));
            db.execute(QStringLiteral("INSERT INTO timeline_cards (batch_id, start, end, day, title, category) "
                                      "VALUES (1, '9:00 AM', '9:15 AM', '2025-03-14', 't', 'Work')"));
            db.execute(QStringLiteral("INSERT INTO chat_conversations VALUES ('C', 't', 'gemini', NULL, 1, 1)"));
            db.execute(QStringLiteral("INSERT INTO chat_messages VALUES ('M', 'C', 'user', 'hi', 1, 0)"));
        });

        // A linked capture cannot be deleted.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, storage.pool().write([](Connection& db) {
            db.execute(QStringLiteral("DELETE FROM screenshots WHERE id = 7"));
        }));
        // Constraint checks.
        for (const QString& sql :
             {QStringLiteral("INSERT INTO llm_calls (provider, operation, status) VALUES ('p', 'o', 'pending')"),
              QStringLiteral("INSERT INTO day_goal_categories VALUES ('2025-03-14', 'other', 'id', 'n', '#fff', 0)")}) {
            QVERIFY_THROWS_EXCEPTION(DatabaseError, storage.pool().write([&sql](Connection& db) { db.execute(sql); }));
        }

        storage.pool().write([](Connection& db) {
            db.execute(QStringLiteral("DELETE FROM analysis_batches WHERE id = 1"));
            db.execute(QStringLiteral("DELETE FROM chat_conversations"));
        });
        storage.pool().read([](Connection& db) {
            for (const QString& table : {QStringLiteral("observations"), QStringLiteral("batch_screenshots"),
                                         QStringLiteral("batch_chunks"), QStringLiteral("timeline_cards"),
                                         QStringLiteral("chat_messages")})
                QCOMPARE(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(), 0);
            QCOMPARE(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM screenshots")).toInt(), 1);
            QCOMPARE(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM chunks")).toInt(), 1);
        });
    }

    void databaseInRecordingsFolderMovesAsWholeTrio()
    {
        StorageFixture f;
        const QString recordings = QDir(f.appFolder()).filePath(QStringLiteral("recordings"));
        prepareDatabase(QDir(recordings).filePath(QStringLiteral("chunks.sqlite")),
                        QStringLiteral("CREATE TABLE marker (x INTEGER); INSERT INTO marker VALUES (42);"));
        // A stale log at the current place must not end up beside the moved database.
        TestEnvironment::writeFile(f.dbPath() + QStringLiteral("-wal"), "stale");

        LogCapture console;
        StorageManager& storage = f.open();
        QCOMPARE(console.linesStartingWith(QStringLiteral("StorageManager: migrated ")).size(), 1);
        QVERIFY(!QFileInfo::exists(QDir(recordings).filePath(QStringLiteral("chunks.sqlite"))));
        QCOMPARE(storage.pool().read([](Connection& db) { return db.fetchScalar(QStringLiteral("SELECT x FROM marker")).toInt(); }),
                 42);
    }

    void loneLogInRecordingsFolderIsNotMoved()
    {
        StorageFixture f;
        const QString recordings = QDir(f.appFolder()).filePath(QStringLiteral("recordings"));
        TestEnvironment::writeFile(QDir(recordings).filePath(QStringLiteral("chunks.sqlite-wal")), "orphan");
        f.open();
        QVERIFY(QFileInfo::exists(QDir(recordings).filePath(QStringLiteral("chunks.sqlite-wal"))));
    }
};

QTEST_GUILESS_MAIN(StorageStartupTests)
#include "tst_storage_startup.moc"
