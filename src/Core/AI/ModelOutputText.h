#pragma once

#include "Core/AI/LLMServiceTypes.h"
#include "Core/Storage/StorageModels.h"

#include <QString>

// Text a model wrote is untrusted: before it is stored it loses terminal
// escape sequences, control characters other than line feed and tab, and
// the bidirectional embedding, override and isolate characters that can make
// a title read differently from what it holds; and each field is cut to a
// length fit for where it is shown, in user-visible characters (grapheme
// clusters), the last kept one followed by "…".
namespace ModelOutputText {

// Limits in grapheme clusters.
constexpr qsizetype clockTextLimit = 32;        // card start and end ("9:05 AM")
constexpr qsizetype categoryLimit = 100;        // category, subcategory
constexpr qsizetype titleLimit = 200;           // card and distraction titles
constexpr qsizetype summaryLimit = 2'000;       // card and distraction summaries
constexpr qsizetype detailedSummaryLimit = 10'000;
constexpr qsizetype appSiteLimit = 500;         // primary and secondary app or site
constexpr qsizetype observationLimit = 10'000;  // one transcribed observation

// `text` without the characters above and at most `limit` grapheme clusters.
QString clean(const QString& text, qsizetype limit);

ActivityCardData cleanCard(const ActivityCardData& card);
Observation cleanObservation(const Observation& observation);

} // namespace ModelOutputText
