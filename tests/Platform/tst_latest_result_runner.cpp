#include "Platform/LatestResultRunner.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <future>
#include <memory>

namespace {
// A worker waits on it until the test lets it go.
struct Gate {
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void open() { promise.set_value(); }
};

// Says when a worker has begun its load (a load cancelled before it begins
// never runs).
struct Started {
    std::shared_ptr<std::promise<void>> promise = std::make_shared<std::promise<void>>();
    std::future<void> future = promise->get_future();
};
} // namespace

class LatestResultRunnerTests : public QObject {
    Q_OBJECT

private slots:
    void slowOlderLoadNeverOverwritesNewer()
    {
        QThreadPool pool;
        LatestResultRunner runner(nullptr, &pool);
        QSignalSpy applied(&runner, &LatestResultRunner::applied);
        QSignalSpy dropped(&runner, &LatestResultRunner::dropped);
        QString shown;
        Gate older;
        Started olderStarted;
        auto wait = older.future;
        const quint64 first = runner.run(
            [wait, started = olderStarted.promise] {
                started->set_value();
                wait.wait();
                return QStringLiteral("older");
            },
            [&](const QString& value) { shown = value; });
        olderStarted.future.wait();
        const quint64 second = runner.run([] { return QStringLiteral("newer"); },
                                          [&](const QString& value) { shown = value; });
        QVERIFY(second > first);
        QVERIFY(applied.wait());
        QCOMPARE(applied.at(0).at(0).toULongLong(), second);
        QCOMPARE(shown, QStringLiteral("newer"));
        QVERIFY(runner.isLoading());

        older.open();
        QVERIFY(dropped.wait());
        QCOMPARE(dropped.at(0).at(0).toULongLong(), first);
        QCOMPARE(shown, QStringLiteral("newer"));
        QCOMPARE(applied.size(), 1);
        QVERIFY(!runner.isLoading());
    }

    void cancelledLoadIsDroppedAndSeesItsToken()
    {
        QThreadPool pool;
        LatestResultRunner runner(nullptr, &pool);
        QSignalSpy dropped(&runner, &LatestResultRunner::dropped);
        Gate gate;
        Started begun;
        auto wait = gate.future;
        bool sawCancel = false;
        bool appliedResult = false;
        const quint64 started = runner.run(
            [wait, &sawCancel, begun = begun.promise](const CancellationToken& token) {
                begun->set_value();
                wait.wait();
                sawCancel = token.isCancelled();
                return 1;
            },
            [&](int) { appliedResult = true; });
        begun.future.wait();
        runner.cancel();
        gate.open();
        QVERIFY(dropped.wait());
        QCOMPARE(dropped.at(0).at(0).toULongLong(), started);
        QVERIFY(sawCancel);
        QVERIFY(!appliedResult);

        // A load started after the cancel applies as usual.
        QSignalSpy applied(&runner, &LatestResultRunner::applied);
        runner.run([] { return 2; }, [&](int) { appliedResult = true; });
        QVERIFY(applied.wait());
        QVERIFY(appliedResult);
    }

    void destroyingTheRunnerWhileALoadRunsDropsItsResult()
    {
        QThreadPool pool;
        Gate gate;
        auto wait = gate.future;
        auto owner = std::make_unique<QObject>();
        auto* runner = new LatestResultRunner(owner.get(), &pool);
        bool applied = false;
        runner->start([wait, &applied](const CancellationToken&) -> std::function<void()> {
            wait.wait();
            return [&applied] { applied = true; };
        });
        // The owner (and with it the runner) goes while the worker still reads.
        owner.reset();
        gate.open();
        pool.waitForDone();
        // Deliver the result the worker queued: it must find no runner.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!applied);
    }
};

QTEST_GUILESS_MAIN(LatestResultRunnerTests)
#include "tst_latest_result_runner.moc"
