#pragma once

#include "Core/Storage/CategoryStore.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// What the chat prompts are filled with, read afresh for every prompt.
struct ChatPromptContext {
    QDateTime now;
    QLocale locale;
    QString databasePath; // the application folder's chunks.sqlite
    QList<LLMCategoryDescriptor> categories;
    std::optional<QString> language; // the output language, none for the default
};

// The system prompts of the dashboard chat.
namespace ChatPromptBuilder {

// The prompt of the command-line agents (Codex and Claude get the same text).
QString agentSystemPrompt(const ChatPromptContext& context);
QString geminiSystemPrompt(const ChatPromptContext& context);

QString languageOverrideSection(const std::optional<QString>& language);
QString categoryColorsSection(const QList<LLMCategoryDescriptor>& categories);
QString metadataContractSection();
// The calendar date ("yyyy-MM-dd"), not the 04:00 logical day.
QString todayDate(const QDateTime& now);
QString longDate(const QDateTime& now, const QLocale& locale);
QString clockTime(const QDateTime& now, const QLocale& locale);
// The read-only query form the agents are told to use and allowed to run.
QString sqliteCommandPrefix(const QString& databasePath);

} // namespace ChatPromptBuilder
