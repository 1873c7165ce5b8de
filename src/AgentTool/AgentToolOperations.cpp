#include "AgentTool/AgentToolOperations.h"

#include "Platform/AppPaths.h"
#include "Platform/SettingsStore.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QVariant>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct OperationInfo {
    const char* name;
    const char* bridgeOperation; // empty: a read
    const char* description;
    const char* schema;          // JSON of the arguments' schema
};

const OperationInfo kOperations[] = {
    {"get_status", "", "Whether Ombrix's journal and the running app can be reached, and today's activity count.",
     R"({"type":"object","properties":{}})"},
    {"get_timeline", "", "The activities (timeline cards) of one day, in time order.",
     R"({"type":"object","properties":{"date":{"type":"string","description":"YYYY-MM-DD; today when left out"}}})"},
    {"get_activity_detail", "", "One activity with its summaries.",
     R"({"type":"object","properties":{"record_id":{"type":"integer"}},"required":["record_id"]})"},
    {"get_daily", "", "The minutes of one day by category, and the day's goal.",
     R"({"type":"object","properties":{"date":{"type":"string","description":"YYYY-MM-DD; today when left out"}}})"},
    {"get_weekly", "", "The seven days ending on a date: minutes per day and per category.",
     R"({"type":"object","properties":{"date":{"type":"string","description":"YYYY-MM-DD, the last day; today when left out"}}})"},
    {"list_categories", "", "The user's categories with their colours and descriptions.",
     R"({"type":"object","properties":{}})"},
    {"search_activities", "", "Activities whose title or summary holds the query text, newest first.",
     R"({"type":"object","properties":{"query":{"type":"string"},"limit":{"type":"integer","minimum":1,"maximum":100}},"required":["query"]})"},
    {"create_category", "category_add", "Adds a category.",
     R"({"type":"object","properties":{"name":{"type":"string"},"color":{"type":"string","description":"#RRGGBB"},"description":{"type":"string"}},"required":["name"]})"},
    {"update_category", "category_update", "Renames a category or changes its colour or description.",
     R"({"type":"object","properties":{"name":{"type":"string"},"new_name":{"type":"string"},"color":{"type":"string"},"description":{"type":"string"}},"required":["name"]})"},
    {"delete_category", "category_remove", "Removes a category; past activities keep its name.",
     R"({"type":"object","properties":{"name":{"type":"string"}},"required":["name"]})"},
    {"update_activity", "activity_update", "Retitles or recategorises an activity.",
     R"({"type":"object","properties":{"record_id":{"type":"integer"},"title":{"type":"string"},"category":{"type":"string"}},"required":["record_id"]})"},
    {"delete_activity", "activity_delete", "Deletes an activity.",
     R"({"type":"object","properties":{"record_id":{"type":"integer"}},"required":["record_id"]})"},
    {"set_day_goal", "goal_set", "Sets a day's focus target, distraction limit and goal categories.",
     R"({"type":"object","properties":{"focus_minutes":{"type":"integer","minimum":1},"date":{"type":"string"},"distraction_limit_minutes":{"type":"integer"},"focus_categories":{"type":"array","items":{"type":"string"}},"distraction_categories":{"type":"array","items":{"type":"string"}}},"required":["focus_minutes"]})"},
};

// A stream socket connected to the path; -1 when nothing answers there.
int connectToSocket(const QString& socketFile)
{
    const QByteArray path = QFile::encodeName(socketFile);
    if (path.size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const OperationInfo* findOperation(const QString& name)
{
    for (const OperationInfo& info : kOperations) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// The journal's database, read-only, for one operation.
class JournalReader {
public:
    explicit JournalReader(const QString& path)
    {
        if (!QFileInfo::exists(path))
            return;
        const QByteArray native = QFile::encodeName(path);
        if (sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~JournalReader() { sqlite3_close(m_db); }
    bool isOpen() const { return m_db != nullptr; }

    // Rows of a statement with positional arguments; none when it failed.
    std::optional<QList<QVariantMap>> query(const char* sql, const QVariantList& args = {})
    {
        sqlite3_stmt* statement = nullptr;
        if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return std::nullopt;
        for (int i = 0; i < args.size(); ++i) {
            const QVariant& value = args.at(i);
            if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
                sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            else {
                const QByteArray text = value.toString().toUtf8();
                sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        QList<QVariantMap> rows;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            QVariantMap row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const QString name = QString::fromUtf8(sqlite3_column_name(statement, c));
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER: row.insert(name, qint64(sqlite3_column_int64(statement, c))); break;
                case SQLITE_FLOAT: row.insert(name, sqlite3_column_double(statement, c)); break;
                case SQLITE_NULL: row.insert(name, QVariant()); break;
                default:
                    row.insert(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                                       sqlite3_column_bytes(statement, c)));
                }
            }
            rows.append(row);
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            return std::nullopt;
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

AgentToolResult journalUnavailable()
{
    AgentToolResult result = AgentToolResult::failure(
        QStringLiteral("unavailable"), QStringLiteral("Ombrix's journal could not be read. Has Ombrix recorded anything yet?"));
    result.failureCategory = QStringLiteral("unavailable");
    return result;
}

AgentToolResult invalid(const QString& message)
{
    return AgentToolResult::failure(QStringLiteral("invalid_argument"), message);
}

// A day argument: today when absent; else a real "yyyy-MM-dd" day.
std::optional<QString> dayArgument(const QJsonObject& args, AgentToolResult* error)
{
    if (!args.contains(QStringLiteral("date")))
        return AgentToolOperations::today();
    const QString text = args.value(QStringLiteral("date")).toString().trimmed();
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (text.size() != 10 || !date.isValid()) {
        *error = invalid(QStringLiteral("date must be a YYYY-MM-DD string when provided."));
        return std::nullopt;
    }
    return text;
}

std::optional<qint64> integerArgument(const QJsonObject& args, const QString& key)
{
    const QJsonValue value = args.value(key);
    if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())))
        return std::nullopt;
    return qint64(value.toDouble());
}

QString localTime(const QVariant& seconds)
{
    if (seconds.isNull())
        return {};
    return QDateTime::fromSecsSinceEpoch(seconds.toLongLong()).toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

qint64 minutesOf(const QVariantMap& row)
{
    const QVariant start = row.value(QStringLiteral("start_ts"));
    const QVariant end = row.value(QStringLiteral("end_ts"));
    if (start.isNull() || end.isNull())
        return 0;
    return std::max<qint64>(0, (end.toLongLong() - start.toLongLong()) / 60);
}

QJsonObject activityJson(const QVariantMap& row, bool detailed)
{
    QJsonObject card{{QStringLiteral("record_id"), row.value(QStringLiteral("id")).toLongLong()},
                     {QStringLiteral("date"), row.value(QStringLiteral("day")).toString()},
                     {QStringLiteral("start"), localTime(row.value(QStringLiteral("start_ts")))},
                     {QStringLiteral("end"), localTime(row.value(QStringLiteral("end_ts")))},
                     {QStringLiteral("title"), row.value(QStringLiteral("title")).toString()},
                     {QStringLiteral("category"), row.value(QStringLiteral("category")).toString()},
                     {QStringLiteral("summary"), row.value(QStringLiteral("summary")).toString()}};
    if (detailed) {
        card.insert(QStringLiteral("subcategory"), row.value(QStringLiteral("subcategory")).toString());
        card.insert(QStringLiteral("detailed_summary"), row.value(QStringLiteral("detailed_summary")).toString());
    }
    return card;
}

const char* const kCardColumns =
    "SELECT id, day, start_ts, end_ts, title, category, subcategory, summary, detailed_summary FROM timeline_cards ";

QJsonArray categoryMinutes(const QList<QVariantMap>& rows, qint64* total)
{
    QMap<QString, qint64> minutes;
    *total = 0;
    for (const QVariantMap& row : rows) {
        const qint64 m = minutesOf(row);
        minutes[row.value(QStringLiteral("category")).toString()] += m;
        *total += m;
    }
    QJsonArray list;
    for (auto it = minutes.cbegin(); it != minutes.cend(); ++it)
        list.append(QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("minutes"), it.value()}});
    return list;
}

} // namespace

AgentToolResult AgentToolResult::success(QJsonObject data)
{
    AgentToolResult result;
    result.ok = true;
    result.data = std::move(data);
    return result;
}

AgentToolResult AgentToolResult::failure(const QString& code, const QString& message)
{
    AgentToolResult result;
    result.errorCode = code;
    result.errorMessage = message;
    if (code == QLatin1String("invalid_argument") || code == QLatin1String("already_exists")
        || code == QLatin1String("ambiguous") || code == QLatin1String("unknown_operation")
        || code == QLatin1String("permission_denied"))
        result.failureCategory = QStringLiteral("invalid_input");
    else if (code == QLatin1String("not_found"))
        result.failureCategory = QStringLiteral("not_found");
    else if (code == QLatin1String("edits_disabled"))
        result.failureCategory = QStringLiteral("edits_disabled");
    else if (code == QLatin1String("unavailable") || code == QLatin1String("protocol_mismatch"))
        result.failureCategory = QStringLiteral("unavailable");
    else if (code == QLatin1String("internal_error"))
        result.failureCategory = QStringLiteral("execution_error");
    else
        result.failureCategory = QStringLiteral("tool_error");
    return result;
}

QJsonObject AgentToolResult::toJson() const
{
    if (ok)
        return {{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), errorCode}, {QStringLiteral("message"), errorMessage}}}};
}

