#pragma once

#include "Core/Storage/Database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>

// Small pieces shared by the storage's operation groups.
namespace StorageSQL {

// Whole Unix seconds of an instant, truncated toward zero.
inline qint64 unixSeconds(const QDateTime& instant)
{
    return instant.toMSecsSinceEpoch() / 1000;
}

template <typename T>
QVariant value(const std::optional<T>& optional)
{
    return optional ? QVariant::fromValue(*optional) : QVariant();
}

// One argument per id, for "IN (" + Connection::placeholders(n) + ")".
SqlArguments idArguments(const QList<qint64>& ids);

// The ids of a result's first column that read as integers.
QList<qint64> integerColumn(const QList<Row>& rows);

// An instant from SQLite's CURRENT_TIMESTAMP text ("yyyy-MM-dd HH:mm:ss", UTC);
// none for NULL or a text that is not a date.
std::optional<QDateTime> sqliteDate(const QVariant& value);

// A "yyyy-MM-dd" day name; none when the text is not one.
std::optional<QDate> parseDayName(const QString& day);

struct SecondsWindow {
    qint64 start = 0;
    qint64 end = 0;
};

// The logical day named `day`: 04:00 local time on its date to 04:00 on the
// next date.
std::optional<SecondsWindow> logicalDayWindow(const QString& day);
// The same day as the batch resets see it: 04:00 on its date to one calendar
// day later.
std::optional<SecondsWindow> batchDayWindow(const QString& day);

// A clock text of the form "h:mm a" ("2:30 PM"); none for anything else.
std::optional<QTime> parseClockText(const QString& text);
// An instant as a clock text "h:mm a" in the system time zone.
QString clockText(const QDateTime& instant);

} // namespace StorageSQL
