#include "Core/Storage/DayGoalPlan.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// "Name:order" is an ordinary category; a "!" prefix makes it the idle
// category, a "#" prefix a system one.
QList<TimelineCategory> categoriesFrom(const QStringList& specs)
{
    QList<TimelineCategory> categories;
    for (QString spec : specs) {
        TimelineCategory c;
        c.id = QUuid::createUuid();
        c.isIdle = spec.startsWith(QLatin1Char('!'));
        c.isSystem = c.isIdle || spec.startsWith(QLatin1Char('#'));
        if (c.isSystem)
            spec.remove(0, 1);
        const qsizetype colon = spec.lastIndexOf(QLatin1Char(':'));
        c.name = spec.left(colon);
        c.order = spec.mid(colon + 1).toLongLong();
        c.colorHex = QStringLiteral("#00000") + QString::number(c.order % 10);
        categories.append(c);
    }
    return categories;
}

QStringList outline(const QList<DayGoalCategorySnapshot>& snapshots)
{
    QStringList out;
    for (const DayGoalCategorySnapshot& s : snapshots)
        out.append(QStringLiteral("%1/%2").arg(s.name).arg(s.sortOrder));
    return out;
}

QString idText(const TimelineCategory& category)
{
    return category.id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

class TestDayGoalPlan : public QObject {
    Q_OBJECT

private slots:
    void defaultPlanSplitsEligibleCategories_data()
    {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("focus");
        QTest::addColumn<QStringList>("distraction");

        QTest::newRow("no categories") << QStringList() << QStringList() << QStringList();
        QTest::newRow("sorted by order, idle left out")
            << QStringList{QStringLiteral("Work:2"), QStringLiteral("Distraction:1"), QStringLiteral("Email:0"),
                           QStringLiteral("!Idle:3")}
            << QStringList{QStringLiteral("Email/0"), QStringLiteral("Work/1")}
            << QStringList{QStringLiteral("Distraction/0")};
        QTest::newRow("normalized name decides")
            << QStringList{QStringLiteral(" DISTRACTIONS :0"), QStringLiteral("Distracting:1"),
                           QStringLiteral("Social media:2")}
            << QStringList{QStringLiteral("Distracting/0"), QStringLiteral("Social media/1")}
            << QStringList{QStringLiteral(" DISTRACTIONS /0")};
        QTest::newRow("two distraction spellings, by order")
            << QStringList{QStringLiteral("distraction:5"), QStringLiteral("Distraction:1")} << QStringList()
            << QStringList{QStringLiteral("Distraction/0"), QStringLiteral("distraction/1")};
        QTest::newRow("system category left out")
            << QStringList{QStringLiteral("#Distraction:0"), QStringLiteral("Work:1")}
            << QStringList{QStringLiteral("Work/0")} << QStringList();
        QTest::newRow("equal orders keep list order")
            << QStringList{QStringLiteral("B:1"), QStringLiteral("A:1"), QStringLiteral("C:0")}
            << QStringList{QStringLiteral("C/0"), QStringLiteral("B/1"), QStringLiteral("A/2")} << QStringList();
    }

    void defaultPlanSplitsEligibleCategories()
    {
        QFETCH(QStringList, categories);
        QFETCH(QStringList, focus);
        QFETCH(QStringList, distraction);
        const ManualClock clock(1700000123.9);

        const DayGoalPlan plan =
            DayGoalPlan::defaultPlan(QStringLiteral("2024-05-03"), categoriesFrom(categories), clock);

        QCOMPARE(outline(plan.focusCategories), focus);
        QCOMPARE(outline(plan.distractionCategories), distraction);
        QCOMPARE(plan.day, QStringLiteral("2024-05-03"));
        QCOMPARE(plan.focusTargetMinutes, 270);
        QCOMPARE(plan.distractionLimitMinutes, 120);
        QCOMPARE(plan.focusTargetDuration(), 270 * 60.0);
        QVERIFY(!plan.isSkipped);
        QCOMPARE(plan.createdAt, 1700000123);
        QCOMPARE(plan.updatedAt, plan.createdAt);
    }

    void snapshotsCopyCanonicalId()
    {
        const auto categories = categoriesFrom({QStringLiteral("Work:0")});
        const auto snapshot = DayGoalCategorySnapshot::fromCategory(categories.first(), 3);
        QCOMPARE(snapshot.categoryID, idText(categories.first()));
        QCOMPARE(snapshot.categoryID.size(), 36);
        QCOMPARE(snapshot.colorHex, QStringLiteral("#000000"));
        QCOMPARE(snapshot.sortOrder, 3);
    }

    void carryingToAnotherDayResetsSkipAndTimes()
    {
        const auto categories = categoriesFrom({QStringLiteral("Work:0"), QStringLiteral("Distraction:1")});
        DayGoalPlan stored = DayGoalPlan::defaultPlan(QStringLiteral("2024-05-03"), categories);
        stored.isSkipped = true;
        stored.focusTargetMinutes = 300;

        const DayGoalPlan next = stored.carriedForward(QStringLiteral("2024-05-04"), categories);
        QCOMPARE(next.day, QStringLiteral("2024-05-04"));
        QCOMPARE(next.focusTargetMinutes, 300);
        QCOMPARE(next.focusCategories, stored.focusCategories);
        QCOMPARE(next.distractionCategories, stored.distractionCategories);
        QVERIFY(!next.isSkipped);
        QCOMPARE(next.createdAt, 0);
        QCOMPARE(next.updatedAt, 0);

        QCOMPARE(stored.carriedForward(QStringLiteral("2024-05-03"), categories), stored);
    }

    // A plan naming many categories (the default plan names them all) is
    // resolved through an index of the list, one naming a few in place: both
    // must match as the rules say.
    void reResolutionFollowsCategoriesByIdThenName_data()
    {
        QTest::addColumn<int>("unmatched");
        QTest::newRow("a few snapshots") << 0;
        QTest::newRow("many snapshots") << 40;
    }

    void reResolutionFollowsCategoriesByIdThenName()
    {
        QFETCH(int, unmatched);
        QList<TimelineCategory> categories =
            categoriesFrom({QStringLiteral("Code:0"), QStringLiteral("Reading:1"), QStringLiteral("Gone:2"),
                            QStringLiteral("!Idle:3")});
        DayGoalPlan plan;
        plan.day = QStringLiteral("2024-05-03");
        plan.focusCategories = {
            DayGoalCategorySnapshot::fromCategory(categories[0], 7),
            DayGoalCategorySnapshot::fromCategory(categories[1], 8),
            DayGoalCategorySnapshot::fromCategory(categories[2], 9),
            DayGoalCategorySnapshot::fromCategory(categories[3], 10),
            {idText(categories[0]).toLower(), QStringLiteral("Elsewhere"), QStringLiteral("#111111"), 11},
        };
        plan.focusCategories[3].name = QStringLiteral("Resting");
        for (int i = 0; i < unmatched; ++i)
            plan.focusCategories.append({idText(categoriesFrom({QStringLiteral("Other:0")}).first()),
                                         QStringLiteral("Other %1").arg(i), QStringLiteral("#222222"), 20 + i});

        // Code renamed and recoloured; Reading deleted and made again as " reading"; Gone deleted.
        categories[0].name = QStringLiteral("Coding");
        categories[0].colorHex = QStringLiteral("#FF0000");
        TimelineCategory reading = categories[1];
        reading.id = QUuid::createUuid();
        reading.name = QStringLiteral(" reading");
        categories = {categories[0], reading, categories[3]};

        const DayGoalPlan resolved = plan.carriedForward(plan.day, categories);
        const auto& s = resolved.focusCategories;
        QCOMPARE(s.size(), 5 + unmatched);
        QCOMPARE(s[0], (DayGoalCategorySnapshot{idText(categories[0]), QStringLiteral("Coding"), QStringLiteral("#FF0000"), 7}));
        QCOMPARE(s[1], (DayGoalCategorySnapshot{idText(reading), QStringLiteral(" reading"), reading.colorHex, 8}));
        QCOMPARE(s[2], plan.focusCategories[2]); // no longer exists
        QCOMPARE(s[3], plan.focusCategories[3]); // idle is never matched
        QCOMPARE(s[4], plan.focusCategories[4]); // lower-case id does not match
        QCOMPARE(s.mid(5), plan.focusCategories.mid(5));

        // An id twice in the list: the last eligible one; a name twice: the first.
        TimelineCategory again = categories[0];
        again.colorHex = QStringLiteral("#00FF00");
        TimelineCategory laterReading = reading;
        laterReading.id = QUuid::createUuid();
        laterReading.name = QStringLiteral("READING ");
        categories = {categories[0], reading, again, laterReading, categories[2]};
        const auto twice = plan.carriedForward(plan.day, categories).focusCategories;
        QCOMPARE(twice[0].colorHex, QStringLiteral("#00FF00"));
        QCOMPARE(twice[1].categoryID, idText(reading));
    }

    void goalPopupsFlagDefaultsToOn()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        QVERIFY(DayGoalPreferences::showDailyGoalPopups(settings));
        settings.setString(QStringLiteral("showDailyGoalPopups"), QStringLiteral("no"));
        QVERIFY(DayGoalPreferences::showDailyGoalPopups(settings));
        DayGoalPreferences::setShowDailyGoalPopups(settings, false);
        QVERIFY(!DayGoalPreferences::showDailyGoalPopups(settings));
    }

    void resultColorFallsBackToGray()
    {
        const RgbaColor red = DayGoalCategoryResult{QString(), QString(), QStringLiteral("#FF0000"), 0}.color();
        QCOMPARE(red.red, 1.0);
        QCOMPARE(red.green, 0.0);
        const RgbaColor gray = DayGoalCategoryResult{QString(), QString(), QStringLiteral("nope"), 0}.color();
        QCOMPARE(gray.blue, 147 / 255.0);
    }
};

QTEST_GUILESS_MAIN(TestDayGoalPlan)
#include "tst_day_goal_plan.moc"
