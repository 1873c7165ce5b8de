#include "Models/Goals/DayGoalCardRules.h"

#include <algorithm>
#include <cmath>

namespace DayGoalCardRules {

double canvasScale(double width, double height)
{
    const double sw = std::max(width - 48, 1.0) / 1200;
    const double sh = std::max(height - 48, 1.0) / 680;
    return std::min({sw, sh, 1.0});
}

bool reviewSucceeded(DayGoalCategoryKind kind, double targetSeconds, double actualSeconds)
{
    return kind == DayGoalCategoryKind::focus ? actualSeconds >= targetSeconds : actualSeconds <= targetSeconds;
}

double progressRatio(double targetSeconds, double actualSeconds)
{
    if (targetSeconds <= 0)
        return 0;
    return std::clamp(actualSeconds / targetSeconds, 0.0, 1.0);
}

double breakdownBarWidth(double seconds, const QList<double>& allSeconds)
{
    if (allSeconds.isEmpty())
        return 0;
    const double longest = *std::max_element(allSeconds.cbegin(), allSeconds.cend());
    if (longest <= 0)
        return 0;
    return std::max(seconds / longest * 86, 18.0);
}

QString reviewDuration(double seconds)
{
    const auto minutes = qint64(std::trunc(seconds / 60));
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    const qint64 rest = minutes % 60;
    return rest == 0 ? QStringLiteral("%1h").arg(minutes / 60) : QStringLiteral("%1h %2m").arg(minutes / 60).arg(rest);
}

double statBarWidth(qint64 minutes, qint64 scaleMaxMinutes)
{
    if (minutes < 1 || scaleMaxMinutes < 1)
        return 0;
    const double ratio = std::min(double(minutes) / double(scaleMaxMinutes), 1.0);
    return std::max(ratio * 86, 12.0);
}

QString statDuration(qint64 minutes)
{
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    const qint64 rest = minutes % 60;
    return rest == 0 ? QStringLiteral("%1 hours").arg(minutes / 60)
                     : QStringLiteral("%1h %2m").arg(minutes / 60).arg(rest);
}

} // namespace DayGoalCardRules
