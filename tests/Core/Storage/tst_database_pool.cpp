#include "Core/Storage/Database.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

std::unique_ptr<DatabasePool> openPool(const TestEnvironment& env, int readers = 5)
{
    PoolConfiguration config;
    config.maximumReaderCount = readers;
    config.prepareDatabase = [](Connection& db) {
        if (!db.isReadOnly())
            db.executeScript(QStringLiteral("PRAGMA journal_mode = WAL"));
    };
    auto pool = DatabasePool::open(QDir(env.root()).filePath(QStringLiteral("test.sqlite")), config);
    pool->write([](Connection& db) {
        db.executeScript(QStringLiteral(
            "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
            "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id) ON DELETE CASCADE);"
            "CREATE TABLE value (v);"));
    });
    return pool;
}

} // namespace

class DatabasePoolTests : public QObject {
    Q_OBJECT

private slots:
    void argumentsBindAndReadBackByType()
    {
        TestEnvironment env;
        auto pool = openPool(env);
        const QVariantList values{QVariant(), QVariant(true), QVariant(qint64(1) << 40), QVariant(2.5),
                                  QVariant(QStringLiteral("text ✓")), QVariant(QByteArray("\x00\x01", 2))};
        pool->write([&](Connection& db) {
            for (const QVariant& v : values)
                db.execute(QStringLiteral("INSERT INTO value VALUES (?)"), {v});
        });
        const QList<Row> rows = pool->read([](Connection& db) { return db.fetchAll(QStringLiteral("SELECT v FROM value ORDER BY rowid")); });
        QCOMPARE(rows.size(), values.size());
        QVERIFY(rows[0].isNull(QStringLiteral("v")));
        QCOMPARE(rows[1].int64(QStringLiteral("v")), 1);
        QCOMPARE(rows[2].int64(QStringLiteral("v")), qint64(1) << 40);
        QCOMPARE(rows[3].toDouble(QStringLiteral("v")), 2.5);
        QCOMPARE(rows[4].string(QStringLiteral("v")), QStringLiteral("text ✓"));
        QCOMPARE(rows[5].value(QStringLiteral("v")).toByteArray(), QByteArray("\x00\x01", 2));
        QCOMPARE(rows[0].optionalString(QStringLiteral("v")), std::nullopt);
        QCOMPARE(rows[0].value(QStringLiteral("no_such_column")), QVariant());

        // A wrong argument count is an error, not a silent NULL.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, pool->write([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO value VALUES (?)"), {});
        }));
        QCOMPARE(Connection::placeholders(3), QStringLiteral("?,?,?"));
    }

    void writeRollsBackWhenTheBodyThrows()
    {
        TestEnvironment env;
        auto pool = openPool(env);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, pool->write([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO value VALUES (1)"));
            throw std::runtime_error("stop");
        }));
        QCOMPARE(pool->read([](Connection& db) { return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM value")).toInt(); }), 0);
        // The writer is usable afterwards, and a write inside a write is refused rather than deadlocking.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, pool->write([&pool](Connection&) { pool->write([](Connection&) {}); }));
        pool->write([](Connection& db) { db.execute(QStringLiteral("INSERT INTO value VALUES (2)")); });
    }

    void foreignKeysHoldOnEveryConnectionAndReadersAreReadOnly()
    {
        TestEnvironment env;
        auto pool = openPool(env);
        pool->write([](Connection& db) {
            QCOMPARE(db.fetchScalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
            db.execute(QStringLiteral("INSERT INTO parent VALUES (1)"));
            db.execute(QStringLiteral("INSERT INTO child VALUES (1, 1)"));
        });
        pool->read([](Connection& db) {
            QVERIFY(db.isReadOnly());
            QCOMPARE(db.fetchScalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        });
        QVERIFY_THROWS_EXCEPTION(DatabaseError, pool->read([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO value VALUES (1)"));
        }));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, pool->write([](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO child VALUES (2, 99)"));
        }));
        pool->write([](Connection& db) { db.execute(QStringLiteral("DELETE FROM parent")); });
        QCOMPARE(pool->read([](Connection& db) { return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM child")).toInt(); }), 0);
    }

    void readSeesOneSnapshotWhileTheWriterCommits()
    {
        TestEnvironment env;
        auto pool = openPool(env);
        pool->write([](Connection& db) { db.execute(QStringLiteral("INSERT INTO value VALUES (1)")); });
        QSemaphore firstRead, committed;
        int before = -1, after = -1;
        std::thread reader([&] {
            pool->read([&](Connection& db) {
                before = db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM value")).toInt();
                firstRead.release();
                committed.acquire();
                after = db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM value")).toInt();
            });
        });
        firstRead.acquire();
        pool->write([](Connection& db) { db.execute(QStringLiteral("INSERT INTO value VALUES (2)")); });
        committed.release();
        reader.join();
        QCOMPARE(before, 1);
        QCOMPARE(after, 1);
        QCOMPARE(pool->read([](Connection& db) { return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM value")).toInt(); }), 2);
    }

    void readsBeyondTheReaderCountWait()
    {
        TestEnvironment env;
        auto pool = openPool(env, 2);
        QSemaphore inside, release;
        std::atomic<int> concurrent{0}, peak{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                pool->read([&](Connection&) {
                    const int now = ++concurrent;
                    int seen = peak.load();
                    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                    }
                    inside.release();
                    release.acquire();
                    --concurrent;
                });
            });
        }
        inside.acquire(2);
        QTest::qWait(100);
        QCOMPARE(peak.load(), 2); // the other two wait for a reader
        release.release(4);
        for (auto& t : threads)
            t.join();
        QCOMPARE(peak.load(), 2);
    }

    void corruptionIsReportedWithItsCode()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("text.sqlite"));
        TestEnvironment::writeFile(path, "plain text, certainly not a database file, long enough to have a header");
        try {
            DatabasePool::open(path, PoolConfiguration{5, true, [](Connection& db) {
                                                           db.executeScript(QStringLiteral("PRAGMA journal_mode = WAL"));
                                                       }});
            QFAIL("opened a text file");
        } catch (const DatabaseError& error) {
            QCOMPARE(error.primaryResultCode(), SQLITE_NOTADB);
        }
    }
};

QTEST_GUILESS_MAIN(DatabasePoolTests)
#include "tst_database_pool.moc"
