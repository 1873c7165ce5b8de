// The card inspector in the whole program, driven from outside over AT-SPI:
// a day seeded with captures in real segments, a card with a timelapse from
// the project's own writer and failed batches. Selecting a card shows the
// inspector; a rename and another category are stored and the timeline's
// card shows them; the slideshow plays
// at 40x and its scrubber seeks; the timelapse opens over the window,
// plays, cycles its speed, reaches the end and closes; a retried batch's card
// shows on the day canvas and on the week grid as soon as it is stored,
// and one that fails again shows its new failure as soon as the run ends;
// retrying three failed batches against the loopback
// Gemini stand-in, the second failing, leaves done, failed and not started.

#include "Core/Playback/PlaybackRules.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Recording/VideoProcessingService.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

namespace {

const QString kGeminiKey = QStringLiteral("e2e-gemini-key-51c2aa0f93");

// The program runs on a clock started at 14:00 today, and the captures lie
// an hour and a half before that: in the day it shows, whatever the hour the
// test runs at (90 minutes before a real 04:30 would be the day before).
QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

// A minute `minutes` after the start of the span the cards are seeded in.
QDateTime seeded(int minutes = 0)
{
    return clockStart().addSecs((minutes - 90) * 60);
}

QString batchStatus(const AppSandbox& sandbox, qint64 id)
{
    return sandbox.queryText(QStringLiteral("SELECT status FROM analysis_batches WHERE id = %1").arg(id));
}

} // namespace

