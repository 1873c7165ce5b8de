#include "Core/Storage/StorageDateHelpers.h"

#include "Platform/Logging.h"

namespace {

const QTime kDayBoundary(4, 0);

QDateTime utcFromMSecs(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

} // namespace

const DateFormatter& DateFormatter::yyyyMMdd()
{
    static const DateFormatter formatter(QTimeZone::systemTimeZone());
    return formatter;
}

DateFormatter::DateFormatter(QTimeZone zone)
    : m_zone(zone.isValid() ? std::move(zone) : QTimeZone::utc())
{
}

QString DateFormatter::string(const QDateTime& instant) const
{
    return instant.toTimeZone(m_zone).toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QDateTime> resolveLocalTime(QDate date, QTime time, const QTimeZone& zone)
{
    if (!zone.isValid() || !date.isValid() || !time.isValid())
        return std::nullopt;

    // The wall-clock time read as if it were UTC: an instant t shows it when
    // t + offset(t) == wall. Offsets never differ by more than a day or so, so the
    // offsets in force within three days either side are all that can matter.
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    constexpr qint64 window = 3LL * 86400 * 1000;
    const QDateTime from = utcFromMSecs(wall - window);
    const QTimeZone::OffsetDataList transitions = zone.transitions(from, utcFromMSecs(wall + window));

    QList<int> offsets{zone.offsetFromUtc(from)};
    for (const QTimeZone::OffsetData& transition : transitions)
        offsets.append(transition.offsetFromUtc);

    std::optional<qint64> first;
    for (const int offset : offsets) {
        const qint64 candidate = wall - qint64(offset) * 1000;
        if (zone.offsetFromUtc(utcFromMSecs(candidate)) == offset && (!first || candidate < *first))
            first = candidate;
    }
    if (first)
        return QDateTime::fromMSecsSinceEpoch(*first, zone);

    // Skipped: the clocks jumped over the wall time at the change whose local
    // times just before and just after enclose it.
    for (const QTimeZone::OffsetData& transition : transitions) {
        const qint64 at = transition.atUtc.toMSecsSinceEpoch();
        const int before = zone.offsetFromUtc(utcFromMSecs(at - 1));
        if (at + qint64(before) * 1000 <= wall && wall < at + qint64(transition.offsetFromUtc) * 1000)
            return QDateTime::fromMSecsSinceEpoch(at, zone);
    }
    return std::nullopt;
}

DayInfo getDayInfoFor4AMBoundary(const QDateTime& instant)
{
    return getDayInfoFor4AMBoundary(instant, QTimeZone::systemTimeZone());
}

DayInfo getDayInfoFor4AMBoundary(const QDateTime& instant, const QTimeZone& zone)
{
    const DateFormatter& formatter = DateFormatter::yyyyMMdd();

    // Both ends are 04:00 on their own date, so consecutive days meet exactly
    // even where 04:00 itself is skipped on one of the dates.
    QDate day = instant.toTimeZone(zone).date();
    std::optional<QDateTime> start = resolveLocalTime(day, kDayBoundary, zone);
    if (start && instant < *start) {
        day = day.addDays(-1);
        start = resolveLocalTime(day, kDayBoundary, zone);
    }
    const std::optional<QDateTime> end = start ? resolveLocalTime(day.addDays(1), kDayBoundary, zone) : std::nullopt;
    if (start && end)
        return {formatter.string(*start), *start, *end};

    qCInfo(lcStorage).noquote() << QStringLiteral("Error: Could not calculate 4 AM for date ")
                                   + instant.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000")
                                   + QStringLiteral(". Falling back to standard day.");
    const QTimeZone calendarZone = zone.isValid() ? zone : QTimeZone::utc();
    const QDate calendarDay = instant.toTimeZone(calendarZone).date();
    const QDateTime midnight = calendarDay.startOfDay(calendarZone);
    return {formatter.string(midnight), midnight, calendarDay.addDays(1).startOfDay(calendarZone)};
}
