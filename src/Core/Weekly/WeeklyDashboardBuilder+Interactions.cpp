#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include "Utilities/ColorHex.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace WeeklyDashboardBuilder {

namespace {

using FactRefs = QList<const WeeklyCardFact*>;

FactRefs sortedByStart(FactRefs facts)
{
    std::stable_sort(facts.begin(), facts.end(), [](const WeeklyCardFact* lhs, const WeeklyCardFact* rhs) {
        return lhs->startMinute < rhs->startMinute;
    });
    return facts;
}

// Context charts

bool isDistributionMinute(double minute) { return minute >= 600 && minute <= 1080; }

QString clockTime(double minute)
{
    const qint64 value = qint64(minute) % 1440;
    return QString::asprintf("%02lld:%02lld", value / 60, value % 60);
}

QList<double> distractionStartMinutes(const WeeklyCardFact& fact)
{
    QList<double> minutes;
    if (fact.card->distractions && !fact.card->distractions->isEmpty()) {
        for (const Distraction& distraction : *fact.card->distractions) {
            if (const std::optional<double> start = parseCardMinute(distraction.startTime))
                minutes.append(*start);
        }
        return minutes;
    }
    if (fact.isDistraction)
        minutes.append(fact.startMinute);
    return minutes;
}

// Application interactions

struct AppAggregate {
    QString key;
    QString name;
    QString colorHex;
    WeeklyApplicationKind kind = WeeklyApplicationKind::work;
    qint64 minutes = 0;
    qint64 visits = 0;
};

struct AppTransition {
    QString from;
    QString to;
    qint64 count = 0;
};

QList<AppAggregate> appAggregates(const FactRefs& factRefs)
{
    QList<AppAggregate> aggregates;
    QHash<QString, qsizetype> indexByKey;
    for (const WeeklyCardFact* factRef : factRefs) {
        const WeeklyCardFact& fact = *factRef;
        const auto found = indexByKey.constFind(fact.appKey);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(fact.appKey, aggregates.size());
            aggregates.append({fact.appKey, fact.appName, fact.appColorHex, fact.appKind, fact.durationMinutes, 1});
            continue;
        }
        AppAggregate& aggregate = aggregates[*found];
        aggregate.minutes += fact.durationMinutes;
        aggregate.visits += 1;
        // Distraction wins over personal, personal over work.
        if (fact.appKind == WeeklyApplicationKind::distraction
            || (fact.appKind == WeeklyApplicationKind::personal && aggregate.kind == WeeklyApplicationKind::work))
            aggregate.kind = fact.appKind;
    }
    std::stable_sort(aggregates.begin(), aggregates.end(), [](const AppAggregate& lhs, const AppAggregate& rhs) {
        if (lhs.minutes != rhs.minutes)
            return lhs.minutes > rhs.minutes;
        return WeeklyText::nameBefore(lhs.name, rhs.name, lhs.key, rhs.key);
    });
    return aggregates;
}

QString appInitial(const QString& name)
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return QStringLiteral("-");
    // The first character as a whole (a surrogate pair stays together).
    const int length = trimmedName.at(0).isHighSurrogate() && trimmedName.size() > 1 ? 2 : 1;
    return trimmedName.left(length).toUpper();
}

