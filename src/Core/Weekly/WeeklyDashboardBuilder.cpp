#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include "Utilities/ClockTime.h"
#include "Core/Favicons/FaviconService.h"
#include "Core/Storage/CategoryStore.h"
#include "Utilities/LocalizedDates.h"
#include "Utilities/StableHash.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace WeeklyText {

int compareNames(const QString& lhs, const QString& rhs)
{
    // A collator is not safe for use from several threads: one per thread,
    // following the default locale as it is when the thread first compares.
    thread_local QCollator collator = [] {
        QCollator made{QLocale()};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(lhs, rhs);
}

bool nameBefore(const QString& lhsName, const QString& rhsName, const QString& lhsKey, const QString& rhsKey)
{
    const int byName = compareNames(lhsName, rhsName);
    if (byName != 0)
        return byName < 0;
    return lhsKey < rhsKey;
}

qint64 roundHalfAway(double value) { return qint64(std::round(value)); }

QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        result.append(c);
    }
    return result.toCaseFolded().toLower();
}

} // namespace WeeklyText

namespace WeeklyDashboardBuilder {

namespace {

const QStringList kFallbackPalette{QStringLiteral("93BCFF"), QStringLiteral("DE9DFC"), QStringLiteral("6CDACD"),
                                   QStringLiteral("FFA189"), QStringLiteral("FFC6B7"), QStringLiteral("BFB6AE")};

QString trimmed(const QString& text) { return text.trimmed(); }

QString displayName(const QString& text, const QString& fallback)
{
    const QString t = trimmed(text);
    return t.isEmpty() ? fallback : t;
}

QString normalizedColorHex(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QLatin1Char('#'));
    cleaned = cleaned.trimmed().toUpper();
    return cleaned.isEmpty() ? QStringLiteral("BFB6AE") : cleaned;
}

bool isDistractionCard(const TimelineCard& card, const QString& categoryText)
{
    if (card.distractions && !card.distractions->isEmpty())
        return true;
    const QString text = (categoryText + u' ' + card.subcategory + u' ' + card.title + u' ' + card.summary).toLower();
    return text.contains(QLatin1String("distraction")) || text.contains(QLatin1String("distracted"));
}

QString stableCardID(const TimelineCard& card)
{
    if (card.recordId)
        return QStringLiteral("card-%1").arg(*card.recordId);
    return card.day + u'-' + card.startTimestamp + u'-' + card.endTimestamp + u'-' + normalizedKey(card.title);
}

struct KnownName {
    const char* needle;
    const char* name;
};

// Host needles: the Google Meet web host and the web domain of X.
const KnownName kKnownNames[] = {
    {"chatgpt", "ChatGPT"}, {"claude", "Claude"},      {"codex", "Codex"},      {"cursor", "Cursor"},
    {"xcode", "Xcode"},     {"ombrix", "Ombrix"},      {"figma", "Figma"},      {"slack", "Slack"},
    {"zoom", "Zoom"},       {"meet.google.com", "Meet"}, {"google meet", "Meet"}, {"youtube", "YouTube"},
    {"reddit", "Reddit"},   {"twitter", "X"},          {"x.com", "X"},          {"substack", "Substack"},
    {"notion", "Notion"},   {"linear", "Linear"},      {"github", "GitHub"},    {"safari", "Safari"},
    {"chrome", "Chrome"},   {"calendar", "Calendar"},  {"mail", "Mail"},        {"messages", "Messages"},
    {"maps", "Maps"},       {"clickup", "ClickUp"},    {"runway", "Runway"},    {"flora", "Flora"},
};

const char* const kFallbackNames[] = {"ChatGPT", "Claude", "Codex",    "Cursor",   "Xcode",  "Ombrix", "Figma",
                                      "Slack",   "Zoom",   "YouTube",  "Reddit",   "Substack", "Notion", "Linear",
                                      "GitHub",  "Safari", "Chrome",   "Calendar", "Mail",   "Messages"};

QString fallbackAppName(const QString& text)
{
    const QString lower = text.toLower();
    for (const char* name : kFallbackNames) {
        if (lower.contains(QString::fromLatin1(name).toLower()))
            return QString::fromLatin1(name);
    }
    return QStringLiteral("Other");
}

QString titleCase(const QString& text)
{
    QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& piece : pieces)
        piece = piece.left(1).toUpper() + piece.mid(1);
    return pieces.join(QLatin1Char(' '));
}

