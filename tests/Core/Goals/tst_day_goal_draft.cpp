// The goal set-up's draft: the pool's click cycle, drops and removals in the
// two panels, renumbering, matching stored snapshots by id or name, and
// the reference figures.

#include "Core/Goals/DayGoalDraft.h"

#include <QTest>

namespace {

using Kind = DayGoalCategoryKind;

TimelineCategory category(const QString& name, qint64 order, bool idle = false)
{
    TimelineCategory c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.order = order;
    c.colorHex = u"#AC59FF"_qs;
    c.isIdle = idle;
    c.isSystem = idle;
    return c;
}

QString idOf(const TimelineCategory& c) { return c.id.toString(QUuid::WithoutBraces).toUpper(); }

DayGoalCategorySnapshot snapshot(const QString& id, const QString& name, qint64 sortOrder)
{
    return {id, name, u"#123456"_qs, sortOrder};
}

QStringList names(const QList<DayGoalCategorySnapshot>& list)
{
    QStringList result;
    for (const auto& s : list)
        result.append(s.name + u':' + QString::number(s.sortOrder));
    return result;
}

QStringList names(const QList<TimelineCategory>& list)
{
    QStringList result;
    for (const auto& c : list)
        result.append(c.name);
    return result;
}

struct Categories {
    TimelineCategory work = category(u"Work"_qs, 0);
    TimelineCategory code = category(u"Code"_qs, 1);
    TimelineCategory social = category(u"Social"_qs, 2);
    TimelineCategory idle = category(u"Idle"_qs, 3, true);
    QList<TimelineCategory> all() const { return {social, work, code, idle}; }
};

} // namespace

class DayGoalDraftTest : public QObject {
    Q_OBJECT

private slots:
    // untracked → focus → distraction → untracked, each reported.
    void clickCycle()
    {
        Categories c;
        DayGoalDraft draft({}, c.all());
        QCOMPARE(names(draft.unassignedCategories()), (QStringList{u"Work"_qs, u"Code"_qs, u"Social"_qs}));
        QCOMPARE(draft.cycleCategoryAssignment(c.work), (DayGoalDraft::Change{Kind::focus, u"added"_qs}));
        QCOMPARE(draft.cycleCategoryAssignment(c.code), (DayGoalDraft::Change{Kind::focus, u"added"_qs}));
        QCOMPARE(names(draft.plan().focusCategories), (QStringList{u"Work:0"_qs, u"Code:1"_qs}));
        QCOMPARE(draft.cycleCategoryAssignment(c.work),
                 (DayGoalDraft::Change{Kind::distraction, u"moved_to_distraction"_qs}));
        QCOMPARE(names(draft.plan().focusCategories), (QStringList{u"Code:0"_qs}));
        QCOMPARE(names(draft.plan().distractionCategories), (QStringList{u"Work:0"_qs}));
        QCOMPARE(draft.cycleCategoryAssignment(c.work), (DayGoalDraft::Change{Kind::distraction, u"removed"_qs}));
        QVERIFY(draft.plan().distractionCategories.isEmpty());
        QCOMPARE(names(draft.unassignedCategories()), (QStringList{u"Work"_qs, u"Social"_qs}));
    }

    void drops()
    {
        Categories c;
        DayGoalDraft draft({}, c.all());
        draft.cycleCategoryAssignment(c.work);
        draft.cycleCategoryAssignment(c.code);
        // From the pool: "dropped"; from the other list: "moved".
        QCOMPARE(draft.moveCategoryFromDrop(idOf(c.social), Kind::distraction),
                 (std::optional<DayGoalDraft::Change>{{Kind::distraction, u"dropped"_qs}}));
        QCOMPARE(draft.moveCategoryFromDrop(idOf(c.work), Kind::distraction),
                 (std::optional<DayGoalDraft::Change>{{Kind::distraction, u"moved"_qs}}));
        QCOMPARE(names(draft.plan().focusCategories), (QStringList{u"Code:0"_qs}));
        QCOMPARE(names(draft.plan().distractionCategories), (QStringList{u"Social:0"_qs, u"Work:1"_qs}));
        // Already last where it is dropped: nothing changed, nothing reported.
        QCOMPARE(draft.moveCategoryFromDrop(idOf(c.work), Kind::distraction), std::nullopt);
        // Within its panel it moves to the end.
        QCOMPARE(draft.moveCategoryFromDrop(idOf(c.social), Kind::distraction),
                 (std::optional<DayGoalDraft::Change>{{Kind::distraction, u"moved"_qs}}));
        QCOMPARE(names(draft.plan().distractionCategories), (QStringList{u"Work:0"_qs, u"Social:1"_qs}));
        // Text that is no category and no snapshot, or the idle category.
        const DayGoalPlan before = draft.plan();
        QCOMPARE(draft.moveCategoryFromDrop(u"not an id"_qs, Kind::focus), std::nullopt);
        QCOMPARE(draft.moveCategoryFromDrop(idOf(c.idle), Kind::focus), std::nullopt);
        QCOMPARE(draft.plan(), before);
        QCOMPARE(draft.removeCategoryFromPanel(idOf(c.code), Kind::distraction), std::nullopt);
        QCOMPARE(draft.removeCategoryFromPanel(idOf(c.code), Kind::focus),
                 (std::optional<DayGoalDraft::Change>{{Kind::focus, u"removed"_qs}}));
    }

