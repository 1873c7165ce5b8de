#include "Core/Focus/FlowSessionTimeline.h"

#include "Utilities/TextCounting.h"
#include "Utilities/TextTrimming.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The JSON string literal of a text, quotes included.
QString jsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.size() >= 2 ? QString::fromUtf8(array.mid(1, array.size() - 2)) : QStringLiteral("\"\"");
}

std::optional<int> readInteger(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QDateTime later(const QDateTime& a, const QDateTime& b) { return a < b ? b : a; }
QDateTime earlier(const QDateTime& a, const QDateTime& b) { return a < b ? a : b; }

void sortByStart(QList<FlowSessionTimeline::Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.startedAt < b.startedAt; });
}

} // namespace

bool FlowSessionTimeline::wantsUpdate(double everySeconds, const QDateTime& at) const
{
    if (!m_lastModelUpdateAt)
        return m_sessionStartedAt.msecsTo(at) >= std::min(everySeconds, 60.0) * 1000;
    return m_lastModelUpdateAt->msecsTo(at) >= everySeconds * 1000;
}

QString FlowSessionTimeline::clock(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("HH:mm")); }

QString FlowSessionTimeline::promptTimelineJSON() const
{
    if (m_entries.isEmpty())
        return QStringLiteral("[]");
    QStringList lines;
    for (const Entry& entry : m_entries)
        lines.append(QStringLiteral("{\"start\":\"%1\",\"end\":\"%2\",\"kind\":\"%3\",\"title\":%4}")
                         .arg(clock(entry.startedAt), clock(entry.endedAt), kindText(entry.kind), jsonString(entry.title)));
    return QStringLiteral("[\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n]");
}

QString FlowSessionTimeline::promptObservations(const std::optional<QDateTime>& since) const
{
    const QString separator = QStringLiteral(" \u00B7 ");
    QStringList lines;
    for (const Observation& observation : m_observations) {
        if (since && observation.at <= *since)
            continue;
        QString line = clock(observation.at) + QLatin1Char(' ')
                       + (observation.offTask ? QStringLiteral("off_task") : QStringLiteral("on_task"));
        if (observation.appName)
            line += separator + *observation.appName;
        if (observation.reason && !observation.reason->isEmpty())
            line += separator + *observation.reason;
        lines.append(line);
    }
    return lines.isEmpty() ? QStringLiteral("(no checks since the last update)") : lines.join(QLatin1Char('\n'));
}

QString FlowSessionTimeline::promptBreaks() const
{
    if (m_breaks.isEmpty())
        return QStringLiteral("(none)");
    QStringList parts;
    for (const Span& span : m_breaks)
        parts.append(clock(span.start) + QChar(0x2013) + (span.end ? clock(*span.end) : QStringLiteral("ongoing")));
    return parts.join(QStringLiteral(", "));
}

