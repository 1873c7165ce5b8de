#include "Core/Storage/StorageManager.h"
#include "Platform/Logging.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QTest>

namespace {

QDateTime local(int day, int hour, int minute)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute));
}

struct Store {
    Store() : s(f.open()) {}

    void exec(const QString& sql, const SqlArguments& args = {})
    {
        s.pool().write([&](Connection& db) { db.execute(sql, args); });
    }

    QVariant scalar(const QString& sql, const SqlArguments& args = {})
    {
        return s.pool().read([&](Connection& db) { return db.fetchScalar(sql, args); });
    }

    qint64 card(const QDateTime& start, const QVariant& video = {}, const QString& day = QStringLiteral("d"))
    {
        return s.pool().write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO timeline_cards(start, end, start_ts, end_ts, day, title, category, video_summary_url) "
                                      "VALUES ('', '', ?, ?, ?, 't', 'Work', ?)"),
                       {start.toSecsSinceEpoch(), start.toSecsSinceEpoch() + 600, day, video});
            return db.lastInsertRowId();
        });
    }

    qint64 batch(const QDateTime& start, const QDateTime& end, const QString& status)
    {
        return s.pool().write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO analysis_batches(batch_start_ts, batch_end_ts, status, reason, llm_metadata) "
                                      "VALUES (?, ?, ?, 'why', '{}')"),
                       {start.toSecsSinceEpoch(), end.toSecsSinceEpoch(), status});
            return db.lastInsertRowId();
        });
    }

    QString status(qint64 batch)
    {
        return scalar(QStringLiteral("SELECT status || '/' || ifnull(reason, '-') || '/' || ifnull(llm_metadata, '-') "
                                     "FROM analysis_batches WHERE id = ?"),
                      {batch})
            .toString();
    }

    QString video(const QString& name)
    {
        const QString folder = QDir(f.appFolder()).filePath(QStringLiteral("timelapses"));
        QDir().mkpath(folder);
        return QDir(folder).filePath(name);
    }

    StorageFixture f;
    StorageManager& s;
};

} // namespace

