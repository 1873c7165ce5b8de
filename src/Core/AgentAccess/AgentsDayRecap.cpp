#include "Core/AgentAccess/AgentsDayRecap.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

// A field's value when its key is present and not null.
std::optional<QJsonValue> present(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

QString textField(const QJsonObject& o, const char* key, const QString& fallback = {})
{
    const auto v = present(o, key);
    return v && v->isString() ? v->toString() : fallback;
}

std::optional<QString> optionalText(const QJsonObject& o, const char* key)
{
    const auto v = present(o, key);
    return v && v->isString() ? std::optional(v->toString()) : std::nullopt;
}

// A list whose every element is text; one that is not makes the list empty.
QStringList texts(const QJsonObject& o, const char* key)
{
    const auto v = present(o, key);
    if (!v || !v->isArray())
        return {};
    QStringList list;
    for (const QJsonValue& element : v->toArray()) {
        if (!element.isString())
            return {};
        list.append(element.toString());
    }
    return list;
}

template <typename T>
QList<T> records(const QJsonObject& o, const char* key)
{
    const auto v = present(o, key);
    if (!v || !v->isArray())
        return {};
    QList<T> list;
    for (const QJsonValue& element : v->toArray()) {
        auto record = T::fromJson(element);
        if (!record)
            return {};
        list.append(*record);
    }
    return list;
}

template <typename T>
QJsonArray toArray(const QList<T>& list)
{
    QJsonArray array;
    for (const T& item : list)
        array.append(item.toJson());
    return array;
}

} // namespace

QList<AgentThreadStatus> allAgentThreadStatuses()
{
    return {AgentThreadStatus::blocked, AgentThreadStatus::reviewReady, AgentThreadStatus::inProgress, AgentThreadStatus::completed};
}

QString agentRawValue(AgentTurnRole value)
{
    return value == AgentTurnRole::user ? QStringLiteral("user") : QStringLiteral("agent");
}

QString agentRawValue(AgentTurnHighlight value)
{
    switch (value) {
    case AgentTurnHighlight::none: return QStringLiteral("none");
    case AgentTurnHighlight::keyDecision: return QStringLiteral("keyDecision");
    case AgentTurnHighlight::keyInfo: return QStringLiteral("keyInfo");
    case AgentTurnHighlight::readyForReview: return QStringLiteral("readyForReview");
    }
    return {};
}

QString agentRawValue(AgentThreadSource value)
{
    return value == AgentThreadSource::claude ? QStringLiteral("claude") : QStringLiteral("codex");
}

QString agentRawValue(AgentThreadStatus value)
{
    switch (value) {
    case AgentThreadStatus::blocked: return QStringLiteral("blocked");
    case AgentThreadStatus::reviewReady: return QStringLiteral("reviewReady");
    case AgentThreadStatus::inProgress: return QStringLiteral("inProgress");
    case AgentThreadStatus::completed: return QStringLiteral("completed");
    }
    return {};
}

std::optional<AgentTurnRole> agentTurnRoleFromRawValue(const QString& text)
{
    for (AgentTurnRole v : {AgentTurnRole::user, AgentTurnRole::agent})
        if (agentRawValue(v) == text)
            return v;
    return std::nullopt;
}

std::optional<AgentTurnHighlight> agentTurnHighlightFromRawValue(const QString& text)
{
    for (AgentTurnHighlight v : {AgentTurnHighlight::none, AgentTurnHighlight::keyDecision, AgentTurnHighlight::keyInfo,
                                 AgentTurnHighlight::readyForReview})
        if (agentRawValue(v) == text)
            return v;
    return std::nullopt;
}

std::optional<AgentThreadSource> agentThreadSourceFromRawValue(const QString& text)
{
    for (AgentThreadSource v : {AgentThreadSource::claude, AgentThreadSource::codex})
        if (agentRawValue(v) == text)
            return v;
    return std::nullopt;
}

