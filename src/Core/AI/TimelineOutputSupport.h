#pragma once

#include "Core/AI/AgentReplyShapes.h"
#include "Core/AI/LLMServiceTypes.h"

#include <QList>
#include <QString>

#include <optional>

// The prompt helpers and output checks shared by the command-line agent and
// compatible-endpoint providers. The checks return a readable error text (sent
// back to the model in a correction turn) instead of failing. Pure functions
// of their arguments and the local time zone.
namespace TimelineOutputSupport {

struct ValidationResult {
    bool isValid = true;
    std::optional<QString> error;
};

// "MM:SS" or "HH:MM:SS" in whole seconds; 0 when unreadable.
qint64 parseVideoTimestamp(const QString& text);
// The cards as numbered "start - end: title" lines, for diagnostics.
QString cardListing(const QList<ActivityCardData>& cards);
// "HH:MM:SS" of the value rounded to whole seconds.
QString formatSeconds(double seconds);
// Local "h:mm a" clock text of a Unix time.
QString formatTimestampForPrompt(qint64 unixSeconds);
// Minutes since midnight of a clock text (AM/PM in any case), or of a video
// timestamp divided by 60; 0 when unreadable.
double timeToMinutes(const QString& text);
QString minutesToTimeString(double minutes);

QString categoriesSection(const QList<LLMCategoryDescriptor>& descriptors);
QString normalizeCategory(const QString& label, const QList<LLMCategoryDescriptor>& descriptors);
QList<ActivityCardData> normalizeCards(QList<ActivityCardData> cards, const QList<LLMCategoryDescriptor>& descriptors);

QList<AgentCLITimeRange> mergeOverlappingRanges(QList<AgentCLITimeRange> ranges);

// Duration 0 or less means none was given.
std::optional<QString> validateSegments(const QList<SegmentMergeResponse::Segment>& segments, double duration);
ValidationResult validateTimeCoverage(const QList<ActivityCardData>& existingCards,
                                      const QList<ActivityCardData>& newCards);
ValidationResult validateTimeline(const QList<ActivityCardData>& cards);

} // namespace TimelineOutputSupport
