#include "Core/Focus/FlowSessionTimeline.h"
#include "Platform/Clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A local time on 10 March 2026 (or the days around it).
QDateTime at(int hour, int minute, int dayOffset = 0)
{
    return QDateTime(QDate(2026, 3, 10).addDays(dayOffset), QTime(hour, minute), Qt::LocalTime);
}

using Item = FlowSessionTimeline::ModelItem;

Item item(const char* start, const char* end, const char* title, const char* kind = "focused")
{
    return {QString::fromUtf8(start), QString::fromUtf8(end), QString::fromUtf8(title), QString::fromUtf8(kind)};
}

// "HH:mm–HH:mm kind title" for each entry.
QStringList describe(const QList<FlowSessionTimeline::Entry>& entries)
{
    QStringList lines;
    for (const auto& entry : entries)
        lines.append(FlowSessionTimeline::clock(entry.startedAt) + QLatin1Char('-') + FlowSessionTimeline::clock(entry.endedAt)
                     + QLatin1Char(' ') + FlowSessionTimeline::kindText(entry.kind) + QLatin1Char(' ') + entry.title);
    return lines;
}

struct TimelineFixture {
    QTemporaryDir dir;
    ManualClock clock{double(at(9, 0).toSecsSinceEpoch())};
    QHash<QString, QString> runningIcons{{QStringLiteral("org.editor"), QStringLiteral("data:image/png;base64,RUQ=")}};
    FlowSessionTimeline timeline{dir.filePath(FlowSessionTimeline::fileName()), clock,
                                 {{}, [this](const QString& id) -> std::optional<QString> {
                                      return runningIcons.contains(id) ? std::optional(runningIcons.value(id)) : std::nullopt;
                                  }}};
    QString path() const { return dir.filePath(FlowSessionTimeline::fileName()); }
    // The file once the queued writes are done.
    QJsonObject file() const
    {
        timeline.waitForWrites();
        QFile in(path());
        in.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(in.readAll()).object();
    }
    void writeFile(const QJsonObject& object) const
    {
        timeline.waitForWrites();
        QFile out(path());
        out.open(QIODevice::WriteOnly);
        out.write(QJsonDocument(object).toJson());
    }
};

} // namespace

class TestFlowSessionTimeline : public QObject {
    Q_OBJECT

private slots:
    void aSessionWithinFiveSecondsIsRestored_data()
    {
        QTest::addColumn<int>("apartMs");
        QTest::addColumn<bool>("restored");
        QTest::newRow("4.9 s") << 4900 << true;
        QTest::newRow("-4.9 s") << -4900 << true;
        QTest::newRow("5 s") << 5000 << false;
    }
    void aSessionWithinFiveSecondsIsRestored()
    {
        QFETCH(int, apartMs);
        QFETCH(bool, restored);
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.apply({item("09:00", "09:10", "Writing")}, at(9, 10));
        f.timeline.observe(true, {QStringLiteral("org.video"), QStringLiteral("Video"), std::nullopt}, QStringLiteral("cats"), at(9, 5));

        TimelineFixture g;
        QFile::remove(g.path());
        f.timeline.waitForWrites();
        QFile::copy(f.path(), g.path());
        QVERIFY(g.timeline.bridgePayload().isEmpty()); // nothing read before a session begins
        g.timeline.begin(at(9, 0).addMSecs(apartMs));
        QCOMPARE(g.timeline.entries().size(), restored ? 1 : 0);
        QCOMPARE(g.timeline.sessionStartedAt(), restored ? at(9, 0) : at(9, 0).addMSecs(apartMs));
        QCOMPARE(g.timeline.lastModelUpdateAt().has_value(), restored);
        QCOMPARE(g.timeline.observations(), restored ? f.timeline.observations() : QList<FlowSessionTimeline::Observation>());
        QCOMPARE(g.file().value(QStringLiteral("entries")).toArray().size(), restored ? 1 : 0);
    }

    void aRestoredFileWithoutEntriesAsksForAnUpdate()
    {
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.beginBreak(at(9, 1));
        TimelineFixture g;
        QFile::remove(g.path());
        f.timeline.waitForWrites();
        QFile::copy(f.path(), g.path());
        g.timeline.begin(at(9, 0));
        QCOMPARE(g.timeline.breaks().size(), 1);
        QVERIFY(!g.timeline.breaks().first().end);
        QVERIFY(!g.timeline.lastModelUpdateAt());
    }

