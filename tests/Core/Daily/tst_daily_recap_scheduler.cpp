#include "Core/Daily/DailyRecapPrompts.h"
#include "Core/Daily/DailyRecapScheduler.h"
#include "Core/Daily/DailyRecapSourceDays.h"
#include "Core/Storage/DailyStandupWrites.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QMutex>
#include <QTest>

#include <atomic>
#include <ctime>

namespace {

QTimeZone berlin() { return QTimeZone("Europe/Berlin"); }


QDateTime at(QDate day, int hour, int minute = 0, int second = 0) { return QDateTime(day, QTime(hour, minute, second), berlin()); }

// `minutes` of cards from 10:00 on `day`.
void seedMinutes(StorageManager& storage, QDate day, int minutes)
{
    if (minutes > 0)
        TimelineSeed(storage).card(at(day, 10), at(day, 10).addSecs(minutes * 60), QStringLiteral("Work on the plan"),
                                   QStringLiteral("Work"));
}

QString generatedPayload(const QString& sourceDay)
{
    DailyStandupDraft draft = DailyStandupDraft::defaultDraft();
    draft.generation = DailyStandupGenerationMetadata{DailyRecapProvider::local, QStringLiteral("local_llm"), {},
                                                      sourceDay, {}};
    return draft.toPayloadJSON();
}

DailyStandupDraft someDraft()
{
    DailyStandupDraft draft;
    draft.highlightsTitle = QStringLiteral("Yesterday's highlights");
    draft.tasksTitle = QStringLiteral("Today's tasks");
    draft.blockersTitle = QStringLiteral("Blockers");
    draft.highlights = {{QUuid::createUuid(), QStringLiteral("Finished the plan")}};
    draft.blockersBody = QStringLiteral("one\r\ntwo\n\nthree");
    return draft;
}

struct Road {
    StorageFixture fixture;
    ManualClock clock;
    QMutex mutex;
    QStringList notified;
    QStringList events;
    QList<QVariantMap> eventProperties;
    int generations = 0;
    std::function<DailyStandupDraft(const DailyRecapGenerationContext&)> generate = [](const DailyRecapGenerationContext&) {
        return someDraft();
    };
    // The cancellation the scheduler handed the provider last.
    std::shared_ptr<CancellationToken> handedCancellation;
    DailyRecapProvider provider = DailyRecapProvider::local;
    std::unique_ptr<DailyRecapScheduler> scheduler;

    Road()
    {
        fixture.open();
        fixture.settings.setBool(QStringLiteral("isDailyUnlocked"), true);
        DailyRecapSchedulerEnvironment env;
        env.storage = &fixture.storage();
        env.settings = &fixture.settings;
        env.clock = &clock;
        env.zone = berlin();
        env.selectedProvider = [this] { return provider; };
        env.availability = [] { return DailyRecapAvailabilityMap(); };
        env.generate = [this](const DailyRecapGenerationContext& context,
                              const std::shared_ptr<CancellationToken>& cancellation) {
            {
                QMutexLocker locker(&mutex);
                ++generations;
                handedCancellation = cancellation;
            }
            return generate(context);
        };
        env.capture = [this](const QString& event, const QVariantMap& properties) {
            QMutexLocker locker(&mutex);
            events << event;
            eventProperties << properties;
        };
        env.notifyReady = [this](const QString& day) {
            QMutexLocker locker(&mutex);
            notified << day;
        };
        env.interval = std::chrono::hours(1);
        scheduler = std::make_unique<DailyRecapScheduler>(env);
    }
    void setNow(const QDateTime& now) { clock.set(double(now.toMSecsSinceEpoch()) / 1000.0); }
};

} // namespace

class DailyRecapSchedulerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void storesOnlyWhenTheDayHasNoRow()
    {
        StorageFixture f;
        StorageManager& storage = f.open();
        using Result = DailyStandupWrites::Result;
        const QString day = QStringLiteral("2026-03-10");
        QCOMPARE(DailyStandupWrites::insertIfAbsent(storage, day, QStringLiteral("{\"a\":1}")), Result::stored);
        QCOMPARE(DailyStandupWrites::insertIfAbsent(storage, day, QStringLiteral("{\"a\":2}")), Result::refused);
        QCOMPARE(storage.fetchDailyStandup(day)->payloadJSON, QStringLiteral("{\"a\":1}"));
        QVERIFY(storage.saveDailyStandup(day, QStringLiteral("{\"a\":3}")));
    }

    // A write the database turns down is a failure, never "the person's row kept".
    void aFailedGuardedWriteIsNoRefusal()
    {
        using Result = DailyStandupWrites::Result;
        StorageFixture f;
        StorageManager& storage = f.open();
        const QString day = QStringLiteral("2026-03-10");
        QVERIFY(storage.saveDailyStandup(day, QStringLiteral("{\"a\":1}")));
        QCOMPARE(DailyStandupWrites::replaceIfUnchanged(storage, day, QStringLiteral("{\"a\":0}"), QStringLiteral("{}")),
                 Result::refused);
        storage.timedWrite(QStringLiteral("test"), [](Connection& db) {
            db.execute(QStringLiteral("CREATE TRIGGER refuse_updates BEFORE UPDATE ON daily_standup_entries "
                                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        });
        QCOMPARE(DailyStandupWrites::replaceIfUnchanged(storage, day, QStringLiteral("{\"a\":1}"), QStringLiteral("{}")),
                 Result::failed);
        QCOMPARE(storage.fetchDailyStandup(day)->payloadJSON, QStringLiteral("{\"a\":1}"));
    }

    void sourceDaySearch_data()
    {
        QTest::addColumn<QList<int>>("minutes");  // one, two and three days back
        QTest::addColumn<int>("consumedOffset");  // 0: none
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("expectedOffset");  // 0: none
        QTest::newRow("yesterday") << QList<int>{200, 200, 200} << 0 << 180 << 1;
        QTest::newRow("179 skipped, 180 qualifies") << QList<int>{179, 180, 0} << 0 << 180 << 2;
        QTest::newRow("yesterday consumed") << QList<int>{200, 200, 0} << 1 << 180 << 2;
        QTest::newRow("none qualifies") << QList<int>{100, 179, 0} << 0 << 180 << 0;
        QTest::newRow("page minimum 120") << QList<int>{90, 150, 0} << 0 << 120 << 2;
        QTest::newRow("page, consumed two back") << QList<int>{90, 150, 130} << 2 << 120 << 3;
    }
    void sourceDaySearch()
    {
        QFETCH(QList<int>, minutes);
        QFETCH(int, consumedOffset);
        QFETCH(int, minimum);
        QFETCH(int, expectedOffset);
        StorageFixture f;
        StorageManager& storage = f.open();
        const QDate target(2026, 3, 10);
        for (int i = 0; i < 3; ++i)
            seedMinutes(storage, target.addDays(-(i + 1)), minutes.at(i));
        if (consumedOffset > 0)
            storage.saveDailyStandup(QStringLiteral("2026-02-01"),
                                     generatedPayload(target.addDays(-consumedOffset).toString(Qt::ISODate)));
        // The target day's own stand-up never consumes its source.
        storage.saveDailyStandup(target.toString(Qt::ISODate), generatedPayload(target.addDays(-1).toString(Qt::ISODate)));
        const DailyStandupDayInfo info = dailyDayInfo(at(target, 9), berlin());
        const auto found = findRecapSourceDay(storage, info, minimum, berlin());
        if (expectedOffset == 0) {
            QVERIFY(!found);
        } else {
            QVERIFY(found);
            QCOMPARE(found->dayString, target.addDays(-expectedOffset).toString(Qt::ISODate));
        }
    }

    // The spring change in Berlin (2026-03-29, 02:00 → 03:00): candidates
    // still start at 04:00 local time, and the short day is 23 hours long.
    void sourceDaysAcrossDaylightSaving()
    {
        StorageFixture f;
        StorageManager& storage = f.open();
        seedMinutes(storage, QDate(2026, 3, 29), 200);
        seedMinutes(storage, QDate(2026, 3, 28), 200);
        const DailyStandupDayInfo target = dailyDayInfo(at(QDate(2026, 3, 30), 9), berlin());
        auto found = findRecapSourceDay(storage, target, 180, berlin());
        QVERIFY(found);
        QCOMPARE(found->dayString, QStringLiteral("2026-03-29"));
        QCOMPARE(found->startOfDay.toUTC(), QDateTime(QDate(2026, 3, 29), QTime(2, 0), Qt::UTC));
        storage.saveDailyStandup(QStringLiteral("2026-03-20"), generatedPayload(QStringLiteral("2026-03-29")));
        found = findRecapSourceDay(storage, target, 180, berlin());
        QVERIFY(found);
        QCOMPARE(found->dayString, QStringLiteral("2026-03-28"));
        QCOMPARE(found->startOfDay.toUTC(), QDateTime(QDate(2026, 3, 28), QTime(3, 0), Qt::UTC));
        QCOMPARE(found->startOfDay.secsTo(found->endOfDay), 23 * 3600);
    }

    void attemptsPerDay()
    {
        StorageFixture f;
        DailyRecapAttemptBudget budget(f.settings);
        f.settings.setValue(DailyRecapAttemptBudget::settingsKey(),
                            QJsonObject{{QStringLiteral("day"), QStringLiteral("2026-03-10")}, {QStringLiteral("count"), QStringLiteral("2")}});
        QCOMPARE(budget.reserveAttempt(QStringLiteral("2026-03-10")), std::optional<int>(1)); // a text count is 0
        QCOMPARE(budget.reserveAttempt(QStringLiteral("2026-03-10")), std::optional<int>(2));
        QCOMPARE(budget.reserveAttempt(QStringLiteral("2026-03-10")), std::optional<int>(3));
        QCOMPARE(budget.reserveAttempt(QStringLiteral("2026-03-10")), std::nullopt);
        QCOMPARE(budget.reserveAttempt(QStringLiteral("2026-03-11")), std::optional<int>(1));
    }

    void nothingBeforeFourThenStoresAndNotifiesOnce()
    {
        Road road;
        seedMinutes(road.fixture.storage(), QDate(2026, 3, 9), 200);
        road.setNow(at(QDate(2026, 3, 10), 3, 59));
        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::beforeFourAM);
        QCOMPARE(road.generations, 0);
        QVERIFY(road.events.isEmpty());

        road.setNow(at(QDate(2026, 3, 10), 4, 5));
        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::stored);
        QCOMPARE(road.notified, QStringList{QStringLiteral("2026-03-10")});
        const auto stored = road.fixture->fetchDailyStandup(QStringLiteral("2026-03-10"));
        QVERIFY(stored);
        QCOMPARE(DailyStandupDraft::fromPayloadJSON(stored->payloadJSON)->highlights.first().text, QStringLiteral("Finished the plan"));
        QCOMPARE(road.events, QStringList({"daily_auto_generation_check_started", "daily_auto_generation_payload_built",
                                           "daily_auto_generation_succeeded"}));
        const QVariantMap built = road.eventProperties.at(1);
        QCOMPARE(built.value("input_mode").toString(), QStringLiteral("cards_only"));
        QCOMPARE(built.value("source_day").toString(), QStringLiteral("2026-03-09"));
        QCOMPARE(built.value("observations_text_chars").toInt(), 0);
        QCOMPARE(road.eventProperties.at(2).value("blockers_count").toInt(), 3);
        QCOMPARE(road.eventProperties.at(2).value("attempt_number").toInt(), 1);

        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::alreadyStored);
        QCOMPARE(road.notified.size(), 1);
    }

    void aRowSavedDuringGenerationIsKept()
    {
        Road road;
        seedMinutes(road.fixture.storage(), QDate(2026, 3, 9), 200);
        road.setNow(at(QDate(2026, 3, 10), 9));
        const QString mine = QStringLiteral("{\"mine\":true}");
        road.generate = [&](const DailyRecapGenerationContext& context) {
            road.fixture->saveDailyStandup(context.targetDayString, mine);
            return someDraft();
        };
        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::keptExistingRow);
        QCOMPARE(road.fixture->fetchDailyStandup(QStringLiteral("2026-03-10"))->payloadJSON, mine);
        QVERIFY(road.notified.isEmpty());
        QVERIFY(!road.events.contains(QStringLiteral("daily_auto_generation_succeeded")));
    }

    void threeFailuresThenSilenceUntilTheNextDay()
    {
        Road road;
        seedMinutes(road.fixture.storage(), QDate(2026, 3, 9), 200);
        seedMinutes(road.fixture.storage(), QDate(2026, 3, 10), 200);
        road.generate = [](const DailyRecapGenerationContext&) -> DailyStandupDraft {
            throw DailyRecapGeneratorError(DailyRecapGeneratorError::Kind::emptyGeneratedContent, QStringLiteral("x"));
        };
        road.setNow(at(QDate(2026, 3, 10), 9));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::generationFailed);
        const int eventsAfterThree = road.events.size();
        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::attemptsExhausted);
        QCOMPARE(road.events.size(), eventsAfterThree);
        QCOMPARE(road.generations, 3);
        QCOMPARE(road.eventProperties.last().value("error_domain").toString(), QStringLiteral("DailyRecapGeneratorError"));

        road.setNow(at(QDate(2026, 3, 11), 9));
        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::generationFailed);
        QCOMPARE(road.fixture.settings.value(DailyRecapAttemptBudget::settingsKey()).toObject().value("count").toInt(), 1);
    }

    void providerNoneAndUnavailableUseNoAttempt()
    {
        Road road;
        seedMinutes(road.fixture.storage(), QDate(2026, 3, 9), 200);
        road.setNow(at(QDate(2026, 3, 10), 9));
        road.provider = DailyRecapProvider::none;
        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::noProvider);
        QCOMPARE(road.events, QStringList{QStringLiteral("daily_auto_generation_check_skipped")});
        QVERIFY(!road.fixture.settings.contains(DailyRecapAttemptBudget::settingsKey()));
    }

    void notUnlockedDoesNothing()
    {
        Road road;
        road.fixture.settings.setBool(QStringLiteral("isDailyUnlocked"), false);
        road.setNow(at(QDate(2026, 3, 10), 9));
        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::notUnlocked);
    }

    // start() runs a "startup" check on a worker of its own.
    void startChecksOnceAtStartup()
    {
        Road road;
        seedMinutes(road.fixture.storage(), QDate(2026, 3, 9), 200);
        road.setNow(at(QDate(2026, 3, 10), 4, 4, 30));
        road.scheduler->start();
        QTRY_COMPARE_WITH_TIMEOUT(road.notified.size(), 1, 10000);
        road.scheduler->waitUntilIdle();
        QCOMPARE(road.eventProperties.first().value("trigger").toString(), QStringLiteral("startup"));
        road.scheduler->stop();
    }

    // At quit the check under way ends though its provider does not answer
    // (a local model that is down, retried): the provider is handed the
    // check's cancellation, and the check stores and announces nothing. A
    // later check is not affected.
    void cancellingEndsTheCheckUnderWay()
    {
        Road road;
        seedMinutes(road.fixture.storage(), QDate(2026, 3, 9), 200);
        road.setNow(at(QDate(2026, 3, 10), 9));
        std::atomic<bool> asked{false};
        std::atomic<bool> endedByCancellation{false};
        road.generate = [&](const DailyRecapGenerationContext&) -> DailyStandupDraft {
            std::shared_ptr<CancellationToken> cancellation;
            {
                QMutexLocker locker(&road.mutex);
                cancellation = road.handedCancellation;
            }
            asked = true;
            // A provider that answers only to its cancellation.
            if (cancellation && !cancellation->waitFor(30))
                endedByCancellation = true;
            throw DailyRecapGeneratorError(DailyRecapGeneratorError::Kind::emptyGeneratedContent, QStringLiteral("x"));
        };
        road.scheduler->start();
        QTRY_VERIFY_WITH_TIMEOUT(asked.load(), 10000);
        road.scheduler->stop();
        road.scheduler->cancelRunningCheck();
        road.scheduler->waitUntilIdle();
        QVERIFY(endedByCancellation.load());
        QVERIFY(!road.fixture->fetchDailyStandup(QStringLiteral("2026-03-10")));
        QVERIFY(road.notified.isEmpty());
        QVERIFY(!road.events.contains(QStringLiteral("daily_auto_generation_failed")));

        road.generate = [](const DailyRecapGenerationContext&) { return someDraft(); };
        QCOMPARE(road.scheduler->runCheck(QStringLiteral("interval")), DailyRecapScheduler::Outcome::stored);
    }
};

QTEST_GUILESS_MAIN(DailyRecapSchedulerTest)
#include "tst_daily_recap_scheduler.moc"
