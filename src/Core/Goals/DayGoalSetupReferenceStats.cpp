#include "Core/Goals/DayGoalSetupReferenceStats.h"

#include <cmath>

QString DayGoalSetupReferenceStats::normalized(const QString& name)
{
    return name.trimmed().toLower();
}

double DayGoalSetupReferenceStats::totalDuration(const QList<DayGoalCategorySnapshot>& snapshots,
                                                 const QHash<QString, double>& byID,
                                                 const QHash<QString, double>& byName)
{
    double total = 0;
    for (const DayGoalCategorySnapshot& snapshot : snapshots) {
        if (const auto id = byID.constFind(snapshot.categoryID); id != byID.cend())
            total += *id;
        else if (const auto name = byName.constFind(normalized(snapshot.name)); name != byName.cend())
            total += *name;
    }
    return total;
}

qint64 DayGoalSetupReferenceStats::minutes(const QList<DayGoalCategorySnapshot>& snapshots, Period period) const
{
    const double seconds = period == Period::yesterday
        ? totalDuration(snapshots, yesterdayByCategoryID, yesterdayByCategoryName)
        : totalDuration(snapshots, lastWeekAverageByCategoryID, lastWeekAverageByCategoryName);
    return std::max<qint64>(0, qint64(std::trunc(seconds / 60)));
}