struct AppIdentity {
    QString key;
    QString name;
    QString colorHex;
};

// What one extraction has already worked out, by the text it came from: a
// week repeats the same few categories, applications and hosts many times.
struct CategoryFacts {
    QString key;
    QString name;
    QString colorHex;
    bool isSystem = false;
    bool isIdle = false;
};

struct FactCaches {
    QHash<QString, CategoryFacts> categories; // by the card's category text, trimmed
    QHash<std::pair<QString, QString>, WeeklyApplicationKind> kinds; // by application and category text
    QHash<QString, AppIdentity> appsByRawName;
    QHash<QString, std::optional<QString>> hosts;

    std::optional<QString> host(const std::optional<QString>& raw)
    {
        if (!raw)
            return std::nullopt;
        const auto found = hosts.constFind(*raw);
        if (found != hosts.constEnd())
            return *found;
        return *hosts.insert(*raw, FaviconService::normalizedHost(raw));
    }
};

AppIdentity appIdentity(const TimelineCard& card, FactCaches& caches)
{
    std::optional<QString> raw;
    if (card.appSites) {
        for (const std::optional<QString>& source : {card.appSites->primary, card.appSites->secondary}) {
            if (source && !source->trimmed().isEmpty()) {
                raw = source->trimmed();
                break;
            }
        }
    }
    // Without an application the name comes from the card's own texts.
    if (raw) {
        const auto found = caches.appsByRawName.constFind(*raw);
        if (found != caches.appsByRawName.constEnd())
            return *found;
    }
    const QString name = prettyAppName(raw, card.title + u' ' + card.summary);
    QString key = normalizedKey(name);
    if (key.isEmpty())
        key = QStringLiteral("other");
    const AppIdentity identity{key, name, appColorHex(name)};
    if (raw)
        caches.appsByRawName.insert(*raw, identity);
    return identity;
}

} // namespace

QString normalizedKey(const QString& text)
{
    const QString foldedText = WeeklyText::folded(text.trimmed());
    QString result;
    bool pendingBreak = false;
    for (const QChar c : foldedText) {
        if (c.isLetterOrNumber()) {
            if (pendingBreak && !result.isEmpty())
                result.append(QLatin1Char('_'));
            pendingBreak = false;
            result.append(c);
        } else {
            pendingBreak = true;
        }
    }
    return result;
}

QString durationText(qint64 minutes)
{
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (minutes < 60)
        return QCoreApplication::translate("WeeklyDashboard", "%1m").arg(minutes);
    if (rest == 0)
        return QCoreApplication::translate("WeeklyDashboard", "%1h").arg(hours);
    return QCoreApplication::translate("WeeklyDashboard", "%1h %2m").arg(hours).arg(rest);
}

QString hourAxisLabel(double minuteOfDay)
{
    const qint64 m = WeeklyText::roundHalfAway(minuteOfDay);
    const int hour = int((m / 60) % 24);
    const int minute = int(m % 60);
    const QDate today = QDate::currentDate();
    QDateTime date(today, QTime(hour < 0 ? 0 : hour, minute < 0 ? 0 : minute));
    for (int step = 1; !date.isValid() && step <= 12; ++step)
        date = QDateTime(today, QTime(hour, 0).addSecs(step * 15 * 60 + minute * 60));
    if (!date.isValid())
        return QString();
    return SkeletonDateFormatter::formatCurrent(minute != 0 ? QStringLiteral("jmm") : QStringLiteral("j"), date);
}

QList<WeeklyCardFact> countedFacts(const QList<WeeklyCardFact>& facts)
{
    QList<WeeklyCardFact> counted;
    for (const WeeklyCardFact& fact : facts) {
        if (!fact.isSystem && !fact.isIdle)
            counted.append(fact);
    }
    return counted;
}

QList<const WeeklyCardFact*> countedFactRefs(const QList<WeeklyCardFact>& facts)
{
    QList<const WeeklyCardFact*> counted;
    counted.reserve(facts.size());
    for (const WeeklyCardFact& fact : facts) {
        if (!fact.isSystem && !fact.isIdle)
            counted.append(&fact);
    }
    return counted;
}

std::optional<double> parseCardMinute(const QString& text)
{
    const std::optional<qint64> minutes = parseTimeHMMA(text);
    if (!minutes)
        return std::nullopt;
    return double(*minutes);
}

