#include "Platform/Logging.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QTest>
#include <QSemaphore>
#include <QThread>

#include <thread>

#include <sqlite3.h>

namespace {

// A storage whose clock only moves when a test moves it. The wait of a timed
// operation is simulated by moving the clock when its start breadcrumb
// arrives (after the start time is taken, before the body begins).
struct TimedFixture {
    ManualClock manual{0.0};
    StorageFixture f;
    CrashReporterScope reporter;
    double waitSeconds = 0;

    TimedFixture()
    {
        f.clock = &manual;
        f.open();
        reporter->clear();
        reporter->onBreadcrumb = [this](const Breadcrumb& crumb) {
            if (crumb.message.startsWith(QLatin1String("DB ")))
                manual.advance(waitSeconds);
        };
    }
    StorageManager& storage() { return f.storage(); }
};

} // namespace

class TimedOperationTests : public QObject {
    Q_OBJECT

private slots:
    void slowOperationsAreReported_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<double>("waitMs");
        QTest::addColumn<double>("execMs");
        QTest::addColumn<QString>("line"); // empty: not slow

        QTest::newRow("exactly at threshold") << false << 100.0 << 100.0 << QString();
        QTest::newRow("long wait, short read") << false << 150.0 << 2.0 << QStringLiteral("SLOW READ [op]: wait=150ms exec=2ms");
        QTest::newRow("long write") << true << 0.0 << 120.0 << QStringLiteral("SLOW WRITE [op]: wait=0ms exec=120ms");
        QTest::newRow("truncated in the line") << false << 250.7 << 3.4 << QStringLiteral("SLOW READ [op]: wait=250ms exec=3ms");
    }

    void slowOperationsAreReported()
    {
        QFETCH(bool, write);
        QFETCH(double, waitMs);
        QFETCH(double, execMs);
        QFETCH(QString, line);
        TimedFixture t;
        t.waitSeconds = waitMs / 1000.0;
        LogCapture console;
        auto body = [&](Connection& db) {
            t.manual.advance(execMs / 1000.0);
            return db.fetchScalar(QStringLiteral("SELECT 7")).toInt();
        };
        const int result = write ? t.storage().timedWrite(QStringLiteral("op"), body)
                                 : t.storage().timedRead(QStringLiteral("op"), body);
        QCOMPARE(result, 7);

        const QString kind = write ? QStringLiteral("write") : QStringLiteral("read");
        const auto slowCrumbs = t.reporter->withMessage(QStringLiteral("SLOW DB %1: op").arg(kind));
        QCOMPARE(t.reporter->withMessage(QStringLiteral("DB %1: op").arg(kind)).size(), 1);
        if (line.isEmpty()) {
            QVERIFY(console.linesStartingWith(QStringLiteral("SLOW")).isEmpty());
            QVERIFY(slowCrumbs.isEmpty());
            return;
        }
        QCOMPARE(console.linesStartingWith(QStringLiteral("SLOW")), QStringList{line});
        QCOMPARE(slowCrumbs.size(), 1);
        const Breadcrumb& crumb = slowCrumbs.first();
        QCOMPARE(crumb.level, Breadcrumb::Level::Warning);
        QCOMPARE(crumb.category, QStringLiteral("database"));
        QCOMPARE(crumb.dataKeys(),
                 (QStringList{QStringLiteral("duration_ms"), QStringLiteral("wait_ms"), QStringLiteral("exec_ms"),
                              QStringLiteral("caller_thread"), QStringLiteral("caller_qos"), QStringLiteral("pool_max_readers"),
                              QStringLiteral("active_reads"), QStringLiteral("active_writes"), QStringLiteral("active_read_labels"),
                              QStringLiteral("active_write_labels"), QStringLiteral("recent_read_labels"),
                              QStringLiteral("recent_write_labels")}));
        QCOMPARE(crumb.dataValue(QStringLiteral("wait_ms")).toLongLong(), qRound64(waitMs));
        QCOMPARE(crumb.dataValue(QStringLiteral("exec_ms")).toLongLong(), qRound64(execMs));
        QCOMPARE(crumb.dataValue(QStringLiteral("duration_ms")).toLongLong(), qRound64(waitMs + execMs));
        QCOMPARE(crumb.dataValue(QStringLiteral("caller_thread")).toString(), QStringLiteral("main"));
        QCOMPARE(crumb.dataValue(QStringLiteral("caller_qos")).toString(), QStringLiteral("userInteractive"));
        QCOMPARE(crumb.dataValue(QStringLiteral("pool_max_readers")).toLongLong(), 5);
        QCOMPARE(crumb.dataValue(QStringLiteral("active_reads")).toLongLong(), 0);
        QCOMPARE(crumb.dataValue(QStringLiteral("active_read_labels")).toString(), QStringLiteral("none"));
        const QString recent = crumb.dataValue(write ? QStringLiteral("recent_write_labels") : QStringLiteral("recent_read_labels")).toString();
        QVERIFY2(recent.startsWith(QStringLiteral("op [slow, wait_ms=%1, exec_ms=%2]").arg(qRound64(waitMs)).arg(qRound64(execMs))),
                 qPrintable(recent));
    }

    void failedOperationRethrowsAndIsRecorded()
    {
        TimedFixture t;
        LogCapture console;
        bool caught = false;
        try {
            t.storage().timedWrite(QStringLiteral("broken"), [&](Connection& db) {
                db.execute(QStringLiteral("INSERT INTO chunks (start_ts, end_ts, file_url) VALUES (1, 2, 'x')"));
                t.manual.advance(0.005);
                db.execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
            });
        } catch (const DatabaseError& error) {
            caught = true;
            QCOMPARE(error.primaryResultCode(), SQLITE_ERROR);
        }
        QVERIFY(caught);
        // Rolled back as a whole.
        QCOMPARE(t.storage().timedRead(QStringLiteral("count"), [](Connection& db) {
                     return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM chunks")).toInt();
                 }),
                 0);
        QVERIFY(console.lines().isEmpty());
        const auto crumbs = t.reporter->withMessage(QStringLiteral("FAILED DB write: broken"));
        QCOMPARE(crumbs.size(), 1);
        QCOMPARE(crumbs.first().level, Breadcrumb::Level::Error);
        QCOMPARE(crumbs.first().dataKeys().mid(0, 3),
                 (QStringList{QStringLiteral("wait_ms"), QStringLiteral("exec_ms"), QStringLiteral("error")}));
        QCOMPARE(crumbs.first().dataValue(QStringLiteral("exec_ms")).toLongLong(), 5);
        QVERIFY(crumbs.first().dataValue(QStringLiteral("error")).toString().contains(QStringLiteral("no_such_table")));
        QVERIFY(crumbs.first().dataValue(QStringLiteral("recent_write_labels")).toString().startsWith(
            QStringLiteral("broken [failed, wait_ms=0, exec_ms=5]")));
        QCOMPARE(t.storage().contentionTracker().activeCount(), 0);

        // Errors that are not the database's pass through the same way.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, t.storage().timedRead(QStringLiteral("thrower"), [](Connection&) -> int {
            throw std::runtime_error("boom");
        }));
        QCOMPARE(t.reporter->withMessage(QStringLiteral("FAILED DB read: thrower")).first().dataValue(QStringLiteral("error")).toString(),
                 QStringLiteral("boom"));
    }

    void clockSteppingBackCountsAsZero()
    {
        TimedFixture t;
        t.manual.set(1000.0);
        LogCapture console;
        t.storage().timedRead(QStringLiteral("backwards"), [&](Connection&) { t.manual.advance(-5.0); });
        QVERIFY(console.lines().isEmpty());
        const auto recent = t.storage().contentionTracker().recentOperations();
        QCOMPARE(recent.last().execMs, 0);
        QCOMPARE(recent.last().waitMs, 0);
    }

    void withCrashReportingOffOnlyTheLineIsWritten()
    {
        TimedFixture t;
        CrashReporterHelper::setEnabled(false);
        LogCapture console;
        t.storage().timedRead(QStringLiteral("slow"), [&](Connection&) { t.manual.advance(0.2); });
        QCOMPARE(console.lines(), QStringList{QStringLiteral("SLOW READ [slow]: wait=0ms exec=200ms")});
        QVERIFY(t.reporter->breadcrumbs().isEmpty());
    }

    void snapshotNamesOperationsStillInFlight()
    {
        TimedFixture t;
        // A read on another thread is held open while a slow write completes.
        QSemaphore started, release;
        std::thread reader([&] {
            t.storage().timedRead(QStringLiteral("long read"), [&](Connection&) {
                started.release();
                release.acquire();
            });
        });
        started.acquire();
        t.storage().timedWrite(QStringLiteral("slow write"), [&](Connection&) { t.manual.advance(0.3); });
        release.release();
        reader.join();
        const auto crumb = t.reporter->withMessage(QStringLiteral("SLOW DB write: slow write")).first();
        QCOMPARE(crumb.dataValue(QStringLiteral("active_reads")).toLongLong(), 1);
        QVERIFY2(crumb.dataValue(QStringLiteral("active_read_labels")).toString().startsWith(QStringLiteral("long read [executing, age_ms=")),
                 qPrintable(crumb.dataValue(QStringLiteral("active_read_labels")).toString()));
        QVERIFY(crumb.dataValue(QStringLiteral("active_read_labels")).toString().endsWith(QStringLiteral(", bg, qos=unspecified]")));
    }
};

QTEST_GUILESS_MAIN(TimedOperationTests)
#include "tst_timed_operations.moc"