AgentToolOperations::AgentToolOperations(AgentPaths paths)
    : m_paths(std::move(paths))
{
}

QJsonArray AgentToolOperations::toolDescriptions()
{
    QJsonArray tools;
    for (const OperationInfo& info : kOperations) {
        tools.append(QJsonObject{{QStringLiteral("name"), QLatin1String(info.name)},
                                 {QStringLiteral("description"), QString::fromUtf8(info.description)},
                                 {QStringLiteral("inputSchema"), QJsonDocument::fromJson(info.schema).object()}});
    }
    return tools;
}

QStringList AgentToolOperations::operationNames()
{
    QStringList names;
    for (const OperationInfo& info : kOperations)
        names.append(QLatin1String(info.name));
    return names;
}

bool AgentToolOperations::isOperation(const QString& name)
{
    return findOperation(name) != nullptr;
}

QString AgentToolOperations::today()
{
    return QDateTime::currentDateTime().addSecs(-4 * 3600).date().toString(QStringLiteral("yyyy-MM-dd"));
}

AgentToolResult AgentToolOperations::run(const QString& operation, const QJsonObject& arguments)
{
    const OperationInfo* info = findOperation(operation);
    if (!info)
        return AgentToolResult::failure(QStringLiteral("unknown_operation"), QStringLiteral("Unknown tool: ") + operation);
    if (*info->bridgeOperation)
        return edit(QLatin1String(info->bridgeOperation), arguments);
    if (operation == QLatin1String("get_status"))
        return status();
    if (operation == QLatin1String("get_timeline"))
        return timeline(arguments);
    if (operation == QLatin1String("get_activity_detail"))
        return activityDetail(arguments);
    if (operation == QLatin1String("get_daily"))
        return daily(arguments);
    if (operation == QLatin1String("get_weekly"))
        return weekly(arguments);
    if (operation == QLatin1String("list_categories"))
        return categories();
    return search(arguments);
}