QList<AppTransition> appTransitions(const FactRefs& facts, const QSet<QString>& visibleKeys)
{
    QStringList dayOrder;
    QHash<QString, FactRefs> byDay;
    for (const WeeklyCardFact* fact : facts) {
        auto day = byDay.find(fact->dayString);
        if (day == byDay.end()) {
            dayOrder.append(fact->dayString);
            day = byDay.insert(fact->dayString, {});
        }
        day->append(fact);
    }
    QList<std::pair<QString, QString>> keyOrder;
    QHash<std::pair<QString, QString>, qint64> counts;
    for (const QString& day : dayOrder) {
        const WeeklyCardFact* previous = nullptr;
        for (const WeeklyCardFact* fact : sortedByStart(byDay.value(day))) {
            if (!visibleKeys.contains(fact->appKey))
                continue;
            if (previous && previous->appKey != fact->appKey) {
                const std::pair<QString, QString> key{previous->appKey, fact->appKey};
                auto count = counts.find(key);
                if (count == counts.end()) {
                    keyOrder.append(key);
                    count = counts.insert(key, 0);
                }
                *count += 1;
            }
            previous = fact;
        }
    }
    QList<AppTransition> transitions;
    for (const auto& [from, to] : keyOrder)
        transitions.append({from, to, counts.value({from, to})});
    std::stable_sort(transitions.begin(), transitions.end(), [](const AppTransition& lhs, const AppTransition& rhs) {
        if (lhs.count != rhs.count)
            return lhs.count > rhs.count;
        return lhs.from + u'-' + lhs.to < rhs.from + u'-' + rhs.to;
    });
    return transitions;
}

WeeklyApplicationKind edgeKind(WeeklyApplicationKind from, WeeklyApplicationKind to)
{
    if (from == WeeklyApplicationKind::distraction || to == WeeklyApplicationKind::distraction)
        return WeeklyApplicationKind::distraction;
    if (from == WeeklyApplicationKind::personal || to == WeeklyApplicationKind::personal)
        return WeeklyApplicationKind::personal;
    return WeeklyApplicationKind::work;
}

QString averageDurationText(qint64 minutes, qint64 visits)
{
    const qint64 average = WeeklyText::roundHalfAway(double(minutes) / double(std::max<qint64>(visits, 1)));
    return QCoreApplication::translate("WeeklyDashboard", "%1 avg").arg(durationText(std::max<qint64>(average, 1)));
}

QString averageDurationText(const QList<AppAggregate>& aggregates)
{
    if (aggregates.isEmpty())
        return averageDurationText(0, 1);
    qint64 minutes = 0;
    qint64 visits = 0;
    for (const AppAggregate& aggregate : aggregates) {
        minutes += aggregate.minutes;
        visits += aggregate.visits;
    }
    return averageDurationText(minutes, visits);
}

WeeklyPatternApp patternApp(const AppAggregate& aggregate)
{
    return {aggregate.key, aggregate.name, appInitial(aggregate.name), hexColor(aggregate.colorHex),
            averageDurationText(aggregate.minutes, aggregate.visits)};
}

struct NodeSlot {
    double x;
    double y;
};
constexpr NodeSlot kNodeSlots[14] = {{256.5, 253.3}, {106.5, 411.3}, {134, 154.3},   {220, 136.8}, {308.5, 167.8},
                                     {342.5, 108.8}, {436.1, 142.8}, {501.5, 255.8}, {391.1, 310.8}, {391.5, 415.8},
                                     {296, 380.3},   {62, 304.8},    {111, 233.8},   {179.5, 343.3}};
constexpr double kCurveOffsets[10] = {-42, 24, -55, -22, 52, -14, 30, -30, 18, -62};

WeeklyApplicationInteractionsSnapshot emptyApplicationInteractionsSnapshot()
{
    WeeklyApplicationInteractionsSnapshot snapshot;
    snapshot.subtitle = QCoreApplication::translate("WeeklyDashboard", "No recorded app interactions for this week yet.");
    snapshot.rabbitHole.from = {QStringLiteral("none"), QStringLiteral("No app"), QStringLiteral("-"),
                                hexColor(QStringLiteral("D9D9D9")), QStringLiteral("0m avg")};
    snapshot.rabbitHole.avg = QStringLiteral("0m avg");
    return snapshot;
}

} // namespace

