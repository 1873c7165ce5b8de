#pragma once

#include "Core/AI/LLMServiceTypes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>
#include <QtQml/qqmlregistration.h>

class AnalysisManaging;
class StorageManaging;

// Reruns the failed batches of one logical day, strictly one after another,
// and stops at the first failure. One per main window; the inspector, the
// day canvas and the week grid read the same one. Main thread only; storage
// reads run on its own thread.
class RetryCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window owns the retry coordinator.")
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(QVariant activeBatchId READ activeBatchIdValue NOTIFY changed)
    // Bumps on every change of a status and every tick of the running dots.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)

public:
    struct Status {
        enum class Kind { queued, running, failed, stopped, done };
        Kind kind = Kind::queued;
        int position = 0;
        int total = 0;
        LLMProcessingStep step = LLMProcessingStep::transcribing;
        bool operator==(const Status&) const = default;
    };

    RetryCoordinator(AnalysisManaging* analysis, StorageManaging* storage, QObject* parent = nullptr);
    ~RetryCoordinator() override;

    bool isRunning() const { return m_isRunning; }
    std::optional<qint64> activeBatchId() const { return m_activeBatchId; }
    QVariant activeBatchIdValue() const { return m_activeBatchId ? QVariant(*m_activeBatchId) : QVariant(); }
    int revision() const { return m_revision; }
    const QHash<qint64, Status>& statuses() const { return m_statuses; }
    int dotTick() const { return m_dotTick; }
    // Why the last run stopped, empty when it did not fail.
    QString failureMessage() const { return m_failureMessage; }

    // Starts a run over the failed batches of a logical day ("yyyy-MM-dd");
    // ignored while one runs. `onBatchCompleted` hears each batch that was
    // reprocessed successfully.
    void startRetry(const QString& day, std::function<void(qint64)> onBatchCompleted);
    // The logical day (04:00 to 04:00) of a card's start.
    Q_INVOKABLE void startRetryForCardStart(const QDateTime& cardStart);

    std::optional<QString> statusLine(std::optional<qint64> batchId) const;
    std::optional<QString> statusLine(const QList<qint64>& batchIds) const;
    bool isActive(std::optional<qint64> batchId) const { return batchId && batchId == m_activeBatchId; }
    bool isActive(const QList<qint64>& batchIds) const { return m_activeBatchId && batchIds.contains(*m_activeBatchId); }
    // For QML: an id or undefined; an empty text when there is no line.
    Q_INVOKABLE QString statusLineFor(const QVariant& batchId) const;
    Q_INVOKABLE bool isActiveFor(const QVariant& batchId) const;

    // The day's distinct retryable failed batches, in the order of their cards.
    static QList<qint64> failedBatchIds(const QString& day, StorageManaging& storage);
    static QString purgedCapturesMessage();
    static constexpr int dotIntervalMs = 600;

signals:
    void changed();
    // A batch of a run was reprocessed successfully.
    void batchCompleted(qint64 batchId);

private:
    void beginQueue(const QList<qint64>& batchIds, std::function<void(qint64)> onBatchCompleted);
    void processNext(int index, const QList<qint64>& batchIds, std::function<void(qint64)> onBatchCompleted);
    void failAt(int index, const QList<qint64>& batchIds, const QString& message);
    void finishRun();
    void bump();

    AnalysisManaging* m_analysis = nullptr;
    StorageManaging* m_storage = nullptr;
    QHash<qint64, Status> m_statuses;
    bool m_isRunning = false;
    std::optional<qint64> m_activeBatchId;
    int m_dotTick = 0;
    int m_revision = 0;
    QString m_failureMessage;
    QTimer m_dotTimer;
    QThreadPool m_reads;
};