AgentToolResult AgentToolOperations::status()
{
    JournalReader journal(m_paths.databaseFile);
    const QString day = today();
    qint64 count = 0;
    if (journal.isOpen()) {
        if (const auto rows = journal.query("SELECT COUNT(*) AS n FROM timeline_cards WHERE day = ? AND is_deleted = 0", {day}))
            count = rows->value(0).value(QStringLiteral("n")).toLongLong();
    }
    const int fd = connectToSocket(m_paths.socketFile);
    const bool reachable = fd >= 0;
    if (reachable)
        ::close(fd);
    SettingsStore settings(m_paths.settingsFile);
    return AgentToolResult::success({{QStringLiteral("journal_found"), journal.isOpen()},
                                     {QStringLiteral("app_accepting_edits"), reachable},
                                     {QStringLiteral("edits_enabled"), settings.boolValue(QStringLiteral("agentEditsEnabled"), false)},
                                     {QStringLiteral("today"), day},
                                     {QStringLiteral("activities_today"), count}});
}

AgentToolResult AgentToolOperations::timeline(const QJsonObject& args)
{
    AgentToolResult error;
    const auto day = dayArgument(args, &error);
    if (!day)
        return error;
    JournalReader journal(m_paths.databaseFile);
    const auto rows = journal.query(
        (QByteArray(kCardColumns) + "WHERE day = ? AND is_deleted = 0 ORDER BY start_ts, id").constData(), {*day});
    if (!rows)
        return journalUnavailable();
    QJsonArray activities;
    for (const QVariantMap& row : *rows)
        activities.append(activityJson(row, false));
    return AgentToolResult::success({{QStringLiteral("date"), *day}, {QStringLiteral("activities"), activities}});
}