    void aMalformedFileStartsFresh_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("unknown kind") << "kind";
        QTest::newRow("no breaks key") << "breaks";
        QTest::newRow("date with fraction") << "date";
    }
    void aMalformedFileStartsFresh()
    {
        QFETCH(QString, change);
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.apply({item("09:00", "09:10", "Writing")}, at(9, 10));
        QJsonObject file = f.file();
        QJsonArray entries = file.value(QStringLiteral("entries")).toArray();
        QJsonObject entry = entries.first().toObject();
        if (change == QStringLiteral("kind"))
            entry.insert(QStringLiteral("kind"), QStringLiteral("nap"));
        if (change == QStringLiteral("date"))
            entry.insert(QStringLiteral("startedAt"), QStringLiteral("2026-03-10T14:00:00.000Z"));
        entries.replace(0, entry);
        file.insert(QStringLiteral("entries"), entries);
        if (change == QStringLiteral("breaks"))
            file.remove(QStringLiteral("breaks"));
        f.writeFile(file);

        TimelineFixture g;
        QFile::remove(g.path());
        f.timeline.waitForWrites();
        QFile::copy(f.path(), g.path());
        g.timeline.begin(at(9, 0));
        QVERIFY(g.timeline.entries().isEmpty());
        QVERIFY(g.file().contains(QStringLiteral("breaks")));
        QVERIFY(g.file().value(QStringLiteral("entries")).toArray().isEmpty());
    }

    void breaksOpenOnceAndWriteOnlyWhenTheyChange()
    {
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        QSignalSpy writes(&f.timeline, &FlowSessionTimeline::changed);
        f.timeline.beginBreak(at(9, 10));
        f.timeline.beginBreak(at(9, 11));
        QCOMPARE(writes.count(), 1);
        QCOMPARE(f.timeline.breaks().size(), 1);
        QVERIFY(!f.file().value(QStringLiteral("breaks")).toArray().first().toObject().contains(QStringLiteral("end")));
        f.timeline.finish(at(9, 20)); // no entries: only the break closes
        QCOMPARE(writes.count(), 2);
        f.timeline.endBreak(at(9, 30));
        QCOMPARE(writes.count(), 2);
        QCOMPARE(f.timeline.promptBreaks(), QStringLiteral("09:10\u201309:20"));
    }

    void finishStretchesARecentLastEntry_data()
    {
        QTest::addColumn<int>("secondsAfterEnd");
        QTest::addColumn<bool>("stretched");
        QTest::newRow("899 s") << 899 << true;
        QTest::newRow("900 s") << 900 << false;
        QTest::newRow("before its end") << -60 << false;
    }
    void finishStretchesARecentLastEntry()
    {
        QFETCH(int, secondsAfterEnd);
        QFETCH(bool, stretched);
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.apply({item("09:00", "09:30", "Writing")}, at(9, 30));
        const QDateTime finish = at(9, 30).addSecs(secondsAfterEnd);
        f.timeline.finish(finish);
        QCOMPARE(f.timeline.entries().last().endedAt, stretched ? finish : at(9, 30));
    }

    void theCheckLogKeepsTheNewest2000()
    {
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.observe(false, {}, std::nullopt, at(9, 0));
        QJsonObject file = f.file();
        QJsonArray observations;
        for (int i = 0; i < 2000; ++i)
            observations.append(QJsonObject{{QStringLiteral("at"), at(9, 0).addSecs(i).toUTC().toString(Qt::ISODate)},
                                            {QStringLiteral("offTask"), i % 2 == 1}});
        file.insert(QStringLiteral("observations"), observations);
        f.writeFile(file);
        f.timeline.begin(at(9, 0));
        QCOMPARE(f.timeline.observations().size(), 2000);
        f.timeline.observe(true, {}, std::nullopt, at(10, 0));
        QCOMPARE(f.timeline.observations().size(), 2000);
        QCOMPARE(f.timeline.observations().first().at, at(9, 0).addSecs(1));
        QCOMPARE(f.file().value(QStringLiteral("observations")).toArray().size(), 2000);
    }

    void iconsComeFromTheMostSeenApplication()
    {
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.observe(false, {QStringLiteral("org.editor"), QStringLiteral("Editor"), std::nullopt}, std::nullopt, at(9, 0));
        f.timeline.observe(false, {QStringLiteral("org.editor"), QStringLiteral("Editor"), std::nullopt}, std::nullopt, at(9, 10));
        f.timeline.observe(true, {QStringLiteral("org.video"), QStringLiteral("Video"), std::nullopt}, std::nullopt, at(9, 5));
        QCOMPARE(f.timeline.iconForSpan(at(9, 0), at(9, 10)), std::optional<QString>(f.runningIcons.value(QStringLiteral("org.editor"))));
        QCOMPARE(f.timeline.iconForSpan(at(9, 4), at(9, 6)), std::nullopt); // seen, but not running and not cached
        FlowSessionTimeline::cacheIcon(QStringLiteral("org.video"), QStringLiteral("data:image/png;base64,VkQ="));
        QCOMPARE(f.timeline.iconForSpan(at(9, 4), at(9, 6)), std::optional<QString>(QStringLiteral("data:image/png;base64,VkQ=")));

        f.timeline.apply({item("09:00", "09:10", "Writing"), item("09:10", "09:20", "Break time", "break"),
                          item("09:20", "09:30", "Idle")}, at(9, 30));
        const QVariantList payload = f.timeline.bridgePayload();
        QCOMPARE(payload.size(), 2);
        QVERIFY(payload.first().toMap().contains(QStringLiteral("icon_url")));
        QVERIFY(!payload.last().toMap().contains(QStringLiteral("icon_url")));
        QCOMPARE(payload.first().toMap().value(QStringLiteral("started_at")).toString(), QStringLiteral("2026-03-10T13:00:00.000Z"));
        QVERIFY(!f.file().value(QStringLiteral("entries")).toArray().last().toObject().contains(QStringLiteral("iconURL")));
    }

    void anUpdateIsDueAfterTheInterval_data()
    {
        QTest::addColumn<double>("every");
        QTest::addColumn<int>("secondsIn");
        QTest::addColumn<bool>("due");
        QTest::newRow("120 s interval, first at 60 s") << 120.0 << 60 << true;
        QTest::newRow("120 s interval, 59 s in") << 120.0 << 59 << false;
        QTest::newRow("30 s interval") << 30.0 << 30 << true;
    }
    void anUpdateIsDueAfterTheInterval()
    {
        QFETCH(double, every);
        QFETCH(int, secondsIn);
        QFETCH(bool, due);
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        QCOMPARE(f.timeline.wantsUpdate(every, at(9, 0).addSecs(secondsIn)), due);
        f.timeline.apply({item("not a time", "09:10", "Writing")}, at(9, 10)); // skipped: no update
        QCOMPARE(f.timeline.wantsUpdate(every, at(9, 0).addSecs(secondsIn)), due);
        f.timeline.apply({item("09:00", "09:10", "Writing")}, at(9, 10));
        QVERIFY(!f.timeline.wantsUpdate(every, at(9, 10).addSecs(every - 1)));
        QVERIFY(f.timeline.wantsUpdate(every, at(9, 10).addSecs(every)));
    }

    void promptTextsDescribeTheSession()
    {
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        QCOMPARE(f.timeline.promptTimelineJSON(), QStringLiteral("[]"));
        QCOMPARE(f.timeline.promptObservations(std::nullopt), QStringLiteral("(no checks since the last update)"));
        QCOMPARE(f.timeline.promptBreaks(), QStringLiteral("(none)"));
        f.timeline.apply({item("09:00", "09:10", "Say \"hi\" \\ there")}, at(9, 10));
        QCOMPARE(f.timeline.promptTimelineJSON(),
                 QStringLiteral("[\n{\"start\":\"09:00\",\"end\":\"09:10\",\"kind\":\"focused\",\"title\":\"Say \\\"hi\\\" \\\\ there\"}\n]"));
        f.timeline.observe(true, {std::nullopt, QString(), std::nullopt}, QStringLiteral("videos"), at(9, 11));
        f.timeline.observe(false, {}, QString(), at(9, 12));
        QCOMPARE(f.timeline.promptObservations(std::nullopt),
                 QStringLiteral("09:11 off_task \u00B7  \u00B7 videos\n09:12 on_task"));
        QCOMPARE(f.timeline.promptObservations(at(9, 11)), QStringLiteral("09:12 on_task"));
        f.timeline.beginBreak(at(10, 0));
        QCOMPARE(f.timeline.promptBreaks(), QStringLiteral("10:00\u2013ongoing"));
    }

    void clockTextsAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "" for none
        QTest::newRow("pm") << "9:05 pm" << "21:05";
        QTest::newRow("12 am") << "12:10 am" << "00:10";
        QTest::newRow("12 pm") << "12:30 PM" << "12:30";
        QTest::newRow("one-digit minute") << "7:5" << "07:05";
        QTest::newRow("seconds ignored") << " 10:15:59 " << "10:15";
        QTest::newRow("hour 24") << "24:00" << "";
        QTest::newRow("minute 60") << "10:60" << "";
        QTest::newRow("dot") << "9.30" << "";
        QTest::newRow("letters") << "ab:10" << "";
        QTest::newRow("empty") << "  " << "";
    }
    void clockTextsAreRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TimelineFixture f;
        f.timeline.begin(at(12, 0));
        const auto read = f.timeline.dateFromClock(text, at(12, 0));
        QCOMPARE(read ? FlowSessionTimeline::clock(*read) : QString(), expected);
    }

    void aSessionAcrossMidnightPlacesClockTimesOnTheRightDay()
    {
        TimelineFixture f;
        f.timeline.begin(at(23, 30));
        const QDateTime update = at(0, 40, 1);
        QCOMPARE(f.timeline.dateFromClock(QStringLiteral("23:45"), update), std::optional(at(23, 45)));
        QCOMPARE(f.timeline.dateFromClock(QStringLiteral("00:30"), update), std::optional(at(0, 30, 1)));
        f.timeline.apply({item("22:00", "23:40", "Early start"), item("23:40", "00:30", "Late night")}, update);
        QCOMPARE(describe(f.timeline.entries()),
                 (QStringList{QStringLiteral("23:30-23:40 focused Early start"), QStringLiteral("23:40-00:30 focused Late night")}));
    }

    void modelItemsAreOrderedWithoutOverlaps_data()
    {
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("overlap loses its start") << QList<Item>{item("09:15", "09:45", "Second"), item("09:00", "09:30", "First")}
                                                 << QStringList{"09:00-09:30 focused First", "09:30-09:45 focused Second"};
        QTest::newRow("inside another is dropped") << QList<Item>{item("09:00", "09:30", "Outer"), item("09:05", "09:20", "Inner")}
                                                   << QStringList{"09:00-09:30 focused Outer"};
        QTest::newRow("end before start is dropped") << QList<Item>{item("09:20", "09:10", "Backwards"), item("09:00", "09:05", "Kept")}
                                                     << QStringList{"09:00-09:05 focused Kept"};
        QTest::newRow("cut at now, after now dropped") << QList<Item>{item("09:50", "10:30", "Running over"), item("10:10", "10:20", "Future")}
                                                       << QStringList{"09:50-10:00 focused Running over"};
        QTest::newRow("model breaks dropped, odd kinds focused")
            << QList<Item>{item("09:00", "09:10", "Nap", "BREAK"), item("09:10", "09:20", "Feed", "Distracted"), item("09:20", "09:30", "Thing", "weird")}
            << QStringList{"09:10-09:20 distracted Feed", "09:20-09:30 focused Thing"};
        QTest::newRow("titles tidied") << QList<Item>{item("09:00", "09:10", "  reading docs.. "), item("09:10", "09:20", " \n ")}
                                       << QStringList{"09:00-09:10 focused Reading docs"};
    }
    void modelItemsAreOrderedWithoutOverlaps()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QStringList, expected);
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.apply(items, at(10, 0));
        QCOMPARE(describe(f.timeline.entries()), expected);
    }

    void theAppsBreaksAreLaidOverTheModelsEntries()
    {
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.beginBreak(at(9, 20));
        f.timeline.endBreak(at(9, 30));
        f.timeline.observe(false, {QStringLiteral("org.editor"), QStringLiteral("Editor"), std::nullopt}, std::nullopt, at(9, 40));
        f.timeline.apply({item("09:00", "10:00", "Writing")}, at(10, 0));
        const auto entries = f.timeline.entries();
        QCOMPARE(describe(entries), (QStringList{"09:00-09:20 focused Writing", "09:20-09:30 break Break", "09:30-10:00 focused Writing"}));
        QVERIFY(entries.at(0).id != entries.at(2).id);
        QVERIFY(!entries.at(0).iconURL); // nothing seen in its own span
        QVERIFY(!entries.at(1).iconURL);
        QVERIFY(entries.at(2).iconURL);

        f.timeline.beginBreak(at(9, 50));
        f.timeline.apply({item("09:00", "10:05", "Writing")}, at(10, 5));
        QCOMPARE(describe(f.timeline.entries()).mid(2),
                 (QStringList{"09:30-09:50 focused Writing", "09:50-10:05 break Break"}));
    }

    void itemsWithoutTitlesChangeNothing()
    {
        TimelineFixture f;
        f.timeline.begin(at(9, 0));
        f.timeline.apply({item("09:00", "09:10", "Kept")}, at(9, 10));
        const auto before = f.timeline.entries();
        const auto updated = f.timeline.lastModelUpdateAt();
        f.timeline.apply({{QStringLiteral("09:10"), QStringLiteral("09:20"), std::nullopt, std::nullopt}}, at(9, 20));
        QCOMPARE(f.timeline.entries(), before);
        QCOMPARE(f.timeline.lastModelUpdateAt(), updated);
    }

    void titlesAreTidied_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stops and case") << "fixing the build.." << "Fixing the build";
        QTest::newRow("long") << QString(70, QLatin1Char('a')) << QStringLiteral("A") + QString(56, QLatin1Char('a')) + QChar(0x2026);
        QTest::newRow("exactly 60") << QString(60, QLatin1Char('b')) << QStringLiteral("B") + QString(59, QLatin1Char('b'));
        QTest::newRow("sharp s") << QString::fromUtf8("\xC3\x9F" "e") << "SSe";
    }
    void titlesAreTidied()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(FlowSessionTimeline::tidy(title), expected);
    }
};

QTEST_GUILESS_MAIN(TestFlowSessionTimeline)
#include "tst_flow_session_timeline.moc"