std::optional<QDateTime> FlowSessionTimeline::dateFromClock(const std::optional<QString>& text, const QDateTime& near) const
{
    if (!text || trimSpacesAndTabs(*text).isEmpty())
        return std::nullopt;
    const QString lower = trimSpacesAndTabs(*text).toLower();
    QString rest = lower;
    rest.remove(QStringLiteral("am")).remove(QStringLiteral("pm"));
    const QStringList pieces = trimSpacesAndTabs(rest).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    auto hour = readInteger(pieces.at(0));
    const auto minute = readInteger(pieces.at(1).left(2));
    if (!hour || !minute)
        return std::nullopt;
    if (lower.contains(QStringLiteral("pm")) && *hour <= 11)
        *hour += 12;
    if (lower.contains(QStringLiteral("am")) && *hour == 12) {
        if (*minute < 0 || *minute > 59)
            return std::nullopt;
        hour = 0;
    } else if (*hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) {
        return std::nullopt;
    }
    const QDateTime start = m_sessionStartedAt.toLocalTime();
    const QDateTime anchor = m_sessionStartedAt.addMSecs(m_sessionStartedAt.msecsTo(near) / 2);
    std::optional<QDateTime> best;
    qint64 bestDistance = 0;
    for (const int offset : {-1, 0, 1}) {
        const QDate day = start.date().addDays(offset);
        const QDateTime candidate(day, QTime(*hour, *minute), Qt::LocalTime);
        if (!candidate.isValid())
            continue;
        const qint64 distance = std::llabs(candidate.msecsTo(anchor));
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

QString FlowSessionTimeline::tidy(const QString& title)
{
    QString text = title.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (graphemeCount(text) > 60)
        text = graphemePrefix(text, 57) + QChar(0x2026);
    if (text.isEmpty())
        return text;
    const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(firstLength).toUpper() + text.mid(firstLength);
}

std::optional<QList<FlowSessionTimeline::ModelItem>> FlowSessionTimeline::readModelItems(const QJsonValue& list)
{
    if (!list.isArray())
        return std::nullopt;
    QList<ModelItem> items;
    for (const QJsonValue& value : list.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        ModelItem item;
        const std::pair<const char*, std::optional<QString>*> fields[] = {
            {"start", &item.start}, {"end", &item.end}, {"title", &item.title}, {"kind", &item.kind}};
        for (const auto& [key, field] : fields) {
            const QJsonValue field_value = object.value(QLatin1String(key));
            if (field_value.isUndefined() || field_value.isNull())
                continue;
            if (!field_value.isString())
                return std::nullopt;
            *field = field_value.toString();
        }
        items.append(item);
    }
    return items;
}

void FlowSessionTimeline::apply(const QList<ModelItem>& modelItems, const QDateTime& at)
{
    const QDateTime sessionStart = m_sessionStartedAt;
    QList<Entry> candidates;
    for (const ModelItem& item : modelItems) {
        if (!item.title)
            continue;
        const QString title = tidy(*item.title);
        if (title.isEmpty())
            continue;
        const auto start = dateFromClock(item.start, at);
        const auto end = dateFromClock(item.end, at);
        if (!start || !end)
            continue;
        Entry entry;
        entry.id = newId();
        entry.title = title;
        entry.kind = kindFromText(item.kind.value_or(QString()).toLower()).value_or(Kind::focused);
        entry.startedAt = later(*start, sessionStart);
        entry.endedAt = earlier(later(*end, *start), at);
        candidates.append(entry);
    }
    sortByStart(candidates);
    QList<Entry> kept;
    QDateTime cursor = sessionStart;
    for (Entry entry : candidates) {
        entry.startedAt = later(earlier(entry.startedAt, at), cursor);
        entry.endedAt = later(entry.endedAt, entry.startedAt);
        if (entry.endedAt > entry.startedAt) {
            cursor = entry.endedAt;
            kept.append(entry);
        }
    }
    if (kept.isEmpty())
        return;
    QList<Entry> result = overlayBreaks(kept, at);
    for (Entry& entry : result)
        entry.iconURL = entry.kind == Kind::breakTime ? std::nullopt : iconForSpan(entry.startedAt, entry.endedAt);
    m_entries = result;
    m_lastModelUpdateAt = at;
    save();
}

QList<FlowSessionTimeline::Entry> FlowSessionTimeline::overlayBreaks(QList<Entry> entries, const QDateTime& until) const
{
    entries.removeIf([](const Entry& entry) { return entry.kind == Kind::breakTime; });
    for (const Span& span : m_breaks) {
        const QDateTime breakStart = span.start;
        const QDateTime breakEnd = earlier(span.end.value_or(until), until);
        if (!(breakEnd > breakStart))
            continue;
        QList<Entry> next;
        for (const Entry& entry : entries) {
            if (entry.endedAt <= breakStart || entry.startedAt >= breakEnd) {
                next.append(entry);
                continue;
            }
            if (entry.startedAt < breakStart) {
                Entry before = entry;
                before.endedAt = breakStart;
                next.append(before);
            }
            if (entry.endedAt > breakEnd) {
                Entry after = entry;
                after.id = newId();
                after.startedAt = breakEnd;
                next.append(after);
            }
        }
        next.append({newId(), QStringLiteral("Break"), Kind::breakTime, breakStart, breakEnd, std::nullopt});
        sortByStart(next);
        entries = next;
    }
    return entries;
}
