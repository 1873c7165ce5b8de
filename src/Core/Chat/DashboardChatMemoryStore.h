#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class SettingsStore;

// The chat's one memory blob, shared by every conversation and provider, in
// the settings store ("dashboardChatMemoryBlob", "dashboardChatMemoryUpdatedAt").
class DashboardChatMemoryStore {
public:
    explicit DashboardChatMemoryStore(SettingsStore& settings) : m_settings(settings) {}

    QString load() const;
    // Normalised (line feeds, no run of empty lines, at most 10,000
    // characters) and stored with the time; an empty result removes both keys.
    void save(const QString& text, const QDateTime& now = QDateTime::currentDateTime());
    void clear();
    std::optional<QDateTime> lastUpdatedAt() const;

    static QString normalize(const QString& text);

private:
    SettingsStore& m_settings;
};
