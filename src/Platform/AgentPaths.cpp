#include "Platform/AgentPaths.h"

#include "Platform/AppPaths.h"
#include "Platform/SettingsStore.h"

#include <QDir>

AgentPaths AgentPaths::current()
{
    QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isRelativePath(runtime))
        runtime.clear();
    return under(AppPaths::applicationFolder(), SettingsStore::standardFilePath(), runtime);
}

AgentPaths AgentPaths::under(const QString& applicationFolder, const QString& settingsFile, const QString& runtimeBase)
{
    const QDir app(applicationFolder);
    AgentPaths paths;
    paths.applicationFolder = QDir::cleanPath(applicationFolder);
    paths.databaseFile = app.filePath(QStringLiteral("chunks.sqlite"));
    paths.settingsFile = settingsFile;
    paths.runtimeFolder = runtimeBase.isEmpty() ? paths.applicationFolder
                                                : QDir(runtimeBase).filePath(QStringLiteral("ombrix"));
    paths.socketFile = QDir(paths.runtimeFolder).filePath(QStringLiteral("agent.sock"));
    paths.writeLogFile = app.filePath(QStringLiteral("agent-writes.log"));
    paths.usageQueueFile = app.filePath(QStringLiteral("agent-telemetry.ndjson"));
    paths.usagePendingFile = app.filePath(QStringLiteral("agent-telemetry.pending.ndjson"));
    paths.usageLockFile = app.filePath(QStringLiteral("agent-telemetry.lock"));
    return paths;
}
