#include "Core/Storage/StorageManager.h"
#include "Platform/Console.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

QDateTime local(int day, int hour, int minute, int second = 0, int month = 3)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute, second));
}

qint64 secs(const QDateTime& dt)
{
    return dt.toSecsSinceEpoch();
}

struct CardRow {
    QDateTime start;
    QDateTime end;
    QString category = QStringLiteral("Work");
    std::optional<qint64> batch;
    QString startText = QStringLiteral("9:00 AM");
    QVariant metadata;
    QVariant video;
    QString title = QStringLiteral("Card");
};

class Cards {
public:
    Cards() : s(f.open()) {}

    qint64 insert(const CardRow& c)
    {
        return s.pool().write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO timeline_cards(batch_id, start, end, start_ts, end_ts, day, title, category, "
                                      "metadata, video_summary_url) VALUES (?, ?, '', ?, ?, 'd', ?, ?, ?, ?)"),
                       {c.batch ? QVariant(*c.batch) : QVariant(), c.startText, secs(c.start), secs(c.end), c.title, c.category,
                        c.metadata, c.video});
            return db.lastInsertRowId();
        });
    }

    qint64 batch(qint64 id)
    {
        exec(QStringLiteral("INSERT INTO analysis_batches(id, batch_start_ts, batch_end_ts) VALUES (?, 0, 0)"), {id});
        return id;
    }

    void exec(const QString& sql, const SqlArguments& args = {})
    {
        s.pool().write([&](Connection& db) { db.execute(sql, args); });
    }

    QVariant scalar(const QString& sql, const SqlArguments& args = {})
    {
        return s.pool().read([&](Connection& db) { return db.fetchScalar(sql, args); });
    }

    QList<qint64> liveIds()
    {
        QList<qint64> ids;
        s.pool().read([&](Connection& db) {
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT id FROM timeline_cards WHERE is_deleted = 0 ORDER BY id")))
                ids.append(row.int64(QStringLiteral("id")));
        });
        return ids;
    }

    // A video file path inside the timelapses folder.
    QString video(const QString& name)
    {
        const QString folder = QDir(f.appFolder()).filePath(QStringLiteral("timelapses"));
        QDir().mkpath(folder);
        return QDir(folder).filePath(name);
    }

    StorageFixture f;
    StorageManager& s;
};

TimelineCardShell shell(const QString& start, const QString& end, const QString& title = QStringLiteral("New"))
{
    TimelineCardShell shell;
    shell.startTimestamp = start;
    shell.endTimestamp = end;
    shell.category = QStringLiteral("Work");
    shell.subcategory = QStringLiteral("Coding");
    shell.title = title;
    shell.summary = QStringLiteral("summary");
    shell.detailedSummary = QStringLiteral("details");
    return shell;
}

QList<qint64> recordIds(const QList<TimelineCard>& cards)
{
    QList<qint64> ids;
    for (const TimelineCard& c : cards)
        ids.append(c.recordId.value_or(-1));
    return ids;
}

} // namespace

