#include "Core/AI/Local/LocalEngine.h"

#include <QCoreApplication>

QString localEngineDisplayName(LocalEngine engine)
{
    switch (engine) {
    case LocalEngine::ollama: return QCoreApplication::translate("LocalEngine", "Ollama");
    case LocalEngine::lmstudio: return QCoreApplication::translate("LocalEngine", "LM Studio");
    case LocalEngine::custom: return QCoreApplication::translate("LocalEngine", "Custom");
    }
    Q_UNREACHABLE();
}

QString localEngineDefaultBaseURL(LocalEngine engine)
{
    return engine == LocalEngine::lmstudio ? QStringLiteral("http://127.0.0.1:1234")
                                           : QStringLiteral("http://127.0.0.1:11434");
}
