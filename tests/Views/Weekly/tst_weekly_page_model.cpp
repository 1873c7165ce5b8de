// The Weekly page's model over a real storage: the readiness gate, the entry
// week searched off the GUI thread, week navigation and its loads, the data
// banner, and the notify button against a notifier of the test's own.

#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "Views/Weekly/WeeklyPageModel.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

namespace {

QDateTime local(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }

// Keeps what it is asked and answers when the test says so.
class HeldNotifier final : public WeeklyUnlockNotifier {
public:
    void schedule(const QDateTime& due, std::function<void(Result)> done) override
    {
        dues.append(due);
        pending = std::move(done);
    }
    void cancel() override { ++cancels; }
    Authorization authorization() const override { return Authorization::notDetermined; }
    void answer(Result result)
    {
        auto done = std::move(pending);
        pending = nullptr;
        done(result);
    }

    QList<QDateTime> dues;
    std::function<void(Result)> pending;
    int cancels = 0;
};

} // namespace

class TestWeeklyPageModel : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<StorageFixture>();
        m_fixture->open();
        m_clock = std::make_unique<ManualClock>(double(local(10, 28, 14).toSecsSinceEpoch()));
        m_loader = std::make_unique<WeeklyDashboardLoader>(m_fixture->storage(), [this] { return m_categories; },
                                                           m_clock->now());
        m_notifier = std::make_unique<HeldNotifier>();
    }
    void cleanup()
    {
        m_page.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        m_loader.reset();
        m_fixture.reset();
        m_categories.clear();
    }

    void gate_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("analyzed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("manualLock");
        QTest::addColumn<bool>("locked");
        QTest::newRow("119 batches") << 119 << 0 << 5 << false << true;
        QTest::newRow("120 batches") << 120 << 0 << 0 << false << false;
        QTest::newRow("completed and analyzed both count") << 60 << 60 << 0 << false << false;
        QTest::newRow("the manual lock holds") << 130 << 0 << 0 << true << true;
    }
    void gate()
    {
        QFETCH(int, completed);
        QFETCH(int, analyzed);
        QFETCH(int, failed);
        QFETCH(bool, manualLock);
        TimelineSeed seed(m_fixture->storage());
        seed.batches(completed, local(9, 1, 9));
        seed.batches(analyzed, local(9, 8, 9), QStringLiteral("analyzed"));
        seed.batches(failed, local(9, 15, 9), QStringLiteral("failed"));
        if (manualLock)
            m_fixture->settings.setBool(WeeklyPageModel::kManualLockKey, true);

        WeeklyPageModel& page = showPage();
        QTEST(page.isLocked(), "locked");
        QCOMPARE(page.isReady(), completed + analyzed >= 120);
        if (!page.isLocked()) {
            QVERIFY(m_notifier->cancels > 0); // a kept ready notice goes once unlocked
            return;
        }
        if (!manualLock) {
            QCOMPARE(page.accessRecordedText(), QStringLiteral("29h 45m / 30h"));
            QCOMPARE(page.notifyButtonTitle(), QStringLiteral("Notify me when ready"));
            return;
        }
        // Past the count but held: the button opens the page and clears the setting.
        QCOMPARE(m_notifier->cancels, 0);
        QCOMPARE(page.notifyButtonTitle(), QStringLiteral("View Weekly"));
        QVERIFY(page.notifyButtonEnabled());
        QSignalSpy loads(m_loader.get(), &WeeklyDashboardLoader::snapshotChanged);
        page.notify();
        QVERIFY(!page.isLocked());
        QVERIFY(!m_fixture->settings.contains(WeeklyPageModel::kManualLockKey));
        QCOMPARE(m_notifier->cancels, 1);
        QVERIFY(m_notifier->dues.isEmpty());
        QVERIFY(loads.wait(10000)); // the dashboard loads once shown
    }

    void entryWeekNavigationAndBanner()
    {
        seedThreeWeeks();
        WeeklyPageModel& page = showPage(false);
        QVERIFY(page.isLoading()); // the search runs off the GUI thread meanwhile
        QVERIFY(page.isSearchingEntryWeek());
        QSignalSpy settled(&page, &WeeklyPageModel::entryWeekSettled);
        QVERIFY(settled.wait(10000));
        // The current week is thin (300 minutes): the newest week with 900 opens.
        QCOMPARE(page.week().weekStart, local(10, 19, 4));
        QCOMPARE(page.title(), page.week().title());
        QVERIFY(page.title().contains(QStringLiteral("October 19")));
        QVERIFY(page.canNavigateForward());
        QTRY_VERIFY_WITH_TIMEOUT(page.hasRecordedMinutes(), 10000);
        QCOMPARE(page.recordedMinutes(), qint64(900));
        QVERIFY(!page.showsBanner());

        page.showNextWeek();
        QCOMPARE(page.week().weekStart, local(10, 26, 4));
        QVERIFY(!page.canNavigateForward());
        QVERIFY(!page.hasRecordedMinutes() && !page.showsBanner()); // no banner while the load runs
        QTRY_VERIFY_WITH_TIMEOUT(page.hasRecordedMinutes(), 10000);
        QVERIFY(page.showsBanner());
        QCOMPARE(page.bannerRecordedText(), QStringLiteral("5h / 15h"));
        QCOMPARE(page.bannerRemainingText(), QStringLiteral("10h more to unlock this week"));

        page.showNextWeek(); // never past the current week
        QCOMPARE(page.week().weekStart, local(10, 26, 4));
        QVERIFY(!m_loader->isLoading());
    }

    void steppingQuicklyAppliesOnlyTheLastWeek()
    {
        seedThreeWeeks();
        WeeklyPageModel& page = showPage();
        QTRY_VERIFY_WITH_TIMEOUT(page.hasRecordedMinutes(), 10000);
        QSignalSpy applied(m_loader.get(), &WeeklyDashboardLoader::snapshotChanged);
        page.showPreviousWeek();
        page.showPreviousWeek();
        page.showPreviousWeek();
        page.showNextWeek();
        QTRY_VERIFY_WITH_TIMEOUT(page.hasRecordedMinutes(), 10000);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(applied.size(), 1);
        QCOMPARE(page.week().weekStart, local(10, 5, 4));
        QCOMPARE(m_loader->week(), page.week());
        QCOMPARE(page.recordedMinutes(), qint64(1000));
    }

    void aCategoryChangeDuringALoadAppliesTheNewerResult()
    {
        seedThreeWeeks();
        WeeklyPageModel& page = showPage();
        QTRY_VERIFY_WITH_TIMEOUT(page.hasRecordedMinutes(), 10000);
        QSignalSpy applied(m_loader.get(), &WeeklyDashboardLoader::snapshotChanged);
        page.applicationActivated(); // reloads the week with the categories as they stand
        TimelineCategory work;
        work.name = QStringLiteral("Work");
        work.colorHex = QStringLiteral("#123456");
        m_categories = {work};
        page.categoriesChanged();
        QTRY_VERIFY_WITH_TIMEOUT(page.hasRecordedMinutes(), 10000);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(applied.size(), 1);
        QCOMPARE(m_loader->snapshot().sankey.categories.first().colorHex, QStringLiteral("123456"));
    }

    void notifyButtonStates()
    {
        TimelineSeed seed(m_fixture->storage());
        seed.batches(100, local(9, 1, 9));
        WeeklyPageModel& page = showPage();
        QVERIFY(page.isLocked());
        QCOMPARE(page.notificationState(), WeeklyAccessNotificationState::idle);

        page.notify();
        QCOMPARE(page.notificationState(), WeeklyAccessNotificationState::requesting);
        QVERIFY(!page.notifyButtonEnabled());
        QCOMPARE(m_notifier->dues, QList<QDateTime>{m_clock->now().addSecs(300 * 60)}); // 20 batches × 15 minutes
        page.notify(); // under way: nothing more
        QCOMPARE(m_notifier->dues.size(), 1);

        m_notifier->answer(WeeklyUnlockNotifier::Result::denied);
        QCOMPARE(page.notifyButtonTitle(), QStringLiteral("Try again"));
        QVERIFY(page.notifyButtonEnabled());
        page.notify(); // checks again
        QCOMPARE(m_notifier->dues.size(), 2);
        m_notifier->answer(WeeklyUnlockNotifier::Result::failed);
        QCOMPARE(page.notifyButtonTitle(), QStringLiteral("Try again"));
        page.notify();
        m_notifier->answer(WeeklyUnlockNotifier::Result::scheduled);
        QCOMPARE(page.notifyButtonTitle(), QStringLiteral("We'll notify you"));
        QVERIFY(!page.notifyButtonEnabled());
        QCOMPARE(m_notifier->cancels, 0);

        // The count reached while the page is open: the next refresh unlocks and withdraws the notice.
        seed.batches(20, local(9, 20, 9));
        QSignalSpy access(&page, &WeeklyPageModel::accessChanged);
        page.refreshAccess();
        QVERIFY(access.wait(10000));
        QCOMPARE(page.completedBatchCount(), 120);
        QVERIFY(!page.isLocked());
        QVERIFY(m_notifier->cancels > 0);
        QTRY_VERIFY_WITH_TIMEOUT(page.hasRecordedMinutes(), 10000); // and the week loads
    }

    void aHiddenPageDropsItsAnswers()
    {
        seedThreeWeeks();
        m_page = std::make_unique<WeeklyPageModel>(m_fixture->storage(), *m_loader, &m_fixture->settings, *m_clock,
                                                   m_notifier.get());
        QSignalSpy settled(m_page.get(), &WeeklyPageModel::entryWeekSettled);
        m_page->pageShown();
        m_page->pageHidden();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(settled.size(), 0);
        QCOMPARE(m_page->week().weekStart, local(10, 26, 4));
        QVERIFY(!m_loader->isLoading());
        QVERIFY(!m_page->isSearchingEntryWeek());
    }

