#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class SettingsStore;

// The phase of a focus session. The page speaks the raw texts; a break is "break".
enum class FlowPhase { idle, active, onBreak, ended };
QString flowPhaseText(FlowPhase phase);
std::optional<FlowPhase> flowPhaseFromText(const QString& text);

// How loudly focus mode may interrupt.
enum class FlowAlertStyle { quiet, friendly, feisty };
QString flowAlertStyleText(FlowAlertStyle style);
std::optional<FlowAlertStyle> flowAlertStyleFromText(const QString& text);

// One goal task of the session, as the page defines it.
struct FlowGoalTask {
    QString id;
    QString title;
    bool operator==(const FlowGoalTask&) const = default;
};

// The native copy of the focus page's session state. Times are whole Unix
// seconds. An absent list differs from an empty one everywhere.
struct FlowNativeSnapshot {
    FlowPhase phase = FlowPhase::idle;
    FlowAlertStyle alertStyle = FlowAlertStyle::friendly;
    std::optional<qint64> sessionEndsAt;
    std::optional<qint64> breakEndsAt;
    bool alwaysOn = false;
    std::optional<qint64> sessionStartedAt;
    std::optional<QStringList> goals;
    std::optional<QList<FlowGoalTask>> goalTasks;

    bool operator==(const FlowNativeSnapshot&) const = default;

    static FlowNativeSnapshot idle() { return {}; }

    // The stored form: every key but absent optionals; reading needs "phase",
    // "alertStyle" and "alwaysOn" and fails on any wrongly typed value.
    QJsonObject toJson() const;
    static std::optional<FlowNativeSnapshot> fromJson(const QJsonObject& object);

    static QString settingsKey() { return QStringLiteral("flowNativeSnapshot"); }
    // Stored as a data value under "flowNativeSnapshot".
    void persist(SettingsStore& settings) const;
    // Idle when the key is missing, not data, or does not decode.
    static FlowNativeSnapshot loadPersisted(const SettingsStore& settings);

    // The map the focus page gets; absent fields are left out.
    QVariantMap bridgePayload() const;
    // The page's "state" map; none only when it has no valid phase. Every other
    // field that cannot be read falls back to its default.
    static std::optional<FlowNativeSnapshot> fromBridgePayload(const QVariantMap& payload);
};

// The user's answer to a nudge.
enum class FlowNudgeReply { backToWork, snooze, correct };

// What the floating overlay shows.
struct FlowOverlayPresentation {
    enum class Kind { hidden, toast, nudge, onBreak, sessionEnded };
    Kind kind = Kind::hidden;
    QString message;        // toast and nudge
    bool escalated = false; // nudge

    static FlowOverlayPresentation hidden() { return {}; }
    static FlowOverlayPresentation toast(const QString& message) { return {Kind::toast, message, false}; }
    static FlowOverlayPresentation nudge(const QString& message, bool escalated) { return {Kind::nudge, message, escalated}; }
    static FlowOverlayPresentation onBreak() { return {Kind::onBreak, {}, false}; }
    static FlowOverlayPresentation sessionEnded() { return {Kind::sessionEnded, {}, false}; }

    bool isHidden() const { return kind == Kind::hidden; }
    bool isNudge() const { return kind == Kind::nudge; }
    bool isToast() const { return kind == Kind::toast; }
    bool operator==(const FlowOverlayPresentation&) const = default;
};