QString contextInsight(const QList<WeeklyContextComparisonDay>& days)
{
    const QString none = QCoreApplication::translate("WeeklyDashboard",
                                                     "No context shift or distraction pattern was detected in this week.");
    if (days.isEmpty())
        return none;
    const WeeklyContextComparisonDay* chosen = &days.first();
    for (const WeeklyContextComparisonDay& day : days) {
        if (day.distracted + day.shifts > chosen->distracted + chosen->shifts)
            chosen = &day;
    }
    if (chosen->distracted + chosen->shifts == 0)
        return none;
    return QCoreApplication::translate("WeeklyDashboard",
                                       "%1 had the most interruptions, with %2 context shifts and %3 distractions.")
        .arg(chosen->day, QString::number(chosen->shifts), QString::number(chosen->distracted));
}

WeeklyContextChartsSnapshot buildContextCharts(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange)
{
    WeeklyContextChartsSnapshot snapshot;
    QList<WeeklyContextDistributionEvent> events;
    const FactRefs counted = countedFactRefs(facts);
    for (const WeeklyDayDescriptor& day : WeeklyDays::dayDescriptors(weekRange, {0, 1, 2, 3, 4, 5, 6})) {
        FactRefs dayFacts;
        for (const WeeklyCardFact* fact : counted) {
            if (fact->dayString == day.dayString)
                dayFacts.append(fact);
        }
        dayFacts = sortedByStart(std::move(dayFacts));
        qint64 shifts = 0;
        for (qsizetype i = 1; i < dayFacts.size(); ++i) {
            if (dayFacts.at(i)->categoryKey == dayFacts.at(i - 1)->categoryKey)
                continue;
            ++shifts;
            if (isDistributionMinute(dayFacts.at(i)->startMinute))
                events.append({QUuid::createUuid(), day.label, WeeklyContextEventKind::context,
                               clockTime(dayFacts.at(i)->startMinute)});
        }
        QList<double> distractions;
        for (const WeeklyCardFact* fact : dayFacts)
            distractions.append(distractionStartMinutes(*fact));
        for (const double minute : distractions) {
            if (isDistributionMinute(minute))
                events.append({QUuid::createUuid(), day.label, WeeklyContextEventKind::distraction, clockTime(minute)});
        }
        snapshot.distribution.days.append(day.label);
        snapshot.comparison.days.append({QUuid::createUuid(), day.label, qint64(distractions.size()), shifts});
    }
    snapshot.distribution.start = QStringLiteral("10:00");
    snapshot.distribution.end = QStringLiteral("18:00");
    if (events.size() > 80)
        events.resize(80);
    snapshot.distribution.events = events;
    snapshot.comparison.insight = contextInsight(snapshot.comparison.days);
    return snapshot;
}

