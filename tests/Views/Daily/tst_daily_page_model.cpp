#include "Core/AI/LLMProviderRouting.h"
#include "Core/Storage/StorageManager.h"
#include "Views/Daily/DailyPageModel.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QGuiApplication>
#include <QLocale>
#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <ctime>
#include <stdexcept>

namespace {

QTimeZone zone() { return QTimeZone("Europe/Berlin"); }
QDateTime at(QDate day, int hour, int minute = 0) { return QDateTime(day, QTime(hour, minute), zone()); }

const QDate kToday = QDate::currentDate().addDays(-1);
const QDate kFixed(2026, 3, 10); // a Tuesday

DailyStandupDraft generated(const QString& text)
{
    DailyStandupDraft draft;
    draft.highlightsTitle = QStringLiteral("H");
    draft.tasksTitle = QStringLiteral("T");
    draft.blockersTitle = QStringLiteral("Blockers");
    draft.highlights = {{QUuid::createUuid(), text}};
    draft.generation = DailyStandupGenerationMetadata{DailyRecapProvider::local, QStringLiteral("local_llm"), {}, {}, {}};
    return draft;
}

struct Page {
    StorageFixture fixture;
    ManualClock clock;
    NotificationService::AuthorizationStatus status = NotificationService::AuthorizationStatus::notDetermined;
    int statusChecks = 0;
    QStringList events;
    QList<QVariantMap> properties;
    QStringList notified;
    QString clipboard;
    std::function<DailyStandupDraft(const DailyRecapGenerationContext&)> generate = [](const DailyRecapGenerationContext&) {
        return generated(QStringLiteral("Regenerated highlight"));
    };
    bool hosted = true;
    DailyRecapAvailabilityMap availability{
        {DailyRecapProvider::chatgpt, {false, QStringLiteral("Install Codex CLI before using this provider")}}};
    std::unique_ptr<DailyPageModel> model;

    // `storesProvider` false: a first launch, nothing chosen or set up yet.
    explicit Page(const QDateTime& now = at(kToday, 10), bool storesProvider = true, int accessRequestDelayMs = 1120)
    {
        fixture.open();
        clock.set(double(now.toMSecsSinceEpoch()) / 1000.0);
        if (storesProvider)
            DailyRecapProviders::save(DailyRecapProvider::local, fixture.settings);
        DailyPageServices services;
        services.storage = &fixture.storage();
        services.settings = &fixture.settings;
        services.clock = &clock;
        services.zone = zone();
        services.availability = [this] { return availability; };
        services.hostedServiceAvailable = [this] { return hosted; };
        services.accessRequestDelayMs = accessRequestDelayMs;
        services.generate = [this](const DailyRecapGenerationContext& context, const std::shared_ptr<CancellationToken>& token) {
            DailyStandupDraft draft = generate(context);
            // Like a real provider, a cancelled request gives no answer.
            if (token && token->isCancelled())
                throw std::runtime_error("cancelled");
            return draft;
        };
        services.authorizationStatus = [this](const std::function<void(NotificationService::AuthorizationStatus)>& done) {
            ++statusChecks;
            done(status);
        };
        services.notifyReady = [this](const QString& day) { notified << day; };
        services.capture = [this](const QString& event, const QVariantMap& p) {
            events << event;
            properties << p;
        };
        services.setClipboard = [this](const QString& text) { clipboard = text; };
        services.saveDelayMs = 250;
        services.transientResetMs = 100;
        model = std::make_unique<DailyPageModel>(services);
    }
    // The page's counts, availability probes and regenerations run on the
    // global pool and are not waited for by the model: none may outlive the
    // storage and the services above, nor may their queued events.
    ~Page()
    {
        model.reset();
        drainGlobalPool();
    }
    StorageManager& storage() { return fixture.storage(); }
    // Reads the shown day on the worker and waits for it to come back.
    void load()
    {
        model->refreshDay();
        QTRY_VERIFY(model->isDayLoaded());
    }
    void seedBatches(int count)
    {
        for (int i = seeded; i < seeded + count; ++i)
            TimelineSeed(storage()).card(at(kToday.addDays(-1), 9).addSecs(i * 900), at(kToday.addDays(-1), 9).addSecs((i + 1) * 900),
                                         QStringLiteral("Wrote the plan"), QStringLiteral("Work"));
        seeded += count;
        // Batch statuses reach the database through the storage's writer.
        QTRY_COMPARE(storage().countCompletedAnalysisBatchesForWeeklyAccess(), seeded);
    }
    int seeded = 0;
    // Today stored as "Stored", yesterday's cards as the source, and a
    // regeneration started whose answer waits for `answer`.
    bool startHeldRegeneration(QSemaphore& answer)
    {
        seedBatches(20);
        if (!storage().saveDailyStandup(kToday.toString(Qt::ISODate), generated(QStringLiteral("Stored")).toPayloadJSON()))
            return false;
        load();
        auto asked = std::make_shared<QSemaphore>();
        generate = [asked, &answer](const DailyRecapGenerationContext&) {
            asked->release();
            answer.acquire();
            return generated(QStringLiteral("Regenerated highlight"));
        };
        model->regenerate();
        return asked->tryAcquire(1, 20000);
    }
    QString stored(const QString& day)
    {
        const auto entry = storage().fetchDailyStandup(day);
        return entry ? entry->payloadJSON : QString();
    }
    std::optional<QDateTime> updatedAt(const QString& day)
    {
        const auto entry = storage().fetchDailyStandup(day);
        return entry ? entry->updatedAt : std::nullopt;
    }
};

} // namespace

class DailyPageModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void accessNeedsTwentyBatchesAndSkipsTheNotificationStepWithAServer()
    {
        Page page;
        page.seedBatches(19);
        // Until the batches are counted the page can tell neither way.
        QVERIFY(!page.model->accessKnown());
        page.model->pageShown();
        QTRY_VERIFY(page.model->accessKnown());
        QTRY_COMPARE(page.model->progressText(), QStringLiteral("4h 45m / 5h"));
        QVERIFY(!page.model->canRequestAccess());
        page.model->startAccessFlow();
        QTest::qWait(100);
        QCOMPARE(page.model->accessStep(), QStringLiteral("intro"));

        page.seedBatches(1);
        page.model->startAccessFlow();
        QTRY_COMPARE(page.model->progressText(), QStringLiteral("5h / 5h"));
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("notifications"));
        QCOMPARE(page.model->notificationButtonTitle(), QStringLiteral("Check again"));
        // Without a server the button only checks again.
        const int checks = page.statusChecks;
        page.model->handleNotificationAction();
        QCOMPARE(page.statusChecks, checks + 1);
        QCOMPARE(page.model->accessStep(), QStringLiteral("notifications"));
        // A server appears: the next check moves on.
        page.status = NotificationService::AuthorizationStatus::authorized;
        page.model->handleNotificationAction();
        QCOMPARE(page.model->accessStep(), QStringLiteral("provider"));

        Page withServer;
        withServer.status = NotificationService::AuthorizationStatus::authorized;
        withServer.seedBatches(20);
        withServer.model->pageShown();
        withServer.model->startAccessFlow();
        QTRY_COMPARE(withServer.model->accessStep(), QStringLiteral("provider"));
    }

    void providerRowsAndContinue()
    {
        Page page;
        page.model->refreshProviderAvailability();
        QVERIFY(!page.model->canContinue()); // the first snapshot is not in yet
        QTRY_VERIFY(!page.model->isRefreshingProviders());
        const QVariantList rows = page.model->providerRows();
        QCOMPARE(rows.size(), 6);
        QStringList names;
        for (const QVariant& row : rows)
            names << row.toMap().value("name").toString();
        QCOMPARE(names, QStringList({"Ombrix backend", "Claude", "ChatGPT", "Gemini", "Local", "No provider"}));
        QVERIFY(page.model->canContinue());
        page.model->selectProvider(QStringLiteral("chatgpt"));
        QVERIFY(!page.model->canContinue());
        QCOMPARE(page.fixture.settings.stringValue(DailyRecapProviders::settingsKey()), std::optional<QString>("chatgpt"));
        QCOMPARE(page.events.last(), QStringLiteral("daily_provider_selected"));
        QCOMPARE(page.properties.last().value("daily_runtime").toString(), QStringLiteral("chat_cli"));
    }

    void theNotificationStepSaysWhatToDoOnThisDesktop_data()
    {
        QTest::addColumn<NotificationService::AuthorizationStatus>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        using Status = NotificationService::AuthorizationStatus;
        QTest::newRow("no server") << Status::notDetermined << "No notification server is running" << "Check again";
        QTest::newRow("turned off") << Status::denied << "notification settings" << "Check again";
        QTest::newRow("a server answers") << Status::authorized << "already enabled" << "Opening Daily...";
    }
    void theNotificationStepSaysWhatToDoOnThisDesktop()
    {
        QFETCH(NotificationService::AuthorizationStatus, status);
        QFETCH(QString, message);
        QFETCH(QString, button);
        Page page;
        page.status = status;
        page.model->recheckNotifications();
        QVERIFY2(page.model->notificationMessage().contains(message), qPrintable(page.model->notificationMessage()));
        QCOMPARE(page.model->notificationButtonTitle(), button);
        for (const QString& text : {page.model->notificationMessage(), page.model->notificationButtonTitle()})
            QVERIFY2(!text.contains(QLatin1String("System Settings")), qPrintable(text));
    }

    // The page is made at launch, before the first set-up: the provider set
    // up then (Claude Code) is the picker's first choice, not the analysis
    // default the launch saw.
    void theFirstChoiceFollowsTheProviderSetUpAfterLaunch()
    {
        Page page(at(kToday, 10), false);
        page.status = NotificationService::AuthorizationStatus::authorized;
        page.availability.insert(DailyRecapProvider::gemini, {false, QStringLiteral("Add a Gemini API key before using this provider")});
        page.availability.insert(DailyRecapProvider::claude, {true, QStringLiteral("Claude Code")});
        QVERIFY(!page.fixture.settings.contains(DailyRecapProviders::settingsKey()));
        QVERIFY(!page.fixture.settings.contains(LLMProviderRoutingStore::storageKey()));
        LLMProviderRoutingStore::save(LLMProviderRouting(LLMProviderRouting::currentSchemaVersion, LLMProviderID::claude),
                                      page.fixture.settings);
        page.seedBatches(20);
        page.model->pageShown();
        page.model->startAccessFlow();
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("provider"));
        QTRY_VERIFY(!page.model->isRefreshingProviders());
        QCOMPARE(page.model->selectedProvider(), QStringLiteral("claude"));
        QVERIFY(page.model->canContinue());
    }

    void thePickerOffersWhatThisBuildCanUse_data()
    {
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("with a hosted service") << true << QStringList{"ombrix", "claude", "chatgpt", "gemini", "local", "none"};
        QTest::newRow("without one") << false << QStringList{"claude", "chatgpt", "gemini", "local", "none"};
    }
    void thePickerOffersWhatThisBuildCanUse()
    {
        QFETCH(bool, hosted);
        QFETCH(QStringList, rows);
        Page page;
        page.hosted = hosted;
        page.model->pageShown();
        QStringList raw;
        for (const QVariant& row : page.model->providerRows())
            raw << row.toMap().value("raw").toString();
        QCOMPARE(raw, rows);
        page.model->selectProvider(QStringLiteral("ombrix"));
        QCOMPARE(page.model->selectedProvider(), hosted ? QStringLiteral("ombrix") : QStringLiteral("local"));
    }

    void theRequestButtonGoesOnOnceAfterItsDelay()
    {
        Page page;
        page.status = NotificationService::AuthorizationStatus::authorized;
        page.seedBatches(19);
        page.model->pageShown();
        QTRY_COMPARE(page.model->progressText(), QStringLiteral("4h 45m / 5h"));
        page.model->requestAccess(); // not enough data: nothing
        QVERIFY(!page.model->accessRequestGranted());
        QCOMPARE(page.model->confettiTrigger(), 0);

        page.seedBatches(1);
        page.model->refreshAccessProgress();
        QTRY_VERIFY(page.model->canRequestAccess());
        QElapsedTimer tap;
        tap.start();
        page.model->requestAccess();
        // The look and the confetti at once, the next step later; a second tap changes nothing.
        QVERIFY(page.model->accessRequestGranted());
        QCOMPARE(page.model->confettiTrigger(), 1);
        page.model->requestAccess();
        QCOMPARE(page.model->confettiTrigger(), 1);
        QCOMPARE(page.model->accessStep(), QStringLiteral("intro"));
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("provider"));
        QVERIFY(tap.elapsed() >= 1100);
        QCOMPARE(page.events.count(QStringLiteral("daily_access_requested")), 1);
    }

    void leavingTheTabDropsThePendingRequest()
    {
        Page page(at(kToday, 10), true, 50);
        page.seedBatches(20);
        page.model->pageShown();
        QTRY_VERIFY(page.model->canRequestAccess());
        page.model->requestAccess();
        QVERIFY(page.model->accessRequestGranted());
        page.model->pageHidden();
        QVERIFY(!page.model->hasPendingAccessRequest());
        QVERIFY(!page.model->accessRequestGranted()); // the intro shown next starts idle
        QCOMPARE(page.model->accessStep(), QStringLiteral("intro"));
    }

    void continueUnlocksAndWritesTodaysStandup()
    {
        Page page;
        page.seedBatches(20); // yesterday: 5 hours
        page.model->pageShown();
        page.model->startAccessFlow();
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("notifications"));
        QTRY_VERIFY(!page.model->isRefreshingProviders());
        page.model->selectProvider(QStringLiteral("local"));
        page.model->finishProviderOnboarding();
        QVERIFY(page.fixture.settings.boolValue(QStringLiteral("isDailyUnlocked"), false));
        QVERIFY(page.model->showsUnlockedContent());
        QTRY_COMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::regenerated);
        QCOMPARE(page.model->draft().highlights.first().text, QStringLiteral("Regenerated highlight"));
        QVERIFY(page.stored(kToday.toString(Qt::ISODate)).contains(QLatin1String("Regenerated highlight")));
        QCOMPARE(page.notified, QStringList{kToday.toString(Qt::ISODate)});
        QTRY_COMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::idle);
    }

    void loadingWritesNothingAndEditsAreSavedOnce()
    {
        Page page;
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), generated(QStringLiteral("Stored")).toPayloadJSON());
        const QString before = page.stored(kToday.toString(Qt::ISODate));
        const auto updated = page.updatedAt(kToday.toString(Qt::ISODate));
        QSignalSpy saved(page.model.get(), &DailyPageModel::draftSaved);
        page.load();
        QCOMPARE(page.model->draft().highlights.first().text, QStringLiteral("Stored"));
        QCOMPARE(page.model->draft().generation->provider, DailyRecapProvider::local);
        QTest::qWait(400);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(page.stored(kToday.toString(Qt::ISODate)), before);
        QCOMPARE(page.updatedAt(kToday.toString(Qt::ISODate)), updated);

        const QString id = page.model->highlights().first().toMap().value("id").toString();
        for (int i = 0; i < 5; ++i) {
            page.model->setBulletText(QStringLiteral("highlights"), id, QStringLiteral("Stored, edited %1").arg(i));
            QTest::qWait(50);
        }
        QVERIFY(page.model->hasPendingSave());
        QTRY_COMPARE(saved.count(), 1);
        page.model->waitForWrites();
        QVERIFY(page.stored(kToday.toString(Qt::ISODate)).contains(QLatin1String("Stored, edited 4")));
    }

    void aPendingSaveIsWrittenWhenTheDayChanges()
    {
        Page page;
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), generated(QStringLiteral("Today")).toPayloadJSON());
        page.load();
        const QString id = page.model->highlights().first().toMap().value("id").toString();
        const QString added = page.model->insertBulletAfter(QStringLiteral("highlights"), id);
        page.model->setBulletText(QStringLiteral("highlights"), added, QStringLiteral("Typed just before moving"));
        page.model->shiftDate(-1);
        QCOMPARE(page.model->dayString(), kToday.addDays(-1).toString(Qt::ISODate));
        page.model->waitForWrites();
        QVERIFY(page.stored(kToday.toString(Qt::ISODate)).contains(QLatin1String("Typed just before moving")));
    }

    void anUnreadableRowIsNeverReplaced()
    {
        Page page;
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), QStringLiteral("{\"from\":\"a newer version\"}"));
        page.load();
        QVERIFY(page.model->hasPersistedEntry());
        const QString id = page.model->highlights().first().toMap().value("id").toString();
        QSignalSpy saved(page.model.get(), &DailyPageModel::draftSaved);
        page.model->setBulletText(QStringLiteral("highlights"), id, QStringLiteral("edit"));
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(1).toBool(), false);
        QCOMPARE(page.stored(kToday.toString(Qt::ISODate)), QStringLiteral("{\"from\":\"a newer version\"}"));
        QCOMPARE(page.model->saveFailureText(), QStringLiteral("Couldn't save your changes to this standup."));
    }

    void aFailedSaveShowsALineUntilASaveSucceeds()
    {
        Page page;
        const QString today = kToday.toString(Qt::ISODate);
        QVERIFY(page.storage().saveDailyStandup(today, generated(QStringLiteral("a")).toPayloadJSON()));
        page.load();
        const QString id = page.model->highlights().first().toMap().value("id").toString();
        QSignalSpy saved(page.model.get(), &DailyPageModel::draftSaved);
        page.storage().timedWrite(QStringLiteral("test"), [](Connection& db) {
            db.execute(QStringLiteral("ALTER TABLE daily_standup_entries RENAME TO away"));
        });
        QVERIFY(!page.storage().saveDailyStandup(today, QStringLiteral("{}")));
        page.model->setBulletText(QStringLiteral("highlights"), id, QStringLiteral("lost"));
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(1).toBool(), false);
        QVERIFY(!page.model->saveFailureText().isEmpty());
        page.storage().timedWrite(QStringLiteral("test"), [](Connection& db) {
            db.execute(QStringLiteral("ALTER TABLE away RENAME TO daily_standup_entries"));
        });
        page.model->setBulletText(QStringLiteral("highlights"), id, QStringLiteral("kept"));
        QTRY_COMPARE(saved.count(), 2);
        QCOMPARE(saved.last().at(1).toBool(), true);
        QCOMPARE(page.model->saveFailureText(), QString());
        QVERIFY(page.stored(today).contains(QLatin1String("kept")));
    }

    void theDaysWorkflowComesWithItsLoad()
    {
        Page page;
        page.seedBatches(20); // yesterday, 09:00 to 14:00
        page.load();
        QCOMPARE(page.model->workflow()->totalsTitle(), QStringLiteral("Today's total so far"));
        QCOMPARE(page.model->workflow()->rows().size(), 4); // placeholders: nothing today
        QVERIFY(page.model->workflow()->totals().isEmpty());
        // Two moves in a row: only the newest day's load applies.
        page.model->shiftDate(-1);
        QVERIFY(!page.model->isDayLoaded());
        page.model->shiftDate(-1);
        page.model->shiftDate(1);
        QTRY_VERIFY(page.model->isDayLoaded());
        QCOMPARE(page.model->workflow()->totalsTitle(), QStringLiteral("Yesterday's total"));
        QCOMPARE(page.model->workflow()->rows().size(), 1);
        QCOMPARE(page.model->workflow()->totals().first().toMap().value("duration").toString(), QStringLiteral("5h"));
        QVERIFY(!page.model->sourceDay()); // the days before yesterday are empty
    }

    void relevantTimelineUpdates_data()
    {
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<bool>("relevant");
        QTest::newRow("the shown day") << 0 << true;
        QTest::newRow("one back") << 1 << true;
        QTest::newRow("three back") << 3 << true;
        QTest::newRow("four back") << 4 << false;
        QTest::newRow("a later day") << -1 << false;
    }
    void relevantTimelineUpdates()
    {
        QFETCH(int, daysBack);
        QFETCH(bool, relevant);
        Page page(at(kFixed, 10));
        page.model->setSelectedDate(at(kFixed, 12));
        QCOMPARE(page.model->isRelevantTimelineDayUpdate(kFixed.addDays(-daysBack).toString(Qt::ISODate)), relevant);
    }

    void placeholdersAreNotStoredUnedited()
    {
        Page page;
        page.load();
        QCOMPARE(page.model->draft(), DailyStandupDraft::insufficientHistory());
        QSignalSpy saved(page.model.get(), &DailyPageModel::draftSaved);
        page.model->setBlockersBody(page.model->blockersBody()); // no change, no save
        QTest::qWait(350);
        QCOMPARE(saved.count(), 0);
    }

    void aFailedWriteIsNoSuccess()
    {
        Page page;
        page.seedBatches(20);
        page.load();
        QTRY_VERIFY(true);
        page.storage().timedWrite(QStringLiteral("test"), [](Connection& db) { db.execute(QStringLiteral("DROP TABLE daily_standup_entries")); });
        page.model->regenerate();
        QTRY_COMPARE(page.events.contains(QStringLiteral("daily_generation_failed")), true);
        const qsizetype at = page.events.indexOf(QStringLiteral("daily_generation_failed"));
        QCOMPARE(page.properties.at(at).value("reason").toString(), QStringLiteral("db_write_failed"));
        QTRY_COMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::idle);
        QVERIFY(!page.events.contains(QStringLiteral("daily_standup_regenerated")));
        QVERIFY(page.notified.isEmpty());
        QCOMPARE(page.model->draft(), DailyStandupDraft::defaultDraft());
    }

    // A run goes on for the day it was started for when the person moves to
    // another day: it is stored there and announced, but never over an edit
    // of that day saved meanwhile.
    void aDayChangeDuringRegeneration_data()
    {
        QTest::addColumn<bool>("editedBeforeMoving");
        QTest::newRow("the day left as it was") << false;
        QTest::newRow("an edit saved meanwhile") << true;
    }
    void aDayChangeDuringRegeneration()
    {
        QFETCH(bool, editedBeforeMoving);
        QSemaphore answer; // outlives the page and its run
        Page page;
        const QString today = kToday.toString(Qt::ISODate);
        QVERIFY(page.startHeldRegeneration(answer));
        if (editedBeforeMoving) {
            const QString id = page.model->highlights().first().toMap().value("id").toString();
            page.model->setBulletText(QStringLiteral("highlights"), id, QStringLiteral("Stored, then edited"));
        }
        page.model->shiftDate(-1); // writes the pending edit
        page.model->waitForWrites();
        QCOMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::idle);
        answer.release();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();

        const std::optional<DailyStandupDraft> stored = DailyStandupDraft::fromPayloadJSON(page.stored(today));
        QVERIFY(stored);
        QCOMPARE(stored->highlights.first().text,
                 editedBeforeMoving ? QStringLiteral("Stored, then edited") : QStringLiteral("Regenerated highlight"));
        QCOMPARE(page.notified, editedBeforeMoving ? QStringList() : QStringList{today});
        // The page shows the day it moved to.
        QCOMPARE(page.model->dayString(), kToday.addDays(-1).toString(Qt::ISODate));
        QVERIFY(page.model->draft().highlights.isEmpty()
                || page.model->draft().highlights.first().text != QStringLiteral("Regenerated highlight"));
    }

    // Typing while a regeneration runs keeps what was typed, on the page and
    // in the store, whenever the run ends.
    void typingDuringRegenerationWins()
    {
        QSemaphore answer; // outlives the page and its run
        Page page;
        const QString today = kToday.toString(Qt::ISODate);
        QVERIFY(page.startHeldRegeneration(answer));
        const QString id = page.model->highlights().first().toMap().value("id").toString();
        page.model->setBulletText(QStringLiteral("highlights"), id, QStringLiteral("Typed meanwhile"));
        QCOMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::idle);
        answer.release();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QTRY_VERIFY(!page.model->hasPendingSave());
        page.model->waitForWrites();

        QCOMPARE(page.model->draft().highlights.first().text, QStringLiteral("Typed meanwhile"));
        const std::optional<DailyStandupDraft> stored = DailyStandupDraft::fromPayloadJSON(page.stored(today));
        QVERIFY(stored);
        QCOMPARE(stored->highlights.first().text, QStringLiteral("Typed meanwhile"));
    }

    void regenerationWithoutRecentActivity()
    {
        Page page;
        page.load();
        page.model->regenerate();
        QCOMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::noData);
        QCOMPARE(page.properties.last().value("reason").toString(), QStringLiteral("not_enough_recent_activity"));
    }

    void copiedText_data()
    {
        QTest::addColumn<QStringList>("highlights");
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<QString>("blockers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing usable") << QStringList{DailyStandupPlaceholder::notGeneratedMessage().toLower()} << QStringList{}
                                        << DailyStandupPlaceholder::notGeneratedMessage()
                                        << "Highlights from Yesterday\n- None right now\n\nTasks for Today\n- None right now\n\nBlockers\n- None right now";
        QTest::newRow("mixed") << QStringList{"A", "   "} << QStringList{" B\n"} << "C\n\n  \r\nD"
                               << "Highlights from Yesterday\n- A\n\nTasks for Today\n- B\n\nBlockers\n- C\n- D";
    }
    void copiedText()
    {
        QFETCH(QStringList, highlights);
        QFETCH(QStringList, tasks);
        QFETCH(QString, blockers);
        QFETCH(QString, expected);
        DailyStandupDraft draft;
        for (const QString& text : highlights)
            draft.highlights.append({QUuid::createUuid(), text});
        for (const QString& text : tasks)
            draft.tasks.append({QUuid::createUuid(), text});
        draft.blockersBody = blockers;
        QCOMPARE(DailyPageModel::copyText(draft, QStringLiteral("Highlights from Yesterday"), QStringLiteral("Tasks for Today")),
                 expected);
    }

    void copyFillsTheClipboard()
    {
        Page page;
        page.load();
        const QString text = page.model->copyStandup();
        QCOMPARE(page.clipboard, text);
        QVERIFY(text.startsWith(QLatin1String("Recent highlights\n")));
        // The label and what a screen reader hears, copied and two seconds later.
        QCOMPARE(page.model->copyLabel(), QStringLiteral("Copied"));
        QCOMPARE(page.model->copyAccessibleName(), QStringLiteral("Copied standup update"));
        QTRY_COMPARE(page.model->copyLabel(), QStringLiteral("Copy standup update"));
        QCOMPARE(page.model->copyAccessibleName(), QStringLiteral("Copy standup update"));
    }

    void bulletMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        QTest::newRow("down") << 0 << 2 << "bca";
        QTest::newRow("up") << 2 << 0 << "cab";
        QTest::newRow("neighbour") << 1 << 2 << "acb";
        QTest::newRow("onto itself") << 1 << 1 << "abc";
    }
    void bulletMoves()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, order);
        Page page;
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), [] {
            DailyStandupDraft draft = generated(QStringLiteral("a"));
            draft.highlights << DailyBulletItem{QUuid::createUuid(), QStringLiteral("b")}
                             << DailyBulletItem{QUuid::createUuid(), QStringLiteral("c")};
            return draft.toPayloadJSON();
        }());
        page.load();
        const QVariantList before = page.model->highlights();
        page.model->moveBullet(QStringLiteral("highlights"), before.at(from).toMap().value("id").toString(),
                               before.at(to).toMap().value("id").toString());
        QString texts;
        for (const QVariant& item : page.model->highlights())
            texts += item.toMap().value("text").toString();
        QCOMPARE(texts, order);
    }

    void returnAndAddItemInRows()
    {
        Page page;
        DailyStandupDraft draft = generated(QStringLiteral("a"));
        draft.highlights << DailyBulletItem{QUuid::createUuid(), QStringLiteral("b")};
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), draft.toPayloadJSON());
        page.load();
        const QString first = page.model->highlights().first().toMap().value("id").toString();
        // Return in a row: a new empty row right after it.
        const QString added = page.model->insertBulletAfter(QStringLiteral("highlights"), first);
        QCOMPARE(page.model->highlights().at(1).toMap().value("id").toString(), added);
        // "Add item": at the end, wherever the focus is.
        const QString appended = page.model->insertBulletAfter(QStringLiteral("highlights"), QString());
        QCOMPARE(page.model->highlights().size(), 4);
        QCOMPARE(page.model->highlights().last().toMap().value("id").toString(), appended);
        QCOMPARE(page.model->highlightsModel()->count(), 4);
    }

    void backspaceInARow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("removed");
        QTest::newRow("empty") << "" << int(Qt::NoModifier) << true;
        QTest::newRow("only spaces") << "   " << int(Qt::NoModifier) << true;
        QTest::newRow("a line break and a tab") << "\n\t" << int(Qt::NoModifier) << true;
        QTest::newRow("text") << "a" << int(Qt::NoModifier) << false;
        QTest::newRow("shift") << "" << int(Qt::ShiftModifier) << false;
        QTest::newRow("control") << "" << int(Qt::ControlModifier) << false;
        QTest::newRow("alt") << "" << int(Qt::AltModifier) << false;
        QTest::newRow("meta") << "" << int(Qt::MetaModifier) << false;
        QTest::newRow("keypad") << "" << int(Qt::KeypadModifier) << false;
        QTest::newRow("alt gr") << "" << int(Qt::GroupSwitchModifier) << false;
    }
    void backspaceInARow()
    {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(bool, removed);
        Page page;
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), generated(QStringLiteral("kept")).toPayloadJSON());
        page.load();
        const QString id = page.model->insertBulletAfter(QStringLiteral("tasks"), QString());
        page.model->setBulletText(QStringLiteral("tasks"), id, text);
        QCOMPARE(page.model->backspaceInBullet(QStringLiteral("tasks"), id, modifiers), removed);
        // The row goes after the key, not during it.
        QCOMPARE(page.model->tasks().size(), 1);
        QTRY_COMPARE(page.model->tasks().size(), removed ? 0 : 1); // the last row too
        QCOMPARE(page.model->tasksModel()->count(), removed ? 0 : 1);
        QCOMPARE(page.model->highlights().size(), 1);
    }

    void aPostedRemovalChecksTheRowAgain()
    {
        Page page;
        page.load();
        const QString a = page.model->insertBulletAfter(QStringLiteral("highlights"), QString());
        const QString b = page.model->insertBulletAfter(QStringLiteral("highlights"), QString());
        const int before = int(page.model->highlights().size());
        // Typed into before the removal runs: it stays.
        QVERIFY(page.model->backspaceInBullet(QStringLiteral("highlights"), a, Qt::NoModifier));
        page.model->setBulletText(QStringLiteral("highlights"), a, QStringLiteral("x"));
        // Moved before the removal runs: still found by its id.
        QVERIFY(page.model->backspaceInBullet(QStringLiteral("highlights"), b, Qt::NoModifier));
        QVERIFY(page.model->moveBullet(QStringLiteral("highlights"), b, page.model->highlights().first().toMap().value("id").toString()));
        QTRY_COMPARE(int(page.model->highlights().size()), before - 1);
        QStringList ids;
        for (const QVariant& item : page.model->highlights())
            ids << item.toMap().value("id").toString();
        QVERIFY(ids.contains(a));
        QVERIFY(!ids.contains(b));
    }

    void dropsBelowTheRowsMoveToTheEnd_data()
    {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<QString>("order");
        QTest::newRow("first") << 0 << "bcda";
        QTest::newRow("middle") << 1 << "acdb";
        QTest::newRow("already last") << 3 << "abcd";
    }
    void dropsBelowTheRowsMoveToTheEnd()
    {
        QFETCH(int, dragged);
        QFETCH(QString, order);
        Page page;
        DailyStandupDraft draft = generated(QStringLiteral("a"));
        for (const char* text : {"b", "c", "d"})
            draft.tasks << DailyBulletItem{QUuid::createUuid(), QString::fromLatin1(text)};
        draft.tasks.prepend(DailyBulletItem{QUuid::createUuid(), QStringLiteral("a")});
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), draft.toPayloadJSON());
        page.load();
        const QString id = page.model->tasks().at(dragged).toMap().value("id").toString();
        QCOMPARE(page.model->moveBulletToEnd(QStringLiteral("tasks"), id), dragged != 3);
        QString texts;
        for (const QVariant& item : page.model->tasks())
            texts += item.toMap().value("text").toString();
        QCOMPARE(texts, order);
        QCOMPARE(page.model->draft().highlights.size(), 1);
    }

    void blockersAreKeptAsTyped()
    {
        Page page;
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), generated(QStringLiteral("a")).toPayloadJSON());
        page.load();
        page.model->setBlockersTitle(QString());
        QCOMPARE(page.model->draftBlockersTitle(), QString()); // the placeholder shows, nothing is put in
        page.model->setBlockersTitle(QStringLiteral("  Waiting on "));
        page.model->setBlockersBody(QStringLiteral("  legal\n\n review  "));
        QVERIFY(page.model->hasPendingSave());
        page.model->pageHidden(); // writes what is pending
        page.model->waitForWrites();
        const auto stored = DailyStandupDraft::fromPayloadJSON(page.stored(kToday.toString(Qt::ISODate)));
        QVERIFY(stored);
        QCOMPARE(stored->blockersTitle, QStringLiteral("  Waiting on "));
        QCOMPARE(stored->blockersBody, QStringLiteral("  legal\n\n review  "));
    }

    void dayLabelsAndTitles_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("label");
        QTest::newRow("10:00 today") << at(kFixed, 10) << kFixed << "Today";
        QTest::newRow("10:00 yesterday") << at(kFixed, 10) << kFixed.addDays(-1) << "Yesterday";
        QTest::newRow("10:00 three back") << at(kFixed, 10) << kFixed.addDays(-3) << "Saturday";
        QTest::newRow("10:00 a week back") << at(kFixed, 10) << kFixed.addDays(-7) << "Tuesday, March 3";
        QTest::newRow("02:00 the day before is today") << at(kFixed, 2) << kFixed.addDays(-1) << "Today";
        QTest::newRow("02:00 two back is yesterday") << at(kFixed, 2) << kFixed.addDays(-2) << "Yesterday";
    }
    void dayLabelsAndTitles()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDate, day);
        QFETCH(QString, label);
        QCOMPARE(DailyPageModel::dayLabel(at(day, 4), now, zone()), label);
    }

    // Day titles, weekday labels and the days of the workflow and totals
    // titles follow the person's locale.
    void daysInThePersonsLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        Page page(at(kFixed, 10));
        page.model->setSelectedDate(at(kFixed, 12));
        QCOMPARE(page.model->dateTitle(), QStringLiteral("Today, 10. März"));
        page.model->setSelectedDate(at(kFixed.addDays(-7), 12));
        QCOMPARE(page.model->dateTitle(), QStringLiteral("Dienstag, 3. März"));
        QCOMPARE(page.model->workflowTitle(), QStringLiteral("Your workflow on Di., 3. März"));
        QCOMPARE(DailyPageModel::dayLabel(at(kFixed.addDays(-3), 4), at(kFixed, 10), zone()), QStringLiteral("Samstag"));
        QCOMPARE(DailyPageModel::dayLabel(at(kFixed.addDays(-8), 4), at(kFixed, 10), zone()), QStringLiteral("Montag, 2. März"));
        QTRY_VERIFY(page.model->isDayLoaded());
        QCOMPARE(page.model->workflow()->totalsTitle(), QStringLiteral("Total for Di., 3. März"));
    }

    // Another time of the same logical day reloads the day, and a running
    // regeneration goes on.
    void anotherTimeOfTheSameDayReloads()
    {
        Page page;
        page.seedBatches(20); // yesterday: the source day
        QSemaphore release;
        page.generate = [&release](const DailyRecapGenerationContext&) {
            release.acquire();
            return generated(QStringLiteral("Regenerated highlight"));
        };
        page.model->setSelectedDate(at(kToday, 9));
        QTRY_VERIFY(page.model->isDayLoaded());
        QVERIFY(page.model->workflow()->totals().isEmpty());
        page.model->regenerate();
        QCOMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::regenerating);
        TimelineSeed(page.storage()).card(at(kToday, 9), at(kToday, 10), QStringLiteral("Wrote the notes"), QStringLiteral("Work"));
        page.model->setSelectedDate(at(kToday, 15));
        QTRY_COMPARE(page.model->workflow()->totals().size(), 1);
        QCOMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::regenerating);
        release.release();
        QTRY_COMPARE(page.model->regenerateState(), DailyPageModel::RegenerateState::regenerated);
    }

    void titleAtTwoInTheMorning()
    {
        Page page(at(kToday, 2, 30));
        page.model->setSelectedDate(at(kToday, 2, 30));
        QCOMPARE(page.model->dateTitle(),
                 QStringLiteral("Today, ") + QLocale(QLocale::English).toString(kToday.addDays(-1), QStringLiteral("MMMM d")));
        QVERIFY(!page.model->canGoForward());
        QCOMPARE(page.model->dayString(), kToday.addDays(-1).toString(Qt::ISODate));
    }
};

QTEST_MAIN(DailyPageModelTest)
#include "tst_daily_page_model.moc"
