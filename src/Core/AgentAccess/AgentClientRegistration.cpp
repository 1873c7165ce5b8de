#include "Core/AgentAccess/AgentClientRegistration.h"

#include "Core/AI/Agents/LoginShellRunner.h"
#include "Platform/Logging.h"
#include "Platform/DesktopOpener.h"
#include "Platform/RegularFile.h"
#include "Utilities/JsonSourceEdit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kServer = QStringLiteral("ombrix");
const QString kServers = QStringLiteral("mcpServers");

QString tr(const char* text)
{
    return QCoreApplication::translate("AgentClientRegistration", text);
}

QString shellEscape(QString text)
{
    text.remove(QChar(0));
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The largest client configuration file read. Claude Code keeps a
// history of projects in its file, which stays far below this.
constexpr qint64 kMaxConfigBytes = 32 * 1024 * 1024;

QString sizeLimitText()
{
    return tr("it is larger than %1 MiB, so Ombrix left it unchanged").arg(kMaxConfigBytes / (1024 * 1024));
}

// Reads what is left of an open regular file, at most kMaxConfigBytes.
std::optional<QByteArray> readCapped(int fd, off_t from, QString* error)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof(buffer), from + off_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        if (bytes.size() + n > kMaxConfigBytes) {
            *error = sizeLimitText();
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
}

// Another program's file, read only when it is a regular file of a sane
// size: a named pipe, a device or a socket in its place is never opened for
// a blocking read (it could wait for ever, or never end).
std::optional<QByteArray> readAll(const QString& path, QString* error)
{
    const RegularFileOpening opening = openRegularFile(path);
    if (opening.notRegular) {
        *error = tr("it is not a regular file, so Ombrix left it unchanged");
        return std::nullopt;
    }
    if (opening.fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(opening.error));
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    if (opening.size > kMaxConfigBytes)
        *error = sizeLimitText();
    else
        bytes = readCapped(opening.fd, 0, error);
    ::close(opening.fd);
    return bytes;
}

bool isOurEntry(const QJsonObject& entry)
{
    QStringList args;
    for (const QJsonValue& value : entry.value(QStringLiteral("args")).toArray())
        args.append(value.toString());
    return entry.value(QStringLiteral("command")).isString()
           && CodexMCPRegistration::isCompanionTool(entry.value(QStringLiteral("command")).toString(), args);
}

// What a written file keeps of the one it replaces.
struct FileOwnership {
    mode_t mode = 0600;
    uid_t owner = uid_t(-1); // -1: the writer's
    gid_t group = gid_t(-1);
};

// Writes `bytes` to a new file beside `target` with the mode and owner of
// `like` and renames it over the target, unless the target no longer holds
// `expected` (none: the target did not exist). False with `changed` set when
// it had changed.
bool replaceAtomically(const QString& target, const QByteArray& bytes, const FileOwnership& like,
                       const std::optional<QByteArray>& expected, bool* changed, QString* error)
{
    *changed = false;
    const QFileInfo info(target);
    QByteArray pattern = QFile::encodeName(QDir(info.path()).filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::fchmod(fd, like.mode);
    if (like.owner != uid_t(-1) || like.group != gid_t(-1))
        (void)::fchown(fd, like.owner, like.group); // a person's file stays theirs when root writes it
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    const bool complete = written == bytes.size() && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!complete) {
        ::unlink(pattern.constData());
        *error = QString::fromLocal8Bit(std::strerror(savedErrno));
        return false;
    }
    // The client may have written its file while we worked.
    QString readError;
    const std::optional<QByteArray> now = QFileInfo::exists(target) ? readAll(target, &readError) : std::nullopt;
    if (now != expected) {
        ::unlink(pattern.constData());
        *changed = true;
        return false;
    }
    if (::rename(pattern.constData(), QFile::encodeName(target).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(pattern.constData());
        return false;
    }
    return true;
}

bool writeWhole(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + written, size_t(bytes.size() - written), off_t(written));
        if (n <= 0)
            return false;
        written += n;
    }
    return ::ftruncate(fd, off_t(bytes.size())) == 0;
}

