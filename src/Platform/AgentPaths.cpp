#include "Platform/AgentPaths.h"

#include "Platform/AppPaths.h"
#include "Platform/SettingsStore.h"

#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// A host name as a file-name part: letters, digits, '-', '.' and '_' only.
QString hostPart()
{
    QString host = QSysInfo::machineHostName();
    for (QChar& c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.' && c != u'_')
            c = u'_';
    return host.isEmpty() || host.startsWith(u'.') ? QStringLiteral("localhost") : host;
}

AgentPaths inFolders(const QString& applicationFolder, const QString& settingsFile, const QString& runtimeFolder)
{
    const QDir app(applicationFolder);
    AgentPaths paths;
    paths.applicationFolder = QDir::cleanPath(applicationFolder);
    paths.databaseFile = app.filePath(QStringLiteral("chunks.sqlite"));
    paths.settingsFile = settingsFile;
    paths.runtimeFolder = QDir::cleanPath(runtimeFolder);
    paths.socketFile = QDir(paths.runtimeFolder).filePath(QStringLiteral("agent.sock"));
    paths.instanceNoteFile = app.filePath(QStringLiteral("journal-owner-socket"));
    paths.writeLogFile = app.filePath(QStringLiteral("agent-writes.log"));
    paths.usageQueueFile = app.filePath(QStringLiteral("agent-telemetry.ndjson"));
    paths.usagePendingFile = app.filePath(QStringLiteral("agent-telemetry.pending.ndjson"));
    paths.usageLockFile = app.filePath(QStringLiteral("agent-telemetry.lock"));
    return paths;
}

} // namespace

AgentPaths AgentPaths::current()
{
    return inFolders(AppPaths::applicationFolder(), SettingsStore::standardFilePath(), instanceFolder());
}

AgentPaths AgentPaths::under(const QString& applicationFolder, const QString& settingsFile, const QString& runtimeBase)
{
    return inFolders(applicationFolder, settingsFile,
                     runtimeBase.isEmpty() ? applicationFolder : QDir(runtimeBase).filePath(QStringLiteral("ombrix")));
}

QString AgentPaths::instanceFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && !QDir::isRelativePath(runtime))
        return QDir(runtime).filePath(QStringLiteral("ombrix"));
    // A shared temporary folder would let another user take the name first;
    // the cache folder is the user's own. Per host, since a home folder may be
    // shared between machines and a socket is not.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).filePath(QStringLiteral("Ombrix/runtime-") + hostPart());
}