class StorageCardTests : public QObject {
    Q_OBJECT

private slots:
    void dayQueryUsesTheFourInTheMorningWindow()
    {
        Cards t;
        const qint64 atFour = t.insert({local(14, 4, 0), local(14, 4, 10)});
        t.insert({local(14, 3, 59, 59), local(14, 4, 10)}); // belongs to the 13th
        const qint64 lateNight = t.insert({local(15, 3, 59, 59), local(15, 5, 0)});
        const qint64 nine = t.insert({local(14, 10, 5), local(14, 10, 30), QStringLiteral("Work"), {}, QStringLiteral("9:05 AM")});
        const qint64 ten = t.insert({local(14, 10, 5), local(14, 10, 30), QStringLiteral("System"), {}, QStringLiteral("10:05 AM")});
        const qint64 gone = t.insert({local(14, 11, 0), local(14, 11, 30)});
        t.exec(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 WHERE id = ?"), {gone});

        const QList<TimelineCard> cards = t.s.fetchTimelineCards(QStringLiteral("2025-03-14"));
        QCOMPARE(recordIds(cards), (QList<qint64>{atFour, ten, nine, lateNight})); // equal starts by clock text
        QCOMPARE(t.s.fetchTimelineCards(QStringLiteral("2025-03-13")).size(), 1);

        // Fetched twice: the same rows, fresh value ids.
        const QList<TimelineCard> again = t.s.fetchTimelineCards(QStringLiteral("2025-03-14"));
        QCOMPARE(again[0].recordId, cards[0].recordId);
        QVERIFY(again[0].id != cards[0].id);

        for (const QString& bad : {QString(), QStringLiteral("14/03/2025"), QStringLiteral("2025-02-30")}) {
            QVERIFY(t.s.fetchTimelineCards(bad).isEmpty());
            QVERIFY(!t.s.hasMinimumTimelineActivity(bad, 0));
        }
    }

    void metadataColumnDecodes_data()
    {
        QTest::addColumn<QVariant>("metadata");
        QTest::addColumn<int>("distractions"); // -1: absent
        QTest::addColumn<QString>("primaryApp");
        QTest::addColumn<bool>("backup");

        QTest::newRow("NULL") << QVariant() << -1 << QString() << false;
        QTest::newRow("empty array is an empty list") << QVariant(QStringLiteral("[]")) << 0 << QString() << false;
        QTest::newRow("empty object") << QVariant(QStringLiteral("{}")) << -1 << QString() << false;
        QTest::newRow("not JSON") << QVariant(QStringLiteral("garbage{")) << -1 << QString() << false;
        QTest::newRow("older distraction array")
            << QVariant(QStringLiteral(R"([{"startTime":"9:00 AM","endTime":"9:05 AM","title":"News","summary":"s"}])")) << 1
            << QString() << false;
        QTest::newRow("metadata object")
            << QVariant(QStringLiteral(R"({"distractions":[],"appSites":{"primary":"github.com"},"isBackupGenerated":true})"))
            << 0 << QStringLiteral("github.com") << true;
    }

    void metadataColumnDecodes()
    {
        QFETCH(QVariant, metadata);
        QFETCH(int, distractions);
        QFETCH(QString, primaryApp);
        QFETCH(bool, backup);
        Cards t;
        CardRow row{local(14, 10, 0), local(14, 10, 15)};
        row.metadata = metadata;
        const qint64 id = t.insert(row);

        const TimelineCard card = t.s.fetchTimelineCards(QStringLiteral("2025-03-14")).value(0);
        QCOMPARE(card.distractions ? int(card.distractions->size()) : -1, distractions);
        QCOMPARE(card.appSites ? card.appSites->primary.value_or(QString()) : QString(), primaryApp);
        QCOMPARE(card.isBackupGenerated.value_or(false), backup);
        const auto withTimestamps = t.s.fetchTimelineCard(id);
        QVERIFY(withTimestamps);
        QCOMPARE(withTimestamps->distractions ? int(withTimestamps->distractions->size()) : -1, distractions);
    }

    void rangeAndSingleCardQueries()
    {
        Cards t;
        const qint64 overlapsStart = t.insert({local(14, 9, 30), local(14, 10, 15)});
        const qint64 startsInside = t.insert({local(14, 10, 59), local(14, 12, 0)});
        t.insert({local(14, 9, 0), local(14, 10, 0)});
        t.insert({local(14, 11, 0), local(14, 11, 30)});
        QCOMPARE(recordIds(t.s.fetchTimelineCardsByTimeRange(local(14, 10, 0), local(14, 11, 0))),
                 (QList<qint64>{overlapsStart, startsInside}));
        // All of time in one read, as the chat's journal tool asks for a range.
        const auto everything = t.s.readTimelineCardsByTimeRange(QDateTime(QDate(1, 1, 1), QTime(4, 0)),
                                                                 QDateTime(QDate(10000, 1, 1), QTime(4, 0)));
        QVERIFY(everything);
        QCOMPARE(everything->size(), 4);

        const auto card = t.s.fetchTimelineCard(startsInside);
        QVERIFY(card);
        QCOMPARE(card->id, startsInside);
        QCOMPARE(card->startTs, secs(local(14, 10, 59)));
        QCOMPARE(card->summary, QString()); // NULL reads as ""
        t.exec(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 WHERE id = ?"), {startsInside});
        QVERIFY(!t.s.fetchTimelineCard(startsInside));

        // The latest end at or before the moment; the higher row id on a tie; "System" counts.
        Cards u;
        u.insert({local(14, 11, 0), local(14, 11, 45)});
        const qint64 laterRow = u.insert({local(14, 11, 30), local(14, 11, 45), QStringLiteral("System")});
        QCOMPARE(u.s.fetchLastTimelineCard(local(14, 11, 50))->id, laterRow);
        const qint64 exact = u.insert({local(14, 11, 50), local(14, 12, 0)});
        QCOMPARE(u.s.fetchLastTimelineCard(local(14, 12, 0))->id, exact);
        QVERIFY(!u.s.fetchLastTimelineCard(local(14, 11, 0)));
    }

    void connectedCardToleratesWholeSecondsOfGap_data()
    {
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("connected");
        QTest::newRow("ends 120 s before") << local(14, 9, 58, 0) << QStringLiteral("Work") << true;
        QTest::newRow("ends 121 s before") << local(14, 9, 57, 59) << QStringLiteral("Work") << false;
        QTest::newRow("System card") << local(14, 10, 5) << QStringLiteral("System") << false;
    }

    void connectedCardToleratesWholeSecondsOfGap()
    {
        QFETCH(QDateTime, end);
        QFETCH(QString, category);
        QFETCH(bool, connected);
        Cards t;
        t.insert({local(14, 9, 30), end, category});
        QCOMPARE(t.s.hasTimelineCardConnected(local(14, 10, 0), 120.9), connected);
    }

    void trackedTimeAndCounts()
    {
        Cards t;
        QVERIFY(!t.s.hasAnyTimelineCards());
        t.insert({local(14, 10, 0, 0), local(14, 10, 0, 59)});
        t.insert({local(14, 11, 0, 0), local(14, 11, 1, 0), QStringLiteral("System")});
        // 119 s in whole minutes is 1 ("System" included here).
        QVERIFY(t.s.hasMinimumTimelineActivity(QStringLiteral("2025-03-14"), 1));
        QVERIFY(!t.s.hasMinimumTimelineActivity(QStringLiteral("2025-03-14"), 2));
        QVERIFY(t.s.hasMinimumTimelineActivity(QStringLiteral("2025-03-20"), 0));
        QVERIFY(t.s.hasAnyTimelineCards());
        // Real cards come from a recording's batch; a failure card is not one.
        QVERIFY(!t.s.hasAnyRealTimelineCards());
        t.insert({local(14, 12, 0, 0), local(14, 12, 1, 0), QStringLiteral("System"), t.batch(7)});
        QVERIFY(!t.s.hasAnyRealTimelineCards());
        const qint64 real = t.insert({local(14, 13, 0, 0), local(14, 13, 1, 0), QStringLiteral("Work"), t.batch(8)});
        QVERIFY(t.s.hasAnyRealTimelineCards());
        t.exec(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 WHERE id = ?"), {real});
        QVERIFY(!t.s.hasAnyRealTimelineCards());

        Cards u;
        u.insert({local(14, 10, 0), local(14, 10, 1, 30)});
        u.insert({local(14, 12, 0), local(14, 12, 1, 30), QStringLiteral("System")});
        QCOMPARE(u.s.fetchTotalMinutesTracked(local(14, 0, 0), local(15, 0, 0)), 1.5);
        QCOMPARE(u.s.countTimelineCards(QStringLiteral("Work")), 1);
        QCOMPARE(u.s.countTimelineCards(QStringLiteral("work")), 0);
    }

    void replacementRetiresTheWindowsReplaceableCards()
    {
        Cards t;
        const qint64 b6 = t.batch(6), b7 = t.batch(7);
        CardRow overlapping{local(14, 9, 50), local(14, 10, 5), QStringLiteral("Work"), b6};
        overlapping.video = t.video(QStringLiteral("work.mp4"));
        const qint64 work = t.insert(overlapping);
        const qint64 otherError = t.insert({local(14, 10, 0), local(14, 10, 15), QStringLiteral("System"), b6});
        CardRow ownError{local(14, 10, 2), local(14, 10, 10), QStringLiteral("System"), b7};
        ownError.video = QStringLiteral("/etc/passwd"); // never handed out for deletion
        const qint64 ownErr = t.insert(ownError);
        const qint64 before = t.insert({local(14, 9, 0), local(14, 10, 0)});

        Console::Capture console;
        const TimelineCardReplacement result = t.s.replaceTimelineCardsInRange(local(14, 10, 0), local(14, 10, 15), {}, b7);
        QVERIFY(result.insertedIds.isEmpty());
        QCOMPARE(result.deletedVideoPaths, QStringList{t.video(QStringLiteral("work.mp4"))});
        QVERIFY(console.contains(QStringLiteral("⚠️ [StorageManager] Not deleting a file outside the storage folders: /etc/passwd")));
        QCOMPARE(t.liveIds(), (QList<qint64>{otherError, before}));
        Q_UNUSED(work);
        Q_UNUSED(ownErr);
    }

    void deletedVideoPathsStayInsideTheStorageFolders_data()
    {
        QTest::addColumn<QString>("stored"); // relative to the application folder unless absolute
        QTest::addColumn<bool>("handedOut");
        QTest::newRow("timelapse") << QStringLiteral("timelapses/2025-03-14/7_timelapse.mp4") << true;
        QTest::newRow("segment") << QStringLiteral("recordings/20250314_101530045.mp4") << true;
        QTest::newRow("a link itself") << QStringLiteral("timelapses/2025-03-14/link.mp4") << true;
        QTest::newRow("sibling sharing the prefix") << QStringLiteral("recordings-old/x.mp4") << false;
        QTest::newRow("sibling of the timelapses") << QStringLiteral("timelapses2/x.mp4") << false;
        QTest::newRow("through a linked folder") << QStringLiteral("timelapses/outside/x.mp4") << false;
        QTest::newRow("climbing out") << QStringLiteral("recordings/../chunks.sqlite") << false;
        QTest::newRow("the folder itself") << QStringLiteral("recordings") << false;
        QTest::newRow("the application folder") << QStringLiteral("notes.txt") << false;
        QTest::newRow("relative") << QStringLiteral("relative/x.mp4") << false;
    }

    void deletedVideoPathsStayInsideTheStorageFolders()
    {
        QFETCH(QString, stored);
        QFETCH(bool, handedOut);
        Cards t;
        const QDir app(t.f.appFolder());
        QTemporaryDir outside;
        TestEnvironment::writeFile(outside.filePath(QStringLiteral("x.mp4")), "keep");
        for (const char* folder : {"timelapses/2025-03-14", "recordings-old", "timelapses2"})
            QVERIFY(app.mkpath(QLatin1String(folder)));
        QVERIFY(QFile::link(outside.path(), app.filePath(QStringLiteral("timelapses/outside"))));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("x.mp4")), app.filePath(QStringLiteral("timelapses/2025-03-14/link.mp4"))));

        const QString path = stored.startsWith(QLatin1String("relative")) ? stored : app.filePath(stored);
        CardRow card{local(14, 10, 0), local(14, 10, 15)};
        card.video = path;
        const qint64 id = t.insert(card);
        const std::optional<QString> deletable = t.s.deleteTimelineCard(id);
        QCOMPARE(deletable.has_value(), handedOut);
        if (deletable) // the path itself, never where a link leads
            QCOMPARE(*deletable, QFileInfo(app.filePath(stored)).dir().canonicalPath() + QLatin1Char('/')
                                     + QFileInfo(stored).fileName());
    }

