#pragma once

#include "Core/AI/AgentReplyShapes.h"

#include <QString>

#include <initializer_list>

class SettingsStore;

// The user's replacements of the title, summary and detailed-summary blocks
// of the Gemini card prompt (same record as the other providers' overrides).
using GeminiPromptOverrides = ActivityCardPromptOverrides;

// The overrides kept as JSON bytes under "geminiPromptOverrides".
namespace GeminiPromptPreferences {
extern const QString settingsKey;
// The stored overrides; all blocks absent when nothing readable is stored.
GeminiPromptOverrides load(const SettingsStore& settings);
void save(const GeminiPromptOverrides& overrides, SettingsStore& settings);
void reset(SettingsStore& settings);
} // namespace GeminiPromptPreferences

// The three blocks the card prompt uses: each override trimmed, or the
// built-in block when the override is absent or blank.
struct GeminiPromptSections {
    explicit GeminiPromptSections(const GeminiPromptOverrides& overrides);

    static QString defaultTitleBlock();
    static QString defaultSummaryBlock();
    static QString defaultDetailedBlock();

    QString title;
    QString summary;
    QString detailed;
};

// Prompt text written as lines in code, joined with newlines.
QString promptLines(std::initializer_list<const char*> lines);
