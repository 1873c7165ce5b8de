#include "Core/Storage/StorageManager.h"
#include "Views/Daily/DailyPageModel.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QGuiApplication>
#include <QLocale>
#include <QMutex>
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
    std::unique_ptr<DailyPageModel> model;

    explicit Page(const QDateTime& now = at(kToday, 10))
    {
        fixture.open();
        clock.set(double(now.toMSecsSinceEpoch()) / 1000.0);
        DailyRecapProviders::save(DailyRecapProvider::local, fixture.settings);
        DailyPageServices services;
        services.storage = &fixture.storage();
        services.settings = &fixture.settings;
        services.clock = &clock;
        services.zone = zone();
        services.availability = [] {
            DailyRecapAvailabilityMap map;
            map.insert(DailyRecapProvider::chatgpt, {false, QStringLiteral("Install Codex CLI before using this provider")});
            return map;
        };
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
        page.model->pageShown();
        QTRY_COMPARE(page.model->progressText(), QStringLiteral("4h 45m / 5h"));
        QVERIFY(!page.model->canRequestAccess());
        page.model->startAccessFlow();
        QTest::qWait(100);
        QCOMPARE(page.model->accessStep(), QStringLiteral("intro"));

        page.seedBatches(1);
        page.model->startAccessFlow();
        QTRY_COMPARE(page.model->progressText(), QStringLiteral("5h / 5h"));
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("notifications"));
        QCOMPARE(page.model->notificationButtonTitle(), QStringLiteral("Turn on notifications"));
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
        Page page;
        page.seedBatches(20); // yesterday: the source day
        const QString today = kToday.toString(Qt::ISODate);
        QVERIFY(page.storage().saveDailyStandup(today, generated(QStringLiteral("Stored")).toPayloadJSON()));
        page.load();
        QSemaphore asked, answer;
        page.generate = [&](const DailyRecapGenerationContext&) {
            asked.release();
            answer.acquire();
            return generated(QStringLiteral("Regenerated highlight"));
        };
        page.model->regenerate();
        QVERIFY(asked.tryAcquire(1, 20000));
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
        QCOMPARE(page.model->copyLabel(), QStringLiteral("Copied"));
        QTRY_COMPARE(page.model->copyLabel(), QStringLiteral("Copy standup update"));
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

    void returnAndBackspaceInRows()
    {
        Page page;
        page.storage().saveDailyStandup(kToday.toString(Qt::ISODate), generated(QStringLiteral("a")).toPayloadJSON());
        page.load();
        const QString first = page.model->highlights().first().toMap().value("id").toString();
        const QString added = page.model->insertBulletAfter(QStringLiteral("highlights"), first);
        QCOMPARE(page.model->highlights().size(), 2);
        QCOMPARE(page.model->highlights().at(1).toMap().value("id").toString(), added);
        QCOMPARE(page.model->removeBlankBullet(QStringLiteral("highlights"), added), first);
        QCOMPARE(page.model->highlights().size(), 1);
        QCOMPARE(page.model->removeBlankBullet(QStringLiteral("highlights"), first), QString()); // not blank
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
