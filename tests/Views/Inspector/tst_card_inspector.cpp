// The card inspector's rules and its retry of a failed day: edits that go
// through, badges, Markdown summaries, the detailed summary's line breaks,
// the empty states, the two-click delete, a retry run over a real storage
// that stops at the first failure, feedback that carries the support log
// made off the GUI thread, and thanks only for feedback that arrived.

#include "Views/Main/MainView.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Models/Inspector/ActivityCardRules.h"
#include "Views/Inspector/RetryCoordinator.h"
#include "Models/Timeline/TimelinePositioning.h"
#include "Models/Timeline/TimelineDays.h"
#include "Views/Inspector/ActivityCardModel.h"
#include "System/AnalyticsService.h"
#include "Utilities/TextTrimming.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Reruns batches as told: each id fails or succeeds, steps are reported.
class ScriptedAnalysis : public AnalysisManaging {
public:
    QSet<qint64> failing;
    QList<qint64> reprocessed;
    void startAnalysisJob() override {}
    void stopAnalysisJob() override {}
    void triggerAnalysisNow() override {}
    void reprocessDay(const QString&, std::function<void(const QString&)>, AnalysisCompletion) override {}
    void reprocessBatch(qint64 batchId, std::function<void(LLMProcessingStep)> stepHandler,
                        AnalysisCompletion completion) override
    {
        reprocessed.append(batchId);
        const bool fails = failing.contains(batchId);
        QTimer::singleShot(30, [=] {
            if (stepHandler)
                stepHandler(LLMProcessingStep::generatingCards);
            QTimer::singleShot(30, [=] {
                completion(fails ? std::optional(ProviderError(QStringLiteral("GeminiError"), 500,
                                                               QStringLiteral("Internal error encountered.")))
                                 : std::nullopt);
            });
        });
    }
};

// One seeded card, selected in a main view whose analytics (opted in) go to
// `client`, or to a client that sends nothing.
struct RatedCard {
    StorageFixture fixture;
    StorageManager& storage = fixture.open();
    AnalyticsService analytics{fixture.settings};
    std::unique_ptr<MainView> view;

    explicit RatedCard(std::shared_ptr<AnalyticsClient> client)
    {
        const QDate day = QDate::currentDate();
        TimelineSeed(storage).card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(9, 30)), QStringLiteral("Writing"),
                                   QStringLiteral("Work"));
        if (client)
            analytics.setClient(std::move(client));
        MainView::Dependencies deps;
        deps.storage = &storage;
        deps.settings = &fixture.settings;
        deps.analytics = &analytics;
        view = std::make_unique<MainView>(deps);
        view->selectTimelineActivity(
            TimelineActivity::build(storage.fetchTimelineCards(day.toString(Qt::ISODate))).first());
    }

    ActivityCardModel::Dependencies cardDependencies()
    {
        ActivityCardModel::Dependencies deps{view.get(), &storage, &fixture.settings};
        deps.analytics = &analytics;
        return deps;
    }
};

} // namespace

class CardInspectorTest : public QObject {
    Q_OBJECT

private slots:
    // The card's times read as the timeline's hour labels and cards do.
    void timesInTheTimelinesClockStyle()
    {
        const QDateTime start(QDate(2024, 3, 5), QTime(14, 5));
        const QDateTime end(QDate(2024, 3, 5), QTime(15, 40));
        const QString range = ActivityCardRules::timeRange(start, end);
        QCOMPARE(range, DayCanvasGeometry::formatRange(start, end));
        QVERIFY2(range.startsWith(TimelineDays::shortTime(start)), qPrintable(range));
    }

    void emptyStates()
    {
        QCOMPARE(ActivityCardRules::emptyState(true, false).body, QStringLiteral("Select an activity to view details"));
        QVERIFY(ActivityCardRules::emptyState(true, true).headline.isEmpty());
        QCOMPARE(ActivityCardRules::emptyState(false, true).headline, QStringLiteral("No cards yet"));
        QCOMPARE(ActivityCardRules::emptyState(false, false).headline, QStringLiteral("Recording is off"));
        QVERIFY(ActivityCardRules::emptyState(false, false).body.contains(QStringLiteral("aren\u2019t")));
    }