std::pair<double, double> normalizedMinuteRange(double start, double end)
{
    if (start <= 239)
        start += 1440;
    if (end <= 239)
        end += 1440;
    if (end <= start)
        end += 1440;
    return {start, end};
}

QString fallbackColorHex(const QString& key) { return kFallbackPalette.at(djb2PaletteIndex(key, 6)); }

QString prettyAppName(const std::optional<QString>& raw, const QString& fallbackText)
{
    QString candidate = raw ? raw->trimmed() : QString();
    if (candidate.isEmpty())
        candidate = fallbackAppName(fallbackText);
    const QString lower = candidate.toLower();
    for (const KnownName& known : kKnownNames) {
        if (lower.contains(QLatin1String(known.needle)))
            return QString::fromLatin1(known.name);
    }
    static const QRegularExpression separators(QStringLiteral("[,;|\\n]"));
    const QStringList pieces = candidate.split(separators, Qt::SkipEmptyParts);
    QString text = pieces.isEmpty() ? candidate : pieces.first();
    text.remove(QStringLiteral("https://"));
    text.remove(QStringLiteral("http://"));
    text.remove(QStringLiteral("www."));
    text.remove(QStringLiteral("com.apple."));
    text = text.trimmed();
    if (text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(' '))) {
        const QStringList labels = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        if (!labels.isEmpty())
            return titleCase(labels.first());
    }
    if (text.isEmpty())
        text = QStringLiteral("Other");
    return titleCase(text);
}

QString appColorHex(const QString& name)
{
    struct Needle {
        const char* needle;
        const char* color;
    };
    static const Needle needles[] = {
        {"chatgpt", "333333"}, {"claude", "D97757"},  {"codex", "111111"},    {"cursor", "111111"},
        {"xcode", "4085FD"},   {"ombrix", "FF7A2F"},  {"figma", "FF7262"},    {"slack", "36C5F0"},
        {"zoom", "4085FD"},    {"meet", "34A853"},    {"youtube", "FF0000"},  {"reddit", "FF613C"},
        {"x", "111111"},       {"substack", "FF6E3E"}, {"notion", "111111"},  {"linear", "5E6AD2"},
        {"github", "24292F"},  {"safari", "2E8BFF"},  {"chrome", "4285F4"},   {"calendar", "A29993"},
        {"mail", "4F8EF7"},    {"messages", "38D06E"}, {"other", "D9D9D9"},
    };
    const QString lower = name.toLower();
    for (const Needle& entry : needles) {
        const QLatin1String needle(entry.needle);
        // The single letter stands for the application X alone, not for
        // every name with an x in it.
        const bool matches = needle == QLatin1String("x") ? lower == needle : lower.contains(needle);
        if (matches)
            return QString::fromLatin1(entry.color);
    }
    return fallbackColorHex(name);
}

WeeklyApplicationKind appKind(const QString& appName, const QString& categoryText, bool isDistraction)
{
    if (isDistraction)
        return WeeklyApplicationKind::distraction;
    const QString text = (appName + u' ' + categoryText).toLower();
    static const char* const distractions[] = {"youtube", "reddit", "twitter", "tiktok", "netflix", "game"};
    // The single-letter needle "x" is the application X alone.
    if (appName.toLower() == QLatin1String("x"))
        return WeeklyApplicationKind::distraction;
    for (const char* needle : distractions) {
        if (text.contains(QLatin1String(needle)))
            return WeeklyApplicationKind::distraction;
    }
    static const char* const personal[] = {"personal", "shopping", "maps", "messages", "photos", "music"};
    for (const char* needle : personal) {
        if (text.contains(QLatin1String(needle)))
            return WeeklyApplicationKind::personal;
    }
    return WeeklyApplicationKind::work;
}

