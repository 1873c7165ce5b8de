#include "Core/AI/Gemini/GeminiDashboardTools.h"

#include "Core/Storage/Database.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManager.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <tuple>

namespace {

struct StorageReadFailed {
    QString what;
};

QLocale posix()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

std::optional<QDate> readDay(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}\\z"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::pair<QDateTime, QDateTime> dayBounds(const QString& text)
{
    const auto date = readDay(text);
    if (!date)
        throw QStringLiteral("Invalid date format '") + text + QStringLiteral("'. Use YYYY-MM-DD.");
    return {QDateTime(*date, QTime(4, 0)), QDateTime(date->addDays(1), QTime(4, 0))};
}

QJsonValue optionalText(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString plural(qsizetype count, const QString& word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

QJsonObject failure(const QString& code, const QString& message)
{
    return {{QStringLiteral("summary"), message},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject requestEcho(const GeminiDashboardTools::DateRange& range, std::optional<qint64> limit)
{
    return {{QStringLiteral("mode"), range.mode},
            {QStringLiteral("date"), optionalText(range.date)},
            {QStringLiteral("startDate"), optionalText(range.startDate)},
            {QStringLiteral("endDate"), optionalText(range.endDate)},
            {QStringLiteral("limit"), limit ? QJsonValue(*limit) : QJsonValue(QJsonValue::Null)}};
}

} // namespace

// MARK: Storage journal

std::optional<QList<TimelineCard>> StorageDashboardJournal::cardsForDay(const QString& day)
{
    return StorageManager::shared().readTimelineCards(day);
}

std::optional<QList<TimelineCard>> StorageDashboardJournal::cardsInRange(const QDateTime& from, const QDateTime& to)
{
    return StorageManager::shared().readTimelineCardsByTimeRange(from, to);
}

std::optional<QList<Observation>> StorageDashboardJournal::observationsInRange(const QDateTime& from, const QDateTime& to)
{
    const qint64 f = from.toSecsSinceEpoch();
    const qint64 t = to.toSecsSinceEpoch();
    try {
        return StorageManager::shared().pool().read([&](Connection& db) {
            QList<Observation> found;
            // Overlapping [from, to) or starting inside it, by start.
            const QList<Row> rows = db.fetchAll(QStringLiteral("SELECT start_ts, end_ts, observation FROM observations "
                                                               "WHERE (end_ts > ? AND start_ts < ?) OR (start_ts >= ? AND start_ts < ?) "
                                                               "ORDER BY start_ts ASC"),
                                                {f, t, f, t});
            for (const Row& row : rows) {
                Observation o;
                o.startTs = row.int64(QStringLiteral("start_ts"));
                o.endTs = row.int64(QStringLiteral("end_ts"));
                o.observation = row.string(QStringLiteral("observation"));
                found.append(o);
            }
            return found;
        });
    } catch (...) {
        return std::nullopt;
    }
}

// MARK: Arguments

std::optional<QString> GeminiDashboardTools::stringArg(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

std::optional<bool> GeminiDashboardTools::boolArg(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString lower = value.toString().toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes"))
            return true;
        if (lower == QLatin1String("false") || lower == QLatin1String("0") || lower == QLatin1String("no"))
            return false;
    }
    return std::nullopt;
}

std::optional<qint64> GeminiDashboardTools::positiveIntArg(const QJsonValue& value)
{
    std::optional<qint64> number;
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d >= 1 && d < 9.2e18)
            number = qint64(d);
    } else if (value.isString()) {
        static const QRegularExpression decimal(QStringLiteral("\\A[+-]?\\d+\\z"));
        const QString trimmed = value.toString().trimmed();
        bool ok = false;
        const qint64 parsed = trimmed.toLongLong(&ok);
        if (decimal.match(trimmed).hasMatch() && ok)
            number = parsed;
    }
    if (number && *number > 0)
        return number;
    return std::nullopt;
}

GeminiDashboardTools::DateRange GeminiDashboardTools::parseDateRange(const QJsonObject& args)
{
    const auto date = stringArg(args.value(QStringLiteral("date")));
    const auto startDate = stringArg(args.value(QStringLiteral("startDate")));
    const auto endDate = stringArg(args.value(QStringLiteral("endDate")));
    DateRange range;
    if (date && !startDate && !endDate) {
        std::tie(range.from, range.to) = dayBounds(*date);
        range.mode = QStringLiteral("date");
        range.date = date;
        return range;
    }
    if (!date && startDate && endDate) {
        const auto start = dayBounds(*startDate);
        const auto end = dayBounds(*endDate);
        if (start.first > end.first)
            throw QStringLiteral("startDate must be less than or equal to endDate.");
        // A model may ask for all of time; one call reads at most a year.
        if (start.first.date().daysTo(end.first.date()) + 1 > maximumRangeDays)
            throw QStringLiteral("The range from %1 to %2 is longer than %3 days. Ask for at most %3 days per call, "
                                 "in several calls if needed.")
                .arg(*startDate, *endDate, QString::number(maximumRangeDays));
        range.mode = QStringLiteral("range");
        range.startDate = startDate;
        range.endDate = endDate;
        range.from = start.first;
        range.to = end.second;
        return range;
    }
    throw QStringLiteral("Provide either {date} OR {startDate, endDate}.");
}

QString GeminiDashboardTools::dateDescription(const DateRange& range)
{
    if (range.mode == QLatin1String("date") && range.date) {
        const auto day = readDay(*range.date);
        return day ? posix().toString(*day, QStringLiteral("ddd, MMM d")) : *range.date;
    }
    if (range.startDate && range.endDate) {
        auto shortDay = [](const QString& text) {
            const auto day = readDay(text);
            return day ? posix().toString(*day, QStringLiteral("MMM d")) : text;
        };
        const QString start = shortDay(*range.startDate);
        const QString end = shortDay(*range.endDate);
        return start == end ? start : start + QStringLiteral(" to ") + end;
    }
    return QStringLiteral("the requested dates");
}

// MARK: Tools

QJsonObject GeminiDashboardTools::execute(const DashboardFunctionCall& call)
{
    try {
        if (call.name == QLatin1String("fetchTimeline"))
            return fetchTimeline(call.args);
        if (call.name == QLatin1String("fetchObservations"))
            return fetchObservations(call.args);
    } catch (const QString& message) {
        return failure(QStringLiteral("validation_error"), message);
    } catch (const StorageReadFailed& read) {
        return failure(QStringLiteral("storage_error"),
                       QStringLiteral("Could not read the ") + read.what + QStringLiteral(" from the journal."));
    }
    return failure(QStringLiteral("unknown_tool"), QStringLiteral("Unknown tool '") + call.name + QStringLiteral("'."));
}

QJsonObject GeminiDashboardTools::fetchTimeline(const QJsonObject& args)
{
    const bool includeDetailed = boolArg(args.value(QStringLiteral("includeDetailedSummary"))).value_or(true);
    const auto limit = positiveIntArg(args.value(QStringLiteral("limit")));
    const DateRange range = parseDateRange(args);
    const auto read = range.mode == QLatin1String("date") ? m_journal.cardsForDay(*range.date)
                                                          : m_journal.cardsInRange(range.from, range.to);
    if (!read)
        throw StorageReadFailed{QStringLiteral("timeline cards")};
    QList<TimelineCard> cards = *read;
    if (limit && cards.size() > *limit)
        cards = cards.mid(0, *limit);
    QJsonArray items;
    for (const TimelineCard& card : cards) {
        QJsonObject item{{QStringLiteral("day"), card.day},
                         {QStringLiteral("startTime"), card.startTimestamp},
                         {QStringLiteral("endTime"), card.endTimestamp},
                         {QStringLiteral("title"), card.title},
                         {QStringLiteral("summary"), card.summary},
                         {QStringLiteral("category"), card.category},
                         {QStringLiteral("subcategory"), card.subcategory},
                         {QStringLiteral("distractionsCount"), card.distractions ? card.distractions->size() : 0}};
        if (card.appSites)
            item.insert(QStringLiteral("appSites"),
                        QJsonObject{{QStringLiteral("primary"), optionalText(card.appSites->primary)},
                                    {QStringLiteral("secondary"), optionalText(card.appSites->secondary)}});
        if (includeDetailed && !card.detailedSummary.isEmpty())
            item.insert(QStringLiteral("detailedSummary"), card.detailedSummary);
        items.append(item);
    }
    bool truncated = false;
    if (includeDetailed && QJsonDocument(items).toJson(QJsonDocument::Compact).size() > detailBudgetBytes) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject item = items.at(i).toObject();
            item.remove(QStringLiteral("detailedSummary"));
            items[i] = item;
        }
        truncated = true;
    }
    QString summary = QStringLiteral("Fetched ") + plural(items.size(), QStringLiteral("timeline card"))
                      + QStringLiteral(" for ") + dateDescription(range) + QLatin1Char('.');
    if (truncated)
        summary += QStringLiteral(" Detailed summaries were omitted due to payload size.");
    QJsonObject request = requestEcho(range, limit);
    request.insert(QStringLiteral("includeDetailedSummary"), includeDetailed);
    return {{QStringLiteral("request"), request},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("itemCount"), items.size()},
            {QStringLiteral("truncated"), truncated},
            {QStringLiteral("items"), items}};
}