WeeklyApplicationInteractionsSnapshot buildApplicationInteractions(const QList<WeeklyCardFact>& facts)
{
    FactRefs appFacts;
    for (const WeeklyCardFact& fact : facts) {
        if (!fact.isSystem && !fact.isIdle && fact.appKey != QLatin1String("other"))
            appFacts.append(&fact);
    }
    if (appFacts.isEmpty())
        return emptyApplicationInteractionsSnapshot();

    QList<AppAggregate> visible = appAggregates(appFacts);
    if (visible.size() > 14)
        visible.resize(14);
    QSet<QString> visibleKeys;
    QHash<QString, AppAggregate> byKey;
    for (const AppAggregate& aggregate : visible) {
        visibleKeys.insert(aggregate.key);
        byKey.insert(aggregate.key, aggregate);
    }

    WeeklyApplicationInteractionsSnapshot snapshot;
    qint64 largestMinutes = 1;
    for (const AppAggregate& aggregate : visible)
        largestMinutes = std::max(largestMinutes, aggregate.minutes);
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const AppAggregate& aggregate = visible.at(i);
        const NodeSlot slot = kNodeSlots[i % 14];
        const double size = i == 0 ? 76 : 30 + 28 * std::sqrt(double(aggregate.minutes) / double(largestMinutes));
        snapshot.nodes.append({aggregate.key, aggregate.name, slot.x, slot.y, size, aggregate.kind,
                               appInitial(aggregate.name), i == 0, i > 5});
    }

    const QList<AppTransition> transitions = appTransitions(appFacts, visibleKeys);
    qint64 largestCount = 1;
    for (const AppTransition& transition : transitions)
        largestCount = std::max(largestCount, transition.count);
    for (qsizetype i = 0; i < std::min<qsizetype>(transitions.size(), 18); ++i) {
        const AppTransition& transition = transitions.at(i);
        if (!byKey.contains(transition.from) || !byKey.contains(transition.to))
            continue;
        snapshot.edges.append({QUuid::createUuid(), transition.from, transition.to,
                               edgeKind(byKey.value(transition.from).kind, byKey.value(transition.to).kind),
                               double(transition.count) / double(largestCount), kCurveOffsets[i % 10]});
    }

    QSet<QString> activeDays;
    for (const WeeklyCardFact* fact : appFacts)
        activeDays.insert(fact->dayString);
    const qint64 activeDayCount = std::max<qint64>(activeDays.size(), 1);

    for (const AppTransition& transition : transitions) {
        if (snapshot.patterns.size() >= 2)
            break;
        if (!byKey.contains(transition.from) || !byKey.contains(transition.to))
            continue;
        const AppAggregate from = byKey.value(transition.from);
        const AppAggregate to = byKey.value(transition.to);
        if (from.kind == WeeklyApplicationKind::distraction || to.kind == WeeklyApplicationKind::distraction)
            continue;
        const qint64 perDay =
            std::max<qint64>(WeeklyText::roundHalfAway(double(transition.count) / double(activeDayCount)), 1);
        snapshot.patterns.append({from.key + u'-' + to.key, patternApp(from), std::nullopt, patternApp(to), perDay,
                                  QStringLiteral("Moves from %1 to %2 an average of %3 times per active day.")
                                      .arg(from.name, to.name, QString::number(perDay))});
    }

    QList<AppTransition> intoDistraction;
    for (const AppTransition& transition : transitions) {
        if (byKey.contains(transition.from) && byKey.contains(transition.to)
            && byKey.value(transition.from).kind != WeeklyApplicationKind::distraction
            && byKey.value(transition.to).kind == WeeklyApplicationKind::distraction)
            intoDistraction.append(transition);
    }
    AppAggregate source;
    QList<AppAggregate> targets;
    if (!intoDistraction.isEmpty() && byKey.contains(intoDistraction.first().from)) {
        source = byKey.value(intoDistraction.first().from);
        for (const AppTransition& move : intoDistraction) {
            if (move.from == source.key && targets.size() < 4)
                targets.append(byKey.value(move.to));
        }
    } else {
        source = visible.isEmpty() ? AppAggregate{QStringLiteral("none"), QStringLiteral("No app"),
                                                  QStringLiteral("D9D9D9"), WeeklyApplicationKind::work, 0, 1}
                                   : visible.first();
        for (const AppAggregate& aggregate : visible) {
            if (aggregate.kind == WeeklyApplicationKind::distraction && targets.size() < 4)
                targets.append(aggregate);
        }
    }
    snapshot.rabbitHole.from = patternApp(source);
    for (const AppAggregate& target : targets)
        snapshot.rabbitHole.targets.append(patternApp(target));
    snapshot.rabbitHole.avg = averageDurationText(targets);

    qint64 visibleMinutes = 0;
    for (const AppAggregate& aggregate : visible)
        visibleMinutes += aggregate.minutes;
    qint64 allMinutes = 0;
    for (const WeeklyCardFact* fact : appFacts)
        allMinutes += fact->durationMinutes;
    const double share = double(visibleMinutes) / double(std::max<qint64>(allMinutes, 1));
    const QString percent = QLocale().toString(share * 100, 'f', 0) + QLocale().percent();
    snapshot.subtitle =
        QCoreApplication::translate("WeeklyDashboard",
                                    "About %1 of recorded app time was spent using these applications.")
            .arg(percent);
    return snapshot;
}

} // namespace WeeklyDashboardBuilder
