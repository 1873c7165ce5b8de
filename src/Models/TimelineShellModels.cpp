#include "Models/TimelineShellModels.h"

#include <QCoreApplication>

namespace SidebarIcons {

QList<SidebarIcon> allCases()
{
    return {SidebarIcon::timeline, SidebarIcon::daily, SidebarIcon::weekly, SidebarIcon::chat,
            SidebarIcon::flow,     SidebarIcon::agents, SidebarIcon::bug,   SidebarIcon::settings};
}

QString displayName(SidebarIcon icon)
{
    switch (icon) {
    case SidebarIcon::timeline: return QCoreApplication::translate("SidebarIcon", "Timeline");
    case SidebarIcon::daily:
        //: Short sidebar label for the daily recap view.
        return QCoreApplication::translate("SidebarIcon", "Daily");
    case SidebarIcon::weekly:
        //: Short sidebar label for the weekly recap view.
        return QCoreApplication::translate("SidebarIcon", "Weekly");
    case SidebarIcon::chat: return QCoreApplication::translate("SidebarIcon", "Chat");
    case SidebarIcon::flow: return QCoreApplication::translate("SidebarIcon", "Flow");
    case SidebarIcon::agents: return QCoreApplication::translate("SidebarIcon", "Agents");
    case SidebarIcon::bug: return QCoreApplication::translate("SidebarIcon", "Support");
    case SidebarIcon::settings: return QCoreApplication::translate("SidebarIcon", "Settings");
    }
    return {};
}

QString analyticsTabName(SidebarIcon icon)
{
    switch (icon) {
    case SidebarIcon::timeline: return QStringLiteral("timeline");
    case SidebarIcon::daily: return QStringLiteral("daily");
    case SidebarIcon::weekly: return QStringLiteral("weekly");
    case SidebarIcon::chat: return QStringLiteral("dashboard");
    case SidebarIcon::flow: return QStringLiteral("flow");
    case SidebarIcon::agents: return QStringLiteral("agents");
    case SidebarIcon::bug: return QStringLiteral("bug_report");
    case SidebarIcon::settings: return QStringLiteral("settings");
    }
    return {};
}

std::optional<QString> assetName(SidebarIcon icon)
{
    switch (icon) {
    case SidebarIcon::timeline: return QStringLiteral("TimelineIcon");
    case SidebarIcon::daily: return QStringLiteral("DailyIcon");
    case SidebarIcon::weekly: return QStringLiteral("WeeklyIcon");
    case SidebarIcon::chat: return QStringLiteral("ChatIcon");
    case SidebarIcon::flow: return QStringLiteral("FlowIcon");
    case SidebarIcon::agents: return QStringLiteral("AgentsIcon");
    case SidebarIcon::bug:
    case SidebarIcon::settings: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> systemNameFallback(SidebarIcon icon)
{
    switch (icon) {
    case SidebarIcon::bug: return QStringLiteral("exclamationmark.bubble.fill");
    case SidebarIcon::settings: return QStringLiteral("gearshape.fill");
    default: return std::nullopt;
    }
}

QString symbolName(SidebarIcon icon)
{
    // The application's own tab images are drawn with symbols of the shared set.
    switch (icon) {
    case SidebarIcon::timeline: return QStringLiteral("clock.arrow.circlepath");
    case SidebarIcon::daily: return QStringLiteral("doc.text");
    case SidebarIcon::weekly: return QStringLiteral("calendar.badge.clock");
    case SidebarIcon::chat: return QStringLiteral("text.bubble");
    case SidebarIcon::flow: return QStringLiteral("bolt.horizontal.circle");
    case SidebarIcon::agents: return QStringLiteral("brain.head.profile");
    case SidebarIcon::bug:
    case SidebarIcon::settings: return *systemNameFallback(icon);
    }
    return {};
}

bool showsBadge(SidebarIcon icon, bool hasPendingDailyRecap, int supportUnreadCount)
{
    switch (icon) {
    case SidebarIcon::daily: return hasPendingDailyRecap;
    case SidebarIcon::bug: return supportUnreadCount > 0;
    default: return false;
    }
}

std::optional<SidebarIcon> fromAnalyticsTabName(const QString& name)
{
    for (SidebarIcon icon : allCases())
        if (analyticsTabName(icon) == name)
            return icon;
    return std::nullopt;
}

} // namespace SidebarIcons

namespace TimelineModes {

QString rawValue(TimelineMode mode) { return mode == TimelineMode::day ? QStringLiteral("day") : QStringLiteral("week"); }

std::optional<TimelineMode> fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("day"))
        return TimelineMode::day;
    if (raw == QLatin1String("week"))
        return TimelineMode::week;
    return std::nullopt;
}

QString title(TimelineMode mode)
{
    return mode == TimelineMode::day ? QCoreApplication::translate("TimelineMode", "Day")
                                     : QCoreApplication::translate("TimelineMode", "Week");
}

} // namespace TimelineModes

