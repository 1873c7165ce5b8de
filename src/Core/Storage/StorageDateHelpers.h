#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>

// The logical day an instant belongs to: from 04:00 local time on `dayString`'s
// date to 04:00 on the following date, so the small hours belong to the day before.
struct DayInfo {
    QString dayString; // "yyyy-MM-dd"
    QDateTime startOfDay;
    QDateTime endOfDay;
};

// The process-wide formatter that names days ("yyyy-MM-dd"). Its time zone is
// the system time zone at the moment of its first use and never changes after.
class DateFormatter {
public:
    static const DateFormatter& yyyyMMdd();

    QString string(const QDateTime& instant) const;
    QTimeZone timeZone() const { return m_zone; }

private:
    explicit DateFormatter(QTimeZone zone);

    QTimeZone m_zone;
};

// Resolves a wall-clock time on `date` in `zone`. A time skipped by a forward
// change resolves to the instant the clocks jump (the next existing time); a time
// that occurs twice resolves to its first occurrence. Empty when the zone cannot
// tell (an invalid zone or date).
std::optional<QDateTime> resolveLocalTime(QDate date, QTime time, const QTimeZone& zone);

// The logical day of `instant` in the system time zone current at the call.
DayInfo getDayInfoFor4AMBoundary(const QDateTime& instant);
// The same in `zone`; the day's name still comes from DateFormatter::yyyyMMdd().
DayInfo getDayInfoFor4AMBoundary(const QDateTime& instant, const QTimeZone& zone);