AgentToolResult AgentToolOperations::activityDetail(const QJsonObject& args)
{
    const auto id = integerArgument(args, QStringLiteral("record_id"));
    if (!id)
        return invalid(QStringLiteral("record_id is required."));
    JournalReader journal(m_paths.databaseFile);
    const auto rows = journal.query((QByteArray(kCardColumns) + "WHERE id = ? AND is_deleted = 0").constData(), {*id});
    if (!rows)
        return journalUnavailable();
    if (rows->isEmpty())
        return AgentToolResult::failure(QStringLiteral("not_found"), QStringLiteral("No activity with record_id %1.").arg(*id));
    return AgentToolResult::success(activityJson(rows->first(), true));
}

AgentToolResult AgentToolOperations::daily(const QJsonObject& args)
{
    AgentToolResult error;
    const auto day = dayArgument(args, &error);
    if (!day)
        return error;
    JournalReader journal(m_paths.databaseFile);
    const auto rows = journal.query(
        (QByteArray(kCardColumns) + "WHERE day = ? AND is_deleted = 0 ORDER BY start_ts").constData(), {*day});
    const auto goals = journal.query("SELECT focus_target_minutes, distraction_limit_minutes, is_skipped FROM day_goals "
                                     "WHERE day = ?",
                                     {*day});
    const auto goalCategories = journal.query("SELECT kind, category_name FROM day_goal_categories WHERE day = ? "
                                              "ORDER BY kind, sort_order",
                                              {*day});
    if (!rows || !goals || !goalCategories)
        return journalUnavailable();
    qint64 total = 0;
    const QJsonArray categories = categoryMinutes(*rows, &total);
    QJsonValue goal = QJsonValue::Null;
    if (!goals->isEmpty()) {
        QJsonArray focus;
        QJsonArray distraction;
        for (const QVariantMap& row : *goalCategories)
            (row.value(QStringLiteral("kind")).toString() == QLatin1String("focus") ? focus : distraction)
                .append(row.value(QStringLiteral("category_name")).toString());
        const QVariantMap& plan = goals->first();
        goal = QJsonObject{{QStringLiteral("focus_minutes"), plan.value(QStringLiteral("focus_target_minutes")).toLongLong()},
                           {QStringLiteral("distraction_limit_minutes"),
                            plan.value(QStringLiteral("distraction_limit_minutes")).toLongLong()},
                           {QStringLiteral("skipped"), plan.value(QStringLiteral("is_skipped")).toLongLong() != 0},
                           {QStringLiteral("focus_categories"), focus},
                           {QStringLiteral("distraction_categories"), distraction}};
    }
    return AgentToolResult::success({{QStringLiteral("date"), *day},
                                     {QStringLiteral("total_minutes"), total},
                                     {QStringLiteral("categories"), categories},
                                     {QStringLiteral("goal"), goal}});
}

