// The progress ring's numbers and bursts: segment geometry and percentages,
// what one advance does, the particles and confetti a burst makes (seeded, so
// repeatable) and their removal once they have flown.

#include "Core/Onboarding/RingBursts.h"
#include "Views/Onboarding/ProgressRingModel.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// The signed difference between two angles, in (-180, 180].
double angleBetween(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d <= -180)
        d += 360;
    return d;
}

} // namespace

class RingBurstsTest : public QObject {
    Q_OBJECT

private slots:
    void percentagesRoundHalvesAwayFromZero()
    {
        QList<int> percents;
        for (int n = 0; n <= 6; ++n)
            percents.append(ProgressRing::percent(n, 6));
        QCOMPARE(percents, (QList<int>{0, 17, 33, 50, 67, 83, 100}));
        QCOMPARE(ProgressRing::percent(1, 8), 13); // 12.5
        QCOMPARE(ProgressRing::percent(3, 0), 0);
    }

    void segmentsStartAtTwelveOClockWithFixedGaps()
    {
        QCOMPARE(ProgressRing::segmentRotation(0, 6), -90.0);
        QCOMPARE(ProgressRing::segmentRotation(3, 6), 90.0);
        // Segment 1's share of the circle is centred on 3 o'clock.
        QCOMPARE(ProgressRing::segmentMidAngle(1, 6), 0.0);
        QVERIFY(qFuzzyCompare(ProgressRing::segmentFraction(6), (1 - 0.21) / 6));
        // The gap is 12.6 degrees whatever the count.
        for (int total : {2, 6, 10})
            QVERIFY(qFuzzyCompare(360.0 / total - ProgressRing::segmentFraction(total) * 360.0, 12.6));
    }

    void counterEasesOutAndEndsOnTheTarget()
    {
        QCOMPARE(ProgressRing::counterValue(17, 33, 0), 17);
        QCOMPARE(ProgressRing::counterValue(17, 33, 0.5), 31); // 17 + 16 × 0.875
        QCOMPARE(ProgressRing::counterValue(17, 33, 1), 33);
        QCOMPARE(ProgressRing::counterValue(17, 33, 7), 33);
    }

    void advancePlans_data()
    {
        QTest::addColumn<int>("rendered");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("reachesEnd");
        QTest::addColumn<int>("particles");
        QTest::addColumn<double>("spread");
        QTest::addColumn<double>("popScale");
        QTest::newRow("one segment") << 1 << 2 << true << 1 << false << 6 << 40.0 << 1.08;
        QTest::newRow("three at once share the burst") << 2 << 5 << true << 3 << false << 2 << 40.0 << 1.08;
        QTest::newRow("the last segment") << 5 << 6 << true << 1 << true << 25 << 52.0 << 1.242;
        QTest::newRow("two to the end") << 4 << 6 << true << 2 << true << 13 << 52.0 << 1.242;
        QTest::newRow("past the end stops at the end") << 5 << 9 << true << 1 << true << 25 << 52.0 << 1.242;
        QTest::newRow("going back leaves the ring") << 4 << 3 << false << 0 << false << 0 << 0.0 << 0.0;
        QTest::newRow("the same count does nothing") << 4 << 4 << false << 0 << false << 0 << 0.0 << 0.0;
    }

    void advancePlans()
    {
        QFETCH(int, rendered);
        QFETCH(int, target);
        ProgressRingModel ring;
        ring.setRenderedSegments(rendered);
        const QVariantMap plan = ring.planAdvance(target);
        QTEST(plan.value(u"valid"_qs).toBool(), "valid");
        if (!plan.value(u"valid"_qs).toBool())
            return;
        QTEST(plan.value(u"count"_qs).toInt(), "count");
        QTEST(plan.value(u"reachesEnd"_qs).toBool(), "reachesEnd");
        QTEST(plan.value(u"particlesPerSegment"_qs).toInt(), "particles");
        QTEST(plan.value(u"particleSpread"_qs).toDouble(), "spread");
        QFETCH(double, popScale);
        QVERIFY(qFuzzyCompare(plan.value(u"popScale"_qs).toDouble(), popScale));
        QCOMPARE(plan.value(u"fromPercent"_qs).toInt(), ProgressRing::percent(rendered, 6));
        QCOMPARE(plan.value(u"toPercent"_qs).toInt(), ProgressRing::percent(std::min(target, 6), 6));
    }