    void titleAndCategoryEdits()
    {
        QCOMPARE(ActivityCardRules::committedTitle(QStringLiteral("  New title \n"), QStringLiteral("Old")),
                 std::optional<QString>(QStringLiteral("New title")));
        QVERIFY(!ActivityCardRules::committedTitle(QStringLiteral("   "), QStringLiteral("Old")));
        QVERIFY(!ActivityCardRules::committedTitle(QStringLiteral("Old"), QStringLiteral("Old")));
        QVERIFY(!ActivityCardRules::changesCategory(QStringLiteral("Work"), QStringLiteral(" work ")));
        QVERIFY(ActivityCardRules::changesCategory(QStringLiteral("Work"), QStringLiteral("Personal")));
    }

    void categoryBadges()
    {
        TimelineCategory mine;
        mine.name = QStringLiteral("Deep work");
        mine.colorHex = QStringLiteral("not a colour");
        TimelineCategory fallback;
        fallback.name = QStringLiteral("Personal");
        fallback.colorHex = QStringLiteral("#00FF00");
        const auto user = ActivityCardRules::categoryBadge(QStringLiteral(" deep WORK "), {mine}, {fallback});
        QVERIFY(user);
        QCOMPARE(user->name, QStringLiteral("Deep work"));
        QCOMPARE(user->indicator, QColor(QStringLiteral("#4F80EB")));
        const auto defaults = ActivityCardRules::categoryBadge(QStringLiteral("personal"), {mine}, {fallback});
        QVERIFY(defaults && defaults->indicator == QColor(Qt::green));
        QVERIFY(!ActivityCardRules::categoryBadge(QStringLiteral("  "), {mine}, {fallback}));
        QVERIFY(!ActivityCardRules::categoryBadge(QStringLiteral("Unknown"), {mine}, {fallback}));
    }