class InspectorRoadTest : public QObject {
    Q_OBJECT

private slots:
    void cardEditsSlideshowAndTimelapse()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("saveAllTimelapsesToDisk"), true},
                               {QStringLiteral("activitySlideshowPlaybackSpeedX"), 20}});
        const QList<qint64> first = sandbox.seedCaptures(seeded(0), 31, 10);
        const QList<qint64> second = sandbox.seedCaptures(seeded(10), 31, 10);
        StorageManager& storage = sandbox.storage();
        TimelineSeed seed(storage);
        seed.cardOverCaptures(first, seeded(0), seeded(5), QStringLiteral("Drafting the plan"), QStringLiteral("Work"));
        const qint64 videoCard = seed.cardOverCaptures(second, seeded(10), seeded(15),
                                                       QStringLiteral("Reviewing the budget"), QStringLiteral("Work"));
        {
            FrameStore frames(storage);
            VideoProcessingService video(&frames, sandbox.applicationFolder() + QStringLiteral("/timelapses"));
            const QString path = video.generatePersistentTimelapseURL(seeded(10), QString::number(videoCard));
            QVERIFY(!video.generateVideoFromScreenshots(storage.fetchScreenshotsInTimeRange(
                                                            seeded(10).toSecsSinceEpoch(), seeded(15).toSecsSinceEpoch()),
                                                        path, 2, true, {}));
            storage.updateTimelineCardVideoURL(videoCard, path);
        }
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Select the first card: the inspector shows it.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Drafting the plan"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Change category"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));

        // Rename and choose another category.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Edit title"), QStringLiteral("push button")));
        const QRect field = sandbox.accessibleExtents(QStringLiteral("Card title"));
        QVERIFY2(field.isValid(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(field.center()));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("ctrl+a")));
        QVERIFY(AppSandbox::typeText(QStringLiteral("Drafting the launch plan")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Change category"), QStringLiteral("push button")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Move to Personal"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT category FROM timeline_cards WHERE start_ts = %1 AND is_deleted = 0")
                            .arg(seeded(0).toSecsSinceEpoch())),
            QStringLiteral("Personal"), 20000);
        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE start_ts = %1 AND is_deleted = 0")
                            .arg(seeded(0).toSecsSinceEpoch())),
            QStringLiteral("Drafting the launch plan"), 20000);
        // The timeline's card follows without another reload of the day.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Drafting the launch plan"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(
            !sandbox.waitForAccessible(QStringLiteral("Drafting the plan"), QStringLiteral("push button"), 500), 20000);

        // The slideshow: 40x, then a seek on the scrubber.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Play slideshow"), QStringLiteral("push button")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("20x"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("40x"), QStringLiteral("push button")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Pause"), QStringLiteral("push button")));
        const QRect strip = sandbox.accessibleExtents(QStringLiteral("Scrubber"));
        QVERIFY2(strip.isValid(), qPrintable(sandbox.accessibleTree()));
        // Three quarters along: the capture of 9:03:40, its time in the chip.
        QVERIFY(AppSandbox::clickAt(QPoint(strip.x() + 30 + int((strip.width() - 60) * 0.75), strip.y() + 60)));
        const QString seekedLabel = PlaybackRules::shortTime(seeded(3).addSecs(40));
        QVERIFY2(sandbox.waitForAccessible(seekedLabel, QString(), 20000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Close slideshow"), QStringLiteral("push button")));

        // The timelapse of the other card opens over the window: play, 40x, to the end, close.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Reviewing the budget"), QStringLiteral("push button")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Play video summary"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Close video"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        // The speed chip shows while the pointer is over the video.
        const QRect videoBox = sandbox.accessibleExtents(QStringLiteral("Play video"), QStringLiteral("push button"));
        QVERIFY2(videoBox.isValid(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::moveTo(videoBox.center()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Playback speed"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("40x")), qPrintable(sandbox.accessibleTree()));
        // Near the end on its scrubber (software video under Xvfb is slow), then play.
        const QRect videoStrip = sandbox.accessibleExtents(QStringLiteral("Scrubber"));
        QVERIFY2(videoStrip.isValid(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(QPoint(videoStrip.x() + 30 + int((videoStrip.width() - 60) * 0.9), videoStrip.y() + 60)));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Play video"), QStringLiteral("push button")));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Pause video"), QStringLiteral("push button")));
        const QString endLabel = PlaybackRules::shortTime(seeded(15));
        QVERIFY2(sandbox.waitForAccessible(endLabel, QString(), 90000), qPrintable(sandbox.accessibleTree().right(1500)));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Close video"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(!sandbox.waitForAccessible(QStringLiteral("Close video"), QStringLiteral("push button"), 1000),
                           20000);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Play video summary"), QStringLiteral("push button")));
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A retried batch's card shows as soon as it is stored, not at the next
    // minute's reload: on the day canvas and on the week grid.
    void aRetriedBatchsCardShowsAsSoonAsItIsStored_data()
    {
        QTest::addColumn<bool>("weekMode");
        QTest::newRow("day canvas") << false;
        QTest::newRow("week grid") << true;
    }

    void aRetriedBatchsCardShowsAsSoonAsItIsStored()
    {
        QFETCH(bool, weekMode);
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        const QList<qint64> captures = sandbox.seedCaptures(seeded(0), 31, 10);
        const qint64 batch = TimelineSeed(sandbox.storage()).failedBatchOverCaptures(captures, seeded(0), seeded(5));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        if (weekMode)
            QVERIFY2(sandbox.pressAccessible(QStringLiteral("Week"), QStringLiteral("push button"), 60000),
                     qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Processing failed"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Retry"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        const QString title = QStringLiteral("Edited the quarterly report in a text editor");
        const QString stored =
            QStringLiteral("SELECT count(*) FROM timeline_cards WHERE title = '%1' AND is_deleted = 0").arg(title);
        BOUNDED_TRY_VERIFY(sandbox.queryText(stored) == QLatin1String("1"), 120000);
        QVERIFY2(sandbox.waitForAccessible(title, QStringLiteral("push button"), 2500), qPrintable(sandbox.accessibleTree()));
        QCOMPARE(batchStatus(sandbox, batch), QStringLiteral("completed"));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A Retry that fails again shows its new failure at once: the run's end
    // reloads the day, so the failure card, opened again, says the new error
    // rather than the one it was seeded with.
    void aRetryThatFailsAgainShowsItsNewFailureAtOnce()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        gemini.setMode(GeminiStandIn::Mode::failEveryCall);
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        const QList<qint64> captures = sandbox.seedCaptures(seeded(0), 31, 10);
        const qint64 batch = TimelineSeed(sandbox.storage()).failedBatchOverCaptures(captures, seeded(0), seeded(5));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Processing failed"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        const QString seededError = QStringLiteral("Error details: The service is unavailable (503).");
        QVERIFY2(sandbox.waitForAccessiblePrefix(seededError, {}, 20000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Retry"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        const QByteArray stopped = "Retry of batch " + QByteArray::number(batch) + " failed; the run stopped";
        QVERIFY2(sandbox.waitForOutput(stopped, 240000), sandbox.output().right(3000).constData());
        const QString newError = sandbox.queryText(
            QStringLiteral("SELECT detailed_summary FROM timeline_cards WHERE batch_id = %1 AND is_deleted = 0").arg(batch));
        QVERIFY2(newError.startsWith(QLatin1String("Error details: ")) && newError != seededError, qPrintable(newError));

        // Well before the day's next minute reload.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Processing failed"), QStringLiteral("push button"), 2500),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessiblePrefix(newError, {}, 2500), qPrintable(sandbox.accessibleTree()));
        QCOMPARE(batchStatus(sandbox, batch), QStringLiteral("failed"));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void retryStopsAtTheSecondOfThreeFailedBatches()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        // The stand-in answers one batch's cards, then fails every call.
        gemini.failAfterCardAnswers(1);
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        QList<qint64> batches;
        QList<QDateTime> starts{seeded(0), seeded(10), seeded(20)};
        QList<QList<qint64>> captures;
        for (const QDateTime& start : starts)
            captures.append(sandbox.seedCaptures(start, 31, 10));
        TimelineSeed seed(sandbox.storage());
        for (int i = 0; i < 3; ++i)
            batches.append(seed.failedBatchOverCaptures(captures[i], starts[i], starts[i].addSecs(300)));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Processing failed"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Retry"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        // The run ends at the second batch (its status says "failed" from the
        // start, so only the run's end tells).
        const QByteArray stopped = "Retry of batch " + QByteArray::number(batches[1]) + " failed; the run stopped";
        QVERIFY2(sandbox.waitForOutput(stopped, 240000), sandbox.output().right(3000).constData());
        QCOMPARE(batchStatus(sandbox, batches[0]), QStringLiteral("completed"));
        QCOMPARE(batchStatus(sandbox, batches[1]), QStringLiteral("failed"));
        // The day is shown afresh from what the run left (the second batch's
        // failure card is a new one): away to the day before and back.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Previous"), QStringLiteral("push button")));
        // "Today" offers the way back once another day shows: seen before the
        // failure cards' absence counts (an empty answer alone may be a slow bus).
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Today"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(
            !sandbox.waitForAccessible(QStringLiteral("Processing failed"), QStringLiteral("push button"), 500), 30000);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        // The first batch's card is replaced; the second batch's failure card
        // shows why the run stopped. It and the third batch's have the same
        // name, in either order in the tree: the second's is the earlier and
        // so the higher on the screen.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Edited the quarterly report in a text editor"),
                                           QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressHighestAccessible(QStringLiteral("Processing failed"), QStringLiteral("push button"), 2),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Status: Failed - retry stopped"), QString(), 30000),
                 qPrintable(sandbox.accessibleTree()));
        // The third was never started: still failed, its captures never uploaded again.
        QCOMPARE(batchStatus(sandbox, batches[2]), QStringLiteral("failed"));
        QCOMPARE(gemini.cardAnswerCount(), 1);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(InspectorRoadTest)
#include "tst_x11_inspector_road.moc"
