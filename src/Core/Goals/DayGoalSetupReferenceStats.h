#pragma once

#include "Core/Storage/DayGoalPlan.h"

#include <QHash>
#include <QList>
#include <QString>

// Seconds recorded per category on the day before and as the last week's
// daily average, keyed by category id text and by normalised name; the goal
// set-up shows them, summed over each goal's categories, as reference figures.
struct DayGoalSetupReferenceStats {
    enum class Period { yesterday, lastWeekAverage };

    QHash<QString, double> yesterdayByCategoryID;
    QHash<QString, double> yesterdayByCategoryName;
    QHash<QString, double> lastWeekAverageByCategoryID;
    QHash<QString, double> lastWeekAverageByCategoryName;

    bool operator==(const DayGoalSetupReferenceStats& other) const = default;

    static DayGoalSetupReferenceStats empty() { return {}; }
    // Trimmed of white space and line breaks, lower-cased.
    static QString normalized(const QString& name);

    // Per snapshot, in order: the by-id value when its id is a key, else the
    // by-name value of its normalised name, else 0. A category listed twice
    // counts twice.
    static double totalDuration(const QList<DayGoalCategorySnapshot>& snapshots, const QHash<QString, double>& byID,
                                const QHash<QString, double>& byName);
    // Whole minutes (truncated, never negative) of the period's total.
    qint64 minutes(const QList<DayGoalCategorySnapshot>& snapshots, Period period) const;
};

// The two reference figures of one goal, whole minutes; the bars are scaled
// to the larger.
struct GoalSetupStatPair {
    qint64 yesterdayMinutes = 0;
    qint64 lastWeekMinutes = 0;

    qint64 scaleMaxMinutes() const { return std::max(yesterdayMinutes, lastWeekMinutes); }
    bool operator==(const GoalSetupStatPair& other) const = default;
};
