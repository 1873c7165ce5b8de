// The weekly dashboard's loader over a real storage: two seeded weeks, the
// result applied only for the week still shown and the latest load.

#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

namespace {

QDateTime local(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }

} // namespace

class TestWeeklyDashboardLoader : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<StorageFixture>();
        TimelineSeed seed(m_fixture->open());
        // The week of Monday 26 October (across the end of daylight-saving time) and the week before.
        seed.card(local(10, 27, 9), local(10, 27, 10), QStringLiteral("Design review"), QStringLiteral("Work"), QStringLiteral("Figma"));
        seed.card(local(11, 1, 23), local(11, 2, 0, 30), QStringLiteral("Late reading"), QStringLiteral("Personal"), QStringLiteral("reddit.com"));
        seed.card(local(10, 20, 9), local(10, 20, 9, 10), QStringLiteral("Design review"), QStringLiteral("Work"), QStringLiteral("Figma"));
    }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        m_fixture.reset();
    }

    void startsOnTheCurrentWeekWithEmptySections()
    {
        WeeklyDashboardLoader loader(m_fixture->storage(), {}, local(10, 28, 12));
        QCOMPARE(loader.week().weekStart, local(10, 26, 4));
        QVERIFY(!loader.isLoading());
        QCOMPARE(loader.snapshot().sankey.id, QStringLiteral("empty-weekly-sankey"));
        QCOMPARE(loader.snapshot().workflow.rows.size(), 7);
    }

    void loadsTheWeekAndComparesWithTheWeekBefore()
    {
        WeeklyDashboardLoader loader(m_fixture->storage(), [] { return QList<TimelineCategory>(); }, local(10, 28, 12));
        QSignalSpy applied(&loader, &WeeklyDashboardLoader::snapshotChanged);
        loader.load(loader.week());
        QVERIFY(loader.isLoading());
        QVERIFY(applied.wait(10000));
        QVERIFY(!loader.isLoading());
        QCOMPARE(loader.recordedMinutes(), qint64(150));
        const WeeklySankeySnapshot& sankey = loader.snapshot().sankey;
        QCOMPARE(sankey.categories.size(), 2);
        QCOMPARE(sankey.categories.first().name, QStringLiteral("Personal")); // 90 minutes across the clock change
        QCOMPARE(sankey.categories.first().minutes, qint64(90));
        const WeeklyTreemapApp figma = loader.snapshot().treemap.categories.last().apps.first();
        QCOMPARE(figma.name, QStringLiteral("Figma"));
        QVERIFY(figma.change);
        QCOMPARE(figma.change->text, QStringLiteral("+ 50m"));
    }

    void aLaterLoadOrAnotherWeekDropsTheEarlierAnswer()
    {
        WeeklyDashboardLoader loader(m_fixture->storage(), {}, local(10, 28, 12));
        const WeeklyDateRange shown = loader.week();
        QSignalSpy applied(&loader, &WeeklyDashboardLoader::snapshotChanged);
        loader.load(shown);
        loader.load(shown.shifted(-1));
        QThreadPool::globalInstance()->waitForDone();
        QTRY_COMPARE(applied.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(applied.size(), 1);
        QCOMPARE(loader.week(), shown.shifted(-1));
        QCOMPARE(loader.recordedMinutes(), qint64(10));

        loader.load(shown);
        loader.cancel();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(applied.size(), 1);
        QVERIFY(!loader.isLoading());
        QCOMPARE(loader.recordedMinutes(), qint64(0));
    }

private:
    std::unique_ptr<StorageFixture> m_fixture;
};

QTEST_GUILESS_MAIN(TestWeeklyDashboardLoader)
#include "tst_weekly_dashboard_loader.moc"