    // A stored plan: snapshots matched by name are shown with the current
    // category and can be removed and moved; unmatched ones stay as stored;
    // the first edit renumbers by list position.
    void storedSnapshots()
    {
        Categories c;
        DayGoalPlan plan;
        plan.focusCategories = {snapshot(u"OLD-ID"_qs, u"  work "_qs, 5), snapshot(u"GONE"_qs, u"Reading"_qs, 2)};
        plan.distractionCategories = {snapshot(idOf(c.idle), u"Idle"_qs, 0)};
        DayGoalDraft draft(plan, c.all());
        // Shown by sort order, the name match under the current category.
        const QList<DayGoalCategorySnapshot> shown = draft.resolvedSnapshots(Kind::focus);
        QCOMPARE(names(shown), (QStringList{u"Reading:2"_qs, u"Work:5"_qs}));
        QCOMPARE(shown[1].categoryID, idOf(c.work));
        QCOMPARE(shown[0].categoryID, u"GONE"_qs);
        QCOMPARE(names(draft.resolvedSnapshots(Kind::distraction)), (QStringList{u"Idle:0"_qs}));
        QCOMPARE(names(draft.unassignedCategories()), (QStringList{u"Code"_qs, u"Social"_qs}));

        // The chip shows Work's id: its remove mark takes the stored snapshot out.
        QCOMPARE(draft.removeCategoryFromPanel(idOf(c.work), Kind::focus),
                 (std::optional<DayGoalDraft::Change>{{Kind::focus, u"removed"_qs}}));
        QCOMPARE(names(draft.plan().focusCategories), (QStringList{u"Reading:0"_qs}));

        // Moving by the chip's id takes it out of the other list as well.
        DayGoalDraft moving(plan, c.all());
        QCOMPARE(moving.moveCategoryFromDrop(idOf(c.work), Kind::distraction),
                 (std::optional<DayGoalDraft::Change>{{Kind::distraction, u"dropped"_qs}}));
        QCOMPARE(names(moving.plan().focusCategories), (QStringList{u"Reading:0"_qs}));
        QCOMPARE(names(moving.plan().distractionCategories), (QStringList{u"Idle:0"_qs, u"Work:1"_qs}));

        // Removing what the panel lacks still reports once renumbering changed the draft.
        DayGoalDraft renumbered(plan, c.all());
        QCOMPARE(renumbered.removeCategoryFromPanel(u"NOTHING"_qs, Kind::focus),
                 (std::optional<DayGoalDraft::Change>{{Kind::focus, u"removed"_qs}}));
        QCOMPARE(renumbered.removeCategoryFromPanel(u"NOTHING"_qs, Kind::focus), std::nullopt);
    }

    void referenceFigures()
    {
        Categories c;
        DayGoalPlan plan;
        plan.focusCategories = {snapshot(idOf(c.work), u"Work"_qs, 0), snapshot(idOf(c.work), u"Work"_qs, 1)};
        plan.distractionCategories = {snapshot(u"GONE"_qs, u"Reading"_qs, 0)};
        DayGoalSetupReferenceStats stats;
        stats.yesterdayByCategoryID = {{idOf(c.work), 119}};
        stats.yesterdayByCategoryName = {{u"work"_qs, 100000}, {u"reading"_qs, 59}};
        stats.lastWeekAverageByCategoryName = {{u"work"_qs, 600}};
        DayGoalDraft draft(plan, c.all());
        // By id before name; counted twice; truncated minutes.
        QCOMPARE(draft.setupStats(Kind::focus, stats), (GoalSetupStatPair{3, 20}));
        QCOMPARE(draft.setupStats(Kind::distraction, stats), (GoalSetupStatPair{0, 0}));
        QCOMPARE(draft.setupStats(Kind::focus, stats).scaleMaxMinutes(), 20);
        QCOMPARE(draft.setupStats(Kind::focus, DayGoalSetupReferenceStats::empty()), (GoalSetupStatPair{0, 0}));
    }
};

QTEST_GUILESS_MAIN(DayGoalDraftTest)
#include "tst_day_goal_draft.moc"