QJsonObject GeminiDashboardTools::fetchObservations(const QJsonObject& args)
{
    const auto limit = positiveIntArg(args.value(QStringLiteral("limit")));
    const DateRange range = parseDateRange(args);
    const auto read = m_journal.observationsInRange(range.from, range.to);
    if (!read)
        throw StorageReadFailed{QStringLiteral("observations")};
    QList<Observation> observations = *read;
    if (limit && observations.size() > *limit)
        observations = observations.mid(0, *limit);
    QJsonArray days;
    QString currentDay;
    QJsonArray currentEntries;
    const QLocale locale = posix();
    auto close = [&] {
        if (!currentEntries.isEmpty())
            days.append(QJsonObject{{QStringLiteral("day"), currentDay}, {QStringLiteral("observations"), currentEntries}});
        currentEntries = {};
    };
    for (const Observation& observation : observations) {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(observation.startTs);
        const QDateTime end = QDateTime::fromSecsSinceEpoch(observation.endTs);
        const QString day = getDayInfoFor4AMBoundary(start).dayString;
        if (day != currentDay)
            close();
        currentDay = day;
        currentEntries.append(QJsonObject{{QStringLiteral("startTime"), locale.toString(start.time(), QStringLiteral("h:mm AP"))},
                                          {QStringLiteral("endTime"), locale.toString(end.time(), QStringLiteral("h:mm AP"))},
                                          {QStringLiteral("observation"), observation.observation}});
    }
    close();
    QString summary = QStringLiteral("Fetched ") + plural(observations.size(), QStringLiteral("observation"))
                      + QStringLiteral(" for ") + dateDescription(range);
    if (!days.isEmpty())
        summary += QStringLiteral(" across ") + plural(days.size(), QStringLiteral("day"));
    summary += QLatin1Char('.');
    return {{QStringLiteral("request"), requestEcho(range, limit)},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("dayCount"), days.size()},
            {QStringLiteral("itemCount"), observations.size()},
            {QStringLiteral("truncated"), false},
            {QStringLiteral("items"), days}};
}

