// Streaming threads end with the run: cancelAndJoinAll() cancels the ones
// still running and returns only once every one has ended.

#include "Platform/StreamingThreads.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

class StreamingThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void cancelAndJoinAllEndsRunningThreads()
    {
        struct Gate {
            std::mutex mutex;
            std::condition_variable changed;
            bool started = false;
            bool cancelled = false;
        };
        auto gate = std::make_shared<Gate>();
        std::atomic<bool> ended = false;
        std::atomic<int> finishedQuickly = 0;
        // One that has already finished by the end, and one that waits for its cancel.
        StreamingThreads::start([&finishedQuickly] { ++finishedQuickly; }, [] {});
        StreamingThreads::start(
            [gate, &ended] {
                std::unique_lock lock(gate->mutex);
                gate->started = true;
                gate->changed.notify_all();
                gate->changed.wait(lock, [&] { return gate->cancelled; });
                ended = true;
            },
            [gate] {
                std::lock_guard lock(gate->mutex);
                gate->cancelled = true;
                gate->changed.notify_all();
            });
        {
            std::unique_lock lock(gate->mutex);
            gate->changed.wait(lock, [&] { return gate->started; });
        }
        QVERIFY(StreamingThreads::count() >= 1);
        StreamingThreads::cancelAndJoinAll();
        QVERIFY(ended);
        QCOMPARE(finishedQuickly.load(), 1);
        QCOMPARE(StreamingThreads::count(), 0);

        // Later starts run as usual.
        std::atomic<bool> again = false;
        StreamingThreads::start([&again] { again = true; }, {});
        StreamingThreads::cancelAndJoinAll();
        QVERIFY(again);
    }
};

QTEST_GUILESS_MAIN(StreamingThreadsTest)
#include "tst_streaming_threads.moc"
