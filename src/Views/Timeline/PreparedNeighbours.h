#pragma once

#include "Platform/LatestResultRunner.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The loads of the day or week on each side of the one a view shows, read
// ahead on a worker once the view has settled, so that a step to one of them
// can show it at once instead of waiting for its query. Whoever owns it drops
// them whenever the stored cards or their layout may have changed (a drop also
// discards a reading still in flight), so a prepared load is never older than
// the last such change. Lives on the GUI thread.
template <typename Request, typename Result>
class PreparedNeighbours {
public:
    // What to read for a key: the key ("yyyy-MM-dd" of the day or the week's
    // Monday) and what the fetch needs.
    using Neighbour = QPair<QString, Request>;
    // Reads one neighbour on a worker; nothing when it stopped at a cancellation check.
    using Fetch = std::function<std::optional<Result>(const Neighbour& neighbour, const CancellationToken& token)>;

    explicit PreparedNeighbours(QThreadPool* pool) : m_runner(nullptr, pool) {}
    ~PreparedNeighbours()
    {
        m_runner.cancel();
        m_runner.waitForWorkers();
    }
    PreparedNeighbours(const PreparedNeighbours&) = delete;
    PreparedNeighbours& operator=(const PreparedNeighbours&) = delete;

    // Drops what was prepared and reads `before` and `after` (none past
    // today) in one job, the one in the direction of the last step
    // (`lastStep` < 0: back) first. `fetch` runs on the worker: it must hold
    // values and services, not the view; `hook` (tests) gets "prepare:<key>"
    // there for each neighbour read.
    void prepare(const Neighbour& before, const std::optional<Neighbour>& after, int lastStep, Fetch fetch,
                 std::function<void(const QString&)> hook)
    {
        drop();
        QList<Neighbour> order{before};
        if (after)
            order.insert(lastStep > 0 ? 0 : 1, *after);
        m_runner.start([this, order, fetch = std::move(fetch), hook = std::move(hook)](
                           const CancellationToken& token) -> std::function<void()> {
            auto results = std::make_shared<QList<QPair<QString, Result>>>();
            for (const Neighbour& neighbour : order) {
                if (token.isCancelled())
                    return {};
                if (std::optional<Result> result = fetch(neighbour, token)) {
                    if (hook)
                        hook(QStringLiteral("prepare:") + neighbour.first);
                    results->append({neighbour.first, std::move(*result)});
                }
            }
            if (token.isCancelled())
                return {};
            // Applied on the GUI thread only while this is still the newest job.
            return [this, results] { m_entries = std::move(*results); };
        });
    }

    // The prepared load of `key`, taken out; nothing when none is ready.
    std::optional<Result> take(const QString& key)
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).first == key)
                return m_entries.takeAt(i).second;
        }
        return std::nullopt;
    }

    void drop()
    {
        m_runner.cancel();
        m_entries.clear();
    }

    QStringList keys() const
    {
        QStringList list;
        for (const auto& entry : m_entries)
            list.append(entry.first);
        return list;
    }
    bool isPreparing() const { return m_runner.isLoading(); }
    // Tests hold a reading back or wait for it through its signals.
    LatestResultRunner& runner() { return m_runner; }

private:
    LatestResultRunner m_runner;
    QList<QPair<QString, Result>> m_entries;
};
