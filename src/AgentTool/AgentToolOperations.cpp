#include "AgentTool/AgentToolOperations.h"

#include "Core/Storage/Database.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/TimelineCategory.h"
#include "Core/Storage/TimelineQueries.h"
#include "Platform/RegularFile.h"
#include "Platform/SettingsStore.h"
#include "Platform/UnixSocket.h"
#include "Utilities/TextCounting.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A search text: a few words, far below what the database accepts as a pattern.
constexpr qsizetype kMaxQueryCharacters = 500;
// The bridge's reply to one edit is a short line.
constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
// The note of the running instance holds one socket path.
constexpr qsizetype kMaxNoteBytes = 4096;
// The rest before an edit turned away by a busy bridge goes again.
constexpr std::chrono::milliseconds kBusyRetryPause(50);

// The bridge's answer to a connection it closed for want of a place before
// reading its request.
bool isBusyReply(const QByteArray& reply)
{
    const QJsonObject object = QJsonDocument::fromJson(reply.trimmed()).object();
    return object.value(QStringLiteral("ok")) == QJsonValue(false)
        && object.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString() == QLatin1String("busy");
}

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

const OperationInfo* findOperation(const QString& name)
{
    for (const OperationInfo& info : kOperations) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// Why the journal could not be read, in the agent's words.
AgentToolResult journalUnavailable(const QString& message)
{
    return AgentToolResult::failure(QStringLiteral("unavailable"), message);
}

AgentToolResult journalError(const DatabaseError& error)
{
    if (error.primaryResultCode() == SQLITE_BUSY || error.primaryResultCode() == SQLITE_LOCKED)
        return journalUnavailable(QStringLiteral("Ombrix's journal is locked by another program. Try again in a moment."));
    return journalUnavailable(QStringLiteral("Ombrix's journal could not be read: ") + error.message());
}

// The journal's database, opened read-only for one operation. Nothing is
// created beside it, and the connection can change nothing in it.
std::unique_ptr<Connection> openJournal(const QString& path, AgentToolResult* error)
{
    // A journal in a folder this user may not enter, or that this user may
    // not read, is there all the same: it is not called missing.
    const QByteArray name = QFile::encodeName(path);
    struct stat status{};
    const int found = ::stat(name.constData(), &status) == 0 ? 0 : errno;
    const int readable = found == 0 && S_ISREG(status.st_mode) && ::access(name.constData(), R_OK) != 0 ? errno : 0;
    if (found == EACCES || readable == EACCES) {
        *error = journalUnavailable(QStringLiteral("Ombrix's journal at ") + path
                                    + QStringLiteral(" could not be read: permission denied. Run ombrix-agent as the "
                                                     "user who runs Ombrix."));
        return nullptr;
    }
    if (found == ENOENT || found == ENOTDIR) {
        *error = journalUnavailable(QStringLiteral("Ombrix's journal was not found at ") + path
                                    + QStringLiteral(". Has Ombrix recorded anything yet?"));
        return nullptr;
    }
    if (found != 0 || readable != 0) {
        *error = journalUnavailable(QStringLiteral("Ombrix's journal could not be read: ") + path + QStringLiteral(": ")
                                    + QString::fromLocal8Bit(std::strerror(found != 0 ? found : readable)));
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = journalUnavailable(QStringLiteral("Ombrix's journal could not be read: ") + path
                                    + (S_ISDIR(status.st_mode) ? QStringLiteral(" is a folder, not a database file.")
                                                               : QStringLiteral(" is not a regular file.")));
        return nullptr;
    }
    try {
        std::unique_ptr<Connection> journal = Connection::open(path, Connection::Mode::ReadOnly);
        journal->executeScript(QStringLiteral("PRAGMA busy_timeout = 5000"));
        return journal;
    } catch (const DatabaseError& failure) {
        *error = journalError(failure);
        return nullptr;
    }
}

// A read of the open journal; none, with `error` saying why, when the journal
// is missing or the read failed.
template <typename F>
auto readJournal(const QString& path, AgentToolResult* error, F&& read)
    -> std::optional<std::invoke_result_t<F, Connection&>>
{
    const std::unique_ptr<Connection> journal = openJournal(path, error);
    if (!journal)
        return std::nullopt;
    try {
        return read(*journal);
    } catch (const DatabaseError& failure) {
        *error = journalError(failure);
        return std::nullopt;
    }
}

// The bridge's sockets to try, in order: the one in this session's instance
// folder, then the one beside the socket of the instance that runs on the
// journal, as the note beside the journal's lock names it. A tool started
// over ssh or from cron sees no runtime folder, or another one than the
// application was started with, and finds the bridge as a later launch of
// the application finds the running copy.
QStringList bridgeSocketFiles(const AgentPaths& paths)
{
    QStringList sockets{paths.socketFile};
    const RegularFileOpening note = openRegularFile(paths.instanceNoteFile);
    if (note.fd < 0)
        return sockets;
    QByteArray text(kMaxNoteBytes, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < text.size()) {
        const ssize_t n = ::read(note.fd, text.data() + filled, size_t(text.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += n;
    }
    ::close(note.fd);
    const QString instanceSocket = QFile::decodeName(text.left(filled).split('\n').first().trimmed());
    if (!instanceSocket.isEmpty() && !QDir::isRelativePath(instanceSocket)) {
        const QString bridge = QDir(QFileInfo(instanceSocket).path()).filePath(QStringLiteral("agent.sock"));
        if (bridge != paths.socketFile)
            sockets.append(bridge);
    }
    return sockets;
}

AgentToolResult invalid(const QString& message)
{
    return AgentToolResult::failure(QStringLiteral("invalid_argument"), message);
}

// A day argument: `today` when absent; else a real "yyyy-MM-dd" day.
std::optional<QString> dayArgument(const QJsonObject& args, const QString& today, AgentToolResult* error)
{
    if (!args.contains(QStringLiteral("date")))
        return today;
    const QString text = args.value(QStringLiteral("date")).toString().trimmed();
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (text.size() != 10 || !date.isValid()) {
        *error = invalid(QStringLiteral("date must be a YYYY-MM-DD string when provided."));
        return std::nullopt;
    }
    return text;
}

// A whole number the journal can hold exactly; none for any other value.
std::optional<qint64> integerArgument(const QJsonObject& args, const QString& key)
{
    const QJsonValue value = args.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

// An activity's "record_id" that is given but no whole number (a text such
// as "abc" from the command line) is said to be that, not missing.
std::optional<AgentToolResult> recordIdProblem(const QJsonObject& args)
{
    if (!args.contains(QStringLiteral("record_id")))
        return invalid(QStringLiteral("record_id is required."));
    if (!integerArgument(args, QStringLiteral("record_id")))
        return invalid(QStringLiteral("record_id must be a whole number: the record_id of an activity, as get_timeline "
                                      "lists it."));
    return std::nullopt;
}

QString localTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

qint64 minutesOf(const TimelineCardWithTimestamps& card)
{
    return std::max<qint64>(0, (card.endTs - card.startTs) / 60);
}

QJsonObject activityJson(const TimelineCardWithTimestamps& card, bool detailed)
{
    QJsonObject json{{QStringLiteral("record_id"), card.id},
                     {QStringLiteral("date"), card.day},
                     {QStringLiteral("start"), localTime(card.startTs)},
                     {QStringLiteral("end"), localTime(card.endTs)},
                     {QStringLiteral("title"), card.title},
                     {QStringLiteral("category"), card.category},
                     {QStringLiteral("summary"), card.summary}};
    if (detailed) {
        json.insert(QStringLiteral("subcategory"), card.subcategory);
        json.insert(QStringLiteral("detailed_summary"), card.detailedSummary);
    }
    return json;
}

QJsonArray activitiesJson(const QList<TimelineCardWithTimestamps>& cards)
{
    QJsonArray activities;
    for (const TimelineCardWithTimestamps& card : cards)
        activities.append(activityJson(card, false));
    return activities;
}

QJsonArray categoryMinutes(const QList<TimelineCardWithTimestamps>& cards, qint64* total)
{
    QMap<QString, qint64> minutes;
    *total = 0;
    for (const TimelineCardWithTimestamps& card : cards) {
        const qint64 m = minutesOf(card);
        minutes[card.category] += m;
        *total += m;
    }
    QJsonArray list;
    for (auto it = minutes.cbegin(); it != minutes.cend(); ++it)
        list.append(QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("minutes"), it.value()}});
    return list;
}

QJsonArray snapshotNames(const QList<DayGoalCategorySnapshot>& snapshots)
{
    QJsonArray names;
    for (const DayGoalCategorySnapshot& snapshot : snapshots)
        names.append(snapshot.name);
    return names;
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
    else if (code == QLatin1String("unavailable") || code == QLatin1String("busy") || code == QLatin1String("protocol_mismatch"))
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

AgentToolOperations::AgentToolOperations(AgentPaths paths, const Clock& clock)
    : m_paths(std::move(paths))
    , m_clock(clock)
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

QString AgentToolOperations::today() const
{
    return getDayInfoFor4AMBoundary(m_clock.now()).dayString;
}

AgentToolResult AgentToolOperations::run(const QString& operation, const QJsonObject& arguments)
{
    const OperationInfo* info = findOperation(operation);
    if (!info)
        return AgentToolResult::failure(QStringLiteral("unknown_operation"), QStringLiteral("Unknown tool: ") + operation);
    if (QJsonDocument::fromJson(info->schema).object().value(QStringLiteral("properties")).toObject().contains(
            QStringLiteral("record_id"))) {
        if (auto problem = recordIdProblem(arguments))
            return *problem;
    }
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
    const QString day = today();
    AgentToolResult error;
    const auto cards = readJournal(m_paths.databaseFile, &error, [&](Connection& db) { return TimelineQueries::cardsOfDays(db, day, day); });
    const QStringList sockets = bridgeSocketFiles(m_paths);
    const bool reachable = std::any_of(sockets.cbegin(), sockets.cend(), [](const QString& socket) {
        return UnixSocket::reachable(socket, std::chrono::seconds(5));
    });
    const SettingsStore settings(m_paths.settingsFile, SettingsStore::Access::readOnly);
    return AgentToolResult::success({{QStringLiteral("journal_found"), cards.has_value()},
                                     {QStringLiteral("app_accepting_edits"), reachable},
                                     {QStringLiteral("edits_enabled"), settings.boolValue(QStringLiteral("agentEditsEnabled"), false)},
                                     {QStringLiteral("today"), day},
                                     {QStringLiteral("activities_today"), qint64(cards && *cards ? (*cards)->size() : 0)}});
}

AgentToolResult AgentToolOperations::timeline(const QJsonObject& args)
{
    AgentToolResult error;
    const auto day = dayArgument(args, today(), &error);
    if (!day)
        return error;
    const auto cards = readJournal(m_paths.databaseFile, &error, [&](Connection& db) { return TimelineQueries::cardsOfDays(db, *day, *day); });
    if (!cards)
        return error;
    if (!*cards)
        return invalid(QStringLiteral("date names no day Ombrix can look up: ") + *day);
    return AgentToolResult::success({{QStringLiteral("date"), *day}, {QStringLiteral("activities"), activitiesJson(**cards)}});
}

AgentToolResult AgentToolOperations::activityDetail(const QJsonObject& args)
{
    const qint64 id = *integerArgument(args, QStringLiteral("record_id")); // checked by run()
    AgentToolResult error;
    const auto card = readJournal(m_paths.databaseFile, &error, [&](Connection& db) { return TimelineQueries::card(db, id); });
    if (!card)
        return error;
    if (!*card)
        return AgentToolResult::failure(QStringLiteral("not_found"),
                                        QStringLiteral("No activity with record_id ") + QString::number(id) + QLatin1Char('.'));
    return AgentToolResult::success(activityJson(**card, true));
}

AgentToolResult AgentToolOperations::daily(const QJsonObject& args)
{
    AgentToolResult error;
    const auto day = dayArgument(args, today(), &error);
    if (!day)
        return error;
    const auto read = readJournal(m_paths.databaseFile, &error, [&](Connection& db) {
        return std::make_pair(TimelineQueries::cardsOfDays(db, *day, *day), TimelineQueries::dayGoalPlan(db, *day));
    });
    if (!read)
        return error;
    if (!read->first)
        return invalid(QStringLiteral("date names no day Ombrix can look up: ") + *day);
    const auto& [cards, plan] = *read;
    qint64 total = 0;
    const QJsonArray categories = categoryMinutes(*cards, &total);
    QJsonValue goal = QJsonValue::Null;
    if (plan) {
        goal = QJsonObject{{QStringLiteral("focus_minutes"), plan->focusTargetMinutes},
                           {QStringLiteral("distraction_limit_minutes"), plan->distractionLimitMinutes},
                           {QStringLiteral("skipped"), plan->isSkipped},
                           {QStringLiteral("focus_categories"), snapshotNames(plan->focusCategories)},
                           {QStringLiteral("distraction_categories"), snapshotNames(plan->distractionCategories)}};
    }
    return AgentToolResult::success({{QStringLiteral("date"), *day},
                                     {QStringLiteral("total_minutes"), total},
                                     {QStringLiteral("categories"), categories},
                                     {QStringLiteral("goal"), goal}});
}

AgentToolResult AgentToolOperations::weekly(const QJsonObject& args)
{
    AgentToolResult error;
    const auto day = dayArgument(args, today(), &error);
    if (!day)
        return error;
    const QDate last = QDate::fromString(*day, QStringLiteral("yyyy-MM-dd"));
    // The week is the seven days ending on the date: all of them must be
    // days of the calendar's years 1 to 9999.
    if (last.addDays(-6).year() < 1)
        return invalid(QStringLiteral("date must be 0001-01-07 or later: the week of seven days ending on it "
                                      "would start before the year 1."));
    const QString first = last.addDays(-6).toString(QStringLiteral("yyyy-MM-dd"));
    const auto cards = readJournal(m_paths.databaseFile, &error, [&](Connection& db) { return TimelineQueries::cardsOfDays(db, first, *day); });
    if (!cards)
        return error;
    if (!*cards)
        return invalid(QStringLiteral("date names no week Ombrix can look up: ") + first + QStringLiteral(" to ") + *day);
    QJsonArray days;
    for (int i = 0; i < 7; ++i) {
        const QString name = last.addDays(i - 6).toString(QStringLiteral("yyyy-MM-dd"));
        qint64 minutes = 0;
        for (const TimelineCardWithTimestamps& card : **cards) {
            if (card.day == name)
                minutes += minutesOf(card);
        }
        days.append(QJsonObject{{QStringLiteral("date"), name}, {QStringLiteral("total_minutes"), minutes}});
    }
    qint64 total = 0;
    const QJsonArray categories = categoryMinutes(**cards, &total);
    return AgentToolResult::success({{QStringLiteral("from"), first},
                                     {QStringLiteral("to"), *day},
                                     {QStringLiteral("total_minutes"), total},
                                     {QStringLiteral("days"), days},
                                     {QStringLiteral("categories"), categories}});
}

AgentToolResult AgentToolOperations::categories()
{
    const SettingsStore settings(m_paths.settingsFile, SettingsStore::Access::readOnly);
    QJsonArray list;
    for (const TimelineCategory& category : CategoryPersistence::loadPersistedCategories(settings)) {
        list.append(QJsonObject{{QStringLiteral("name"), category.name},
                                {QStringLiteral("color"), category.colorHex},
                                {QStringLiteral("description"), category.details},
                                {QStringLiteral("is_system"), category.isSystem}});
    }
    return AgentToolResult::success({{QStringLiteral("categories"), list}});
}

AgentToolResult AgentToolOperations::search(const QJsonObject& args)
{
    const QString query = args.value(QStringLiteral("query")).toString().trimmed();
    if (query.isEmpty())
        return invalid(QStringLiteral("query is required."));
    // A NUL would end the text the database matches early (matching far more
    // than asked), and the database refuses very long patterns.
    if (query.contains(QChar(u'\0')))
        return invalid(QStringLiteral("query must not contain NUL characters."));
    if (exceedsCharacterLimit(query, kMaxQueryCharacters))
        return invalid(QStringLiteral("query too long: at most %1 characters.").arg(kMaxQueryCharacters));
    qint64 limit = integerArgument(args, QStringLiteral("limit")).value_or(20);
    limit = std::clamp<qint64>(limit, 1, 100);
    AgentToolResult error;
    const auto cards = readJournal(m_paths.databaseFile, &error, [&](Connection& db) { return TimelineQueries::searchCards(db, query, limit); });
    if (!cards)
        return error;
    return AgentToolResult::success({{QStringLiteral("query"), query}, {QStringLiteral("activities"), activitiesJson(*cards)}});
}

AgentToolResult AgentToolOperations::edit(const QString& bridgeOperation, const QJsonObject& args)
{
    // The application reads at most this much of a request and hangs up on
    // a longer one without a word: say so here instead.
    const qsizetype size = bridgeRequestLine(bridgeOperation, args).size() - 1;
    if (size > kMaxBridgeRequestBytes)
        return invalid(QStringLiteral("The edit is too large: Ombrix takes at most %1 bytes in one request, and this one "
                                      "holds %2. Send shorter texts.")
                           .arg(kMaxBridgeRequestBytes)
                           .arg(size));
    UnixSocket::Exchange exchange;
    bool busy = false;
    for (const QString& socket : bridgeSocketFiles(m_paths)) {
        // Nothing was sent where no one of this user took the connection,
        // nor read where a busy bridge turned it away.
        exchange = sendBridgeRequest(socket, bridgeOperation, args);
        if (exchange.untrusted || (exchange.connected && !exchange.busy))
            break;
        busy = busy || exchange.busy;
    }
    if (exchange.untrusted)
        return AgentToolResult::failure(QStringLiteral("unavailable"),
                                        QStringLiteral("Not sending the edit to Ombrix: ") + exchange.error + QLatin1Char('.'));
    if (exchange.connected && !exchange.busy)
        return bridgeEditResult(exchange);
    // A bridge that is there but busy runs: it is never called gone.
    if (busy)
        return bridgeEditResult(UnixSocket::Exchange{.busy = true});
    // Nothing listens. The bridge listens only while edits are on.
    const SettingsStore settings(m_paths.settingsFile, SettingsStore::Access::readOnly);
    if (!settings.boolValue(QStringLiteral("agentEditsEnabled"), false))
        return AgentToolResult::failure(QStringLiteral("edits_disabled"),
                                        QStringLiteral("Editing is off in Ombrix → Settings → MCP / CLI."));
    return AgentToolResult::failure(QStringLiteral("unavailable"),
                                    QStringLiteral("Ombrix isn't running. Open Ombrix, then try again."));
}

AgentToolResult bridgeEditResult(const UnixSocket::Exchange& exchange)
{
    if (exchange.busy)
        return AgentToolResult::failure(QStringLiteral("busy"),
                                        QStringLiteral("Ombrix is running but too busy to take the edit: its agent bridge is "
                                                       "flooded with connections. Nothing was changed; try again in a moment."));
    // The request went out but no whole answer came back in time: the
    // application may still make the edit.
    if (!exchange.closed)
        return AgentToolResult::failure(QStringLiteral("unavailable"),
                                        QStringLiteral("Ombrix didn't answer in time; the edit may still be applied. "
                                                       "Check before trying again."));
    if (exchange.reply.trimmed().isEmpty())
        return AgentToolResult::failure(QStringLiteral("internal_error"),
                                        QStringLiteral("Ombrix closed the connection without an answer. Check whether the edit was made "
                                                       "before trying again."));
    const QJsonObject reply = QJsonDocument::fromJson(exchange.reply.trimmed()).object();
    if (reply.value(QStringLiteral("ok")).toBool())
        return AgentToolResult::success(reply.value(QStringLiteral("data")).toObject());
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    if (error.isEmpty())
        return AgentToolResult::failure(QStringLiteral("internal_error"), QStringLiteral("Ombrix gave no readable answer."));
    return AgentToolResult::failure(error.value(QStringLiteral("code")).toString(),
                                    error.value(QStringLiteral("message")).toString());
}

std::optional<QJsonObject> commandLineArguments(const QString& operation, const QStringList& words, QString* problem)
{
    const OperationInfo* info = findOperation(operation);
    const QJsonObject properties = info ? QJsonDocument::fromJson(info->schema).object().value(QStringLiteral("properties")).toObject()
                                        : QJsonObject();
    QJsonObject arguments;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!words.at(i).startsWith(QLatin1String("--")) || i + 1 >= words.size()) {
            *problem = QStringLiteral("expected --name value, got ") + words.at(i);
            return std::nullopt;
        }
        QString key = words.at(i).mid(2);
        key.replace(QLatin1Char('-'), QLatin1Char('_'));
        const QString value = words.at(++i);
        const QString type = properties.value(key).toObject().value(QStringLiteral("type")).toString();
        const QJsonDocument asJson = QJsonDocument::fromJson("[" + value.toUtf8() + "]");
        const QJsonValue parsed = asJson.isArray() && asJson.array().size() == 1 ? asJson.array().first() : QJsonValue();
        if ((type == QLatin1String("integer") && parsed.isDouble()) || (type == QLatin1String("array") && parsed.isArray()))
            arguments.insert(key, parsed);
        else
            arguments.insert(key, value);
    }
    return arguments;
}

QByteArray bridgeRequestLine(const QString& operation, const QJsonObject& arguments)
{
    const QJsonObject request{{QStringLiteral("operation"), operation},
                              {QStringLiteral("protocol_version"), 1},
                              {QStringLiteral("arguments"), arguments}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

UnixSocket::Exchange sendBridgeRequest(const QString& socketFile, const QString& operation, const QJsonObject& arguments,
                                       std::chrono::milliseconds busyWait, std::chrono::milliseconds replyWait)
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const QByteArray line = bridgeRequestLine(operation, arguments);
    const auto giveUp = Clock::now() + busyWait;
    for (;;) {
        const milliseconds left = std::max(std::chrono::duration_cast<milliseconds>(giveUp - Clock::now()), milliseconds(1));
        UnixSocket::Exchange exchange = UnixSocket::exchange(socketFile, line, left + replyWait, true, kMaxReplyBytes, left);
        // Turned away unread: nothing was done, so the request may go again.
        if (exchange.connected && exchange.closed && isBusyReply(exchange.reply))
            exchange.busy = true;
        if (!exchange.busy || Clock::now() + kBusyRetryPause >= giveUp)
            return exchange;
        std::this_thread::sleep_for(kBusyRetryPause);
    }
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
    // The lock is held only for an append; one that stays taken (a stuck
    // program) costs this record, never the tool's exit.
    const QDeadlineTimer lockDeadline(kUsageLockWait);
    bool locked = false;
    while (!(locked = ::flock(lock, LOCK_EX | LOCK_NB) == 0) && (errno == EWOULDBLOCK || errno == EINTR)
           && !lockDeadline.hasExpired())
        ::usleep(10 * 1000);
    if (locked) {
        // Only a regular file: a pipe in its place would keep the tool from ending.
        const int queue = openRegularFile(paths.usageQueueFile, RegularFileAccess::append).fd;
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