class StorageResetTests : public QObject {
    Q_OBJECT

private slots:
    void dayCardsAreRetiredByTheirStartWithTheirVideos()
    {
        Store t;
        CrashReporterScope reporter;
        const qint64 before = t.card(local(14, 3, 59));
        const qint64 atFour = t.card(local(14, 4, 0), t.video(QStringLiteral("a.mp4")));
        t.card(local(14, 12, 0)); // no video: retired, adds no path
        const qint64 retired = t.card(local(14, 13, 0), t.video(QStringLiteral("old.mp4")));
        t.exec(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 WHERE id = ?"), {retired});
        const qint64 next = t.card(local(15, 4, 0));

        QCOMPARE(t.s.deleteTimelineCards(QStringLiteral("2025-03-14")), QStringList{t.video(QStringLiteral("a.mp4"))});
        QCOMPARE(reporter->withMessage(QStringLiteral("DB write: deleteTimelineCards(forDay:2025-03-14)")).size(), 1);
        QCOMPARE(t.scalar(QStringLiteral("SELECT group_concat(id) FROM timeline_cards WHERE is_deleted = 0")).toString(),
                 QStringLiteral("%1,%2").arg(before).arg(next));
        QVERIFY(t.s.deleteTimelineCards(QStringLiteral("yesterday")).isEmpty());
        Q_UNUSED(atFour);
    }

    void dayBatchesMustLieWhollyInsideTheDay()
    {
        Store t;
        const qint64 straddling = t.batch(local(14, 3, 55), local(14, 4, 10), QStringLiteral("completed"));
        const qint64 completed = t.batch(local(14, 9, 0), local(14, 9, 15), QStringLiteral("completed"));
        const qint64 failed = t.batch(local(14, 8, 0), local(14, 8, 15), QStringLiteral("failed"));
        const qint64 empty = t.batch(local(14, 10, 0), local(14, 10, 15), QStringLiteral("failed_empty"));
        const qint64 pending = t.batch(local(14, 11, 0), local(14, 11, 15), QStringLiteral("pending"));
        const qint64 analyzed = t.batch(local(15, 3, 45), local(15, 4, 0), QStringLiteral("analyzed"));

        QList<qint64> listed;
        for (const BatchListingEntry& e : t.s.fetchBatches(QStringLiteral("2025-03-14")))
            listed.append(e.id);
        QCOMPARE(listed, (QList<qint64>{failed, completed, empty, pending, analyzed}));
        QVERIFY(t.s.fetchBatches(QStringLiteral("2025-03-13")).isEmpty());

        QList<qint64> reset = t.s.resetBatchStatuses(QStringLiteral("2025-03-14"));
        std::sort(reset.begin(), reset.end());
        QCOMPARE(reset, (QList<qint64>{completed, failed, analyzed}));
        QCOMPARE(t.status(completed), QStringLiteral("pending/-/-"));
        QCOMPARE(t.status(failed), QStringLiteral("pending/-/-"));
        QCOMPARE(t.status(empty), QStringLiteral("failed_empty/why/{}"));
        QCOMPARE(t.status(straddling), QStringLiteral("completed/why/{}"));
        QVERIFY(t.s.resetBatchStatuses(QStringLiteral("2025-13-01")).isEmpty());
        QVERIFY(t.s.fetchBatches(QStringLiteral("abc")).isEmpty());
    }

    void batchesResetByIdWhateverTheirStatus()
    {
        Store t;
        const qint64 skipped = t.batch(local(14, 9, 0), local(14, 9, 1), QStringLiteral("skipped_short"));
        QCOMPARE(t.s.resetBatchStatuses(QList<qint64>{skipped, 4242}), QList<qint64>{skipped});
        QCOMPARE(t.status(skipped), QStringLiteral("pending/-/-"));
        QVERIFY(t.s.resetBatchStatuses(QList<qint64>{}).isEmpty());

        // A reset that rolled back reports no ids.
        const qint64 done = t.batch(local(14, 10, 0), local(14, 10, 15), QStringLiteral("completed"));
        t.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON analysis_batches BEGIN SELECT RAISE(ABORT, 'locked'); END"));
        LogCapture console;
        QVERIFY(t.s.resetBatchStatuses(QList<qint64>{done}).isEmpty());
        QVERIFY(t.s.resetBatchStatuses(QStringLiteral("2025-03-14")).isEmpty());
        const QStringList lines = console.linesStartingWith(QStringLiteral("resetBatchStatuses(forBatchIds:) failed: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(QStringLiteral("locked")));
        QCOMPARE(t.status(done), QStringLiteral("completed/why/{}"));
    }

    void observationsOfBatchesAreDeletedAndCompletedBatchesCounted()
    {
        Store t;
        QList<qint64> batches;
        for (const char* status : {"completed", "analyzed", "failed", "pending"})
            batches.append(t.batch(local(14, 9, 0), local(14, 9, 15), QLatin1String(status)));
        for (const qint64 b : batches) {
            Observation o;
            o.observation = QStringLiteral("o");
            t.s.saveObservations(b, {o});
        }
        t.s.deleteObservations({batches[0], batches[2]});
        t.s.deleteObservations({});
        QCOMPARE(t.scalar(QStringLiteral("SELECT group_concat(batch_id) FROM observations")).toString(),
                 QStringLiteral("%1,%2").arg(batches[1]).arg(batches[3]));
        QCOMPARE(t.s.countCompletedAnalysisBatchesForWeeklyAccess(), 2);
    }

    void surveySummaryCountsLiveDays()
    {
        Store t;
        const QDateTime now = local(20, 12, 0);
        SurveyActivitySummary empty = t.s.surveyActivitySummary(now);
        QVERIFY(!empty.firstCardStart);
        QCOMPARE(empty.activeDaysTotal, 0);

        const qint64 gone = t.card(local(1, 9, 0), {}, QStringLiteral("2025-03-01"));
        t.exec(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 WHERE id = ?"), {gone});
        t.card(local(5, 9, 0), {}, QStringLiteral("2025-03-05"));
        t.card(local(13, 11, 59), {}, QStringLiteral("2025-03-13")); // one second before the week
        t.card(local(13, 12, 0), {}, QStringLiteral("2025-03-13b")); // exactly a week before
        t.card(local(18, 9, 0), {}, QStringLiteral("2025-03-18"));
        t.card(local(18, 10, 0), {}, QStringLiteral("2025-03-18"));
        t.exec(QStringLiteral("INSERT INTO timeline_cards(start, end, day, title, category) VALUES ('', '', '2025-03-19', 't', 'Work')"));

        const SurveyActivitySummary summary = t.s.surveyActivitySummary(now);
        QCOMPARE(summary.firstCardStart, std::optional<QDateTime>(local(5, 9, 0)));
        QCOMPARE(summary.activeDaysTotal, 5);
        QCOMPARE(summary.activeDaysLastWeek, 2);
    }
};

QTEST_GUILESS_MAIN(StorageResetTests)
#include "tst_storage_resets.moc"
