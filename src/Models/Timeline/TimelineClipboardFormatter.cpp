#include "Models/Timeline/TimelineClipboardFormatter.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Utilities/LocalizedDates.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TimelineClipboardFormatter", text); }

const SkeletonDateFormatter& todayDayFormatter()
{
    static const SkeletonDateFormatter formatter(QStringLiteral("MMMd"));
    return formatter;
}

const SkeletonDateFormatter& otherDayFormatter()
{
    static const SkeletonDateFormatter formatter(QStringLiteral("EEEEMMMd"));
    return formatter;
}

QString exportHeader(const QString& text)
{
    //: First line of the copied/exported timeline. The argument is a formatted day or week range.
    return tr("Ombrix timeline · %1").arg(text);
}

QString formattedTimelineDay(const QDateTime& day, const QDateTime& now)
{
    const QDateTime today = timelineDisplayDate(now, now);
    if (day.toLocalTime().date() == today.date())
        return tr("Today, %1").arg(todayDayFormatter().format(day));
    return otherDayFormatter().format(day);
}

QString formattedRange(const QString& start, const QString& end)
{
    const QString s = start.trimmed();
    const QString e = end.trimmed();
    if (!s.isEmpty() && !e.isEmpty())
        return s + QStringLiteral(" – ") + e;
    return s.isEmpty() ? e : s;
}

