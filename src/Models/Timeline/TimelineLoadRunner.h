#pragma once

#include "Platform/CancellationToken.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

// Runs the loads of one timeline view off the GUI thread and applies only the
// newest one. Each start cancels the load before it and takes the next
// generation number; a result comes back through a queued call and is applied
// only while its generation is still the newest started, so a slow older load
// never overwrites a newer one, whatever day or week either was for.
class TimelineLoadRunner : public QObject {
    Q_OBJECT
public:
    // The work runs on a worker thread and returns what to do with its result
    // on the GUI thread (or nothing, when it stopped at a cancellation check).
    using Work = std::function<std::function<void()>(const CancellationToken&)>;

    explicit TimelineLoadRunner(QObject* parent = nullptr);
    ~TimelineLoadRunner() override;

    quint64 start(Work work);
    // Cancels the load in flight; its result, if any, is dropped.
    void cancel();

    quint64 generation() const { return m_generation; }
    bool isLoading() const { return m_inFlight > 0; }

    // Waits until no load runs on the worker (their results may still be queued).
    void waitForWorkers();

signals:
    // A finished load was not applied because a newer one had started.
    void dropped(quint64 generation);
    // The newest load's result has been applied.
    void applied(quint64 generation);

private:
    QThreadPool m_pool;
    quint64 m_generation = 0;
    int m_inFlight = 0;
    std::shared_ptr<CancellationToken> m_token;
};
