#pragma once

#include "Core/Storage/TimelineCategory.h"
#include "Core/Weekly/WeeklyDashboardModels.h"
#include "Core/Weekly/WeeklyDateRange.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Helpers the weekly builders share.
namespace WeeklyText {
// Compares two names in the user's locale ignoring case: < 0 when `lhs` sorts first.
int compareNames(const QString& lhs, const QString& rhs);
// True when `lhs` sorts before `rhs` by name; equal names fall back to the
// keys' plain text order, so that two builds of a week come out the same.
bool nameBefore(const QString& lhsName, const QString& rhsName, const QString& lhsKey, const QString& rhsKey);
// Round to the nearest whole number, halves away from zero.
qint64 roundHalfAway(double value);
// Case and diacritics folded, lower case (no trimming).
QString folded(const QString& text);
} // namespace WeeklyText

// The weekly dashboard engine: pure functions from a week's timeline cards to
// the sections of the Weekly page. Nothing is kept between calls.
namespace WeeklyDashboardBuilder {

// The whole dashboard of `weekRange`. `previousWeekCards` only feeds the
// treemap's week-over-week badges.
WeeklyDashboardSnapshot build(const QList<TimelineCard>& cards, const QList<TimelineCard>& previousWeekCards,
                              const QList<TimelineCategory>& categories, const WeeklyDateRange& weekRange);

// The comparison key of a category or application name: letters and digits
// folded to lower case without accents, each run of anything else one "_",
// none at either end ("Café  Work--Time" → "cafe_work_time").
QString normalizedKey(const QString& text);
// "45m", "2h", "2h 15m".
QString durationText(qint64 minutes);
// The hour label of a minute of the axis: "9 AM", "9:30 AM" in US English.
QString hourAxisLabel(double minuteOfDay);

// Card facts
QList<WeeklyCardFact> cardFacts(const QList<TimelineCard>& cards, const QHash<QString, TimelineCategory>& categories,
                                const WeeklyDateRange& weekRange);
// The facts the sections count: neither system nor idle time.
QList<WeeklyCardFact> countedFacts(const QList<WeeklyCardFact>& facts);
// The same facts pointed at in `facts`, which must outlive the list.
QList<const WeeklyCardFact*> countedFactRefs(const QList<WeeklyCardFact>& facts);
std::optional<double> parseCardMinute(const QString& text);
// Clock minutes onto the 04:00-based axis: values before 04:00 count 1440
// more, and an end not after its start another 1440.
std::pair<double, double> normalizedMinuteRange(double start, double end);
QString fallbackColorHex(const QString& key);           // of the six fallback colours
QString prettyAppName(const std::optional<QString>& raw, const QString& fallbackText);
QString appColorHex(const QString& name);
WeeklyApplicationKind appKind(const QString& appName, const QString& categoryText, bool isDistraction);

// Sections
WeeklyWorkflowSnapshot buildWorkflow(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange);
std::pair<double, double> weeklyActivityWindow(const QList<WeeklyCardFact>& facts);
QList<WeeklyWorkflowTimeLabel> weeklyTimeLabels(double startMinute, double endMinute);

WeeklyFocusHeatmapSnapshot buildHeatmap(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange);
QList<double> heatmapScores(const QList<double>& focusMinutes, const QList<double>& distractionMinutes,
                            const QList<double>& switchPressure, double bucketMinutes);
QList<double> heatmapValues(const QList<WeeklyCardFact>& dayFacts, double visibleStart, double bucketMinutes,
                            int bucketCount);

WeeklyContextChartsSnapshot buildContextCharts(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange);
QString contextInsight(const QList<WeeklyContextComparisonDay>& days);

WeeklyApplicationInteractionsSnapshot buildApplicationInteractions(const QList<WeeklyCardFact>& facts);

WeeklyTreemapSnapshot buildTreemap(const QList<WeeklyCardFact>& facts, const QList<WeeklyCardFact>& previousFacts);
std::optional<WeeklyTreemapChange> treemapChange(qint64 currentMinutes, qint64 previousMinutes);

WeeklySankeySnapshot buildSankey(const QList<WeeklyCardFact>& facts, const WeeklyDateRange& weekRange);
// "Mar 10-Mar 16" in US English.
QString sankeySourceName(const WeeklyDateRange& weekRange);

} // namespace WeeklyDashboardBuilder

// The category donut: minutes per category of the week's cards, at most five slices.
namespace WeeklyDonutBuilder {
WeeklyDonutSnapshot build(const QList<TimelineCard>& cards, const QList<TimelineCategory>& categories,
                          const WeeklyDateRange& weekRange);
} // namespace WeeklyDonutBuilder

// The overview: per-day category segments over 09:00–18:00, a legend,
// context switches and focus figures.
namespace WeeklyOverviewBuilder {
WeeklyOverviewSnapshot build(const QList<TimelineCard>& cards, const QList<TimelineCategory>& categories,
                             const WeeklyDateRange& weekRange);
} // namespace WeeklyOverviewBuilder

// Shared by the donut and the overview: trimmed, case and accents folded,
// lower case; inner spaces and punctuation stay.
namespace WeeklyCategoryNames {
QString normalizedCategoryKey(const QString& text);
QString displayName(const QString& rawCategory); // trimmed, or "Uncategorized"
QString fallbackColorHex(const QString& key);    // of the five fallback colours
// The whole minutes of a card on the 04:00 axis; none when a clock text does not read.
std::optional<double> cardMinutes(const TimelineCard& card);
QHash<QString, TimelineCategory> lookup(QList<TimelineCategory> categories, bool dropSystemKey);
// normalizedCategoryKey(displayName(…)) of card category texts, each text
// worked out once (a week repeats a few categories hundreds of times).
class CardKeys {
public:
    const QString& of(const QString& rawCategory);

private:
    QHash<QString, QString> m_keys;
};
} // namespace WeeklyCategoryNames
