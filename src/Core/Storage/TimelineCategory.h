#pragma once

#include "Platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class SettingsStore;

// One of the user's timeline categories. Cards carry the category's name as
// their category text. JSON keys are the field names; dates are ISO 8601 UTC
// texts with whole seconds ("2024-05-01T09:30:00Z").
struct TimelineCategory {
    QUuid id;
    QString name;
    QString colorHex;
    QString details;
    qint64 order = 0;
    bool isSystem = false; // only the built-in Idle category; never removed
    bool isIdle = false;
    bool isNew = false;    // added by the user and not edited since
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const TimelineCategory& other) const = default;

    QJsonObject toJson() const;
    // Every key must be present with its JSON type and dates must have the
    // whole-second form; anything else fails the record.
    static std::optional<TimelineCategory> fromJson(const QJsonValue& json);
};

// Loading, conversion and defaults of the stored category list. The list is one
// JSON array kept as a data value under "colorCategories"; only the category
// store writes it.
namespace CategoryPersistence {

inline QString storageKey() { return QStringLiteral("colorCategories"); }
// Where a stored list that can no longer be read is kept before the category
// store first replaces it, so that the user's list is never silently lost.
inline QString unreadableBackupKey() { return QStringLiteral("colorCategoriesBackup"); }

// The stored list (converted from the older form when needed), always with an
// Idle category and sorted by order; empty when nothing is stored or the data
// is in neither form. Only reads.
QList<TimelineCategory> loadPersistedCategories(const SettingsStore& settings, const Clock& clock = Clock::system());

// The list sorted by order, with an Idle category appended first when none is there.
QList<TimelineCategory> ensureIdleCategoryPresent(QList<TimelineCategory> categories,
                                                  const Clock& clock = Clock::system());

// Work, Personal, Distraction and Idle, each time with new ids.
QList<TimelineCategory> defaultCategories(const Clock& clock = Clock::system());

// Stable sort by order, ascending.
QList<TimelineCategory> sortedByOrder(QList<TimelineCategory> categories);

// The stored form of a list.
QByteArray encode(const QList<TimelineCategory>& categories);

} // namespace CategoryPersistence