private:
    WeeklyPageModel& showPage(bool waitForEntry = true)
    {
        m_page = std::make_unique<WeeklyPageModel>(m_fixture->storage(), *m_loader, &m_fixture->settings, *m_clock,
                                                   m_notifier.get());
        QSignalSpy settled(m_page.get(), &WeeklyPageModel::entryWeekSettled);
        m_page->pageShown();
        if (waitForEntry)
            [&] { QVERIFY(settled.wait(10000)); }();
        return *m_page;
    }

    // 120 batches; the current week (from Monday 26 October) 300 minutes, the
    // week of 19 October 900, of 12 October none, of 5 October 1000.
    void seedThreeWeeks()
    {
        TimelineSeed seed(m_fixture->storage());
        seed.batches(120, local(9, 1, 9));
        seed.card(local(10, 27, 9), local(10, 27, 14), QStringLiteral("Parser"), QStringLiteral("Work"), QStringLiteral("Xcode"));
        for (int day = 19; day < 22; ++day)
            seed.card(local(10, day, 9), local(10, day, 14), QStringLiteral("Design"), QStringLiteral("Work"), QStringLiteral("Figma"));
        seed.card(local(10, 6, 8), local(10, 6, 16, 20), QStringLiteral("Review"), QStringLiteral("Work"), QStringLiteral("Slack"));
        seed.card(local(10, 7, 8), local(10, 7, 16, 20), QStringLiteral("Review"), QStringLiteral("Work"), QStringLiteral("Slack"));
    }

    std::unique_ptr<StorageFixture> m_fixture;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<WeeklyDashboardLoader> m_loader;
    std::unique_ptr<HeldNotifier> m_notifier;
    std::unique_ptr<WeeklyPageModel> m_page;
    QList<TimelineCategory> m_categories;
};

QTEST_GUILESS_MAIN(TestWeeklyPageModel)
#include "tst_weekly_page_model.moc"