std::optional<AgentThreadStatus> agentThreadStatusFromRawValue(const QString& text)
{
    for (AgentThreadStatus v : allAgentThreadStatuses())
        if (agentRawValue(v) == text)
            return v;
    return std::nullopt;
}

QJsonObject AgentTurn::toJson() const
{
    QJsonObject o{{QStringLiteral("role"), agentRawValue(role)},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("highlight"), agentRawValue(highlight)},
                  {QStringLiteral("bullets"), QJsonArray::fromStringList(bullets)}};
    if (artifactName)
        o.insert(QStringLiteral("artifactName"), *artifactName);
    if (artifactPath)
        o.insert(QStringLiteral("artifactPath"), *artifactPath);
    return o;
}

std::optional<AgentTurn> AgentTurn::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    AgentTurn turn;
    turn.role = agentTurnRoleFromRawValue(textField(o, "role")).value_or(AgentTurnRole::agent);
    turn.text = textField(o, "text");
    turn.highlight = agentTurnHighlightFromRawValue(textField(o, "highlight")).value_or(AgentTurnHighlight::none);
    turn.bullets = texts(o, "bullets");
    turn.artifactName = optionalText(o, "artifactName");
    turn.artifactPath = optionalText(o, "artifactPath");
    return turn;
}

QJsonObject AgentThread::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("source"), agentRawValue(source)},
            {QStringLiteral("projectName"), projectName},
            {QStringLiteral("sessionPath"), sessionPath},
            {QStringLiteral("status"), agentRawValue(status)},
            {QStringLiteral("startedAt"), startedAt},
            {QStringLiteral("endedAt"), endedAt},
            {QStringLiteral("latestOutcome"), latestOutcome},
            {QStringLiteral("turns"), toArray(turns)}};
}

std::optional<AgentThread> AgentThread::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    AgentThread thread;
    thread.title = textField(o, "title", QCoreApplication::translate("AgentsDayRecap", "Untitled thread"));
    thread.id = textField(o, "id", thread.title);
    thread.source = agentThreadSourceFromRawValue(textField(o, "source")).value_or(AgentThreadSource::claude);
    thread.projectName = textField(o, "projectName");
    thread.sessionPath = textField(o, "sessionPath");
    thread.status = agentThreadStatusFromRawValue(textField(o, "status")).value_or(AgentThreadStatus::completed);
    thread.startedAt = textField(o, "startedAt");
    thread.endedAt = textField(o, "endedAt");
    thread.latestOutcome = textField(o, "latestOutcome");
    thread.turns = records<AgentTurn>(o, "turns");
    return thread;
}

QJsonObject AgentWorkstream::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("bullets"), QJsonArray::fromStringList(bullets)},
            {QStringLiteral("threads"), toArray(threads)}};
}

std::optional<AgentWorkstream> AgentWorkstream::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    AgentWorkstream workstream;
    workstream.name = textField(o, "name", QCoreApplication::translate("AgentsDayRecap", "Untitled"));
    workstream.id = textField(o, "id", workstream.name);
    workstream.summary = textField(o, "summary");
    workstream.bullets = texts(o, "bullets");
    workstream.threads = records<AgentThread>(o, "threads");
    return workstream;
}

QJsonObject AgentsDayRecap::toJson() const
{
    return {{QStringLiteral("schemaVersion"), schemaVersion},
            {QStringLiteral("day"), day},
            {QStringLiteral("generatedAt"), generatedAt},
            {QStringLiteral("workstreams"), toArray(workstreams)}};
}

std::optional<AgentsDayRecap> AgentsDayRecap::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject o = json.toObject();
    AgentsDayRecap recap;
    const auto version = present(o, "schemaVersion");
    if (version && version->isDouble() && version->toDouble() == double(qint64(version->toDouble())))
        recap.schemaVersion = qint64(version->toDouble());
    recap.day = textField(o, "day");
    recap.generatedAt = textField(o, "generatedAt");
    recap.workstreams = records<AgentWorkstream>(o, "workstreams");
    return recap;
}
