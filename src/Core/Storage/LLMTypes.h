#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The main and the second application or web site of a card.
struct AppSites {
    std::optional<QString> primary;
    std::optional<QString> secondary;

    QJsonObject toJson() const;
    static std::optional<AppSites> fromJson(const QJsonValue& json);
};

enum class LLMProviderID { ombrix, gemini, chatGPT, claude, openAICompatible, local };

QString llmProviderIDText(LLMProviderID id); // "ombrix", "gemini", "chatgpt", "claude", "openai_compatible", "local"
std::optional<LLMProviderID> llmProviderIDFromText(const QString& text);