    void aRingOfNoSegmentsNeverAdvances()
    {
        ProgressRingModel ring;
        ring.setTotalSegments(0);
        QVERIFY(!ring.planAdvance(3).value(u"valid"_qs).toBool());
        QCOMPARE(ring.percent(3), 0);
    }

    void particlesFlyWithinSixtyDegreesOfTheirAngle()
    {
        QRandomGenerator random(42);
        const QList<ParticleData> particles = RingBursts::makeParticles(200, 40, 0, random);
        QCOMPARE(particles.size(), 200);
        QSet<QUuid> ids;
        QSet<QRgb> colours;
        for (const ParticleData& p : particles) {
            const double distance = std::hypot(p.targetX, p.targetY);
            QVERIFY2(distance >= 20 - 1e-9 && distance <= 40 + 1e-9, qPrintable(QString::number(distance)));
            QVERIFY(std::abs(angleBetween(degrees(std::atan2(p.targetY, p.targetX)), 0)) <= 60 + 1e-9);
            QVERIFY(p.size >= 3 && p.size <= 7);
            QVERIFY(p.delay >= 0 && p.delay <= 0.1);
            QVERIFY(p.duration >= 0.4 && p.duration <= 0.6);
            QVERIFY(RingBursts::particleColors().contains(p.color));
            ids.insert(p.id);
            colours.insert(p.color.rgb());
        }
        QCOMPARE(ids.size(), 200);
        QCOMPARE(colours.size(), 5); // every colour of the palette turns up

        // Towards 6 o'clock (90 degrees, y downwards) they fly downwards.
        QRandomGenerator down(7);
        for (const ParticleData& p : RingBursts::makeParticles(50, 52, 90, down)) {
            QVERIFY(std::abs(angleBetween(degrees(std::atan2(p.targetY, p.targetX)), 90)) <= 60 + 1e-9);
            QVERIFY(p.targetY > 0);
        }
    }

