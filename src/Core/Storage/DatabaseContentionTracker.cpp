#include "Core/Storage/DatabaseContentionTracker.h"

#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>

QString databaseOperationKindText(DatabaseOperationKind kind)
{
    return kind == DatabaseOperationKind::Read ? QStringLiteral("read") : QStringLiteral("write");
}

std::optional<DatabaseOperationKind> databaseOperationKindFromText(const QString& text)
{
    if (text == QLatin1String("read"))
        return DatabaseOperationKind::Read;
    if (text == QLatin1String("write"))
        return DatabaseOperationKind::Write;
    return std::nullopt;
}

qint64 roundHalfAwayFromZero(double value)
{
    return static_cast<qint64>(std::round(value)); // std::round rounds halves away from zero
}

DatabaseContentionTracker::DatabaseContentionTracker(const Clock& clock) : m_clock(clock) {}

qint64 DatabaseContentionTracker::begin(DatabaseOperationKind kind, const QString& label)
{
    std::lock_guard lock(m_lock);
    const qint64 id = ++m_nextID;
    ActiveDatabaseOperation op;
    op.id = id;
    op.kind = kind;
    op.label = label;
    op.startedAt = m_clock.absoluteTime();
    op.isMainThread = isMainThread();
    op.qos = qosLabel(currentQualityOfService());
    m_activeOperations.insert(id, op);
    return id;
}

void DatabaseContentionTracker::markExecutionStarted(qint64 id)
{
    std::lock_guard lock(m_lock);
    auto it = m_activeOperations.find(id);
    if (it == m_activeOperations.end() || it->executionStartedAt)
        return;
    it->executionStartedAt = m_clock.absoluteTime();
}

std::optional<DatabaseContentionSnapshot> DatabaseContentionTracker::complete(qint64 id, double waitMs, double execMs,
                                                                              bool failed, double slowThresholdMs)
{
    std::lock_guard lock(m_lock);
    auto it = m_activeOperations.find(id);
    if (it == m_activeOperations.end())
        return std::nullopt;
    const ActiveDatabaseOperation op = *it;
    m_activeOperations.erase(it);

    const double now = m_clock.absoluteTime();
    const bool slow = failed || waitMs > slowThresholdMs || execMs > slowThresholdMs;
    m_recentOperations.append(RecentDatabaseOperation{op.kind, op.label, now, roundHalfAwayFromZero(waitMs),
                                                      roundHalfAwayFromZero(execMs), failed, slow});
    while (m_recentOperations.size() > m_recentLimit)
        m_recentOperations.removeFirst();
    if (!slow)
        return std::nullopt;

    auto activeOf = [this](DatabaseOperationKind kind) {
        QList<ActiveDatabaseOperation> list;
        for (const auto& a : std::as_const(m_activeOperations))
            if (a.kind == kind)
                list.append(a);
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.startedAt < b.startedAt; });
        return list;
    };
    // Walk newest-appended first so that, among equal completion times, the
    // operation completing now heads its list.
    auto recentOf = [this, now](DatabaseOperationKind kind) {
        QList<RecentDatabaseOperation> list;
        for (auto it = m_recentOperations.crbegin(); it != m_recentOperations.crend(); ++it)
            if (it->kind == kind && it->completedAt >= now - m_recentWindowSeconds)
                list.append(*it);
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.completedAt > b.completedAt; });
        return list;
    };
    const auto activeReads = activeOf(DatabaseOperationKind::Read);
    const auto activeWrites = activeOf(DatabaseOperationKind::Write);
    const auto recentReads = recentOf(DatabaseOperationKind::Read);
    const auto recentWrites = recentOf(DatabaseOperationKind::Write);

    DatabaseContentionSnapshot snapshot;
    snapshot.activeReadCount = activeReads.size();
    snapshot.activeWriteCount = activeWrites.size();
    snapshot.activeReadLabels = formatActive(activeReads, now);
    snapshot.activeWriteLabels = formatActive(activeWrites, now);
    snapshot.recentReadLabels = formatRecent(recentReads);
    snapshot.recentWriteLabels = formatRecent(recentWrites);
    return snapshot;
}

QString DatabaseContentionTracker::formatActive(const QList<ActiveDatabaseOperation>& operations, double now)
{
    if (operations.isEmpty())
        return QStringLiteral("none");
    QStringList items;
    for (qsizetype i = 0; i < operations.size() && i < 5; ++i) {
        const auto& op = operations[i];
        items.append(QStringLiteral("%1 [%2, age_ms=%3, %4, qos=%5]")
                         .arg(op.label,
                              op.executionStartedAt ? QStringLiteral("executing") : QStringLiteral("waiting"))
                         .arg(roundHalfAwayFromZero((now - op.startedAt) * 1000.0))
                         .arg(op.isMainThread ? QStringLiteral("main") : QStringLiteral("bg"), op.qos));
    }
    return items.join(QStringLiteral(" | "));
}

QString DatabaseContentionTracker::formatRecent(const QList<RecentDatabaseOperation>& operations)
{
    if (operations.isEmpty())
        return QStringLiteral("none");
    QStringList items;
    for (qsizetype i = 0; i < operations.size() && i < 5; ++i) {
        const auto& op = operations[i];
        const QString status = op.failed ? QStringLiteral("failed")
            : op.slow                    ? QStringLiteral("slow")
                                         : QStringLiteral("ok");
        items.append(QStringLiteral("%1 [%2, wait_ms=%3, exec_ms=%4]").arg(op.label, status).arg(op.waitMs).arg(op.execMs));
    }
    return items.join(QStringLiteral(" | "));
}

QString DatabaseContentionTracker::qosLabel(QualityOfService qos)
{
    switch (qos) {
    case QualityOfService::UserInteractive:
        return QStringLiteral("userInteractive");
    case QualityOfService::UserInitiated:
        return QStringLiteral("userInitiated");
    case QualityOfService::Utility:
        return QStringLiteral("utility");
    case QualityOfService::Background:
        return QStringLiteral("background");
    case QualityOfService::Default:
        return QStringLiteral("default");
    case QualityOfService::Unspecified:
        break;
    }
    return QStringLiteral("unspecified");
}

QList<RecentDatabaseOperation> DatabaseContentionTracker::recentOperations() const
{
    std::lock_guard lock(m_lock);
    return m_recentOperations;
}

qsizetype DatabaseContentionTracker::activeCount() const
{
    std::lock_guard lock(m_lock);
    return m_activeOperations.size();
}
