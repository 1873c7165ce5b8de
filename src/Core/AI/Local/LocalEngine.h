#pragma once

#include <QList>
#include <QString>

#include <optional>

// The local model server the user chose; its text is kept under "llmLocalEngine".
enum class LocalEngine { ollama, lmstudio, custom };

inline QList<LocalEngine> allLocalEngines() { return {LocalEngine::ollama, LocalEngine::lmstudio, LocalEngine::custom}; }

inline QString localEngineText(LocalEngine engine)
{
    switch (engine) {
    case LocalEngine::ollama: return QStringLiteral("ollama");
    case LocalEngine::lmstudio: return QStringLiteral("lmstudio");
    case LocalEngine::custom: return QStringLiteral("custom");
    }
    Q_UNREACHABLE();
}

inline std::optional<LocalEngine> localEngineFromText(const QString& text)
{
    for (const auto engine : allLocalEngines()) {
        if (localEngineText(engine) == text)
            return engine;
    }
    return std::nullopt;
}

// "Ollama", "LM Studio", "Custom".
QString localEngineDisplayName(LocalEngine engine);
// The server's usual address on this computer, without a trailing slash; a
// custom server starts from Ollama's.
QString localEngineDefaultBaseURL(LocalEngine engine);