// Overwrites `target` itself, so that its other hard links, its owner and
// everything else about the file stay: under an exclusive lock, only while
// it still holds `expected`, and only once the room for the new bytes is
// reserved, so a full disk refuses the write before it starts instead of
// leaving half a file. False with `changed` set when it had changed.
bool overwriteInPlace(const QString& target, const QByteArray& bytes, const QByteArray& expected, bool* changed, QString* error)
{
    *changed = false;
    const RegularFileOpening opening = openRegularFile(target, RegularFileAccess::readWrite);
    if (opening.notRegular) {
        *changed = true; // what was read before is no longer there
        return false;
    }
    if (opening.fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(opening.error));
        return false;
    }
    const int fd = opening.fd;
    const auto fail = [fd, error](int code) {
        *error = QString::fromLocal8Bit(std::strerror(code));
        ::close(fd);
        return false;
    };
    // Another program may hold the file for a moment; the wait for it is
    // short and bounded, then the change is refused as busy.
    const QDeadlineTimer lockDeadline(1000);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || lockDeadline.hasExpired())
            return fail(errno);
        QThread::msleep(10);
    }
    QString readError;
    const std::optional<QByteArray> now = readCapped(fd, 0, &readError);
    if (!now) {
        *error = readError;
        ::close(fd);
        return false;
    }
    if (*now != expected) {
        ::close(fd);
        *changed = true;
        return false;
    }
    if (bytes.size() > expected.size()) {
        if (const int code = ::posix_fallocate(fd, 0, off_t(bytes.size())); code != 0)
            return fail(code);
    }
    if (!writeWhole(fd, bytes) || ::fsync(fd) != 0) {
        const int code = errno;
        writeWhole(fd, expected); // put back what was there; the backup holds it too
        return fail(code);
    }
    ::close(fd);
    return true;
}

} // namespace

QList<AgentClient> allAgentClients()
{
    return {AgentClient::codex, AgentClient::claudeCode, AgentClient::claudeDesktop, AgentClient::cursor, AgentClient::vsCode};
}

QString agentClientRawValue(AgentClient client)
{
    switch (client) {
    case AgentClient::codex: return QStringLiteral("codex");
    case AgentClient::claudeCode: return QStringLiteral("claudeCode");
    case AgentClient::claudeDesktop: return QStringLiteral("claudeDesktop");
    case AgentClient::cursor: return QStringLiteral("cursor");
    case AgentClient::vsCode: return QStringLiteral("vsCode");
    }
    return {};
}

std::optional<AgentClient> agentClientFromRawValue(const QString& text)
{
    for (AgentClient client : allAgentClients()) {
        if (agentClientRawValue(client) == text)
            return client;
    }
    return std::nullopt;
}

QString agentClientDisplayName(AgentClient client)
{
    switch (client) {
    case AgentClient::codex: return tr("Codex");
    case AgentClient::claudeCode: return tr("Claude Code");
    case AgentClient::claudeDesktop: return tr("Claude Desktop");
    case AgentClient::cursor: return tr("Cursor");
    case AgentClient::vsCode: return tr("VS Code");
    }
    return {};
}

AgentClientRegistration::Environment AgentClientRegistration::Environment::standard()
{
    Environment env;
    env.homeFolder = QDir::homePath();
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    env.configFolder = config.isEmpty() || QDir::isRelativePath(config) ? QDir(env.homeFolder).filePath(QStringLiteral(".config"))
                                                                         : config;
    env.cliPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ombrix-agent"));
    env.terminalLink = QDir(env.homeFolder).filePath(QStringLiteral(".local/bin/ombrix-agent"));
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        env.applicationFolders.append(folder);
    QString dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        env.applicationFolders.append(QDir(folder).filePath(QStringLiteral("applications")));
    env.searchPath = QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    env.openUrl = [](const QUrl& url) { DesktopOpener::open(url); };
    env.commandInstalled = [](const QString& command) { return LoginShellRunner::isInstalled(command); };
    const QString cliPath = env.cliPath;
    env.codex = [cliPath] { return CodexMCPRegistration(cliPath); };
    return env;
}

