#pragma once

#include "Platform/SerialQueue.h"

#include <QList>
#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

class Clock;

enum class DatabaseOperationKind { Read, Write };
QString databaseOperationKindText(DatabaseOperationKind kind); // "read" / "write"
std::optional<DatabaseOperationKind> databaseOperationKindFromText(const QString& text);

struct ActiveDatabaseOperation {
    qint64 id = 0;
    DatabaseOperationKind kind = DatabaseOperationKind::Read;
    QString label;
    double startedAt = 0;
    bool isMainThread = false;
    QString qos;
    std::optional<double> executionStartedAt;
};

struct RecentDatabaseOperation {
    DatabaseOperationKind kind = DatabaseOperationKind::Read;
    QString label;
    double completedAt = 0;
    qint64 waitMs = 0;
    qint64 execMs = 0;
    bool failed = false;
    bool slow = false;
};

struct DatabaseContentionSnapshot {
    qint64 activeReadCount = 0;
    qint64 activeWriteCount = 0;
    QString activeReadLabels;
    QString activeWriteLabels;
    QString recentReadLabels;
    QString recentWriteLabels;
};

// Rounds half away from zero, as every millisecond figure of the storage's
// reports does.
qint64 roundHalfAwayFromZero(double value);

// In-memory record of the timed database operations in flight and of the last
// ones completed, so that a slow or failed operation can report what else the
// pool was doing at that moment. One lock guards everything.
class DatabaseContentionTracker {
public:
    explicit DatabaseContentionTracker(const Clock& clock);

    qint64 begin(DatabaseOperationKind kind, const QString& label);
    void markExecutionStarted(qint64 id);
    std::optional<DatabaseContentionSnapshot> complete(qint64 id, double waitMs, double execMs, bool failed,
                                                       double slowThresholdMs);

    static QString formatActive(const QList<ActiveDatabaseOperation>& operations, double now);
    static QString formatRecent(const QList<RecentDatabaseOperation>& operations);
    static QString qosLabel(QualityOfService qos);

    // For tests.
    QList<RecentDatabaseOperation> recentOperations() const;
    qsizetype activeCount() const;

private:
    const Clock& m_clock;
    mutable std::mutex m_lock;
    qint64 m_nextID = 0;
    QMap<qint64, ActiveDatabaseOperation> m_activeOperations;
    QList<RecentDatabaseOperation> m_recentOperations;
    const int m_recentLimit = 40;
    const double m_recentWindowSeconds = 10.0;
};