    void confettiEndsBelowItsBurstPoint()
    {
        QRandomGenerator random(3);
        const QList<ConfettiData> pieces = RingBursts::makeConfetti(300, 140, random);
        QSet<QRgb> colours;
        for (const ConfettiData& c : pieces) {
            QVERIFY(c.width >= 4 && c.width <= 10);
            QVERIFY(c.height >= 6 && c.height <= 14);
            QVERIFY(c.spin >= -720 && c.spin <= 720);
            QVERIFY(c.endScale >= 0.3 && c.endScale <= 0.8);
            QVERIFY(c.delay >= 0 && c.delay <= 0.15);
            QVERIFY(c.duration >= 0.8 && c.duration <= 1.4);
            QVERIFY(c.delay + c.duration < RingBursts::confettiLifetimeMs / 1000.0);
            colours.insert(c.color.rgb());
        }
        QCOMPARE(colours.size(), 8);

        // The fall is drawn after the burst point, from the same generator: a
        // twin generator gives the same angle and distance, and the fall is
        // whatever lies below them.
        QRandomGenerator twin(3);
        const QList<ConfettiData> again = RingBursts::makeConfetti(300, 140, twin);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QCOMPARE(again.at(i).targetX, pieces.at(i).targetX);
            QCOMPARE(again.at(i).targetY, pieces.at(i).targetY);
            const double x = pieces.at(i).targetX;
            // The plain burst point lies on the circle through (x, y - fall)
            // between 56 and 140 points out; some fall in 30…80 puts it there.
            bool explained = false;
            for (double fall = 30; fall <= 80 && !explained; fall += 0.25) {
                const double r = std::hypot(x, pieces.at(i).targetY - fall);
                explained = r >= 56 - 0.2 && r <= 140 + 0.2;
            }
            QVERIFY2(explained, qPrintable(QStringLiteral("piece %1").arg(i)));
        }
    }

    void aSeedMakesTheBurstsRepeatable()
    {
        ProgressRingModel first;
        ProgressRingModel second;
        first.setSeed(99);
        second.setSeed(99);
        first.spawnParticles(6, 40, 0);
        second.spawnParticles(6, 40, 0);
        auto* a = first.particles();
        auto* b = second.particles();
        QCOMPARE(a->rowCount(), 6);
        for (int row = 0; row < 6; ++row) {
            QVariantMap left = a->get(row);
            QVariantMap right = b->get(row);
            QVERIFY(left.take(u"id"_qs) != right.take(u"id"_qs)); // identities stay unique
            QCOMPARE(left, right);
        }
    }

    void eachBurstRemovesOnlyItsOwnRecords()
    {
        ProgressRingModel ring;
        RingBurstListModel& particles = *ring.particles();
        QList<QStringList> removals; // the identities each removal took, in order
        connect(&particles, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [&](const QModelIndex&, int first, int last) {
                    QStringList ids;
                    for (int row = first; row <= last; ++row)
                        ids.append(particles.get(row).value(u"id"_qs).toString());
                    removals.append(ids);
                });
        ring.spawnParticles(6, 40, 0);
        ring.spawnParticles(4, 40, 90);
        QCOMPARE(particles.rowCount(), 10);
        QStringList first;
        QStringList second;
        for (int row = 0; row < 10; ++row)
            (row < 6 ? first : second).append(particles.get(row).value(u"id"_qs).toString());

        // Both leave after their flight: all ten records, each exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(particles.rowCount(), 0, 5000);
        QStringList removed;
        for (const QStringList& ids : removals)
            removed += ids;
        QCOMPARE(removed.size(), 10);
        QCOMPARE(QSet<QString>(removed.begin(), removed.end()), QSet<QString>(first.begin(), first.end()) + QSet<QString>(second.begin(), second.end()));

        // Taking one burst's identities out leaves the other's in their order.
        ring.spawnParticles(3, 40, 0);
        ring.spawnParticles(2, 40, 0);
        QStringList older;
        QStringList younger;
        for (int row = 0; row < 5; ++row)
            (row < 3 ? older : younger).append(particles.get(row).value(u"id"_qs).toString());
        particles.removeIds(QSet<QString>(older.begin(), older.end()));
        QCOMPARE(particles.rowCount(), 2);
        QCOMPARE(particles.get(0).value(u"id"_qs).toString(), younger.at(0));
        QCOMPARE(particles.get(1).value(u"id"_qs).toString(), younger.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(particles.rowCount(), 0, 5000); // their own removals find only theirs

        // A burst of none adds nothing and its removal takes nothing.
        QSignalSpy inserted(&particles, &QAbstractItemModel::rowsInserted);
        ring.spawnParticles(0, 40, 0);
        ring.spawnConfetti(0, 140);
        QCOMPARE(inserted.count(), 0);
    }

    void theCelebrationThrowsTwoMoreWavesAndEverythingClears()
    {
        ProgressRingModel ring;
        RingBurstListModel& confetti = *ring.confetti();
        QList<int> waves;
        connect(&confetti, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex&, int first, int last) { waves.append(last - first + 1); });
        ring.spawnConfetti(40, 140);
        ring.celebrate();
        QTRY_COMPARE_WITH_TIMEOUT(waves, (QList<int>{40, 30, 20}), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(confetti.rowCount(), 0, 10000);
        QCOMPARE(ring.particles()->rowCount(), 0);
    }
};

QTEST_MAIN(RingBurstsTest)
#include "tst_ring_bursts.moc"