AgentToolResult AgentToolOperations::weekly(const QJsonObject& args)
{
    AgentToolResult error;
    const auto day = dayArgument(args, &error);
    if (!day)
        return error;
    const QDate last = QDate::fromString(*day, QStringLiteral("yyyy-MM-dd"));
    const QString first = last.addDays(-6).toString(QStringLiteral("yyyy-MM-dd"));
    JournalReader journal(m_paths.databaseFile);
    const auto rows = journal.query(
        (QByteArray(kCardColumns) + "WHERE day >= ? AND day <= ? AND is_deleted = 0 ORDER BY start_ts").constData(),
        {first, *day});
    if (!rows)
        return journalUnavailable();
    QJsonArray days;
    for (int i = 0; i < 7; ++i) {
        const QString name = last.addDays(i - 6).toString(QStringLiteral("yyyy-MM-dd"));
        qint64 minutes = 0;
        for (const QVariantMap& row : *rows) {
            if (row.value(QStringLiteral("day")).toString() == name)
                minutes += minutesOf(row);
        }
        days.append(QJsonObject{{QStringLiteral("date"), name}, {QStringLiteral("total_minutes"), minutes}});
    }
    qint64 total = 0;
    const QJsonArray categories = categoryMinutes(*rows, &total);
    return AgentToolResult::success({{QStringLiteral("from"), first},
                                     {QStringLiteral("to"), *day},
                                     {QStringLiteral("total_minutes"), total},
                                     {QStringLiteral("days"), days},
                                     {QStringLiteral("categories"), categories}});
}

AgentToolResult AgentToolOperations::categories()
{
    SettingsStore settings(m_paths.settingsFile);
    const auto bytes = settings.dataValue(QStringLiteral("colorCategories"));
    QJsonArray list;
    if (bytes) {
        for (const QJsonValue& value : QJsonDocument::fromJson(*bytes).array()) {
            const QJsonObject category = value.toObject();
            list.append(QJsonObject{{QStringLiteral("name"), category.value(QStringLiteral("name")).toString()},
                                    {QStringLiteral("color"), category.value(QStringLiteral("colorHex")).toString()},
                                    {QStringLiteral("description"), category.value(QStringLiteral("details")).toString()},
                                    {QStringLiteral("is_system"), category.value(QStringLiteral("isSystem")).toBool()}});
        }
    }
    return AgentToolResult::success({{QStringLiteral("categories"), list}});
}

AgentToolResult AgentToolOperations::search(const QJsonObject& args)
{
    const QString query = args.value(QStringLiteral("query")).toString().trimmed();
    if (query.isEmpty())
        return invalid(QStringLiteral("query is required."));
    qint64 limit = integerArgument(args, QStringLiteral("limit")).value_or(20);
    limit = std::clamp<qint64>(limit, 1, 100);
    // The text is matched as it stands: its own % and _ are escaped.
    QString pattern = query;
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    JournalReader journal(m_paths.databaseFile);
    const auto rows = journal.query((QByteArray(kCardColumns)
                                     + "WHERE is_deleted = 0 AND (title LIKE ?1 ESCAPE '\\' OR summary LIKE ?1 ESCAPE '\\') "
                                       "ORDER BY start_ts DESC LIMIT ?2")
                                        .constData(),
                                    {pattern, limit});
    if (!rows)
        return journalUnavailable();
    QJsonArray activities;
    for (const QVariantMap& row : *rows)
        activities.append(activityJson(row, false));
    return AgentToolResult::success({{QStringLiteral("query"), query}, {QStringLiteral("activities"), activities}});
}

