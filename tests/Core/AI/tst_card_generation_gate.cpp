#include "Core/AI/LLMService.h"
#include "Core/AI/TimelineCardGenerationGate.h"

#include <QTest>

#include <atomic>
#include <thread>

class CardGenerationGateTests : public QObject {
    Q_OBJECT

private slots:
    void waitersResumeInArrivalOrderOnePerRelease()
    {
        TimelineCardGenerationGate gate;
        QStringList resumed;
        gate.acquire([&] { resumed << QStringLiteral("holder"); });
        for (const char* name : {"first", "second", "third"})
            gate.acquire([&resumed, name] { resumed << QString::fromLatin1(name); });
        QCOMPARE(resumed, QStringList{QStringLiteral("holder")});

        gate.release();
        QCOMPARE(resumed.last(), QStringLiteral("first"));
        // Handed over, not freed: a newcomer queues behind the two still waiting.
        QVERIFY(gate.isHeld());
        gate.acquire([&] { resumed << QStringLiteral("newcomer"); });
        gate.release();
        QCOMPARE(resumed.last(), QStringLiteral("second"));
        gate.release();
        QCOMPARE(resumed.last(), QStringLiteral("third"));
        gate.release();
        QCOMPARE(resumed.last(), QStringLiteral("newcomer"));
        gate.release();
        QVERIFY(!gate.isHeld());

        // Free again: the next acquire returns at once; a release on a free gate keeps it free.
        bool immediate = false;
        gate.acquire([&] { immediate = true; });
        QVERIFY(immediate);
        gate.release();
        gate.release();
        QVERIFY(!gate.isHeld());
    }

    void blockingWaitersPassOneAtATime()
    {
        TimelineCardGenerationGate& gate = LLMService::timelineCardGenerationGate();
        QCOMPARE(&gate, &LLMService::timelineCardGenerationGate());
        std::atomic<int> inside{0};
        std::atomic<int> maxInside{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([&] {
                for (int round = 0; round < 50; ++round) {
                    gate.acquireAndWait();
                    maxInside = std::max(maxInside.load(), ++inside);
                    std::this_thread::yield();
                    --inside;
                    gate.release();
                }
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        QCOMPARE(maxInside.load(), 1);
        QVERIFY(!gate.isHeld());
    }
};

QTEST_GUILESS_MAIN(CardGenerationGateTests)
#include "tst_card_generation_gate.moc"
