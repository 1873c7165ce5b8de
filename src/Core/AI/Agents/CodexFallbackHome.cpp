#include "Core/AI/Agents/CodexFallbackHome.h"

#include "Platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CodexFallbackHome {

QString defaultCodexConfigPath()
{
    const QString home = qEnvironmentVariable("CODEX_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QDir(home).filePath(QStringLiteral("config.toml")));
    return QDir::cleanPath(QDir::home().filePath(QStringLiteral(".codex/config.toml")));
}

std::optional<QString> invalidTransportConfigPath(const QString& stderrText, const std::optional<QString>& fallbackConfigPath)
{
    if (!stderrText.contains(QLatin1String("invalid transport"), Qt::CaseInsensitive))
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("(/[^:\\n\\r]*config\\.toml)"));
    const QRegularExpressionMatch match = pattern.match(stderrText);
    if (match.hasMatch())
        return QDir::cleanPath(match.captured(1));
    return fallbackConfigPath ? *fallbackConfigPath : defaultCodexConfigPath();
}

QString temporaryRoot()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

static bool copyPrivately(const QString& source, const QString& destination, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    const int fd = ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        written += n;
    }
    ::close(fd);
    return true;
}

std::optional<CodexFallbackContext> makeContext(const QString& stderrText, const std::optional<QString>& fallbackConfigPath)
{
    const std::optional<QString> brokenConfig = invalidTransportConfigPath(stderrText, fallbackConfigPath);
    if (!brokenConfig)
        return std::nullopt;

    QByteArray pattern = QFile::encodeName(QDir(temporaryRoot()).filePath(QLatin1String(folderPrefix) + QStringLiteral("XXXXXX")));
    if (!::mkdtemp(pattern.data())) {
        qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] Failed to create temporary CODEX_HOME: ")
                                         + QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const QString home = QFile::decodeName(pattern);

    CodexFallbackContext context;
    context.environment.insert(QStringLiteral("CODEX_HOME"), home);
    context.brokenConfigPath = *brokenConfig;
    context.homePath = home;
    context.cleanup = [home] { QDir(home).removeRecursively(); };

    // Only the sign-in cache of the default Codex folder is trusted: a path in
    // the agent's output must not choose which file lands in the new home.
    const QString source = QFileInfo(defaultCodexConfigPath()).dir().filePath(QStringLiteral("auth.json"));
    if (QFileInfo(source).isFile()) {
        QString error;
        if (copyPrivately(source, QDir(home).filePath(QStringLiteral("auth.json")), &error))
            context.didCopyAuth = true;
        else
            qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] Failed to copy Codex auth cache for fallback: ") + error;
    }
    return context;
}

void sweepLeftovers()
{
    QDir root(temporaryRoot());
    const QStringList leftovers = root.entryList({QLatin1String(folderPrefix) + QLatin1Char('*')},
                                                 QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : leftovers) {
        const QFileInfo info(root.filePath(name));
        if (info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid())
            QDir(info.filePath()).removeRecursively();
    }
}

} // namespace CodexFallbackHome
