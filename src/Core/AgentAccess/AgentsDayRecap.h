#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The records of the Agents tab's day recap: one day's coding-agent threads
// grouped into workstreams. Every field is written; reading is lenient: a
// missing, null or malformed field takes its default, and only a value that
// is not an object fails (fromJson gives none).

enum class AgentTurnRole { user, agent };
enum class AgentTurnHighlight { none, keyDecision, keyInfo, readyForReview };
enum class AgentThreadSource { claude, codex };
enum class AgentThreadStatus { blocked, reviewReady, inProgress, completed };

QList<AgentThreadStatus> allAgentThreadStatuses();
QString agentRawValue(AgentTurnRole value);
QString agentRawValue(AgentTurnHighlight value);
QString agentRawValue(AgentThreadSource value);
QString agentRawValue(AgentThreadStatus value);
// Exact raw values only.
std::optional<AgentTurnRole> agentTurnRoleFromRawValue(const QString& text);
std::optional<AgentTurnHighlight> agentTurnHighlightFromRawValue(const QString& text);
std::optional<AgentThreadSource> agentThreadSourceFromRawValue(const QString& text);
std::optional<AgentThreadStatus> agentThreadStatusFromRawValue(const QString& text);

struct AgentTurn {
    QUuid id = QUuid::createUuid(); // never written or read: each decoded turn gets a new one
    AgentTurnRole role = AgentTurnRole::agent;
    QString text;
    AgentTurnHighlight highlight = AgentTurnHighlight::none;
    QStringList bullets;
    std::optional<QString> artifactName;
    std::optional<QString> artifactPath;

    QJsonObject toJson() const;
    static std::optional<AgentTurn> fromJson(const QJsonValue& json);
};

struct AgentThread {
    QString id;
    QString title;
    AgentThreadSource source = AgentThreadSource::claude;
    QString projectName;
    QString sessionPath;
    AgentThreadStatus status = AgentThreadStatus::completed;
    QString startedAt;
    QString endedAt;
    QString latestOutcome;
    QList<AgentTurn> turns;

    QJsonObject toJson() const;
    static std::optional<AgentThread> fromJson(const QJsonValue& json);
};

struct AgentWorkstream {
    QString id;
    QString name;
    QString summary;
    QStringList bullets;
    QList<AgentThread> threads;

    QJsonObject toJson() const;
    static std::optional<AgentWorkstream> fromJson(const QJsonValue& json);
};

struct AgentsDayRecap {
    qint64 schemaVersion = 1;
    QString day;
    QString generatedAt;
    QList<AgentWorkstream> workstreams;

    QJsonObject toJson() const;
    static std::optional<AgentsDayRecap> fromJson(const QJsonValue& json);
};

// The holder of a loaded recap and of its run state.
class AgentsRecapStore : public QObject {
    Q_OBJECT
public:
    struct RunState {
        enum class Kind { idle, running, failed };
        Kind kind = Kind::idle;
        QDateTime startedAt; // running
        QString message;     // failed
        bool operator==(const RunState&) const = default;
    };

    using QObject::QObject;

    std::optional<AgentsDayRecap> recap;
    RunState runState;
    QStringList availableDays;
    std::optional<QString> loadedDay;
};
