#pragma once

#include "Models/Timeline/TimelineDays.h" // timelinePerfLog

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <optional>


// The tabs of the main window's sidebar, top to bottom.
enum class SidebarIcon { timeline, daily, weekly, chat, flow, agents, bug, settings };

namespace SidebarIcons {
QList<SidebarIcon> allCases();
// The label under the button ("Timeline" … "Support", "Settings"), translated.
QString displayName(SidebarIcon icon);
// The untranslated name in analytics, crash reports and the application
// state's current tab ("chat" reports "dashboard", "bug" "bug_report").
QString analyticsTabName(SidebarIcon icon);
// The image of the button: a template image of the application for the
// first six tabs, a symbol for the last two.
std::optional<QString> assetName(SidebarIcon icon);
std::optional<QString> systemNameFallback(SidebarIcon icon);
// The symbol the views draw for the tab (the asset's stand-in, or the symbol).
QString symbolName(SidebarIcon icon);
// Whether the tab's button carries a dot: Daily with a pending recap,
// Support with unread replies, no other tab.
bool showsBadge(SidebarIcon icon, bool hasPendingDailyRecap, int supportUnreadCount);
std::optional<SidebarIcon> fromAnalyticsTabName(const QString& name);
} // namespace SidebarIcons

// Whether the Timeline tab shows one logical day or one week.
enum class TimelineMode { day, week };

namespace TimelineModes {
QString rawValue(TimelineMode mode); // "day", "week"
std::optional<TimelineMode> fromRawValue(const QString& raw);
QString title(TimelineMode mode); // "Day", "Week", translated
} // namespace TimelineModes

// The state of the timeline copy button.
enum class TimelineCopyState { idle, copying, copied };