QList<WeeklyCardFact> cardFacts(const QList<TimelineCard>& cards, const QHash<QString, TimelineCategory>& categories,
                                const WeeklyDateRange& weekRange)
{
    QHash<QString, WeeklyDayDescriptor> days;
    for (const WeeklyDayDescriptor& day : WeeklyDays::dayDescriptors(weekRange, {0, 1, 2, 3, 4, 5, 6}))
        days.insert(day.dayString, day);

    QList<WeeklyCardFact> facts;
    facts.reserve(cards.size());
    FactCaches caches;
    for (const TimelineCard& card : cards) {
        const std::optional<double> start = parseCardMinute(card.startTimestamp);
        const std::optional<double> end = parseCardMinute(card.endTimestamp);
        if (!start || !end)
            continue;
        const auto [startMinute, endMinute] = normalizedMinuteRange(*start, *end);
        const qint64 duration = WeeklyText::roundHalfAway(endMinute - startMinute);
        if (duration < 1)
            continue;

        WeeklyCardFact fact;
        const QString categoryText = displayName(card.category, QStringLiteral("Uncategorized"));
        auto known = caches.categories.constFind(categoryText);
        if (known == caches.categories.constEnd()) {
            const QString key = normalizedKey(categoryText);
            const auto found = categories.constFind(key);
            const bool hasCategory = found != categories.constEnd();
            known = caches.categories.insert(
                categoryText,
                {key, hasCategory ? found->name : categoryText,
                 normalizedColorHex(hasCategory ? found->colorHex : fallbackColorHex(key)),
                 (hasCategory && found->isSystem) || key == QLatin1String("system"),
                 (hasCategory && found->isIdle) || key == QLatin1String("idle")});
        }
        fact.categoryKey = known->key;
        fact.categoryName = known->name;
        fact.categoryColorHex = known->colorHex;
        fact.isSystem = known->isSystem;
        fact.isIdle = known->isIdle;
        fact.isDistraction = isDistractionCard(card, categoryText);
        const AppIdentity app = appIdentity(card, caches);
        fact.appKey = app.key;
        fact.appName = app.name;
        fact.appColorHex = app.colorHex;
        if (fact.isDistraction) {
            fact.appKind = WeeklyApplicationKind::distraction;
        } else {
            auto kind = caches.kinds.constFind({app.name, categoryText});
            if (kind == caches.kinds.constEnd())
                kind = caches.kinds.insert({app.name, categoryText}, appKind(app.name, categoryText, false));
            fact.appKind = *kind;
        }
        if (card.appSites) {
            fact.faviconPrimaryRaw = card.appSites->primary;
            fact.faviconSecondaryRaw = card.appSites->secondary;
        }
        fact.faviconPrimaryHost = caches.host(fact.faviconPrimaryRaw);
        fact.faviconSecondaryHost = caches.host(fact.faviconSecondaryRaw);
        fact.id = stableCardID(card);
        fact.dayString = card.day;
        const auto day = days.constFind(card.day);
        fact.dayLabel = day != days.constEnd() ? day->label : QString();
        fact.dayOrder = day != days.constEnd() ? day->order : std::numeric_limits<qint64>::max();
        fact.startMinute = startMinute;
        fact.endMinute = endMinute;
        fact.durationMinutes = duration;
        fact.card = std::make_shared<const TimelineCard>(card);
        facts.append(std::move(fact));
    }
    std::stable_sort(facts.begin(), facts.end(), [](const WeeklyCardFact& lhs, const WeeklyCardFact& rhs) {
        if (lhs.dayOrder != rhs.dayOrder)
            return lhs.dayOrder < rhs.dayOrder;
        return lhs.startMinute < rhs.startMinute;
    });
    return facts;
}

WeeklyDashboardSnapshot build(const QList<TimelineCard>& cards, const QList<TimelineCard>& previousWeekCards,
                              const QList<TimelineCategory>& categories, const WeeklyDateRange& weekRange)
{
    QList<TimelineCategory> sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TimelineCategory& lhs, const TimelineCategory& rhs) { return lhs.order < rhs.order; });
    const QHash<QString, TimelineCategory> lookup = firstCategoryLookup(sorted, normalizedKey);
    const QList<WeeklyCardFact> facts = cardFacts(cards, lookup, weekRange);
    const QList<WeeklyCardFact> previousFacts = cardFacts(previousWeekCards, lookup, weekRange.shifted(-1));

    WeeklyDashboardSnapshot snapshot;
    snapshot.donut = WeeklyDonutBuilder::build(cards, categories, weekRange);
    snapshot.overview = WeeklyOverviewBuilder::build(cards, categories, weekRange);
    snapshot.treemap = buildTreemap(facts, previousFacts);
    snapshot.sankey = buildSankey(facts, weekRange);
    snapshot.workflow = buildWorkflow(facts, weekRange);
    snapshot.heatmap = buildHeatmap(facts, weekRange);
    snapshot.contextCharts = buildContextCharts(facts, weekRange);
    snapshot.applicationInteractions = buildApplicationInteractions(facts);
    return snapshot;
}

} // namespace WeeklyDashboardBuilder
