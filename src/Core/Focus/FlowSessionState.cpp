#include "Core/Focus/FlowSessionState.h"

#include "Platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

QString flowPhaseText(FlowPhase phase)
{
    switch (phase) {
    case FlowPhase::idle: return QStringLiteral("idle");
    case FlowPhase::active: return QStringLiteral("active");
    case FlowPhase::onBreak: return QStringLiteral("break");
    case FlowPhase::ended: return QStringLiteral("ended");
    }
    Q_UNREACHABLE();
}

std::optional<FlowPhase> flowPhaseFromText(const QString& text)
{
    for (const FlowPhase phase : {FlowPhase::idle, FlowPhase::active, FlowPhase::onBreak, FlowPhase::ended})
        if (flowPhaseText(phase) == text)
            return phase;
    return std::nullopt;
}

QString flowAlertStyleText(FlowAlertStyle style)
{
    switch (style) {
    case FlowAlertStyle::quiet: return QStringLiteral("quiet");
    case FlowAlertStyle::friendly: return QStringLiteral("friendly");
    case FlowAlertStyle::feisty: return QStringLiteral("feisty");
    }
    Q_UNREACHABLE();
}

std::optional<FlowAlertStyle> flowAlertStyleFromText(const QString& text)
{
    for (const FlowAlertStyle style : {FlowAlertStyle::quiet, FlowAlertStyle::friendly, FlowAlertStyle::feisty})
        if (flowAlertStyleText(style) == text)
            return style;
    return std::nullopt;
}

namespace {

// A JSON number that is exactly a 64-bit integer.
std::optional<qint64> exactInteger(double value)
{
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > 9.007199254740992e15)
        return std::nullopt;
    return static_cast<qint64>(value);
}

// Reads an optional stored time: missing or null is absent, anything but an integer fails.
bool readStoredTime(const QJsonObject& object, const QString& key, std::optional<qint64>& field)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    field = exactInteger(value.toDouble());
    return field.has_value();
}

} // namespace

QJsonObject FlowNativeSnapshot::toJson() const
{
    QJsonObject object{{QStringLiteral("phase"), flowPhaseText(phase)},
                       {QStringLiteral("alertStyle"), flowAlertStyleText(alertStyle)},
                       {QStringLiteral("alwaysOn"), alwaysOn}};
    if (sessionEndsAt)
        object.insert(QStringLiteral("sessionEndsAt"), *sessionEndsAt);
    if (breakEndsAt)
        object.insert(QStringLiteral("breakEndsAt"), *breakEndsAt);
    if (sessionStartedAt)
        object.insert(QStringLiteral("sessionStartedAt"), *sessionStartedAt);
    if (goals)
        object.insert(QStringLiteral("goals"), QJsonArray::fromStringList(*goals));
    if (goalTasks) {
        QJsonArray tasks;
        for (const FlowGoalTask& task : *goalTasks)
            tasks.append(QJsonObject{{QStringLiteral("id"), task.id}, {QStringLiteral("title"), task.title}});
        object.insert(QStringLiteral("goalTasks"), tasks);
    }
    return object;
}

std::optional<FlowNativeSnapshot> FlowNativeSnapshot::fromJson(const QJsonObject& object)
{
    FlowNativeSnapshot snapshot;
    const auto phase = flowPhaseFromText(object.value(QStringLiteral("phase")).toString());
    const auto style = flowAlertStyleFromText(object.value(QStringLiteral("alertStyle")).toString());
    const QJsonValue alwaysOn = object.value(QStringLiteral("alwaysOn"));
    if (!object.value(QStringLiteral("phase")).isString() || !phase || !object.value(QStringLiteral("alertStyle")).isString()
        || !style || !alwaysOn.isBool())
        return std::nullopt;
    snapshot.phase = *phase;
    snapshot.alertStyle = *style;
    snapshot.alwaysOn = alwaysOn.toBool();
    if (!readStoredTime(object, QStringLiteral("sessionEndsAt"), snapshot.sessionEndsAt)
        || !readStoredTime(object, QStringLiteral("breakEndsAt"), snapshot.breakEndsAt)
        || !readStoredTime(object, QStringLiteral("sessionStartedAt"), snapshot.sessionStartedAt))
        return std::nullopt;
    const QJsonValue goals = object.value(QStringLiteral("goals"));
    if (!goals.isUndefined() && !goals.isNull()) {
        if (!goals.isArray())
            return std::nullopt;
        QStringList list;
        for (const QJsonValue& goal : goals.toArray()) {
            if (!goal.isString())
                return std::nullopt;
            list.append(goal.toString());
        }
        snapshot.goals = list;
    }
    const QJsonValue tasks = object.value(QStringLiteral("goalTasks"));
    if (!tasks.isUndefined() && !tasks.isNull()) {
        if (!tasks.isArray())
            return std::nullopt;
        QList<FlowGoalTask> list;
        for (const QJsonValue& task : tasks.toArray()) {
            const QJsonObject fields = task.toObject();
            if (!task.isObject() || !fields.value(QStringLiteral("id")).isString()
                || !fields.value(QStringLiteral("title")).isString())
                return std::nullopt;
            list.append({fields.value(QStringLiteral("id")).toString(), fields.value(QStringLiteral("title")).toString()});
        }
        snapshot.goalTasks = list;
    }
    return snapshot;
}

