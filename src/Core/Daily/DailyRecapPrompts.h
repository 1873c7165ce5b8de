#pragma once

#include "Core/Daily/DailyRecapModels.h"

#include <QJsonValue>
#include <QTimeZone>
#include <QStringList>

#include <optional>

// The texts that go to a recap provider and the reading of a model's answer.
// Pure functions, callable from any thread.
namespace DailyRecapPrompts {

// "9:05am", "12:00pm"; an unreadable clock text trimmed and lower-cased.
QString humanReadableClockTime(const QString& clockText);
// The same for a Unix time in the given zone.
QString humanReadableClockTime(qint64 unixTimestamp, const QTimeZone& zone);
// The card's trimmed title, else its trimmed summary, else none.
std::optional<QString> standupLine(const TimelineCard& card);

QString makeCardsText(const QString& day, const QList<TimelineCard>& cards);
QString makeObservationsText(const QString& day, const QList<Observation>& observations, const QTimeZone& zone);
QString makePriorDailyText(const QList<DailyStandupEntry>& entries);
QString makePreferencesText(const QString& highlightsTitle, const QString& tasksTitle, const QString& blockersTitle);
// "## Language\n\n" + the instruction, or "" without one.
QString makeLocalPromptLanguageSection(const std::optional<QString>& languageInstruction);
// The whole prompt of the local, Gemini and command-line providers.
QString makeLocalPrompt(const QString& day, const QList<TimelineCard>& cards,
                        const std::optional<QString>& languageInstruction);

// The answer without a reasoning preamble and a code fence.
QString cleanRawModelResponse(const QString& raw);
// The first balanced {…} outside strings; none when there is none.
std::optional<QString> extractFirstJSONObject(const QString& text);

struct ParsedResponse {
    QStringList done; // at most five
    std::optional<QString> next;
};
// Throws DailyRecapGeneratorError (invalidJSONResponse, invalidResponseShape)
// carrying the raw answer.
ParsedResponse parseLocalResponse(const QString& raw);

std::optional<QString> normalizeScalarString(const QJsonValue& value);
QStringList normalizedStrings(const QJsonValue& value);
std::optional<QString> normalizedOptionalString(const QJsonValue& value);
QList<DailyBulletItem> normalizedBulletItems(const QStringList& texts);

// Highlights from "done", one task from "next", no blockers; throws
// emptyGeneratedContent(sourceDay) when nothing is left.
DailyStandupDraft makeDraft(const ParsedResponse& parsed, const DailyRecapGenerationContext& context,
                            const DailyStandupGenerationMetadata& metadata);

// Lines of a text split at every line break (CR LF once), empty ones dropped.
QStringList nonEmptyLines(const QString& text);

} // namespace DailyRecapPrompts
