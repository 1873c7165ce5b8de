// The Weekly tab in the whole program: two weeks of seeded cards (the shown
// week crosses the end of daylight-saving time), the tab opened over AT-SPI,
// the Sankey card's labels read with the week's total, the categories in
// order with their metrics and percents, and a category pinned and unpinned
// by clicking its label.

#include "Core/Weekly/WeeklyDashboardBuilder.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

namespace {

QDateTime at(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }

// The line of a node in the accessible tree ("depth\trole\tname\tstates"), or -1.
qsizetype lineOf(const QStringList& lines, const QString& name)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).section(u'\t', 2, 2) == name)
            return i;
    return -1;
}

bool isChecked(const AppSandbox& sandbox, const QString& name)
{
    const QStringList lines = sandbox.accessibleTree().split(u'\n');
    const qsizetype line = lineOf(lines, name);
    return line >= 0 && lines.at(line).section(u'\t', 3).split(u',').contains(u"checked"_qs);
}

} // namespace

class WeeklyRoadTest : public QObject {
    Q_OBJECT

private slots:
    void weeklyTabShowsTheWeeksFlow()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // Wednesday of the week of Monday 26 October 2026 (clocks go back on Sunday 1 November).
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, at(10, 28, 14).toString(Qt::ISODate));
        // Today's goal question answered: the goal flow would cover the window.
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"dayGoalPromptHandledTimelineDay"_qs, u"2026-10-28"_qs}});
        TimelineSeed seed(sandbox.storage());
        seed.card(at(10, 26, 9), at(10, 26, 10, 30), u"Design review"_qs, u"Work"_qs, u"Figma"_qs);
        seed.card(at(10, 27, 10), at(10, 27, 11), u"Team thread"_qs, u"Work"_qs, u"Slack"_qs);
        seed.card(at(11, 1, 23, 30), at(11, 2, 0), u"Late reading"_qs, u"Personal"_qs, u"reddit.com"_qs);
        seed.card(at(10, 20, 9), at(10, 20, 12), u"Last week's review"_qs, u"Work"_qs, u"Figma"_qs);
        // Enough for the page: 120 analysed batches and 15 hours in the week.
        seed.card(at(10, 28, 9), at(10, 28, 21), u"Long design day"_qs, u"Work"_qs, u"Figma"_qs);
        seed.batches(120, at(9, 1, 9));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        const WeeklyDateRange week = WeeklyDateRange::containing(at(10, 28, 14));
        const QString source = WeeklyDashboardBuilder::sankeySourceName(week) + u", 15hr 0min, 100%"_qs;
        const QString work = u"Work, 14hr 30min, 97%"_qs;
        const QString personal = u"Personal, 30min, 3%"_qs;
        // The Sankey card stands below the page's other cards: it may be scrolled out of view.
        QVERIFY2(sandbox.waitForScrolledAccessible(source, u"check box"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForScrolledAccessible(personal, u"check box"_qs), qPrintable(sandbox.accessibleTree()));
        const QStringList lines = sandbox.accessibleTree().split(u'\n');
        QVERIFY2(lineOf(lines, work) >= 0 && lineOf(lines, work) < lineOf(lines, personal), qPrintable(lines.join(u'\n')));
        QVERIFY(lineOf(lines, u"Figma, 13hr 30min, 90%"_qs) >= 0);

        // Pressing the category's label pins it; pressing it again clears it.
        QVERIFY(!isChecked(sandbox, work));
        QVERIFY(sandbox.pressScrolledAccessible(work, u"check box"_qs));
        BOUNDED_TRY_VERIFY(isChecked(sandbox, work), 10000);
        QVERIFY(sandbox.pressScrolledAccessible(work, u"check box"_qs));
        BOUNDED_TRY_VERIFY(!isChecked(sandbox, work), 10000);
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(WeeklyRoadTest)
#include "tst_x11_weekly_road.moc"