QStringList metadataParts(const TimelineCard& card)
{
    const QString category = card.category.trimmed();
    return category.isEmpty() ? QStringList() : QStringList{category};
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

QStringList normalizedLines(const QString& text)
{
    QStringList lines;
    for (const QString& piece : text.split(u'\n')) {
        if (const QString line = trimmedSpacesAndTabs(piece); !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

std::optional<QString> cleanedParagraph(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList lines = normalizedLines(trimmed);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

// The detailed summary, when it says more than the summary.
std::optional<QString> shownDetails(const std::optional<QString>& summary, const std::optional<QString>& details)
{
    if (!details || (summary && *summary == *details))
        return std::nullopt;
    return details;
}

QString block(const QString& label, const QString& text, const QString& firstIndent,
              QString (*lineText)(const QString&) = nullptr)
{
    QStringList lines = normalizedLines(text);
    if (lines.isEmpty())
        return QString();
    if (lineText) {
        for (QString& line : lines)
            line = lineText(line);
    }
    if (lines.size() == 1)
        return firstIndent + label + QStringLiteral(": ") + lines.first();
    QStringList out{firstIndent + label + u':'};
    for (const QString& line : lines)
        out.append(QStringLiteral("      ") + line);
    return out.join(u'\n');
}

QString textEntry(const TimelineCard& card, qsizetype index)
{
    const QString range = formattedRange(card.startTimestamp, card.endTimestamp);
    QString title = QString::number(index + 1) + QStringLiteral(". ");
    if (!range.isEmpty())
        title += range + QStringLiteral(" — ");
    title += card.title.trimmed();
    QStringList lines{trimmedSpacesAndTabs(title)};
    if (const QStringList parts = metadataParts(card); !parts.isEmpty())
        lines.append(QStringLiteral("   ") + parts.join(QStringLiteral(" • ")));
    const std::optional<QString> summary = cleanedParagraph(card.summary);
    if (summary)
        lines.append(block(tr("Summary"), *summary, QStringLiteral("   ")));
    if (const auto details = shownDetails(summary, cleanedParagraph(card.detailedSummary)))
        lines.append(block(tr("Details"), *details, QStringLiteral("   ")));
    return lines.join(u'\n');
}

// A stored title or name as Markdown text on one line: line breaks become
// spaces and the characters that would start emphasis, code, a link, an
// image, raw HTML or a table cell are escaped.
QString markdownInline(const QString& text)
{
    static const QString special = QStringLiteral("\\`*_[]<>|~&!#");
    QString result;
    result.reserve(text.size());
    bool lastWasSpace = false;
    for (const QChar c : text) {
        const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85)
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        if (lineBreak || c == u'\t') {
            if (!lastWasSpace)
                result += u' ';
            lastWasSpace = true;
            continue;
        }
        lastWasSpace = c == u' ';
        if (special.contains(c))
            result += u'\\';
        result += c;
    }
    return result.trimmed();
}

// A line of a stored summary as Markdown text: escaped as markdownInline, and
// a start that would open a list item, a rule or a heading underline
// ("- ", "+ ", "2. ", "===") escaped as well, so that the line stays a line
// of the card's text whatever the model wrote.
QString markdownLine(const QString& text)
{
    QString line = markdownInline(text);
    if (line.startsWith(u'-') || line.startsWith(u'+') || line.startsWith(u'='))
        return QStringLiteral("\\") + line;
    qsizetype digits = 0;
    while (digits < line.size() && digits < 10 && line.at(digits).isDigit() && line.at(digits).unicode() < 128)
        ++digits;
    if (digits > 0 && digits < line.size() && (line.at(digits) == u'.' || line.at(digits) == u')'))
        line.insert(digits, QLatin1Char('\\'));
    return line;
}

QString markdownEntry(const TimelineCard& card, qsizetype index)
{
    const QString range = markdownInline(formattedRange(card.startTimestamp, card.endTimestamp));
    const QString title = markdownInline(card.title);
    QStringList lines{QString::number(index + 1) + QStringLiteral(". **")
                      + (range.isEmpty() ? title : range + QStringLiteral(" — ") + title) + QStringLiteral("**")};
    if (const QStringList parts = metadataParts(card); !parts.isEmpty())
        lines.append(QStringLiteral("   - _") + markdownInline(parts.join(QStringLiteral(" • "))) + u'_');
    const std::optional<QString> summary = cleanedParagraph(card.summary);
    if (summary)
        lines.append(block(tr("Summary"), *summary, QStringLiteral("   - "), markdownLine));
    if (const auto details = shownDetails(summary, cleanedParagraph(card.detailedSummary)))
        lines.append(block(tr("Details"), *details, QStringLiteral("   - "), markdownLine));
    return lines.join(u'\n');
}

// The moment a card starts. Its day is the logical day, so a start between
// 00:00 and 03:59 lies on the next calendar date.
std::optional<QDateTime> sortDate(const TimelineCard& card)
{
    const QDate day = QDate::fromString(card.day, QStringLiteral("yyyy-MM-dd"));
    const QTime time = QLocale::c().toTime(card.startTimestamp.trimmed(), QStringLiteral("h:mm AP"));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QDate date = time.hour() < 4 ? day.addDays(1) : day;
    return resolveLocalTime(date, QTime(time.hour(), time.minute()), QTimeZone::systemTimeZone());
}

} // namespace

namespace TimelineClipboardFormatter {

QString makeClipboardText(const QDateTime& date, const QList<TimelineCard>& cards, const QDateTime& now)
{
    const QString header = exportHeader(formattedTimelineDay(timelineDisplayDate(date, now), now));
    if (cards.isEmpty())
        return header + QStringLiteral("\n\n") + tr("No timeline activities were recorded for this day.");
    QStringList parts{header, QString()};
    for (qsizetype i = 0; i < cards.size(); ++i)
        parts.append(textEntry(cards[i], i));
    return parts.join(QStringLiteral("\n\n"));
}

QString makeClipboardText(const TimelineWeekRange& range, const QList<TimelineCard>& cards, const QDateTime& now)
{
    const QString header = exportHeader(range.title());
    if (cards.isEmpty())
        return header + QStringLiteral("\n\n") + tr("No timeline activities were recorded for this week.");

    QStringList parts{header, QString()};
    QStringList sections;
    for (const TimelineWeekDay& day : range.days) {
        struct Sorted {
            TimelineCard card;
            std::optional<QDateTime> start;
        };
        QList<Sorted> group;
        for (const TimelineCard& card : cards) {
            if (card.day == day.dayString)
                group.append({card, sortDate(card)});
        }
        if (group.isEmpty())
            continue;
        std::stable_sort(group.begin(), group.end(), [](const Sorted& a, const Sorted& b) {
            if (a.start && b.start && *a.start != *b.start)
                return *a.start < *b.start;
            return a.card.title < b.card.title;
        });
        QStringList section{formattedTimelineDay(day.date, now), QString()};
        for (qsizetype i = 0; i < group.size(); ++i)
            section.append(textEntry(group[i].card, i));
        sections.append(section.join(QStringLiteral("\n\n")));
    }
    parts.append(sections);
    return parts.join(QStringLiteral("\n\n"));
}

QString makeMarkdown(const QDateTime& date, const QList<TimelineCard>& cards, const QDateTime& now)
{
    const QString header = QStringLiteral("## ")
        + exportHeader(formattedTimelineDay(timelineDisplayDate(date, now), now));
    if (cards.isEmpty())
        return header + QStringLiteral("\n\n_") + tr("No timeline activities were recorded for this day.") + u'_';
    QStringList parts{header, QString()};
    for (qsizetype i = 0; i < cards.size(); ++i)
        parts.append(markdownEntry(cards[i], i));
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace TimelineClipboardFormatter
