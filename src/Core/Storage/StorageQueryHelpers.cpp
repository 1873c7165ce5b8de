#include "Core/Storage/StorageQueryHelpers.h"

#include "Core/Storage/StorageDateHelpers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace StorageSQL {

SqlArguments idArguments(const QList<qint64>& ids)
{
    SqlArguments args;
    args.reserve(ids.size());
    for (const qint64 id : ids)
        args.append(QVariant::fromValue(id));
    return args;
}

QList<qint64> integerColumn(const QList<Row>& rows)
{
    QList<qint64> ids;
    for (const Row& row : rows) {
        const QVariant v = row.value(0);
        if (v.typeId() == QMetaType::LongLong)
            ids.append(v.toLongLong());
    }
    return ids;
}

std::optional<QDateTime> sqliteDate(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double)
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(value.toDouble()), Qt::UTC);
    QString text = value.toString().trimmed();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    if (date.timeSpec() == Qt::LocalTime) // no zone in the text: SQLite writes UTC
        date = QDateTime(date.date(), date.time(), Qt::UTC);
    return date;
}

std::optional<QDate> parseDayName(const QString& day)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(day);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<SecondsWindow> logicalDayWindow(const QString& day)
{
    const auto date = parseDayName(day);
    if (!date)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const auto start = resolveLocalTime(*date, QTime(4, 0), zone);
    const auto end = resolveLocalTime(date->addDays(1), QTime(4, 0), zone);
    if (!start || !end)
        return std::nullopt;
    return SecondsWindow{unixSeconds(*start), unixSeconds(*end)};
}

std::optional<SecondsWindow> batchDayWindow(const QString& day)
{
    const auto date = parseDayName(day);
    if (!date)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const auto start = resolveLocalTime(*date, QTime(4, 0), zone);
    if (!start)
        return std::nullopt;
    // One calendar day later keeps the start's time of day.
    const auto end = resolveLocalTime(date->addDays(1), start->toTimeZone(zone).time(), zone);
    if (!end)
        return std::nullopt;
    return SecondsWindow{unixSeconds(*start), unixSeconds(*end)};
}

std::optional<QTime> parseClockText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2}) ?([AaPp][Mm])$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (hour < 1 || hour > 12 || minute > 59)
        return std::nullopt;
    const bool pm = match.captured(3).at(0).toUpper() == QLatin1Char('P');
    return QTime((hour % 12) + (pm ? 12 : 0), minute);
}

QString clockText(const QDateTime& instant)
{
    return QLocale::c().toString(instant.toTimeZone(QTimeZone::systemTimeZone()).time(), QStringLiteral("h:mm AP"));
}

} // namespace StorageSQL
