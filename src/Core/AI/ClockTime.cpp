#include "Core/AI/ClockTime.h"

#include <QRegularExpression>

std::optional<qint64> parseTimeHMMA(const QString& timeString)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2}) ?([AP]M)$"));
    const QRegularExpressionMatch match = pattern.match(timeString.trimmed().toUpper());
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.capturedView(1).toInt();
    const int minute = match.capturedView(2).toInt();
    if (hour < 1 || hour > 12 || minute > 59)
        return std::nullopt;
    const bool pm = match.capturedView(3) == QLatin1String("PM");
    return (hour % 12 + (pm ? 12 : 0)) * 60 + minute;
}

QString formatClockTime(const QDateTime& time)
{
    const QTime local = time.toLocalTime().time();
    const int hour12 = local.hour() % 12 == 0 ? 12 : local.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12)
        .arg(local.minute(), 2, 10, QLatin1Char('0'))
        .arg(local.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}