    void clockTextsArePlacedNearestTheMiddleOfTheRange_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("day");

        QTest::newRow("same date") << local(14, 9, 45) << local(14, 10, 15) << "9:50 AM" << "10:05 AM" << local(14, 9, 50)
                                   << local(14, 10, 5) << "2025-03-14";
        QTest::newRow("across midnight") << local(14, 23, 40) << local(15, 0, 10) << "11:45 PM" << "12:05 AM"
                                         << local(14, 23, 45) << local(15, 0, 5) << "2025-03-14";
        QTest::newRow("before four belongs to the day before") << local(14, 3, 40) << local(14, 4, 10) << "3:50 AM" << "4:05 AM"
                                                               << local(14, 3, 50) << local(14, 4, 5) << "2025-03-13";
        QTest::newRow("end before start moves a day on") << local(14, 23, 30) << local(15, 0, 0) << "11:50 PM" << "11:40 PM"
                                                         << local(14, 23, 50) << local(15, 23, 40) << "2025-03-14";
        QTest::newRow("twelve hours either side takes the earlier") << local(14, 11, 50) << local(14, 12, 10) << "12:00 AM"
                                                                    << "12:10 PM" << local(14, 0, 0) << local(14, 12, 10)
                                                                    << "2025-03-13";
        QTest::newRow("zero-padded hour and lower case") << local(14, 9, 45) << local(14, 10, 15) << "09:50 am" << "10:05 am"
                                                         << local(14, 9, 50) << local(14, 10, 5) << "2025-03-14";
    }

    void clockTextsArePlacedNearestTheMiddleOfTheRange()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QString, startText);
        QFETCH(QString, endText);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, day);
        Cards t;
        const auto result = t.s.replaceTimelineCardsInRange(from, to, {shell(startText, endText)}, t.batch(1));
        QCOMPARE(result.insertedIds.size(), 1);
        const Row row = *t.s.pool().read([&](Connection& db) {
            return db.fetchOne(QStringLiteral("SELECT * FROM timeline_cards WHERE id = ?"), {result.insertedIds[0]});
        });
        QCOMPARE(QDateTime::fromSecsSinceEpoch(row.int64(QStringLiteral("start_ts"))), start);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(row.int64(QStringLiteral("end_ts"))), end);
        QCOMPARE(row.string(QStringLiteral("day")), day);
        QCOMPARE(row.string(QStringLiteral("start")), startText); // stored as given
        QCOMPARE(row.int64(QStringLiteral("batch_id")), 1);
    }

    void replacementStoresShellsAndSkipsUnreadableClockTexts()
    {
        Cards t;
        CrashReporterScope reporter;
        TimelineCardShell idle = shell(QStringLiteral("10:00 AM"), QStringLiteral("10:15 AM"), QStringLiteral("Idle"));
        IdleCardMetadata figures;
        figures.classifierVersion = QStringLiteral("v1");
        figures.skippedLLM = true;
        idle.idleMetadata = figures;
        idle.appSites = AppSites{QStringLiteral("figma.com"), std::nullopt};

        const auto result = t.s.replaceTimelineCardsInRange(
            local(14, 10, 0), local(14, 10, 15),
            {shell(QStringLiteral("14:30"), QStringLiteral("10:05 AM")), idle, shell(QString(), QStringLiteral("10:05 AM"))},
            t.batch(3));
        QCOMPARE(result.insertedIds.size(), 1);
        QCOMPARE(reporter->withMessage(QStringLiteral("DB write: replaceTimelineCardsInRange(3_cards)")).size(), 1);

        const TimelineCard card = t.s.fetchTimelineCards(QStringLiteral("2025-03-14")).value(0);
        QCOMPARE(card.title, QStringLiteral("Idle"));
        QCOMPARE(card.subcategory, QStringLiteral("Coding"));
        QCOMPARE(card.detailedSummary, QStringLiteral("details"));
        QCOMPARE(card.appSites->primary, std::optional<QString>(QStringLiteral("figma.com")));
        const QString metadata = t.scalar(QStringLiteral("SELECT metadata FROM timeline_cards")).toString();
        const auto stored = TimelineMetadata::fromJson(QJsonDocument::fromJson(metadata.toUtf8()).object());
        QVERIFY(stored && stored->idle);
        QCOMPARE(stored->idle->classifierVersion, QStringLiteral("v1"));
    }

    void failedReplacementChangesNothingAndReturnsNothing()
    {
        Cards t;
        const qint64 b = t.batch(7);
        CardRow old{local(14, 10, 0), local(14, 10, 15), QStringLiteral("Work"), b};
        old.video = t.video(QStringLiteral("old.mp4"));
        const qint64 oldId = t.insert(old);
        t.exec(QStringLiteral("CREATE TRIGGER fail_third BEFORE INSERT ON timeline_cards WHEN NEW.title = 'third' "
                              "BEGIN SELECT RAISE(ABORT, 'injected'); END"));

        const auto result = t.s.replaceTimelineCardsInRange(
            local(14, 10, 0), local(14, 10, 15),
            {shell(QStringLiteral("10:00 AM"), QStringLiteral("10:05 AM"), QStringLiteral("first")),
             shell(QStringLiteral("10:05 AM"), QStringLiteral("10:10 AM"), QStringLiteral("second")),
             shell(QStringLiteral("10:10 AM"), QStringLiteral("10:15 AM"), QStringLiteral("third")),
             shell(QStringLiteral("10:10 AM"), QStringLiteral("10:15 AM"), QStringLiteral("fourth")),
             shell(QStringLiteral("10:10 AM"), QStringLiteral("10:15 AM"), QStringLiteral("fifth"))},
            b);
        QVERIFY(result.insertedIds.isEmpty());
        QVERIFY(result.deletedVideoPaths.isEmpty()); // the old card's video is still in use
        QCOMPARE(t.liveIds(), QList<qint64>{oldId});
        QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM timeline_cards")).toInt(), 1);
    }

    void deletingACardTakesItsBatchsOverlappingObservations()
    {
        Cards t;
        const qint64 b7 = t.batch(7), b8 = t.batch(8);
        CardRow card{local(14, 10, 0), local(14, 10, 15), QStringLiteral("Work"), b7};
        card.video = t.video(QStringLiteral("card.mp4"));
        const qint64 id = t.insert(card);
        const auto observation = [&](qint64 batch, const QDateTime& from, const QDateTime& to) {
            Observation o;
            o.startTs = secs(from);
            o.endTs = secs(to);
            o.observation = QStringLiteral("o");
            t.s.saveObservations(batch, {o});
        };
        observation(b7, local(14, 9, 55), local(14, 10, 5));
        observation(b7, local(14, 10, 10), local(14, 10, 20));
        observation(b7, local(14, 9, 0), local(14, 9, 30));
        observation(b8, local(14, 10, 5), local(14, 10, 10));

        QCOMPARE(t.s.deleteTimelineCard(id), std::optional<QString>(t.video(QStringLiteral("card.mp4"))));
        QCOMPARE(t.scalar(QStringLiteral("SELECT group_concat(batch_id || ':' || start_ts, ',') FROM observations")).toString(),
                 QStringLiteral("7:%1,8:%2").arg(secs(local(14, 9, 0))).arg(secs(local(14, 10, 5))));
        QVERIFY(t.liveIds().isEmpty());
        QVERIFY(!t.s.deleteTimelineCard(id)); // already gone
        QVERIFY(!t.s.deleteTimelineCard(9999));

        // A card without a batch takes no observation with it.
        const qint64 loose = t.insert({local(14, 9, 0), local(14, 11, 0)});
        QVERIFY(!t.s.deleteTimelineCard(loose)); // deleted, but had no video
        QVERIFY(t.liveIds().isEmpty());
        QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM observations")).toInt(), 2);
    }

    void editsTrimTextsAndKeepTheOtherField()
    {
        Cards t;
        const qint64 id = t.insert({local(14, 10, 0), local(14, 10, 15)});
        const auto field = [&](const char* column) {
            return t.scalar(QStringLiteral("SELECT %1 FROM timeline_cards WHERE id = ?").arg(QLatin1String(column)), {id}).toString();
        };
        t.s.updateTimelineCardTitle(id, QStringLiteral(" \n\t "));
        QCOMPARE(field("title"), QStringLiteral("Card"));
        t.s.updateTimelineCardTitle(id, QStringLiteral("  Deep work \n"));
        QCOMPARE(field("title"), QStringLiteral("Deep work"));
        t.s.updateTimelineCardCategory(id, QStringLiteral(" Meetings "));
        QCOMPARE(field("category"), QStringLiteral("Meetings"));
        QCOMPARE(field("title"), QStringLiteral("Deep work"));

        t.exec(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 WHERE id = ?"), {id});
        t.s.updateTimelineCardVideoURL(id, QStringLiteral("/v.mp4")); // deleted rows too
        QCOMPARE(field("video_summary_url"), QStringLiteral("/v.mp4"));

        // Only the combined edit throws; the single-field edits drop the error.
        t.exec(QStringLiteral("CREATE TRIGGER no_boom BEFORE UPDATE ON timeline_cards WHEN NEW.title = 'boom' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, t.s.updateTimelineCard(id, QStringLiteral("boom"), std::nullopt));
        t.s.updateTimelineCardTitle(id, QStringLiteral("boom"));
        QCOMPARE(field("title"), QStringLiteral("Deep work"));
    }
};

QTEST_GUILESS_MAIN(StorageCardTests)
#include "tst_storage_cards.moc"