void FlowNativeSnapshot::persist(SettingsStore& settings) const
{
    settings.setData(settingsKey(), QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

FlowNativeSnapshot FlowNativeSnapshot::loadPersisted(const SettingsStore& settings)
{
    const auto bytes = settings.dataValue(settingsKey());
    if (!bytes)
        return idle();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return idle();
    return fromJson(document.object()).value_or(idle());
}

QVariantMap FlowNativeSnapshot::bridgePayload() const
{
    QVariantMap map{{QStringLiteral("phase"), flowPhaseText(phase)},
                    {QStringLiteral("alertStyle"), flowAlertStyleText(alertStyle)},
                    {QStringLiteral("alwaysOn"), alwaysOn}};
    if (sessionEndsAt)
        map.insert(QStringLiteral("sessionEndsAt"), *sessionEndsAt);
    if (breakEndsAt)
        map.insert(QStringLiteral("breakEndsAt"), *breakEndsAt);
    if (sessionStartedAt)
        map.insert(QStringLiteral("sessionStartedAt"), *sessionStartedAt);
    if (goals)
        map.insert(QStringLiteral("goals"), *goals);
    if (goalTasks) {
        QVariantList tasks;
        for (const FlowGoalTask& task : *goalTasks)
            tasks.append(QVariantMap{{QStringLiteral("id"), task.id}, {QStringLiteral("title"), task.title}});
        map.insert(QStringLiteral("goalTasks"), tasks);
    }
    return map;
}

namespace {

bool isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> pageTime(const QVariantMap& payload, const QString& key)
{
    const QVariant value = payload.value(key);
    if (!isNumber(value))
        return std::nullopt;
    return exactInteger(value.toDouble());
}

} // namespace

std::optional<FlowNativeSnapshot> FlowNativeSnapshot::fromBridgePayload(const QVariantMap& payload)
{
    const QVariant phaseValue = payload.value(QStringLiteral("phase"));
    const auto phase = isText(phaseValue) ? flowPhaseFromText(phaseValue.toString()) : std::nullopt;
    if (!phase)
        return std::nullopt;
    FlowNativeSnapshot snapshot;
    snapshot.phase = *phase;
    const QVariant style = payload.value(QStringLiteral("alertStyle"));
    if (isText(style))
        snapshot.alertStyle = flowAlertStyleFromText(style.toString()).value_or(FlowAlertStyle::friendly);
    snapshot.sessionEndsAt = pageTime(payload, QStringLiteral("sessionEndsAt"));
    snapshot.breakEndsAt = pageTime(payload, QStringLiteral("breakEndsAt"));
    snapshot.sessionStartedAt = pageTime(payload, QStringLiteral("sessionStartedAt"));
    const QVariant alwaysOn = payload.value(QStringLiteral("alwaysOn"));
    snapshot.alwaysOn = alwaysOn.typeId() == QMetaType::Bool && alwaysOn.toBool();

    const QVariant goals = payload.value(QStringLiteral("goals"));
    if (goals.typeId() == QMetaType::QVariantList || goals.typeId() == QMetaType::QStringList) {
        QStringList list;
        bool allText = true;
        for (const QVariant& goal : goals.toList()) {
            allText = allText && isText(goal);
            list.append(goal.toString());
        }
        if (allText)
            snapshot.goals = list;
    }
    const QVariant tasks = payload.value(QStringLiteral("goalTasks"));
    if (tasks.typeId() == QMetaType::QVariantList) {
        const QVariantList items = tasks.toList();
        bool allMaps = true;
        for (const QVariant& item : items)
            allMaps = allMaps && item.typeId() == QMetaType::QVariantMap;
        if (allMaps) {
            QList<FlowGoalTask> list;
            for (const QVariant& item : items) {
                const QVariantMap fields = item.toMap();
                const QVariant id = fields.value(QStringLiteral("id"));
                const QVariant title = fields.value(QStringLiteral("title"));
                if (isText(id) && isText(title))
                    list.append({id.toString(), title.toString()});
            }
            snapshot.goalTasks = list;
        }
    }
    return snapshot;
}
