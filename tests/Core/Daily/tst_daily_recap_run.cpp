#include "Core/Daily/DailyRecapRun.h"
#include "Core/Daily/DailyRecapSourceDays.h"
#include "Core/Daily/DailyStandupRegeneration.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QTest>

#include <ctime>

namespace {

QTimeZone berlin() { return QTimeZone("Europe/Berlin"); }
QDateTime at(QDate day, int hour, int minute = 0) { return QDateTime(day, QTime(hour, minute), berlin()); }

const QDate kTarget(2026, 3, 10);
const QDate kSource(2026, 3, 9);

DailyStandupDraft draft(const QString& highlight)
{
    DailyStandupDraft made;
    made.highlightsTitle = QStringLiteral("Yesterday's highlights");
    made.tasksTitle = QStringLiteral("Today's tasks");
    made.blockersTitle = QStringLiteral("Blockers");
    made.highlights = {{QUuid::createUuid(), highlight}};
    return made;
}

// A storage with two hours of cards on the source day, and a run over it
// whose provider hands back `reply` (or what `generate` makes).
struct Road {
    StorageFixture fixture;
    QStringList notified;
    QList<DailyRecapGenerationContext> asked;
    std::function<DailyStandupDraft(const DailyRecapGenerationContext&)> generate = [](const DailyRecapGenerationContext&) {
        return draft(QStringLiteral("Generated"));
    };

    Road()
    {
        fixture.open();
        TimelineSeed(storage()).card(at(kSource, 10), at(kSource, 12), QStringLiteral("Wrote the plan"), QStringLiteral("Work"));
    }
    StorageManager& storage() { return fixture.storage(); }
    DailyRecapRunRequest request(DailyRecapProvider provider = DailyRecapProvider::local)
    {
        return {dailyDayInfo(at(kTarget, 12), berlin()), dailyDayInfo(at(kSource, 12), berlin()), provider,
                QStringLiteral("Yesterday's highlights"), QStringLiteral("Today's tasks"), QStringLiteral("Blockers"),
                [] { return DailyRecapStoreRule::insertIfAbsent; }, nullptr};
    }
    DailyRecapRunResult run(const DailyRecapRunRequest& request, const DailyRecapRunHooks& hooks = {})
    {
        const DailyRecapRun recap({&storage(), berlin(),
                                   [this](const DailyRecapGenerationContext& context, const std::shared_ptr<CancellationToken>&) {
                                       asked << context;
                                       return generate(context);
                                   },
                                   [this](const QString& day) { notified << day; }});
        return recap.run(request, hooks);
    }
    QString stored() { return storage().fetchDailyStandup(kTarget.toString(Qt::ISODate)).value_or(DailyStandupEntry{}).payloadJSON; }
};

} // namespace

class DailyRecapRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void onlyTheHostedProviderGetsObservationsAndEarlierStandups_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<int>("observations");
        QTest::addColumn<int>("prior");
        QTest::addColumn<QString>("inputMode");
        QTest::newRow("hosted") << int(DailyRecapProvider::ombrix) << 2 << 3 << "cards_observations_prior";
        QTest::newRow("local") << int(DailyRecapProvider::local) << 0 << 0 << "cards_only";
    }
    void onlyTheHostedProviderGetsObservationsAndEarlierStandups()
    {
        QFETCH(int, provider);
        QFETCH(int, observations);
        QFETCH(int, prior);
        QFETCH(QString, inputMode);
        Road road;
        // Two observations inside the source day (from 04:00), one the night before.
        const qint64 batch = TimelineSeed(road.storage()).failedBatch(at(kSource, 13), at(kSource, 13, 15));
        const auto observation = [batch](const QDateTime& start) {
            return Observation{std::nullopt, batch, start.toSecsSinceEpoch(), start.addSecs(60).toSecsSinceEpoch(),
                               QStringLiteral("Typing"), std::nullopt, std::nullopt, std::nullopt};
        };
        road.storage().saveObservations(batch, {observation(at(kSource, 3, 30)), observation(at(kSource, 4, 30)),
                                                observation(at(kSource, 13))});
        // Five stand-ups, one of them under the source day: never among the three passed.
        for (int back = 1; back <= 5; ++back)
            QVERIFY(road.storage().saveDailyStandup(kTarget.addDays(-back).toString(Qt::ISODate), draft(QStringLiteral("old")).toPayloadJSON()));

        std::optional<DailyRecapPayloadStats> built;
        DailyRecapRunHooks hooks;
        hooks.payloadBuilt = [&](const DailyRecapPayloadStats& payload) { built = payload; };
        QCOMPARE(road.run(road.request(DailyRecapProvider(provider)), hooks).outcome, DailyRecapRunResult::Outcome::stored);
        QCOMPARE(road.asked.size(), 1);
        const DailyRecapGenerationContext& context = road.asked.first();
        QCOMPARE(context.observations.size(), observations);
        QCOMPARE(context.priorEntries.size(), prior);
        for (const DailyStandupEntry& entry : context.priorEntries)
            QVERIFY(entry.standupDay != kSource.toString(Qt::ISODate));
        QVERIFY(built);
        QCOMPARE(built->inputMode(), inputMode);
        QVERIFY(built->cardsTextChars > 0);
        QCOMPARE(built->observationsTextChars > 0, observations > 0);
        QCOMPARE(built->properties().value("prior_daily_count").toInt(), prior);
    }

    void storeRules_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<bool>("rowBefore");
        QTest::addColumn<bool>("savedDuringGeneration");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("stored");
        using Outcome = DailyRecapRunResult::Outcome;
        const int insert = int(DailyRecapStoreRule::insertIfAbsent);
        const int replace = int(DailyRecapStoreRule::replace);
        const int unchanged = int(DailyRecapStoreRule::replaceIfUnchanged);
        QTest::newRow("insert into an empty day") << insert << false << false << int(Outcome::stored) << "Generated";
        QTest::newRow("insert keeps a row") << insert << true << false << int(Outcome::keptExistingRow) << "Before";
        QTest::newRow("insert keeps a row saved meanwhile")
            << insert << false << true << int(Outcome::keptExistingRow) << "Mine";
        QTest::newRow("replace") << replace << true << false << int(Outcome::stored) << "Generated";
        QTest::newRow("replace an unchanged row") << unchanged << true << false << int(Outcome::stored) << "Generated";
        QTest::newRow("replace into an empty day") << unchanged << false << false << int(Outcome::stored) << "Generated";
        QTest::newRow("keep a row saved meanwhile") << unchanged << true << true << int(Outcome::keptExistingRow) << "Mine";
    }
    void storeRules()
    {
        QFETCH(int, rule);
        QFETCH(bool, rowBefore);
        QFETCH(bool, savedDuringGeneration);
        QFETCH(int, outcome);
        QFETCH(QString, stored);
        Road road;
        const QString day = kTarget.toString(Qt::ISODate);
        if (rowBefore)
            QVERIFY(road.storage().saveDailyStandup(day, draft(QStringLiteral("Before")).toPayloadJSON()));
        if (savedDuringGeneration)
            road.generate = [&](const DailyRecapGenerationContext&) {
                road.storage().saveDailyStandup(day, draft(QStringLiteral("Mine")).toPayloadJSON());
                return draft(QStringLiteral("Generated"));
            };
        DailyRecapRunRequest request = road.request();
        request.storeRule = [rule] { return DailyRecapStoreRule(rule); };
        QCOMPARE(int(road.run(request).outcome), outcome);
        QCOMPARE(DailyStandupDraft::fromPayloadJSON(road.stored())->highlights.first().text, stored);
        QCOMPARE(road.notified, outcome == int(DailyRecapRunResult::Outcome::stored) ? QStringList{day} : QStringList());
    }

    void aRunCancelledDuringGenerationKeepsItsWriteButAnnouncesNothing()
    {
        Road road;
        auto token = std::make_shared<CancellationToken>();
        road.generate = [&](const DailyRecapGenerationContext&) {
            token->cancel();
            return draft(QStringLiteral("Generated"));
        };
        DailyRecapRunRequest request = road.request();
        request.cancellation = token;
        bool toldStored = false;
        DailyRecapRunHooks hooks;
        hooks.stored = [&](const DailyRecapRunResult&) { toldStored = true; };
        QCOMPARE(road.run(request, hooks).outcome, DailyRecapRunResult::Outcome::cancelled);
        QVERIFY(road.stored().contains(QLatin1String("Generated")));
        QVERIFY(!toldStored);
        QVERIFY(road.notified.isEmpty());
    }

    void aDayWithoutCardsAsksNoProvider()
    {
        Road road;
        DailyRecapRunRequest request = road.request();
        request.source = dailyDayInfo(at(kSource.addDays(-1), 12), berlin());
        QCOMPARE(road.run(request).outcome, DailyRecapRunResult::Outcome::noCards);
        QVERIFY(road.asked.isEmpty());
        QVERIFY(road.stored().isEmpty());
    }

    void failureLinesAreRedactedAndShort()
    {
        const QString message = QStringLiteral("Request failed for ana@example.com: ") + QString(400, QLatin1Char('x'));
        const QString logged = DailyStandupRegeneration::failureLogText(message);
        QVERIFY(!logged.contains(QLatin1String("ana@example.com")));
        QVERIFY(logged.size() <= 200);
        QVERIFY(!logged.isEmpty());
    }
};

QTEST_GUILESS_MAIN(DailyRecapRunTest)
#include "tst_daily_recap_run.moc"
