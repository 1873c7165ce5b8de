#include "Views/Inspector/RetryCoordinator.h"

#include "Platform/Logging.h"
#include "Core/Storage/LLMTypes.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManaging.h"
#include "Models/Timeline/TimelineActivityLoader.h"

#include <QCoreApplication>
#include <QSet>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("RetryCoordinator", text); }

QString stepLabel(LLMProcessingStep step)
{
    return step == LLMProcessingStep::transcribing ? tr("1/2 Transcribing") : tr("2/2 Generating cards");
}

} // namespace

RetryCoordinator::RetryCoordinator(AnalysisManaging* analysis, StorageManaging* storage, QObject* parent)
    : QObject(parent)
    , m_analysis(analysis)
    , m_storage(storage)
{
    m_reads.setMaxThreadCount(1);
    m_dotTimer.setInterval(dotIntervalMs);
    connect(&m_dotTimer, &QTimer::timeout, this, [this] {
        m_dotTick = (m_dotTick + 1) % 3;
        bump();
    });
}

RetryCoordinator::~RetryCoordinator() { m_reads.waitForDone(); }

QString RetryCoordinator::purgedCapturesMessage()
{
    return tr("The captures of this batch are no longer on disk, so it cannot be retried.");
}

QList<qint64> RetryCoordinator::failedBatchIds(const QString& day, StorageManaging& storage)
{
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const TimelineCard& card : storage.fetchTimelineCards(day)) {
        if (!card.batchId || seen.contains(*card.batchId))
            continue;
        if (!TimelineActivityLoader::isRetryableFailedCard(card, storage))
            continue;
        seen.insert(*card.batchId);
        ids.append(*card.batchId);
    }
    return ids;
}

void RetryCoordinator::startRetryForCardStart(const QDateTime& cardStart)
{
    startRetry(getDayInfoFor4AMBoundary(cardStart).dayString, nullptr);
}

void RetryCoordinator::startRetry(const QString& day, std::function<void(qint64)> onBatchCompleted)
{
    if (m_isRunning || !m_storage || !m_analysis)
        return;
    m_isRunning = true;
    bump();
    QPointer<RetryCoordinator> self(this);
    StorageManaging* storage = m_storage;
    m_reads.start([self, storage, day, onBatchCompleted] {
        const QList<qint64> ids = failedBatchIds(day, *storage);
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, ids, onBatchCompleted] {
                    if (self)
                        self->beginQueue(ids, onBatchCompleted);
                },
                Qt::QueuedConnection);
    });
}

void RetryCoordinator::beginQueue(const QList<qint64>& batchIds, std::function<void(qint64)> onBatchCompleted)
{
    m_statuses.clear();
    m_activeBatchId.reset();
    m_failureMessage.clear();
    if (batchIds.isEmpty()) {
        m_isRunning = false;
        bump();
        return;
    }
    for (int i = 0; i < batchIds.size(); ++i)
        m_statuses.insert(batchIds[i], Status{Status::Kind::queued, i + 1, int(batchIds.size())});
    bump();
    processNext(0, batchIds, std::move(onBatchCompleted));
}

void RetryCoordinator::processNext(int index, const QList<qint64>& batchIds, std::function<void(qint64)> onBatchCompleted)
{
    if (index >= batchIds.size()) {
        finishRun();
        return;
    }
    const qint64 id = batchIds[index];
    m_activeBatchId = id;
    m_statuses[id] = Status{Status::Kind::running, 0, 0, LLMProcessingStep::transcribing};
    if (!m_dotTimer.isActive()) {
        m_dotTick = 0;
        m_dotTimer.start();
    }
    bump();

    // A batch whose captures were purged since the run was queued cannot be
    // rerun: it fails the run with its reason instead of passing as empty.
    QPointer<RetryCoordinator> self(this);
    StorageManaging* storage = m_storage;
    AnalysisManaging* analysis = m_analysis;
    m_reads.start([=] {
        const bool hasCaptures = TimelineActivityLoader::hasRetrySourceScreenshots(id, *storage);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [=] {
                if (!self)
                    return;
                if (!hasCaptures) {
                    self->failAt(index, batchIds, purgedCapturesMessage());
                    return;
                }
                analysis->reprocessBatch(
                    id,
                    [self, id](LLMProcessingStep step) {
                        if (!self || !self->m_statuses.contains(id))
                            return;
                        self->m_statuses[id] = Status{Status::Kind::running, 0, 0, step};
                        self->bump();
                    },
                    [self, id, index, batchIds, onBatchCompleted](const std::optional<ProviderError>& error) {
                        if (!self)
                            return;
                        if (error) {
                            self->failAt(index, batchIds, error->localizedDescription);
                            return;
                        }
                        self->m_statuses[id] = Status{Status::Kind::done};
                        self->bump();
                        if (onBatchCompleted)
                            onBatchCompleted(id);
                        emit self->batchCompleted(id);
                        if (self)
                            self->processNext(index + 1, batchIds, onBatchCompleted);
                    });
            },
            Qt::QueuedConnection);
    });
}