AgentClientRegistration::AgentClientRegistration(Environment environment)
    : m_env(std::move(environment))
{
}

QString AgentClientRegistration::claudeCodeConfigFile() const
{
    return QDir(m_env.homeFolder).filePath(QStringLiteral(".claude.json"));
}

QString AgentClientRegistration::claudeDesktopConfigFile() const
{
    return QDir(m_env.configFolder).filePath(QStringLiteral("Claude/claude_desktop_config.json"));
}

QJsonObject AgentClientRegistration::serverEntry() const
{
    return QJsonDocument::fromJson(serverEntryText()).object();
}

std::optional<QJsonObject> AgentClientRegistration::ombrixEntry(const QString& configFile)
{
    QString error;
    const auto bytes = readAll(configFile, &error);
    if (!bytes)
        return std::nullopt;
    const QJsonValue entry = QJsonDocument::fromJson(*bytes).object().value(kServers).toObject().value(kServer);
    return entry.isObject() ? std::optional(entry.toObject()) : std::nullopt;
}

bool AgentClientRegistration::hasDesktopEntryOrCommand(const QString& desktopFile, const QString& command) const
{
    for (const QString& folder : m_env.applicationFolders) {
        if (QFileInfo::exists(QDir(folder).filePath(desktopFile)))
            return true;
    }
    for (const QString& folder : m_env.searchPath) {
        const QFileInfo program(QDir(folder).filePath(command));
        if (program.isFile() && program.isExecutable())
            return true;
    }
    return false;
}

bool AgentClientRegistration::isInstalled(AgentClient client) const
{
    switch (client) {
    case AgentClient::codex: return m_env.codex && m_env.codex().status().kind != CodexMCPRegistration::Status::Kind::notInstalled;
    // Claude Code counts as installed where the Providers tab finds it too:
    // answering on the login shell's PATH, even before it wrote its file.
    case AgentClient::claudeCode:
        return QFileInfo::exists(claudeCodeConfigFile())
               || (m_env.commandInstalled && m_env.commandInstalled(QStringLiteral("claude")));
    case AgentClient::claudeDesktop: return QFileInfo(QDir(m_env.configFolder).filePath(QStringLiteral("Claude"))).isDir();
    case AgentClient::cursor: return hasDesktopEntryOrCommand(QStringLiteral("cursor.desktop"), QStringLiteral("cursor"));
    case AgentClient::vsCode: return hasDesktopEntryOrCommand(QStringLiteral("code.desktop"), QStringLiteral("code"));
    }
    return false;
}

bool AgentClientRegistration::isConnected(AgentClient client) const
{
    switch (client) {
    case AgentClient::codex: return m_env.codex && m_env.codex().status().kind == CodexMCPRegistration::Status::Kind::connected;
    case AgentClient::claudeCode: return ombrixEntry(claudeCodeConfigFile()).has_value();
    case AgentClient::claudeDesktop: return ombrixEntry(claudeDesktopConfigFile()).has_value();
    case AgentClient::cursor:
    case AgentClient::vsCode: return false;
    }
    return false;
}

QByteArray AgentClientRegistration::serverEntryText() const
{
    return "{\"type\": \"stdio\", \"command\": " + JsonSourceEdit::quoted(m_env.cliPath) + ", \"args\": [\"mcp\"]}";
}

