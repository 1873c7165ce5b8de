#pragma once

#include "Platform/CancellationToken.h"

#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>

class QThreadPool;

// Runs the loads of one view model off the GUI thread and applies only the
// newest one. Each start cancels the load before it and takes the next
// generation number; a result comes back through a queued call and is applied
// on the GUI thread only while its generation is still the newest
// started, so a slow older load never overwrites a newer one. A runner lives
// on the GUI thread.
//
// The runner does not wait for its workers when it goes: a load still running
// then finishes on its own and its result is dropped. So a result's apply step
// may use the runner's owner, but the work itself must not (hand it values and
// services that outlive the page instead).
class LatestResultRunner : public QObject {
    Q_OBJECT
public:
    // The work runs on a worker thread and returns what to do with its result
    // on the GUI thread (or nothing, when it stopped at a cancellation check).
    using Work = std::function<std::function<void()>(const CancellationToken&)>;

    // Runs on `pool`, or on the global pool when none is given.
    explicit LatestResultRunner(QObject* parent = nullptr, QThreadPool* pool = nullptr);
    ~LatestResultRunner() override;

    quint64 start(Work work);

    // The same with the two halves apart: `work` (given the token, or nothing)
    // computes a value on the worker, `apply` takes it on the GUI thread.
    template <typename Compute, typename Apply>
    quint64 run(Compute work, Apply apply)
    {
        return start([work = std::move(work), apply = std::move(apply)](
                         const CancellationToken& token) mutable -> std::function<void()> {
            if constexpr (std::is_invocable_v<Compute&, const CancellationToken&>) {
                using Result = std::decay_t<std::invoke_result_t<Compute&, const CancellationToken&>>;
                auto result = std::make_shared<Result>(work(token));
                return [apply, result] { apply(std::move(*result)); };
            } else {
                using Result = std::decay_t<std::invoke_result_t<Compute&>>;
                auto result = std::make_shared<Result>(work());
                return [apply, result] { apply(std::move(*result)); };
            }
        });
    }

    // Cancels the load in flight; its result, if any, is dropped.
    void cancel();

    quint64 generation() const { return m_generation; }
    bool isLoading() const { return m_inFlight > 0; }

    // Waits until no load of this runner runs on a worker (their results may
    // still be queued).
    void waitForWorkers();

signals:
    // A finished load was not applied because a newer one had started or it
    // was cancelled.
    void dropped(quint64 generation);
    // The newest load's result has been applied.
    void applied(quint64 generation);

private:
    struct Shared;
    void finish(quint64 generation, const CancellationToken& token, const std::function<void()>& apply);

    QThreadPool* m_pool;
    std::shared_ptr<Shared> m_shared;
    quint64 m_generation = 0;
    int m_inFlight = 0;
    std::shared_ptr<CancellationToken> m_token;
};
