// The card inspector and the players in the real QML engine under Xvfb, over
// a real database whose captures are frames of real segments and whose
// timelapse comes from the project's own timelapse writer: the inspector of
// a card (rename, recategorise), the slideshow at 40x with its scrubber, and
// the timelapse player cycling its speed and reaching the end, the window's
// expanded player opened from a thumbnail, and the inspector with its
// feedback card in the light and the dark appearance.
// Screenshots in build/tests/screenshots/inspector/.

#include "System/AppState.h"
#include "Views/Main/MainView.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Views/Playback/VideoExpansionState.h"
#include "Views/Playback/VideoPlayerModel.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/VideoProcessingService.h"
#include "Views/Inspector/RetryCoordinator.h"
#include "Models/Timeline/TimelineActivity.h"
#include "System/AnalyticsService.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Playback/VideoThumbnailModel.h"
#include "Views/Inspector/ActivityCardModel.h"
#include "helpers/FramePattern.h"
#include "helpers/QmlHarness.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QtTest>

namespace {

constexpr int kWait = 20000;

class NoAnalysis : public AnalysisManaging {
public:
    void startAnalysisJob() override {}
    void stopAnalysisJob() override {}
    void triggerAnalysisNow() override {}
    void reprocessDay(const QString&, std::function<void(const QString&)>, AnalysisCompletion) override {}
    void reprocessBatch(qint64, std::function<void(LLMProcessingStep)>, AnalysisCompletion completion) override
    {
        completion(std::nullopt);
    }
};

QQuickItem* childNamed(QQuickItem* root, const QString& name)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = childNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class InspectorViewsTest : public QObject {
    Q_OBJECT

    StorageFixture m_fixture;
    std::unique_ptr<FrameStore> m_frames;
    std::unique_ptr<MainView> m_view;
    std::unique_ptr<RetryCoordinator> m_retry;
    std::unique_ptr<ActivityCardModel> m_card;
    NoAnalysis m_analysis;
    std::unique_ptr<AnalyticsService> m_analytics;
    std::unique_ptr<AppState> m_appStateOwner;
    QList<TimelineActivity> m_activities;
    QString m_timelapse;

private slots:
    void initTestCase()
    {
        StorageManager& storage = m_fixture.open();
        m_appStateOwner = std::make_unique<AppState>(m_fixture.settings);
        m_frames = std::make_unique<FrameStore>(storage);
        const QDateTime start(QDate::currentDate(), QTime(9, 0));
        QList<qint64> ids;
        for (int k = 0; k <= 30; ++k)
            ids.append(m_frames->append(FramePattern::image(k, 640, 360), start.addSecs(10 * k), 0).value_or(0));
        m_frames->finishCurrentSegment();
        TimelineSeed seed(storage);
        const qint64 cardId = seed.cardOverCaptures(ids, start, start.addSecs(300), QStringLiteral("Writing the report"),
                                                    QStringLiteral("Work"),
                                                    QStringLiteral("Worked on **the report** in `gedit`."));
        QList<qint64> failedIds;
        for (int k = 0; k <= 3; ++k)
            failedIds.append(m_frames->append(FramePattern::image(k, 640, 360), start.addSecs(600 + 10 * k), 0).value_or(0));
        m_frames->finishCurrentSegment();
        seed.failedBatchOverCaptures(failedIds, start.addSecs(600), start.addSecs(900));

        // The card's timelapse, as the analysis renders it.
        VideoProcessingService video(m_frames.get(), m_fixture.appFolder() + QStringLiteral("/timelapses"));
        m_timelapse = video.generatePersistentTimelapseURL(start, QString::number(cardId));
        QVERIFY(!video.generateVideoFromScreenshots(storage.fetchScreenshotsInTimeRange(start.toSecsSinceEpoch(),
                                                                                          start.addSecs(300).toSecsSinceEpoch()),
                                                    m_timelapse, 2, true, {}));
        storage.updateTimelineCardVideoURL(cardId, m_timelapse);

        // Feedback reaches a recording client, so the thanks are drawn.
        m_analytics = std::make_unique<AnalyticsService>(m_fixture.settings);
        m_analytics->setClient(std::make_shared<RecordingAnalyticsClient>());
        MainView::Dependencies deps;
        deps.storage = &storage;
        deps.settings = &m_fixture.settings;
        deps.appState = m_appStateOwner.get();
        deps.analytics = m_analytics.get();
        m_view = std::make_unique<MainView>(deps);
        m_retry = std::make_unique<RetryCoordinator>(&m_analysis, &storage);
        m_card = std::make_unique<ActivityCardModel>(ActivityCardModel::Dependencies{
            m_view.get(), &storage, &m_fixture.settings, m_appStateOwner.get(), nullptr, m_retry.get(), m_analytics.get(), {},
            [] { return std::optional<QString>(QStringLiteral("log")); }});
        m_activities = TimelineActivity::build(storage.fetchTimelineCards(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(m_activities.size(), 2);
    }

    void inspectorShowsTheCardAndStoresEdits()
    {
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("cardInspector"), m_card.get());
        qml.setContextObject(QStringLiteral("retryCoordinator"), m_retry.get());
        m_view->selectTimelineActivity(m_activities[0]);
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Inspector/ActivityCardInspector.qml")), {},
                                    QSize(358, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(m_card->hasPreviewImage(), kWait);
        qml.saveScreenshot(QStringLiteral("inspector/card"));
        auto* title = qml.find(QStringLiteral("inspectorTitle"));
        QVERIFY(title);
        QCOMPARE(title->property("text").toString(), QStringLiteral("Writing the report"));
        QVERIFY(m_card->summaryHtml().contains(QStringLiteral("<strong>the report</strong>")));
        QVERIFY(qml.find(QStringLiteral("summaryText"))->property("text").toString().contains(QStringLiteral("the report")));

        // Rename through the field, recategorise through the picker.
        qml.click(title);
        QTRY_VERIFY(m_card->isEditingTitle());
        auto* field = qml.find(QStringLiteral("titleField"));
        field->setProperty("text", QStringLiteral("Writing the annual report"));
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QTRY_VERIFY(!m_card->isEditingTitle());
        // The picker takes the keys while it shows, on its first pill: Escape
        // closes it and the keys go to the button that opens it (what had
        // them, the title's field, has gone).
        m_card->toggleCategoryPicker();
        QTRY_VERIFY(qml.find(QStringLiteral("categoryPicker")) && qml.find(QStringLiteral("categoryPicker"))->isVisible());
        QTRY_VERIFY(qml.window()->activeFocusItem()
                    && qml.find(QStringLiteral("categoryPicker"))->isAncestorOf(qml.window()->activeFocusItem())
                    && qml.window()->activeFocusItem()->activeFocusOnTab());
        QTest::keyClick(qml.window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_card->showCategoryPicker());
        QTRY_VERIFY(qml.find(QStringLiteral("changeCategoryButton"))->hasActiveFocus());
        // Closed, it is gone from the accessibility tree.
        QTRY_VERIFY(!qml.find(QStringLiteral("categoryPicker")));
        m_card->toggleCategoryPicker();
        QTRY_VERIFY(qml.find(QStringLiteral("categoryPicker")) && qml.find(QStringLiteral("categoryPicker"))->isVisible());
        qml.saveScreenshot(QStringLiteral("inspector/category_picker"));
        m_card->pickCategory(QStringLiteral("Personal"));
        m_view->waitForCardWrites();
        const auto stored = m_fixture.storage().fetchTimelineCard(*m_activities[0].recordId);
        QCOMPARE(stored->title, QStringLiteral("Writing the annual report"));
        QCOMPARE(stored->category, QStringLiteral("Personal"));

        // The failed card: its retry control and no media.
        m_view->selectTimelineActivity(m_activities[1]);
        QTRY_VERIFY(m_card->isFailed());
        QTRY_VERIFY(qml.find(QStringLiteral("retryButton"))->isVisible());
        qml.saveScreenshot(QStringLiteral("inspector/failed_card"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A card with captures offers to play them; one without (its captures
    // purged, or never kept) shows no play button and plays nothing.
    void playButtonOnlyOnCardsWithARecordingAndAPictureSymbolWithoutOne()
    {
        const QDate yesterday = QDate::currentDate().addDays(-1);
        const QDateTime from(yesterday, QTime(10, 0)), to(yesterday, QTime(10, 30));
        TimelineSeed(m_fixture.storage()).card(from, to, QStringLiteral("Reading without captures"), QStringLiteral("Work"));
        // Its captures purged.
        for (const Screenshot& capture :
             m_fixture.storage().fetchScreenshotsInTimeRange(from.toSecsSinceEpoch(), to.toSecsSinceEpoch()))
            m_fixture.storage().markScreenshotsDeleted(capture.filePath);
        const QList<TimelineActivity> bare =
            TimelineActivity::build(m_fixture.storage().fetchTimelineCards(yesterday.toString(Qt::ISODate)));
        QCOMPARE(bare.size(), 1);

        QmlHarness qml;
        qml.setContextObject(QStringLiteral("cardInspector"), m_card.get());
        qml.setContextObject(QStringLiteral("retryCoordinator"), m_retry.get());
        m_view->selectTimelineActivity(m_activities[0]);
        QVERIFY(qml.load(QmlHarness::viewUrl(QStringLiteral("Inspector/ActivityCardInspector.qml")), {}, QSize(358, 760)));
        QTRY_VERIFY_WITH_TIMEOUT(m_card->hasPreviewImage(), kWait);
        QVERIFY(m_card->hasRecording());
        QTRY_VERIFY(qml.findItem(QStringLiteral("playButton")) && qml.findItem(QStringLiteral("playButton"))->isVisible());
        QQuickItem* placeholder = qml.findItem(QStringLiteral("previewPlaceholderSymbol"));
        QVERIFY(placeholder);
        QVERIFY(!placeholder->isVisible());

        QSignalSpy media(m_card.get(), &ActivityCardModel::mediaChanged);
        m_view->selectTimelineActivity(bare[0]);
        QTRY_VERIFY_WITH_TIMEOUT(media.count() >= 2, kWait); // the change of card, then the captures' answer
        QTest::qWait(200);
        QVERIFY(!m_card->hasRecording());
        QQuickItem* play = qml.findItem(QStringLiteral("playButton"));
        QVERIFY(!play || !play->isVisible());
        // The grey tile says what it stands for: the picture's symbol.
        QVERIFY(qml.findItem(QStringLiteral("previewPlaceholderSymbol"))->isVisible());
        qml.saveScreenshot(QStringLiteral("inspector/card_without_recording"));
        QVERIFY_NO_QML_WARNINGS(qml);
        m_view->selectTimelineActivity(m_activities[0]);
    }

    void slideshowPlaysAtFortyTimesAndTheScrubberSeeks()
    {
        QmlHarness qml;
        // The slideshow opens over the inspector, whose title row it covers.
        qml.allowTextOverlap(QStringLiteral("timeRangeText"), QStringLiteral("Writing the report"));
        qml.allowTextOverlap(QStringLiteral("Work"), QStringLiteral("Writing the report"));
        qml.setContextObject(QStringLiteral("cardInspector"), m_card.get());
        qml.setContextObject(QStringLiteral("retryCoordinator"), m_retry.get());
        m_view->selectTimelineActivity(m_activities[0]);
        QVERIFY2(qml.load(QmlHarness::viewUrl(QStringLiteral("Inspector/ActivityCardInspector.qml")), {}, QSize(1200, 800)),
                 qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        m_card->openSlideshow();
        QTRY_VERIFY_WITH_TIMEOUT(m_card->slideshow(), kWait);
        SlideshowPlaybackModel* show = m_card->slideshow();
        QCOMPARE(show->frameCount(), 31);
        QTRY_VERIFY_WITH_TIMEOUT(!show->currentImage().isNull(), kWait);
        auto* speed = qml.find(QStringLiteral("slideshowSpeed"));
        QVERIFY(speed);
        qml.click(speed);
        QTRY_COMPARE(show->speedLabel(), QStringLiteral("40x"));
        QTRY_VERIFY_WITH_TIMEOUT(show->currentIndex() >= 3, kWait);
        qml.saveScreenshot(QStringLiteral("inspector/slideshow"));

        // A press three quarters along the strip seeks there.
        auto* scrubber = qml.find(QStringLiteral("filmstripScrubber"));
        QVERIFY(scrubber);
        show->togglePlayPause();
        const QPointF at = scrubber->mapToScene(QPointF(30 + (scrubber->width() - 60) * 0.75, 60));
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, at.toPoint());
        QTRY_COMPARE(show->currentIndex(), 22);
        QCOMPARE(show->currentTime(), 220.0);
        QTRY_VERIFY_WITH_TIMEOUT(scrubber->property("model").value<QObject*>()->property("images").toList().size() >= 1, kWait);
        qml.saveScreenshot(QStringLiteral("inspector/slideshow_seeked"));
        m_card->closeSlideshow();
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void timelapsePlaysCyclesSpeedAndReachesTheEnd()
    {
        QmlHarness qml;
        QVERIFY2(qml.load(QmlHarness::viewUrl(QStringLiteral("Playback/VideoPlayerModal.qml")),
                          {{QStringLiteral("videoPath"), m_timelapse}, {QStringLiteral("title"), QStringLiteral("Writing")}},
                          QSize(900, 640)),
                 qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QVERIFY(qml.rootObject());
        auto* player = qml.rootObject()->property("model").value<VideoPlayerModel*>();
        QVERIFY(player && player->hasPlayer());
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 10, kWait);
        const double length = player->duration();
        player->cycleSpeed();
        player->cycleSpeed();
        QCOMPARE(player->speedBadge(), QStringLiteral("60x"));
        // Most of the way along, then play to the end.
        player->seek(length - 4);
        player->togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > length - 3.5, kWait);
        qml.saveScreenshot(QStringLiteral("inspector/timelapse"));
        QTRY_VERIFY_WITH_TIMEOUT(player->reachedEnd(), kWait);
        QVERIFY(player->currentTime() >= length - 0.6);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A timelapse whose file is gone says so instead of waiting on a spinner.
    void missingTimelapseSaysTheRecordingIsMissing()
    {
        QmlHarness qml;
        QVERIFY2(qml.load(QmlHarness::viewUrl(QStringLiteral("Playback/VideoPlayerModal.qml")),
                          {{QStringLiteral("videoPath"), m_timelapse + QStringLiteral(".gone.mp4")},
                           {QStringLiteral("title"), QStringLiteral("Writing")}},
                          QSize(900, 640)),
                 qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QQuickItem* missing = qml.findItem(QStringLiteral("videoMissing"));
        QVERIFY(missing);
        QTRY_VERIFY(missing->isVisible());
        QVERIFY(missing->property("text").toString().contains(QStringLiteral("missing")));
        // Nothing to play: no play button over the message.
        QTRY_VERIFY(!qml.findItem(QStringLiteral("videoPlayButton"))->isVisible());
        qml.saveScreenshot(QStringLiteral("inspector/timelapse_missing"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A thumbnail given the window's expansion state grows into the overlay,
    // which plays the timelapse on space and closes on Escape.
    void expandedPlayerOpensFromItsThumbnailPlaysAndCloses()
    {
        VideoExpansionState expansion;
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("videoExpansion"), &expansion);
        const QByteArray scene = QByteArray("import QtQuick\nimport \"")
            + QmlHarness::viewUrl(QStringLiteral("Playback")).toString().toUtf8() + QByteArray("\"\n") + R"(
Item {
    property string videoPath
    property date start
    property date end
    VideoThumbnail {
        objectName: "thumbnail"
        x: 40; y: 300; width: 320; height: 200
        videoPath: parent.videoPath
        title: "Writing the report"
        startTime: parent.start
        endTime: parent.end
        expansionState: videoExpansion
        heroHost: overlay
    }
    VideoExpansionOverlay { id: overlay; objectName: "overlay"; anchors.fill: parent; expansionState: videoExpansion }
}
)";
        const QDateTime start(QDate::currentDate(), QTime(9, 0));
        QVERIFY2(qml.loadText(scene, {{QStringLiteral("videoPath"), m_timelapse},
                                      {QStringLiteral("start"), start},
                                      {QStringLiteral("end"), start.addSecs(300)}},
                              QSize(1000, 800)),
                 qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        auto* thumbnail = qml.find(QStringLiteral("thumbnail"));
        auto* overlay = qml.find(QStringLiteral("overlay"));
        QVERIFY(thumbnail && overlay);
        QVERIFY(!overlay->isVisible());
        // The still comes from the thumbnail service.
        QTRY_VERIFY_WITH_TIMEOUT(thumbnail->findChild<VideoThumbnailModel*>()->hasImage(), kWait);
        qml.saveScreenshot(QStringLiteral("inspector/video_thumbnail"));

        qml.click(thumbnail);
        QTRY_VERIFY(expansion.isExpanded());
        QCOMPARE(expansion.videoURL(), m_timelapse);
        QCOMPARE(expansion.title(), QStringLiteral("Writing the report"));
        QCOMPARE(expansion.thumbnailFrame(), QRectF(40, 300, 320, 200));
        QCOMPARE(expansion.containerSize(), QSizeF(1000, 800));
        QVERIFY(overlay->isVisible());
        QCOMPARE(thumbnail->opacity(), 0.0);
        auto* player = overlay->property("model").value<VideoPlayerModel*>();
        QVERIFY(player && player->hasPlayer());
        QVERIFY(!player->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 10, kWait);

        QTest::keyClick(qml.window(), Qt::Key_Space);
        QTRY_VERIFY(player->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player->currentTime() > 1, kWait);
        qml.saveScreenshot(QStringLiteral("inspector/expanded_player"));
        // Shift-space passes on.
        QTest::keyClick(qml.window(), Qt::Key_Space, Qt::ShiftModifier);
        QVERIFY(player->isPlaying());

        QTest::keyClick(qml.window(), Qt::Key_Escape);
        QTRY_VERIFY(!overlay->isVisible());
        QVERIFY(!expansion.isExpanded());
        QVERIFY(!player->hasPlayer() && !player->isPlaying());
        QCOMPARE(thumbnail->opacity(), 1.0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void inspectorInBothAppearances()
    {
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("cardInspector"), m_card.get());
        qml.setContextObject(QStringLiteral("retryCoordinator"), m_retry.get());
        m_view->selectTimelineActivity(m_activities[0]);
        QVERIFY2(qml.load(QmlHarness::viewUrl(QStringLiteral("Inspector/ActivityCardInspector.qml")), {}, QSize(358, 760)),
                 qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(m_card->hasPreviewImage(), kWait);
        auto* title = qml.find(QStringLiteral("inspectorTitle"));
        QCOMPARE(title->property("color").value<QColor>(), QColor(Qt::black));
        ThemeSingleton::instance().setDark(true);
        auto undark = qScopeGuard([] { ThemeSingleton::instance().setDark(false); });
        // The column's own fill, as in the window.
        qml.window()->setColor(ThemeSingleton::instance().value(QStringLiteral("panelSolid")).value<QColor>());
        QTRY_COMPARE(title->property("color").value<QColor>(), QColor(Qt::white));
        QCOMPARE(qml.find(QStringLiteral("timeRangePill"))->property("color").value<QColor>(), QColor(0x49, 0x4B, 0x5B));
        qml.saveScreenshot(QStringLiteral("inspector/card_dark"));
        // Reached from the keyboard, the hover-only edit button shows, ringed.
        auto* edit = qml.find(QStringLiteral("editTitleButton"));
        QCOMPARE(edit->opacity(), 0.001);
        edit->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(edit->opacity(), 1.0);
        qml.saveScreenshot(QStringLiteral("inspector/card_focus_dark"));
        m_card->rate(QStringLiteral("down"));
        QTRY_VERIFY(qml.find(QStringLiteral("feedbackModal")) && qml.find(QStringLiteral("feedbackModal"))->isVisible());
        qml.saveScreenshot(QStringLiteral("inspector/feedback_dark"));
        ThemeSingleton::instance().setDark(false);
        qml.window()->setColor(Qt::white);
        QTRY_COMPARE(title->property("color").value<QColor>(), QColor(Qt::black));
        qml.saveScreenshot(QStringLiteral("inspector/feedback_light"));
        qml.find(QStringLiteral("feedbackMessage"))->forceActiveFocus(Qt::TabFocusReason);
        qml.saveScreenshot(QStringLiteral("inspector/feedback_focus_light"));
        m_card->submitFeedback(QStringLiteral("The summary missed the budget review."));
        QTRY_COMPARE(m_card->feedbackMode(), QStringLiteral("thanks"));
        qml.saveScreenshot(QStringLiteral("inspector/feedback_thanks"));
        m_card->closeFeedback();
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

// Timelapses play through the FFmpeg back end, chosen before the
// application object exists, as the program does.
int main(int argc, char** argv)
{
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QGuiApplication app(argc, argv);
    InspectorViewsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_x11_inspector_views.moc"