std::optional<QString> AgentClientRegistration::changeEntry(const QString& configFile, EntryChange change, bool onlyOurTool,
                                                            bool* wrote) const
{
    if (wrote)
        *wrote = false;
    // Connect says why a file was not changed; the repair and disconnect
    // pass over a file they cannot read as one with nothing to change.
    const bool connecting = change == EntryChange::write && !onlyOurTool;
    const QString name = QFileInfo(configFile).fileName();
    const QString couldNotUpdate = tr("Could not update %1: %2");
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A link is followed: the file it names is the one that changes.
        QString target = configFile;
        const QByteArray encoded = QFile::encodeName(configFile);
        struct stat linkStat{};
        if (::lstat(encoded.constData(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
            struct stat followed{};
            if (::stat(encoded.constData(), &followed) != 0) {
                const QString why = errno == ELOOP ? tr("its links lead round in a loop") : tr("it links to a missing file");
                return connecting ? std::optional(couldNotUpdate.arg(name, why)) : std::nullopt;
            }
            target = QFileInfo(configFile).canonicalFilePath();
        }
        struct stat st{};
        const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
        std::optional<QByteArray> original;
        std::optional<JsonSourceEdit::Node> root;
        if (exists) {
            QString error;
            original = readAll(target, &error);
            if (!original) {
                if (connecting)
                    return couldNotUpdate.arg(name, error);
                qCInfo(lcAgentAccess, "AgentAccess: did not read %s: %s", qPrintable(name), qPrintable(error));
                return std::nullopt;
            }
            root = JsonSourceEdit::parse(*original);
            if (!root || root->kind != JsonSourceEdit::Node::Kind::object)
                return connecting ? std::optional(tr("%1 exists but isn't valid JSON — not touching it.").arg(name)) : std::nullopt;
        } else if (!connecting) {
            return std::nullopt;
        }

        // Our members, each of which must be there at most once: with two,
        // which one the client reads is the client's business.
        const std::vector<const JsonSourceEdit::Node*> serverLists = root ? root->members(kServers) : std::vector<const JsonSourceEdit::Node*>();
        const JsonSourceEdit::Node* servers = serverLists.empty() ? nullptr : serverLists.front();
        const std::vector<const JsonSourceEdit::Node*> entries =
            servers ? servers->members(kServer) : std::vector<const JsonSourceEdit::Node*>();
        if (serverLists.size() > 1 || entries.size() > 1)
            return tr("%1 names \"%2\" more than once — not touching it.").arg(name, serverLists.size() > 1 ? kServers : kServer);
        std::optional<QJsonObject> current;
        if (!entries.empty()) {
            const JsonSourceEdit::Node& entry = *entries.front();
            const QJsonDocument document = QJsonDocument::fromJson(original->mid(entry.begin, entry.end - entry.begin));
            if (document.isObject())
                current = document.object();
        }

        QByteArray bytes;
        if (change == EntryChange::write) {
            if (onlyOurTool) {
                // The repair re-points only another copy's tool.
                if (!current || !isOurEntry(*current) || current->value(QStringLiteral("command")).toString() == m_env.cliPath)
                    return std::nullopt;
            }
            if (current && *current == serverEntry())
                return std::nullopt; // already in place: nothing is written
            if (!exists) {
                bytes = QJsonDocument(QJsonObject{{kServers, QJsonObject{{kServer, serverEntry()}}}}).toJson(QJsonDocument::Indented);
            } else if (servers && servers->kind == JsonSourceEdit::Node::Kind::object) {
                bytes = JsonSourceEdit::setMember(*original, *servers, kServer, serverEntryText());
            } else {
                bytes = JsonSourceEdit::setMember(*original, *root, kServers,
                                                  "{" + JsonSourceEdit::quoted(kServer) + ": " + serverEntryText() + "}");
            }
        } else {
            if (!current || !isOurEntry(*current))
                return std::nullopt; // a person's own "ombrix" server stays
            const std::size_t index = std::size_t(entries.front() - servers->children.data());
            bytes = JsonSourceEdit::removeMember(*original, *servers, index);
        }
        if (!JsonSourceEdit::parse(bytes))
            return couldNotUpdate.arg(name, tr("Ombrix could not write a valid file"));

        FileOwnership ownership;
        if (exists) {
            // A file the person made read-only stays as it is, also for root.
            if ((st.st_mode & 0222) == 0 || ::access(QFile::encodeName(target).constData(), W_OK) != 0)
                return couldNotUpdate.arg(name, tr("it is read-only, so Ombrix left it unchanged"));
            ownership = {mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
        }
        const QString folder = QFileInfo(target).path();
        if (!QDir().mkpath(folder))
            return couldNotUpdate.arg(name, tr("its folder could not be created"));
        if (original) {
            const QString backup = target + QStringLiteral(".ombrix-backup");
            bool changed = false;
            QString error;
            if (!replaceAtomically(backup, *original, ownership,
                                   QFileInfo::exists(backup) ? readAll(backup, &error) : std::nullopt, &changed, &error))
                return couldNotUpdate.arg(name, tr("its backup could not be written (%1)").arg(error));
        }
        // A file with other hard links, or another owner (Ombrix run as
        // root), is overwritten in place: replacing it would cut the links
        // and make it root's.
        const bool inPlace = exists && (st.st_nlink > 1 || st.st_uid != ::geteuid());
        if (m_env.beforeReplace)
            m_env.beforeReplace(target);
        bool changed = false;
        QString error;
        if (inPlace ? overwriteInPlace(target, bytes, *original, &changed, &error)
                    : replaceAtomically(target, bytes, ownership, original, &changed, &error)) {
            if (wrote)
                *wrote = true;
            return std::nullopt;
        }
        if (!changed)
            return couldNotUpdate.arg(name, error);
    }
    return couldNotUpdate.arg(name, tr("it kept changing while Ombrix wrote it"));
}

QUrl AgentClientRegistration::cursorInstallLink() const
{
    const QJsonObject config{{QStringLiteral("command"), m_env.cliPath}, {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}};
    const QByteArray base64 = QJsonDocument(config).toJson(QJsonDocument::Compact).toBase64();
    return QUrl::fromEncoded("cursor://anysphere.cursor-deeplink/mcp/install?name=ombrix&config="
                                 + QUrl::toPercentEncoding(QString::fromLatin1(base64)),
                             QUrl::StrictMode);
}

QUrl AgentClientRegistration::vsCodeInstallLink() const
{
    const QJsonObject config{{QStringLiteral("name"), kServer},
                             {QStringLiteral("command"), m_env.cliPath},
                             {QStringLiteral("args"), QJsonArray{QStringLiteral("mcp")}}};
    const QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
    return QUrl::fromEncoded("vscode:mcp/install?" + QUrl::toPercentEncoding(QString::fromUtf8(json), {}, "-._~"),
                             QUrl::StrictMode);
}

AgentClientRegistration::RegistrationResult AgentClientRegistration::connect(AgentClient client) const
{
    using Kind = RegistrationResult::Kind;
    switch (client) {
    case AgentClient::codex: {
        if (!m_env.codex)
            return {Kind::failed, tr("Codex isn't installed on this computer.")};
        const auto result = m_env.codex().connect();
        switch (result.kind) {
        case CodexMCPRegistration::MutationResult::Kind::connected: return {Kind::connected, {}};
        case CodexMCPRegistration::MutationResult::Kind::notInstalled:
            return {Kind::failed, tr("Codex isn't installed on this computer.")};
        case CodexMCPRegistration::MutationResult::Kind::disconnected:
            return {Kind::failed, tr("Codex didn't keep the Ombrix connection.")};
        case CodexMCPRegistration::MutationResult::Kind::failed: return {Kind::failed, result.message};
        }
        return {Kind::failed, {}};
    }
    case AgentClient::claudeCode:
    case AgentClient::claudeDesktop: {
        const QString file = client == AgentClient::claudeCode ? claudeCodeConfigFile() : claudeDesktopConfigFile();
        if (const auto error = changeEntry(file, EntryChange::write, false))
            return {Kind::failed, *error};
        return {Kind::connected, {}};
    }
    case AgentClient::cursor:
    case AgentClient::vsCode: {
        const QUrl link = client == AgentClient::cursor ? cursorInstallLink() : vsCodeInstallLink();
        if (!link.isValid())
            return {Kind::failed, client == AgentClient::cursor ? tr("Could not build the Cursor install link.")
                                                                : tr("Could not build the VS Code install link.")};
        if (m_env.openUrl)
            m_env.openUrl(link);
        return {Kind::openedInstaller, {}};
    }
    }
    return {Kind::failed, {}};
}

void AgentClientRegistration::disconnect(AgentClient client) const
{
    switch (client) {
    case AgentClient::codex:
        if (m_env.codex)
            m_env.codex().disconnect();
        return;
    case AgentClient::claudeCode: changeEntry(claudeCodeConfigFile(), EntryChange::remove, true); return;
    case AgentClient::claudeDesktop: changeEntry(claudeDesktopConfigFile(), EntryChange::remove, true); return;
    case AgentClient::cursor:
    case AgentClient::vsCode: return;
    }
}

QString AgentClientRegistration::manualConfigSnippet() const
{
    QByteArray path = QJsonDocument(QJsonArray{m_env.cliPath}).toJson(QJsonDocument::Compact);
    path = path.mid(1, path.size() - 2); // the quoted, escaped string alone
    return QStringLiteral("\"ombrix\": {\n  \"command\": %1,\n  \"args\": [\"mcp\"]\n}").arg(QString::fromUtf8(path));
}

QString AgentClientRegistration::manualTerminalInstallCommand() const
{
    return QStringLiteral("mkdir -p ~/.local/bin && ln -sf ") + shellEscape(m_env.cliPath)
           + QStringLiteral(" ~/.local/bin/ombrix-agent");
}

bool AgentClientRegistration::terminalCommandInstalled() const
{
    const QFileInfo link(m_env.terminalLink);
    return link.isSymLink() && link.symLinkTarget() == QFileInfo(m_env.cliPath).absoluteFilePath();
}

std::optional<QString> AgentClientRegistration::installTerminalCommand() const
{
    const QString failed =
        tr("Automatic install failed because %1 could not be written. Copy the command below and run it in a terminal.")
            .arg(QDir(m_env.terminalLink).absolutePath());
    const QByteArray link = QFile::encodeName(m_env.terminalLink);
    struct stat st{};
    if (::lstat(link.constData(), &st) == 0) {
        // Only a link to a copy of this tool is replaced; anything else is the person's.
        char target[4096];
        const ssize_t length = S_ISLNK(st.st_mode) ? ::readlink(link.constData(), target, sizeof(target) - 1) : -1;
        const bool ours = length > 0
                          && QFileInfo(QFile::decodeName(QByteArray(target, int(length)))).fileName() == QLatin1String("ombrix-agent");
        if (!ours)
            return tr("%1 already exists and isn't Ombrix's; Ombrix left it unchanged. Copy the command below to replace it yourself.")
                .arg(m_env.terminalLink);
        if (::unlink(link.constData()) != 0)
            return failed;
    }
    if (!QDir().mkpath(QFileInfo(m_env.terminalLink).path()))
        return failed;
    if (::symlink(QFile::encodeName(m_env.cliPath).constData(), link.constData()) != 0)
        return failed;
    return std::nullopt;
}

bool AgentClientRegistration::removeTerminalCommand() const
{
    if (!terminalCommandInstalled())
        return false;
    return ::unlink(QFile::encodeName(m_env.terminalLink).constData()) == 0;
}

void AgentClientRegistration::repairStaleRegistrations() const
{
    for (const QString& file : {claudeCodeConfigFile(), claudeDesktopConfigFile()}) {
        bool wrote = false;
        const std::optional<QString> left = changeEntry(file, EntryChange::write, true, &wrote);
        if (wrote)
            qCInfo(lcAgentAccess, "AgentAccess: repaired stale ombrix path in %s", qPrintable(QFileInfo(file).fileName()));
        else if (left)
            qCInfo(lcAgentAccess, "AgentAccess: left a stale ombrix path as it is. %s", qPrintable(*left));
    }
}
