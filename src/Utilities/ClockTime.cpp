#include "Utilities/ClockTime.h"


namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

// Read by hand rather than by a pattern: the weekly and daily views read two
// of these for every card of a week.
std::optional<qint64> parseTimeHMMA(const QString& timeString)
{
    const QStringView text = QStringView(timeString).trimmed();
    qsizetype at = 0;
    int hour = 0;
    while (at < text.size() && at < 2 && isAsciiDigit(text[at]))
        hour = hour * 10 + (text[at++].unicode() - u'0');
    if (at == 0 || at >= text.size() || text[at] != u':')
        return std::nullopt;
    ++at;
    if (at + 2 > text.size() || !isAsciiDigit(text[at]) || !isAsciiDigit(text[at + 1]))
        return std::nullopt;
    const int minute = (text[at].unicode() - u'0') * 10 + (text[at + 1].unicode() - u'0');
    at += 2;
    if (at < text.size() && text[at] == u' ')
        ++at;
    if (text.size() - at != 2)
        return std::nullopt;
    const char16_t marker = text[at].unicode() | 0x20;
    if ((marker != u'a' && marker != u'p') || (text[at + 1].unicode() | 0x20) != u'm')
        return std::nullopt;
    if (hour < 1 || hour > 12 || minute > 59)
        return std::nullopt;
    return (hour % 12 + (marker == u'p' ? 12 : 0)) * 60 + minute;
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
