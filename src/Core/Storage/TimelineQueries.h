#pragma once

#include "Core/Storage/Database.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageModels.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The journal's reads of cards and day goals, each over one connection:
// StorageManager runs them inside its timed reads on the pool, and
// ombrix-agent on the database it opens read-only. They throw the database's
// error.
namespace TimelineQueries {

// What a card row's metadata column holds: a TimelineMetadata object, else
// the older plain array of distractions, else nothing at all.
struct CardMetadata {
    std::optional<QList<Distraction>> distractions;
    std::optional<AppSites> appSites;
    std::optional<bool> isBackupGenerated;
};
CardMetadata cardMetadata(const QVariant& column);

// A card row with every column (SELECT *) as a record.
TimelineCardWithTimestamps cardWithTimestamps(const Row& row);

// The live card with that id.
std::optional<TimelineCardWithTimestamps> card(Connection& db, qint64 id);

// The live cards that start inside the logical days `firstDay` to `lastDay`
// ("yyyy-MM-dd", 04:00 to 04:00), by start; none when a name is not a day.
std::optional<QList<TimelineCardWithTimestamps>> cardsOfDays(Connection& db, const QString& firstDay,
                                                             const QString& lastDay);

// The live cards whose title or summary holds `text` as it stands (its % and
// _ are no wildcards; ASCII letters in any case), newest first, at most `limit`.
QList<TimelineCardWithTimestamps> searchCards(Connection& db, const QString& text, qint64 limit);

// Live cards whose category text is `category`.
int countCards(Connection& db, const QString& category);

// The stored plan of `day` with its categories.
std::optional<DayGoalPlan> dayGoalPlan(Connection& db, const QString& day);
// The stored plan of the latest day on or before `day`, with its own day.
std::optional<DayGoalPlan> mostRecentDayGoalPlan(Connection& db, const QString& day);

} // namespace TimelineQueries
