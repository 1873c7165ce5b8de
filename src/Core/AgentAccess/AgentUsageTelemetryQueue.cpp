#include "Core/AgentAccess/AgentUsageTelemetryQueue.h"

#include "Platform/AppPaths.h"
#include "Platform/RegularFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kInterfaces{QStringLiteral("cli"), QStringLiteral("mcp")};
const QStringList kOperations{
    QStringLiteral("get_status"),      QStringLiteral("get_timeline"),      QStringLiteral("get_activity_detail"),
    QStringLiteral("get_daily"),       QStringLiteral("get_weekly"),        QStringLiteral("list_categories"),
    QStringLiteral("search_activities"), QStringLiteral("create_category"), QStringLiteral("update_category"),
    QStringLiteral("delete_category"), QStringLiteral("update_activity"),   QStringLiteral("delete_activity"),
    QStringLiteral("set_day_goal")};
const QStringList kOutcomes{QStringLiteral("success"), QStringLiteral("failure"), QStringLiteral("cancelled")};
const QStringList kFailureCategories{QStringLiteral("invalid_input"),  QStringLiteral("not_found"),
                                     QStringLiteral("edits_disabled"), QStringLiteral("unavailable"),
                                     QStringLiteral("execution_error"), QStringLiteral("tool_error")};
const QStringList kDurationBuckets{QStringLiteral("under_100ms"), QStringLiteral("100_to_499ms"),
                                   QStringLiteral("500_to_1999ms"), QStringLiteral("2_to_9s"), QStringLiteral("10s_plus")};

constexpr int kMaxClaims = 10;

} // namespace

AgentUsageTelemetryQueue::AgentUsageTelemetryQueue(Dependencies deps)
    : m_deps(std::move(deps))
{
}

bool AgentUsageTelemetryQueue::isSafeVersion(const QString& text)
{
    if (text.isEmpty() || text.size() > 32)
        return false;
    for (const QChar c : text) {
        if (!(c.isLetter() || c.isNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')))
            return false;
    }
    return true;
}

std::optional<QVariantMap> AgentUsageTelemetryQueue::analyticsProperties(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    const QJsonValue schema = record.value(QStringLiteral("schema_version"));
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = record.value(QLatin1String(key));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    const auto interface = text("interface");
    const auto operation = text("operation");
    const auto outcome = text("outcome");
    const auto bucket = text("duration_bucket");
    const auto version = text("cli_version");
    const QJsonValue failure = record.value(QStringLiteral("failure_category"));
    // A record whose required keys are missing or of the wrong type does not decode.
    if (!schema.isDouble() || !interface || !operation || !outcome || !bucket || !version)
        return std::nullopt;
    if (!failure.isUndefined() && !failure.isNull() && !failure.isString())
        return std::nullopt;
    if (schema.toDouble() != 1.0 || !kInterfaces.contains(*interface) || !kOperations.contains(*operation)
        || !kOutcomes.contains(*outcome) || !kDurationBuckets.contains(*bucket) || !isSafeVersion(*version))
        return std::nullopt;
    if (failure.isString() && !kFailureCategories.contains(failure.toString()))
        return std::nullopt;
    QVariantMap properties{{QStringLiteral("schema_version"), 1},
                           {QStringLiteral("interface"), *interface},
                           {QStringLiteral("operation"), *operation},
                           {QStringLiteral("outcome"), *outcome},
                           {QStringLiteral("duration_bucket"), *bucket},
                           {QStringLiteral("cli_version"), *version}};
    if (failure.isString())
        properties.insert(QStringLiteral("failure_category"), failure.toString());
    return properties;
}

bool AgentUsageTelemetryQueue::withExclusiveLock(const std::function<void()>& block)
{
    AppPaths::makePrivateFolders(m_deps.applicationFolder);
    const QByteArray path = QFile::encodeName(m_deps.lockFile);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    // The tool holds the lock only while it appends; the wait is bounded all
    // the same, since it happens on the GUI thread.
    QDeadlineTimer deadline(m_deps.lockWaitMs);
    bool locked = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            locked = true;
            break;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            break;
        QThread::msleep(10);
    }
    if (locked) {
        block();
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return locked;
}

std::optional<QString> AgentUsageTelemetryQueue::claimQueue()
{
    if (QFile::exists(m_deps.pendingFile))
        return m_deps.pendingFile; // left by an earlier drain: its records go first
    if (!QFile::exists(m_deps.queueFile))
        return std::nullopt;
    const QByteArray from = QFile::encodeName(m_deps.queueFile);
    const QByteArray to = QFile::encodeName(m_deps.pendingFile);
    if (::rename(from.constData(), to.constData()) != 0)
        return std::nullopt;
    return m_deps.pendingFile;
}

bool AgentUsageTelemetryQueue::retirePending()
{
    if (QFile::remove(m_deps.pendingFile) || !QFile::exists(m_deps.pendingFile))
        return true;
    // An empty pending file is claimed next time and sends nothing twice.
    QFile file(m_deps.pendingFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void AgentUsageTelemetryQueue::discard()
{
    withExclusiveLock([this] {
        QFile::remove(m_deps.queueFile);
        QFile::remove(m_deps.pendingFile);
    });
}

void AgentUsageTelemetryQueue::drain()
{
    if (!m_deps.isOptedIn || !m_deps.isOptedIn()) {
        discard();
        return;
    }
    bool sent = false;
    for (int claim = 0; claim < kMaxClaims; ++claim) {
        std::optional<QString> pending;
        withExclusiveLock([&] { pending = claimQueue(); });
        if (!pending)
            break;
        // Only a regular file is read: a pipe in its place would hold the drain for ever.
        QFile file;
        if (openRegularFile(*pending, file).fd >= 0) {
            const QByteArray contents = file.readAll();
            file.close();
            for (const QByteArray& line : contents.split('\n')) {
                if (line.trimmed().isEmpty())
                    continue;
                if (const auto properties = analyticsProperties(line)) {
                    m_deps.capture(QStringLiteral("agent_command_executed"), *properties);
                    sent = true;
                }
            }
        }
        // A batch that cannot be retired would be sent again: stop instead.
        if (!retirePending())
            break;
    }
    if (sent && m_deps.isOptedIn() && m_deps.flush)
        m_deps.flush();
}
