#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class SettingsStore;

// The Gemini models offered, in fallback order.
enum class GeminiModel { flash38, flash37, flash36, flash35, flashLite35 };

QList<GeminiModel> allGeminiModels();
QString geminiModelID(GeminiModel model); // "gemini-3.8-flash" …, sent to the API
std::optional<GeminiModel> geminiModelFromID(const QString& id);
QString geminiModelDisplayName(GeminiModel model); // "Gemini 3.8 Flash"
QString geminiModelShortLabel(GeminiModel model);  // "3.8 Flash"

// The user's primary Gemini model, stored as the JSON bytes {"primary":"<id>"}
// under "geminiSelectedModel_v4".
struct GeminiModelPreference {
    GeminiModel primary = GeminiModel::flash38;

    static const QString settingsKey;

    // The primary followed by every model after it in fallback order.
    QList<GeminiModel> orderedModels() const;
    // The models the primary falls back to, in words ("Falls back to 3.7
    // Flash, then … if needed"; "Always uses 3.5 Flash-Lite" for the last).
    QString fallbackSummary() const;

    QByteArray toJsonData() const;
    static std::optional<GeminiModelPreference> fromJsonData(const QByteArray& data);

    // The stored preference; a missing or unreadable value is replaced by the
    // default, which is saved and returned.
    static GeminiModelPreference load(SettingsStore& settings);
    void save(SettingsStore& settings) const;

    bool operator==(const GeminiModelPreference&) const = default;
};