void RetryCoordinator::failAt(int index, const QList<qint64>& batchIds, const QString& message)
{
    m_statuses[batchIds[index]] = Status{Status::Kind::failed};
    for (int i = index + 1; i < batchIds.size(); ++i)
        m_statuses[batchIds[i]] = Status{Status::Kind::stopped};
    m_failureMessage = message;
    qCInfo(lcAnalysis, "[RetryCoordinator] Retry of batch %lld failed; the run stopped", batchIds[index]);
    finishRun();
}

void RetryCoordinator::finishRun()
{
    m_activeBatchId.reset();
    m_isRunning = false;
    m_dotTimer.stop();
    m_dotTick = 0;
    bump();
}

void RetryCoordinator::bump()
{
    ++m_revision;
    emit changed();
}

std::optional<QString> RetryCoordinator::statusLine(std::optional<qint64> batchId) const
{
    if (!batchId)
        return std::nullopt;
    const auto found = m_statuses.constFind(*batchId);
    if (found == m_statuses.constEnd())
        return std::nullopt;
    switch (found->kind) {
    case Status::Kind::queued:
        return QStringLiteral("Status: Queued (%1 of %2)").arg(found->position).arg(found->total);
    case Status::Kind::running:
        return QStringLiteral("Status: Reprocessing - Step: ") + stepLabel(found->step)
            + QString(m_dotTick % 3 + 1, QLatin1Char('.'));
    case Status::Kind::failed: return tr("Status: Failed - retry stopped");
    case Status::Kind::stopped: return tr("Status: Stopped - earlier batch failed");
    case Status::Kind::done: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> RetryCoordinator::statusLine(const QList<qint64>& batchIds) const
{
    QList<qint64> ids;
    for (const qint64 id : batchIds)
        if (!ids.contains(id))
            ids.append(id);
    if (ids.isEmpty())
        return std::nullopt;
    if (ids.size() == 1)
        return statusLine(ids.constFirst());
    if (m_activeBatchId && ids.contains(*m_activeBatchId))
        return statusLine(m_activeBatchId);
    QList<Status> found;
    for (const qint64 id : ids)
        if (const auto it = m_statuses.constFind(id); it != m_statuses.constEnd())
            found.append(*it);
    if (found.isEmpty())
        return std::nullopt;
    const auto any = [&](Status::Kind kind) {
        return std::any_of(found.begin(), found.end(), [kind](const Status& s) { return s.kind == kind; });
    };
    if (any(Status::Kind::failed))
        return tr("Status: Failed - retry stopped");
    if (any(Status::Kind::queued)) {
        const Status* lowest = nullptr;
        int hi = 0;
        for (const Status& s : found) {
            if (s.kind != Status::Kind::queued)
                continue;
            if (!lowest || s.position < lowest->position)
                lowest = &s;
            hi = std::max(hi, s.position);
        }
        if (lowest->position == hi)
            return QStringLiteral("Status: Queued (%1 of %2)").arg(hi).arg(lowest->total);
        return QStringLiteral("Status: Queued (%1-%2 of %3)").arg(lowest->position).arg(hi).arg(lowest->total);
    }
    if (any(Status::Kind::stopped))
        return tr("Status: Stopped - earlier batch failed");
    return std::nullopt;
}

QString RetryCoordinator::statusLineFor(const QVariant& batchId) const
{
    if (!batchId.isValid() || batchId.isNull())
        return QString();
    return statusLine(std::optional<qint64>(batchId.toLongLong())).value_or(QString());
}

bool RetryCoordinator::isActiveFor(const QVariant& batchId) const
{
    return batchId.isValid() && !batchId.isNull() && isActive(std::optional<qint64>(batchId.toLongLong()));
}