    void markdownSummaries_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");
        QTest::newRow("emphasis") << "Fixed **the** bug in `login`" << "Fixed <strong>the</strong> bug in <code>login</code>";
        QTest::newRow("line breaks stay") << "first\nsecond" << "first<br />\nsecond";
        QTest::newRow("heading stays text") << "# not a heading" << "# not a heading";
        QTest::newRow("list stays text") << "- item" << "- item";
        QTest::newRow("numbered stays text") << "1. first" << "1. first";
        QTest::newRow("strikethrough") << "~~old~~ new" << "<del>old</del> new";
        QTest::newRow("raw html shown as text") << "a <script>x</script> b" << "a &lt;script&gt;x&lt;/script&gt; b";
        QTest::newRow("template argument") << "Uses std::vector<int> here" << "Uses std::vector&lt;int&gt; here";
        QTest::newRow("generic type") << "List<String> items" << "List&lt;String&gt; items";
        QTest::newRow("style block first") << "<style>body{}</style> Kept words\nmore"
                                           << "&lt;style&gt;body{}&lt;/style&gt; Kept words<br />\nmore";
        QTest::newRow("markdown image is its alt text") << "See ![the chart](http://127.0.0.1:9/c.png) now" << "See the chart now";
        QTest::newRow("html image is text") << "see <img src=\"http://127.0.0.1:9/i.png\"> here"
                                            << "see &lt;img src=&quot;http://127.0.0.1:9/i.png&quot;&gt; here";
        QTest::newRow("web link") << "[docs](https://example.com/a)" << "<a href=\"https://example.com/a\">docs</a>";
        QTest::newRow("mail link") << "[me](mailto:me@example.com)" << "<a href=\"mailto:me@example.com\">me</a>";
        QTest::newRow("script link is text") << "[click](javascript:alert(1))" << "click";
        QTest::newRow("file link is text") << "[notes](file:///etc/passwd)" << "notes";
        QTest::newRow("deep link is text") << "[stop](ombrix://stop)" << "stop";
        QTest::newRow("relative link is text") << "[x](notes.html)" << "x";
        QTest::newRow("image inside a link") << "[![alt](http://127.0.0.1:9/i.png)](https://example.com)"
                                             << "<a href=\"https://example.com\">alt</a>";
    }

    void markdownSummaries()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        QCOMPARE(ActivityCardRules::renderMarkdown(markdown), html);
    }

    void onlyWebAndMailLinksOpen()
    {
        QList<QUrl> opened;
        ActivityCardModel::Dependencies deps;
        deps.openURL = [&opened](const QUrl& url) { opened.append(url); };
        ActivityCardModel card(deps);
        for (const QString& link : {u"https://example.com/a"_qs, u"HTTP://example.org"_qs, u"mailto:me@example.com"_qs,
                                    u"javascript:alert(1)"_qs, u"file:///etc/passwd"_qs, u"ombrix://stop"_qs,
                                    u"http:///no-host"_qs, u"notes.html"_qs, QString()})
            card.openLink(link);
        QCOMPARE(opened, (QList<QUrl>{QUrl(u"https://example.com/a"_qs), QUrl(u"HTTP://example.org"_qs),
                                      QUrl(u"mailto:me@example.com"_qs)}));
    }

    void detailedSummaryBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two ranges") << "9:00 AM - 9:30 AM wrote. 10:00 AM-10:15 AM read."
                                    << "9:00 AM - 9:30 AM wrote. \n10:00 AM-10:15 AM read.";
        QTest::newRow("one range") << "9:00 AM - 9:30 AM wrote." << "9:00 AM - 9:30 AM wrote.";
        QTest::newRow("lower case") << "9:00 am - 9:30 am a. 10:00 am - 11:00 am b." << "9:00 am - 9:30 am a. 10:00 am - 11:00 am b.";
        QTest::newRow("has a break") << "9:00 AM - 9:30 AM a.\n10:00 AM - 11:00 AM b." << "9:00 AM - 9:30 AM a.\n10:00 AM - 11:00 AM b.";
    }

    void detailedSummaryBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ActivityCardRules::formattedDetailedSummary(text), shown);
        QVERIFY(!ActivityCardRules::showsDetailedSummary(text, text));
        QVERIFY(!ActivityCardRules::showsDetailedSummary(text, QString()));
    }

    void retryRunStopsAtTheFirstFailure()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        TimelineSeed seed(storage);
        const QDate day(2026, 3, 10);
        auto at = [&](int h, int m) { return QDateTime(day, QTime(h, m)); };
        const qint64 first = seed.failedBatch(at(9, 0), at(9, 15));
        const qint64 second = seed.failedBatch(at(10, 0), at(10, 15));
        const qint64 third = seed.failedBatch(at(11, 0), at(11, 15));
        const qint64 purged = seed.failedBatch(at(12, 0), at(12, 15), false);
        seed.card(at(13, 0), at(13, 30), QStringLiteral("Writing"), QStringLiteral("Work"));
        QCOMPARE(RetryCoordinator::failedBatchIds(QStringLiteral("2026-03-10"), storage), (QList<qint64>{first, second, third}));
        Q_UNUSED(purged);

        ScriptedAnalysis analysis;
        analysis.failing = {second};
        RetryCoordinator coordinator(&analysis, &storage);
        QList<qint64> completed;
        QStringList linesOfFirst;
        connect(&coordinator, &RetryCoordinator::changed, this, [&] {
            if (const auto line = coordinator.statusLine(std::optional<qint64>(first)))
                if (!linesOfFirst.contains(*line))
                    linesOfFirst.append(*line);
        });
        coordinator.startRetry(QStringLiteral("2026-03-10"), [&](qint64 id) { completed.append(id); });
        QVERIFY(coordinator.isRunning());
        // A second request while running is ignored.
        coordinator.startRetry(QStringLiteral("2026-03-10"), nullptr);
        QTRY_VERIFY(!coordinator.isRunning());

        QCOMPARE(analysis.reprocessed, (QList<qint64>{first, second}));
        QCOMPARE(completed, (QList<qint64>{first}));
        QVERIFY(linesOfFirst.contains(QStringLiteral("Status: Queued (1 of 3)")));
        QVERIFY(linesOfFirst.contains(QStringLiteral("Status: Reprocessing - Step: 1/2 Transcribing.")));
        QVERIFY(linesOfFirst.contains(QStringLiteral("Status: Reprocessing - Step: 2/2 Generating cards.")));
        QCOMPARE(coordinator.statusLine(std::optional<qint64>(first)), std::nullopt); // done
        QCOMPARE(coordinator.statusLine(std::optional<qint64>(second)), QStringLiteral("Status: Failed - retry stopped"));
        QCOMPARE(coordinator.statusLine(std::optional<qint64>(third)), QStringLiteral("Status: Stopped - earlier batch failed"));
        QCOMPARE(coordinator.failureMessage(), QStringLiteral("Internal error encountered."));
        QCOMPARE(coordinator.statusLine(QList<qint64>{first, second, third}), QStringLiteral("Status: Failed - retry stopped"));
        QCOMPARE(coordinator.statusLine(QList<qint64>{first, third, third}), QStringLiteral("Status: Stopped - earlier batch failed"));
        QCOMPARE(coordinator.statusLine(QList<qint64>{}), std::nullopt);
        QVERIFY(!coordinator.activeBatchId());
    }

    void retryOfPurgedCapturesFailsWithItsReason()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        TimelineSeed seed(storage);
        const QDate day(2026, 3, 10);
        const qint64 first = seed.failedBatch(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(9, 15)));
        const qint64 second = seed.failedBatch(QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(10, 15)));
        ScriptedAnalysis analysis;
        RetryCoordinator coordinator(&analysis, &storage);
        // The first batch's captures go while the run is under way.
        coordinator.startRetry(QStringLiteral("2026-03-10"), [&](qint64) {});
        QTRY_VERIFY(coordinator.statuses().size() == 2);
        QFile::remove(seed.captureFile(second));
        QTRY_VERIFY(!coordinator.isRunning());
        QCOMPARE(coordinator.statuses().value(first).kind, RetryCoordinator::Status::Kind::done);
        QCOMPARE(coordinator.statuses().value(second).kind, RetryCoordinator::Status::Kind::failed);
        QCOMPARE(coordinator.failureMessage(), RetryCoordinator::purgedCapturesMessage());
        QCOMPARE(analysis.reprocessed, (QList<qint64>{first}));
    }

    void queuedBlocksShowTheirRange()
    {
        ScriptedAnalysis analysis;
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        TimelineSeed seed(storage);
        const QDate day(2026, 3, 10);
        QList<qint64> ids;
        for (int h = 9; h < 13; ++h)
            ids.append(seed.failedBatch(QDateTime(day, QTime(h, 0)), QDateTime(day, QTime(h, 15))));
        RetryCoordinator coordinator(&analysis, &storage);
        coordinator.startRetry(QStringLiteral("2026-03-10"), nullptr);
        QTRY_VERIFY(coordinator.activeBatchId() == ids[0]);
        QCOMPARE(coordinator.statusLine(QList<qint64>{ids[2], ids[3]}), QStringLiteral("Status: Queued (3-4 of 4)"));
        QCOMPARE(coordinator.statusLine(QList<qint64>{ids[0], ids[3]}).value().left(29),
                 QStringLiteral("Status: Reprocessing - Step: "));
        QVERIFY(coordinator.isActive(QList<qint64>{ids[1], ids[0]}));
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator.isRunning(), 10000);
    }

    void deleteNeedsASecondClickWithinTwoSeconds()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        TimelineSeed seed(storage);
        const QDate day = QDate::currentDate();
        const qint64 id = seed.card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(9, 30)),
                                    QStringLiteral("Writing"), QStringLiteral("Work"));
        MainView::Dependencies deps;
        deps.storage = &storage;
        deps.settings = &fixture.settings;
        MainView view(deps);
        const QList<TimelineActivity> activities = TimelineActivity::build(storage.fetchTimelineCards(day.toString(Qt::ISODate)));
        QVERIFY(!activities.isEmpty());
        view.selectTimelineActivity(activities.first());
        ActivityCardModel card({&view, &storage, &fixture.settings});
        QCOMPARE(card.displayTitle(), QStringLiteral("Writing"));

        card.deleteClicked();
        QCOMPARE(card.deleteState(), QStringLiteral("confirming"));
        QTRY_COMPARE_WITH_TIMEOUT(card.deleteState(), QStringLiteral("idle"), 5000);
        QCOMPARE(storage.fetchTimelineCard(id).has_value(), true);

        card.deleteClicked();
        card.deleteClicked();
        QVERIFY(card.deleteState() == QStringLiteral("deleting") || !card.hasActivity());
        view.waitForCardWrites();
        QTRY_VERIFY(!storage.fetchTimelineCard(id).has_value());
        QTRY_VERIFY(!card.hasActivity());
    }

    void editsReachTheDatabaseAndStaleLoadsAreDropped()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        TimelineSeed seed(storage);
        const QDate day = QDate::currentDate();
        const qint64 id = seed.card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(9, 30)), QStringLiteral("Writing"),
                                    QStringLiteral("Work"));
        seed.card(QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(10, 30)), QStringLiteral("Reading"),
                  QStringLiteral("Personal"));
        MainView::Dependencies deps;
        deps.storage = &storage;
        deps.settings = &fixture.settings;
        MainView view(deps);
        const QList<TimelineActivity> activities = TimelineActivity::build(storage.fetchTimelineCards(day.toString(Qt::ISODate)));
        view.selectTimelineActivity(activities[0]);
        ActivityCardModel card({&view, &storage, &fixture.settings});

        // The picker lists the card's own category first, highlighted.
        const QVariantList pills = card.categories();
        QVERIFY(pills.size() > 2);
        QCOMPARE(pills[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Work"));
        QVERIFY(pills[0].toMap().value(QStringLiteral("isSelected")).toBool());
        QVERIFY(!pills[1].toMap().value(QStringLiteral("isSelected")).toBool());

        card.beginTitleEdit();
        card.commitTitleEdit(QStringLiteral("  Writing the report  "));
        card.pickCategory(QStringLiteral(" work "));
        card.pickCategory(QStringLiteral("Personal"));
        view.waitForCardWrites();
        const auto stored = storage.fetchTimelineCard(id);
        QCOMPARE(stored->title, QStringLiteral("Writing the report"));
        QCOMPARE(stored->category, QStringLiteral("Personal"));
        QCOMPARE(card.displayTitle(), QStringLiteral("Writing the report"));

        // A slideshow asked for one card and a switch to another: the old
        // load's result is dropped, nothing opens, no error shows.
        card.openSlideshow();
        view.selectTimelineActivity(activities[1]);
        QTest::qWait(300);
        QVERIFY(!card.slideshow());
        QVERIFY(card.slideshowError().isEmpty());
        QVERIFY(!card.isPreparingSlideshow());
    }

    // The timelapse is made of the card's captures: its scrubber reads their
    // times, which here begin seven minutes into the card's span.
    void videoClockFollowsTheCaptures()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        fixture.settings.setValue(QStringLiteral("saveAllTimelapsesToDisk"), true);
        const QDate day = QDate::currentDate();
        const QDateTime start(day, QTime(9, 0)), end(day, QTime(9, 15));
        const qint64 id = TimelineSeed(storage).card(start, end, QStringLiteral("Writing"), QStringLiteral("Work"));
        // The seed's one capture at the start goes; the real ones come later.
        for (const Screenshot& capture : storage.fetchScreenshotsInTimeRange(start.toSecsSinceEpoch(), end.toSecsSinceEpoch()))
            storage.markScreenshotsDeleted(capture.filePath);
        for (int minute : {7, 11, 14})
            storage.saveScreenshot(fixture.appFolder() + QStringLiteral("/later.mp4"), minute, start.addSecs(60 * minute), 0);
        storage.updateTimelineCardVideoURL(id, fixture.appFolder() + QStringLiteral("/timelapse.mp4"));
        MainView::Dependencies deps;
        deps.storage = &storage;
        deps.settings = &fixture.settings;
        MainView view(deps);
        view.selectTimelineActivity(TimelineActivity::build(storage.fetchTimelineCards(day.toString(Qt::ISODate))).at(0));
        ActivityCardModel card({&view, &storage, &fixture.settings});
        QVERIFY(card.showsVideo());
        QCOMPARE(card.playbackClockStart(), start);
        card.openVideoPlayer();
        QTRY_COMPARE(card.playbackClockStart(), start.addSecs(7 * 60));
        QCOMPARE(card.playbackClockEnd(), start.addSecs(14 * 60));
        QCOMPARE(card.startTime(), start); // the header keeps the card's span
    }

    // A title and a summary of megabytes (an agent stored them) show elided;
    // the edit field starts from the elided title, and leaving it as it is
    // keeps the stored title whole.
    void longTextsShowElidedAndStayStoredWhole()
    {
        StorageFixture fixture;
        StorageManager& storage = fixture.open();
        const QDate day = QDate::currentDate();
        const QString title(900000, QLatin1Char('w'));
        const qint64 id = TimelineSeed(storage).card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(9, 30)), title,
                                                     QStringLiteral("Work"));
        storage.pool().write([&](Connection& db) {
            db.execute(QStringLiteral("UPDATE timeline_cards SET summary = ?, detailed_summary = ? WHERE id = ?"),
                       {QString(900000, QLatin1Char('s')), QString(900000, QLatin1Char('d')), id});
        });
        MainView::Dependencies deps;
        deps.storage = &storage;
        deps.settings = &fixture.settings;
        MainView view(deps);
        view.selectTimelineActivity(TimelineActivity::build(storage.fetchTimelineCards(day.toString(Qt::ISODate))).first());
        ActivityCardModel card({&view, &storage, &fixture.settings});

        const QString shown = QString(DisplayTextLimit::title - 1, QLatin1Char('w')) + QChar(0x2026);
        QCOMPARE(card.displayTitle(), shown);
        QCOMPARE(card.rawTitle(), shown);
        QVERIFY(card.summaryHtml().size() < DisplayTextLimit::body + 100);

        card.beginTitleEdit();
        card.commitTitleEdit(card.rawTitle());
        view.waitForCardWrites();
        QCOMPARE(storage.fetchTimelineCard(id)->title, title);
        card.beginTitleEdit();
        card.commitTitleEdit(QStringLiteral("Planning"));
        view.waitForCardWrites();
        QCOMPARE(storage.fetchTimelineCard(id)->title, QStringLiteral("Planning"));
    }

    // The support log is made on a worker when the form opens and rides
    // with the submitted feedback; with usage data off nothing is made and
    // the thanks say the feedback was not sent.
    void feedbackCarriesTheSupportLogMadeOffTheGuiThread()
    {
        auto client = std::make_shared<RecordingAnalyticsClient>();
        RatedCard rated(client);
        std::atomic<int> logsMade = 0;
        std::atomic<bool> madeOnGuiThread = false;
        ActivityCardModel::Dependencies cardDeps = rated.cardDependencies();
        cardDeps.supportLog = [&]() -> std::optional<QString> {
            madeOnGuiThread = QThread::currentThread() == qApp->thread();
            ++logsMade;
            return QStringLiteral("redacted log");
        };
        ActivityCardModel card(cardDeps);

        card.rate(QStringLiteral("down"));
        QVERIFY(card.feedbackVisible() && card.feedbackShareLogs());
        card.submitFeedback(QStringLiteral("Missed the review"));
        QTRY_COMPARE(card.feedbackMode(), QStringLiteral("thanks"));
        QVERIFY(!card.isSubmittingFeedback());
        QCOMPARE(logsMade.load(), 1);
        QVERIFY(!madeOnGuiThread);
        const auto submitted = client->propertiesOf(QStringLiteral("timeline_summary_feedback_submitted"));
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted[0].value(QStringLiteral("support_log")).toString(), QStringLiteral("redacted log"));
        QCOMPARE(card.feedbackThanksTitle(), QStringLiteral("Thank you for your feedback!"));
        QVERIFY(card.feedbackShowsIllustration());
        card.closeFeedback();

        // Without the box ticked no log goes. (The form opened with usage
        // data on, so its log is made all the same: counted before the
        // opt-out below, which no log made afterwards may pass.)
        card.rate(QStringLiteral("up"));
        QTRY_COMPARE(logsMade.load(), 2);
        card.setFeedbackShareLogs(false);
        card.submitFeedback(QString());
        QTRY_COMPARE(card.feedbackMode(), QStringLiteral("thanks"));
        QVERIFY(!client->propertiesOf(QStringLiteral("timeline_summary_feedback_submitted")).last().contains(
            QStringLiteral("support_log")));
        card.closeFeedback();

        // Usage data off: no log is made and the thanks say why.
        rated.analytics.setIsOptedIn(false);
        const int before = logsMade;
        card.rate(QStringLiteral("down"));
        card.submitFeedback(QStringLiteral("Missed the review"));
        QTRY_COMPARE(card.feedbackMode(), QStringLiteral("thanks"));
        QCOMPARE(card.feedbackThanksTitle(), QStringLiteral("Feedback not sent"));
        QVERIFY(card.feedbackThanksBody().contains(QStringLiteral("usage data, which is off")));
        QVERIFY(!card.feedbackShowsIllustration());
        QTest::qWait(100);
        QCOMPARE(logsMade.load(), before);
    }

    // Thanks only for feedback the analytics host took: a build without an
    // analytics project, and a host that refuses it, say it was not sent.
    void feedbackIsThankedOnlyOnceItArrived_data()
    {
        QTest::addColumn<bool>("hasService");
        QTest::addColumn<int>("hostStatus");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("host takes it") << true << 200 << "Thank you for your feedback!" << QString();
        QTest::newRow("build without analytics") << false << 0 << "Feedback not sent"
                                                 << "This build of Ombrix has no service to send feedback to.";
        QTest::newRow("host refuses it") << true << 503 << "Feedback not sent"
                                         << "Ombrix could not reach the feedback service. Please try again later.";
    }
    void feedbackIsThankedOnlyOnceItArrived()
    {
        QFETCH(bool, hasService);
        QFETCH(int, hostStatus);
        QFETCH(QString, title);
        QFETCH(QString, body);

        LoopbackHttpServer host;
        host.setHandler([hostStatus](const LoopbackRequest&) { return LoopbackResponse::json(hostStatus, "{}"); });
        QTemporaryDir state;
        std::shared_ptr<HttpBatchAnalyticsClient> client;
        if (hasService) {
            client = std::make_shared<HttpBatchAnalyticsClient>(state.path());
            client->setup({QStringLiteral("phc_project"), host.baseUrl()});
        }
        RatedCard rated(client);
        ActivityCardModel card(rated.cardDependencies());

        card.rate(QStringLiteral("down"));
        card.submitFeedback(QStringLiteral("  The summary missed the budget review. "));
        QVERIFY(card.isSubmittingFeedback());
        QTRY_COMPARE_WITH_TIMEOUT(card.feedbackMode(), QStringLiteral("thanks"), 30000);
        QVERIFY(!card.isSubmittingFeedback());
        QCOMPARE(card.feedbackThanksTitle(), title);
        if (!body.isNull())
            QCOMPARE(card.feedbackThanksBody(), body);
        QCOMPARE(card.feedbackShowsIllustration(), hostStatus == 200);

        // What the host got is the feedback itself, not only its length.
        const QList<LoopbackRequest> requests = host.requests();
        QCOMPARE(requests.size(), hasService ? 1 : 0);
        if (hasService) {
            const QJsonArray batch = QJsonDocument::fromJson(requests[0].body).object().value("batch").toArray();
            const QJsonObject sent = batch.last().toObject();
            QCOMPARE(sent.value("event").toString(), QStringLiteral("timeline_summary_feedback_submitted"));
            QCOMPARE(sent.value("properties").toObject().value("feedback_message").toString(),
                     QStringLiteral("The summary missed the budget review."));
        }
    }
};

QTEST_MAIN(CardInspectorTest)
#include "tst_card_inspector.moc"
