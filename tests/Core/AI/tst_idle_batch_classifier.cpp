#include "Core/AI/IdleBatchClassifier.h"

#include <QTest>

using namespace IdleBatchClassifier;

namespace {
constexpr qint64 t0 = 1'700'000'000;

Screenshot shot(qint64 offset, std::optional<qint64> idle)
{
    Screenshot s;
    s.id = offset;
    s.capturedAt = t0 + offset;
    s.idleSecondsAtCapture = idle;
    return s;
}

// Captures every `step` seconds over `span` seconds, each idle for `idle` seconds.
QList<Screenshot> evenBatch(qint64 span, qint64 step, qint64 idle)
{
    QList<Screenshot> shots;
    for (qint64 offset = 0; offset <= span; offset += step)
        shots.append(shot(offset, idle));
    return shots;
}
} // namespace

Q_DECLARE_METATYPE(QList<Screenshot>)

class IdleBatchClassifierTests : public QObject {
    Q_OBJECT

private slots:
    void thresholds_data()
    {
        QTest::addColumn<QList<Screenshot>>("shots");
        QTest::addColumn<bool>("idle");

        QTest::newRow("empty") << QList<Screenshot>{} << false;
        QTest::newRow("single capture") << QList<Screenshot>{shot(0, 600)} << false;
        QTest::newRow("span 719 s") << QList<Screenshot>{shot(0, 100), shot(719, 719)} << false;
        QTest::newRow("span 720 s") << QList<Screenshot>{shot(0, 100), shot(720, 720)} << true;
        QTest::newRow("no idle values") << QList<Screenshot>{shot(0, std::nullopt), shot(900, 0)} << false;

        // Captures at 0, 500 and 1000 s: covered 20..500 and 530..1000, 950 of 1000 s.
        QTest::newRow("coverage 0.95, longest gap 30 s")
            << QList<Screenshot>{shot(0, 60), shot(500, 480), shot(1000, 470)} << true;
        QTest::newRow("coverage 0.94")
            << QList<Screenshot>{shot(0, 60), shot(500, 470), shot(1000, 470)} << false;
        QTest::newRow("longest gap 31 s")
            << QList<Screenshot>{shot(0, 60), shot(500, 500), shot(1000, 469)} << false;

        // 21 captures every 50 s, fully covered; some idle for less than 60 s.
        QList<Screenshot> twoShort = evenBatch(1000, 50, 120);
        twoShort[1].idleSecondsAtCapture = twoShort[2].idleSecondsAtCapture = 59;
        QList<Screenshot> threeShort = twoShort;
        threeShort[3].idleSecondsAtCapture = 59;
        QTest::newRow("qualified share 19/21") << twoShort << true;
        QTest::newRow("qualified share 18/21") << threeShort << false;
    }

    void thresholds()
    {
        QFETCH(QList<Screenshot>, shots);
        QFETCH(bool, idle);
        QCOMPARE(assess(shots).has_value(), idle);
    }

    void ratiosCountCapturesWithoutIdleValues()
    {
        // Ten captures over 900 s, nine idle for 100 s or more, one without a value.
        QList<Screenshot> shots;
        for (int i = 0; i < 10; ++i)
            shots.append(shot(i * 100, i == 5 ? std::nullopt : std::optional<qint64>(i == 0 ? 60 : 200)));
        const auto assessment = assess(shots);
        QVERIFY(assessment);
        QCOMPARE(assessment->qualifiedIdleRatio, 0.9);
        QCOMPARE(assessment->idleSampleAvailabilityRatio, 0.9);

        shots[6].idleSecondsAtCapture = std::nullopt;
        shots[7].idleSecondsAtCapture = 400; // keeps the coverage whole
        QVERIFY(!assess(shots));
    }

    void steadyIdleBatchGivesFullFigures()
    {
        const auto assessment = assess(evenBatch(900, 10, 75));
        QVERIFY(assessment);
        QCOMPARE(assessment->classifierVersion, QStringLiteral("idle_v1"));
        QCOMPARE(assessment->coverageRatio, 1.0);
        QCOMPARE(assessment->coveredSeconds, 900);
        QCOMPARE(assessment->batchDurationSeconds, 900);
        QCOMPARE(assessment->largestUncoveredGapSeconds, 0);
        QCOMPARE(assessment->screenshotCount, 91);
        QCOMPARE(assessment->qualifiedIdleScreenshotCount, 91);
    }

    void statisticsOfTheSampledValues()
    {
        // Given out of order: the classifier sorts by capture time itself.
        const QList<Screenshot> shots = {shot(900, 180), shot(860, 900), shot(0, 60), shot(450, 120)};
        const auto assessment = assess(shots);
        QVERIFY(assessment);
        QCOMPARE(assessment->minIdleSecondsAtCapture, 60);
        QCOMPARE(assessment->medianIdleSecondsAtCapture, 180); // upper middle of 60, 120, 180, 900
        QCOMPARE(assessment->averageIdleSecondsAtCapture, 315.0);
        QCOMPARE(assessment->maxIdleSecondsAtCapture, 900);
        // The 900 s value reaches back before the first capture and is cut there.
        QCOMPARE(assessment->coveredSeconds, 900);
        QCOMPARE(assessment->sampledIdleScreenshotCount, 4);
    }

    void segmentsMergeWhenTheyTouch()
    {
        const QList<IdleSample> touching = {{200, 100}, {300, 100}};
        QCOMPARE(mergeCoverageSegments(touching, 0, 400), (QList<Segment>{{100, 300}}));
        const QList<IdleSample> apart = {{200, 100}, {300, 99}};
        const QList<Segment> merged = mergeCoverageSegments(apart, 0, 400);
        QCOMPARE(merged, (QList<Segment>{{100, 200}, {201, 300}}));
        QCOMPARE(invertedCoverageSegments(merged, 0, 400), (QList<Segment>{{0, 100}, {200, 201}, {300, 400}}));
        QCOMPARE(invertedCoverageSegments({}, 0, 400), (QList<Segment>{{0, 400}}));
        QCOMPARE(invertedCoverageSegments({}, 400, 400), QList<Segment>{});
        // A sample reaching back before the batch is cut at its start.
        QCOMPARE(mergeCoverageSegments({{50, 500}}, 0, 400), (QList<Segment>{{0, 50}}));
    }

    void idleCardTexts()
    {
        IdleCardMetadata metadata;
        metadata.classifierVersion = QStringLiteral("idle_v1");
        metadata.skippedLLM = true;
        const TimelineCardShell card =
            makeIdleCard(QDateTime(QDate(2024, 3, 5), QTime(21, 5)), QDateTime(QDate(2024, 3, 5), QTime(21, 30)), metadata);
        QCOMPARE(card.startTimestamp, QStringLiteral("9:05 PM"));
        QCOMPARE(card.endTimestamp, QStringLiteral("9:30 PM"));
        QCOMPARE(card.category, QStringLiteral("Idle"));
        QCOMPARE(card.subcategory, QString());
        QCOMPARE(card.title, QStringLiteral("Idle"));
        QVERIFY(!card.distractions && !card.appSites && !card.isBackupGenerated);
        QVERIFY(card.idleMetadata && card.idleMetadata->skippedLLM);
        QCOMPARE(makeIdleCard(QDateTime(QDate(2024, 3, 5), QTime(23, 50)), QDateTime(QDate(2024, 3, 6), QTime(0, 0)), metadata)
                     .endTimestamp,
                 QStringLiteral("12:00 AM"));
    }
};

QTEST_GUILESS_MAIN(IdleBatchClassifierTests)
#include "tst_idle_batch_classifier.moc"