AgentToolResult AgentToolOperations::edit(const QString& bridgeOperation, const QJsonObject& args)
{
    bool reachable = false;
    const QJsonObject reply = sendBridgeRequest(m_paths.socketFile, bridgeOperation, args, &reachable);
    if (!reachable) {
        // The bridge listens only while edits are on.
        SettingsStore settings(m_paths.settingsFile);
        if (!settings.boolValue(QStringLiteral("agentEditsEnabled"), false))
            return AgentToolResult::failure(QStringLiteral("edits_disabled"),
                                            QStringLiteral("Editing is off in Ombrix → Settings → MCP / CLI."));
        return AgentToolResult::failure(QStringLiteral("unavailable"),
                                        QStringLiteral("Ombrix isn't running. Open Ombrix, then try again."));
    }
    if (reply.value(QStringLiteral("ok")).toBool())
        return AgentToolResult::success(reply.value(QStringLiteral("data")).toObject());
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    if (error.isEmpty())
        return AgentToolResult::failure(QStringLiteral("internal_error"), QStringLiteral("Ombrix gave no readable answer."));
    return AgentToolResult::failure(error.value(QStringLiteral("code")).toString(),
                                    error.value(QStringLiteral("message")).toString());
}

QJsonObject sendBridgeRequest(const QString& socketFile, const QString& operation, const QJsonObject& arguments,
                              bool* reachable, int timeoutMs)
{
    const int fd = connectToSocket(socketFile);
    *reachable = fd >= 0;
    if (fd < 0)
        return {};
    const QJsonObject request{{QStringLiteral("operation"), operation},
                              {QStringLiteral("protocol_version"), 1},
                              {QStringLiteral("arguments"), arguments}};
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::send(fd, line.constData() + written, size_t(line.size() - written), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        written += n;
    }
    ::shutdown(fd, SHUT_WR);
    QByteArray reply;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            break;
        reply.append(chunk, n);
    }
    ::close(fd);
    return QJsonDocument::fromJson(reply.trimmed()).object();
}

QString durationBucket(qint64 elapsedMs)
{
    if (elapsedMs < 100)
        return QStringLiteral("under_100ms");
    if (elapsedMs < 500)
        return QStringLiteral("100_to_499ms");
    if (elapsedMs < 2000)
        return QStringLiteral("500_to_1999ms");
    if (elapsedMs < 10000)
        return QStringLiteral("2_to_9s");
    return QStringLiteral("10s_plus");
}

void appendUsageRecord(const AgentPaths& paths, const QString& interface, const QString& operation,
                       const AgentToolResult& result, qint64 elapsedMs, const QString& version)
{
    if (!AgentToolOperations::isOperation(operation) || !QFileInfo(paths.applicationFolder).isDir())
        return;
    QJsonObject record{{QStringLiteral("schema_version"), 1},
                       {QStringLiteral("interface"), interface},
                       {QStringLiteral("operation"), operation},
                       {QStringLiteral("outcome"), result.ok ? QStringLiteral("success") : QStringLiteral("failure")},
                       {QStringLiteral("duration_bucket"), durationBucket(elapsedMs)},
                       {QStringLiteral("cli_version"), version}};
    if (!result.ok)
        record.insert(QStringLiteral("failure_category"), result.failureCategory);
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    const int lock = ::open(QFile::encodeName(paths.usageLockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return;
    if (::flock(lock, LOCK_EX) == 0) {
        const int queue = ::open(QFile::encodeName(paths.usageQueueFile).constData(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (queue >= 0) {
            // The queue is bounded: a program that never drains it (no
            // analytics in its build) sees it stop growing at the cap.
            struct stat status{};
            if (::fstat(queue, &status) == 0 && status.st_size + line.size() <= kUsageQueueCapBytes)
                [[maybe_unused]] const auto n = ::write(queue, line.constData(), size_t(line.size()));
            ::close(queue);
        }
        ::flock(lock, LOCK_UN);
    }
    ::close(lock);
}