// MARK: Declarations

QJsonArray GeminiDashboardTools::declarations()
{
    auto property = [](const QString& type, const QString& description) {
        return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
    };
    QJsonObject common{
        {QStringLiteral("date"), property(QStringLiteral("STRING"), QStringLiteral("Single day in YYYY-MM-DD format."))},
        {QStringLiteral("startDate"), property(QStringLiteral("STRING"), QStringLiteral("Range start date in YYYY-MM-DD."))},
        {QStringLiteral("endDate"), property(QStringLiteral("STRING"), QStringLiteral("Range end date in YYYY-MM-DD."))},
        {QStringLiteral("limit"),
         property(QStringLiteral("NUMBER"), QStringLiteral("Optional row cap. If omitted, returns all matching rows."))}};
    QJsonObject timeline = common;
    timeline.insert(QStringLiteral("includeDetailedSummary"),
                    property(QStringLiteral("BOOLEAN"),
                             QStringLiteral("When true (default), include detailedSummary. Set false for very large windows.")));
    auto declaration = [](const QString& name, const QString& description, const QJsonObject& properties) {
        return QJsonObject{{QStringLiteral("name"), name},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("parameters"),
                            QJsonObject{{QStringLiteral("type"), QStringLiteral("OBJECT")}, {QStringLiteral("properties"), properties}}}};
    };
    return {declaration(QStringLiteral("fetchTimeline"),
                        QStringLiteral("Fetch timeline cards for a single day or date range. Returns structured JSON cards "
                                       "including day, time range, title, summary, category, and optional detailed summaries."),
                        timeline),
            declaration(QStringLiteral("fetchObservations"),
                        QStringLiteral("Fetch raw observations for a single day or date range. Returns structured JSON grouped "
                                       "by day, with each day's observations ordered chronologically."),
                        common)};
}
