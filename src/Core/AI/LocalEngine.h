#pragma once

#include <QString>

#include <optional>

// The local model server the user chose; its text is kept under "llmLocalEngine".
enum class LocalEngine { ollama, lmstudio, custom };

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
    for (const auto engine : {LocalEngine::ollama, LocalEngine::lmstudio, LocalEngine::custom}) {
        if (localEngineText(engine) == text)
            return engine;
    }
    return std::nullopt;
}
