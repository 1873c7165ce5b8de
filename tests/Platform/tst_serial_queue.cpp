#include "Platform/SerialQueue.h"

#include <QTest>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;

class SerialQueueTests : public QObject {
    Q_OBJECT

private slots:
    void runsItemsInOrderOneAtATime()
    {
        SerialQueue queue(QStringLiteral("test.order"), QualityOfService::Utility);
        std::vector<int> seen;
        std::atomic<int> running{0};
        bool overlapped = false;
        for (int i = 0; i < 50; ++i)
            queue.async([&, i] {
                overlapped |= ++running > 1;
                seen.push_back(i);
                --running;
            });
        QCOMPARE(queue.sync([] { return 7; }), 7);
        QVERIFY(!overlapped);
        QCOMPARE(seen.size(), size_t(50));
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    void syncFromTheQueueRunsInlineAndReportsTheQueuesQos()
    {
        SerialQueue queue(QStringLiteral("test.inline"), QualityOfService::Background);
        const bool inlineResult = queue.sync([&] { return queue.sync([&] { return queue.isCurrent(); }); });
        QVERIFY(inlineResult);
        QCOMPARE(queue.sync([] { return currentQualityOfService(); }), QualityOfService::Background);
        QCOMPARE(currentQualityOfService(), QualityOfService::UserInteractive);
        QVERIFY(isMainThread());
        QVERIFY(!queue.sync([] { return isMainThread(); }));
    }

    void repeatingTimerFiresUntilCancelled()
    {
        SerialQueue queue(QStringLiteral("test.timer"));
        std::atomic<int> fired{0};
        auto timer = std::make_unique<RepeatingTimer>(queue, 10ms, 10ms, [&] { ++fired; });
        QTRY_VERIFY_WITH_TIMEOUT(fired.load() >= 3, 5000);
        timer.reset();
        queue.waitUntilIdle();
        const int after = fired.load();
        QTest::qWait(60);
        QCOMPARE(fired.load(), after);
    }

    // The queue goes while its worker still runs items, or once it is idle,
    // waiting for the delayed item's time.
    void destructionFinishesQueuedWorkAndDropsDelayedWork_data()
    {
        QTest::addColumn<bool>("idle");
        QTest::newRow("busy") << false;
        QTest::newRow("waiting for delayed work") << true;
    }
    void destructionFinishesQueuedWorkAndDropsDelayedWork()
    {
        QFETCH(bool, idle);
        std::atomic<int> ran{0};
        {
            SerialQueue queue(QStringLiteral("test.drain"));
            queue.asyncAfter(1h, [&] { ran += 100; });
            for (int i = 0; i < 10; ++i)
                queue.async([&] { ++ran; });
            if (idle)
                queue.waitUntilIdle();
        }
        QCOMPARE(ran.load(), 10);
    }
};

QTEST_GUILESS_MAIN(SerialQueueTests)
#include "tst_serial_queue.moc"
