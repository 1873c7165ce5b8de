// The timelapse players' state without a window: the expansion state of the
// window's overlay, the player model's sheet rules, the usage events of a
// watched timelapse, and the thumbnail's requests, of which only the newest
// is shown.

#include "Views/Playback/VideoExpansionState.h"
#include "Views/Playback/VideoPlaybackAnalytics.h"
#include "Views/Playback/VideoPlayerModel.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Views/Playback/VideoThumbnailModel.h"
#include "helpers/RecordingAnalyticsClient.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

QDateTime at(int hour, int minute) { return QDateTime(QDate(2026, 3, 2), QTime(hour, minute)); }

struct AnalyticsEnvironment {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock;
    AnalyticsService analytics{settings, &clock};
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    AnalyticsEnvironment() { analytics.setClient(client); }
    QStringList captured() const
    {
        QStringList names;
        for (const QString& call : client->calls())
            if (call.startsWith(QLatin1String("capture:")))
                names.append(call.mid(8));
        return names;
    }
};

} // namespace

class VideoPlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void expandStoresTheVideoAndCollapseForgetsIt()
    {
        VideoExpansionState state;
        QVERIFY(!state.isVisible());
        const QRectF frame(40, 300, 320, 200);
        state.expand(QStringLiteral("/t/a.mp4"), std::optional<QString>(QStringLiteral("Report")), at(9, 5), at(9, 20),
                     frame, QSizeF(1000, 800));
        QVERIFY(state.isExpanded() && state.isVisible());
        QCOMPARE(state.animationPhase(), VideoExpansionState::AnimationPhase::expanded);
        QCOMPARE(state.heroId(), QStringLiteral("heroVideo_/t/a.mp4"));
        QCOMPARE(state.scrubberURL(), QUrl(QStringLiteral("file:///t/a.mp4")));
        QCOMPARE(state.cardSize(), QSizeF(900, 720));
        QCOMPARE(state.scrimOpacity(), 0.7);
        state.setHoveringVideo(true);

        state.collapse();
        QVERIFY(!state.isExpanded() && !state.isVisible());
        QCOMPARE(state.animationPhase(), VideoExpansionState::AnimationPhase::collapsed);
        QVERIFY(state.videoURL().isEmpty() && state.heroId().isEmpty() && !state.hasTitle());
        QVERIFY(!state.startTime().isValid() && !state.endTime().isValid());
        // What the overlay measured stays.
        QCOMPARE(state.thumbnailFrame(), frame);
        QCOMPARE(state.containerSize(), QSizeF(1000, 800));
        QVERIFY(state.isHoveringVideo());
        QCOMPARE(state.scrimOpacity(), 0.0);
    }

    void headerNeedsATitleOrBothTimes_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("hasStart");
        QTest::addColumn<bool>("hasEnd");
        QTest::addColumn<bool>("header");
        QTest::newRow("title only") << QStringLiteral("Report") << false << false << true;
        QTest::newRow("both times") << QString() << true << true << true;
        QTest::newRow("one time") << QString() << true << false << false;
        QTest::newRow("nothing") << QString() << false << false << false;
    }
    void headerNeedsATitleOrBothTimes()
    {
        QFETCH(QString, title);
        QFETCH(bool, hasStart);
        QFETCH(bool, hasEnd);
        QFETCH(bool, header);
        const QDateTime start = hasStart ? at(9, 5) : QDateTime();
        const QDateTime end = hasEnd ? at(9, 20) : QDateTime();
        QCOMPARE(VideoPlayerModel::showsHeader(title, start, end), header);
        VideoExpansionState state;
        state.expand(QStringLiteral("/t/a.mp4"), title, start, end, {}, {});
        QCOMPARE(state.showsHeader(), header);
        QCOMPARE(state.timeRange().isEmpty(), !(hasStart && hasEnd));
    }

    void phasesHaveTheirLook()
    {
        using Phase = VideoExpansionState::AnimationPhase;
        const auto flying = VideoExpansionState::appearance(Phase::flying);
        QCOMPARE(flying.scrimOpacity, 0.5);
        QCOMPARE(flying.headerOffset, -5.0);
        QCOMPARE(flying.scrubberOpacity, 0.3);
        const auto lifting = VideoExpansionState::appearance(Phase::lifting);
        QCOMPARE(lifting.scrimOpacity, 0.1);
        QCOMPARE(lifting.scrubberOffset, 20.0);
        const auto expanded = VideoExpansionState::appearance(Phase::expanded);
        QCOMPARE(expanded.headerOpacity, 1.0);
        QCOMPARE(expanded.scrubberOffset, 0.0);
    }

    void sheetAndBoxSizes()
    {
        QCOMPARE(VideoPlayerModel::sheetSize(QSizeF()), QSizeF(720, 540));
        QCOMPARE(VideoPlayerModel::sheetSize(QSizeF(1000, 800)), QSizeF(900, 720));
        VideoPlayerModel model;
        const QSizeF wide = model.fittedSize(800, 400);
        QVERIFY(qAbs(wide.width() - 711.1) < 0.1 && wide.height() == 400);
        QCOMPARE(model.fittedSize(400, 800), QSizeF(400, 225));
    }

    void cleanupDropsThePlayerButKeepsThePlayState()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.mp4"));
        QFile(file).open(QIODevice::WriteOnly);
        VideoPlayerModel model;
        model.setupPlayer(file);
        QVERIFY(model.hasPlayer() && model.hasScrubberURL());
        QCOMPARE(model.source(), QUrl::fromLocalFile(file));
        model.togglePlayPause();
        model.cleanup();
        QVERIFY(!model.hasPlayer());
        QVERIFY(model.isPlaying());
        // A missing file: no player, but the scrubber's URL still parses.
        model.setupPlayer(dir.filePath(QStringLiteral("gone.mp4")));
        QVERIFY(!model.hasPlayer() && model.hasScrubberURL());
    }

    void sheetReportsStartsPausesSpeedsAndTheEnd()
    {
        AnalyticsEnvironment env;
        VideoPlayerModel model;
        VideoPlaybackAnalytics events;
        events.setService(&env.analytics);
        events.setPlayer(&model);
        model.cycleSpeed(); // before the sheet: nothing
        model.cycleSpeed();
        model.cycleSpeed();
        events.sheetOpened(true);
        model.cycleSpeed(); // before the first start: nothing
        model.cycleSpeed();
        model.cycleSpeed();
        model.togglePlayPause();
        model.togglePlayPause();
        model.togglePlayPause();
        model.cycleSpeed();
        model.playerLoaded(0, 0, 0);
        events.sheetClosed();
        QCOMPARE(env.captured(), (QStringList{QStringLiteral("video_modal_opened"), QStringLiteral("video_play_started"),
                                              QStringLiteral("video_paused"), QStringLiteral("video_resumed"),
                                              QStringLiteral("video_playback_speed_changed"),
                                              QStringLiteral("video_completed")}));
        const QVariantMap opened = env.client->propertiesOf(QStringLiteral("video_modal_opened")).first();
        QCOMPARE(opened.value(QStringLiteral("source")).toString(), QStringLiteral("activity_card"));
        QCOMPARE(opened.value(QStringLiteral("duration_bucket")).toString(), QStringLiteral("0-15s"));
        QCOMPARE(env.client->propertiesOf(QStringLiteral("video_play_started")).first().value(QStringLiteral("speed")).toString(),
                 QStringLiteral("1.0x"));
        QCOMPARE(env.client->propertiesOf(QStringLiteral("video_playback_speed_changed")).first().value(QStringLiteral("speed")).toString(),
                 QStringLiteral("2.0x"));
        const QVariantMap done = env.client->propertiesOf(QStringLiteral("video_completed")).first();
        QCOMPARE(done.value(QStringLiteral("watch_time_bucket")).toString(), QStringLiteral("0-15s"));
        QCOMPARE(done.value(QStringLiteral("completion_pct_bucket")).toString(), QStringLiteral("0-25%"));
    }

    void seeksAreAllCarriedOutButReportedTwiceASecondAtMost()
    {
        AnalyticsEnvironment env;
        VideoPlayerModel model;
        VideoPlaybackAnalytics events;
        events.setService(&env.analytics);
        events.setPlayer(&model);
        events.sheetOpened(false);
        model.playerLoaded(120, 1920, 1080);
        events.seekRequested(20);
        env.clock.advance(0.1);
        events.seekRequested(70);
        env.clock.advance(0.1);
        events.seekRequested(90);
        QCOMPARE(model.currentTime(), 90.0);
        QCOMPARE(env.client->named(QStringLiteral("seek_performed")).size(), 1);
        const QVariantMap first = env.client->propertiesOf(QStringLiteral("seek_performed")).first();
        QCOMPARE(first.value(QStringLiteral("from_s_bucket")).toString(), QStringLiteral("0-15s"));
        QCOMPARE(first.value(QStringLiteral("to_s_bucket")).toString(), QStringLiteral("15-60s"));
        env.clock.advance(0.5);
        events.seekRequested(10);
        QCOMPARE(env.client->named(QStringLiteral("seek_performed")).size(), 2);
        QCOMPARE(env.client->propertiesOf(QStringLiteral("video_modal_opened")).first().value(QStringLiteral("source")).toString(),
                 QStringLiteral("unknown"));
    }

    void overlayReportsItsOpening()
    {
        AnalyticsEnvironment env;
        VideoPlaybackAnalytics events;
        events.setService(&env.analytics);
        events.overlayOpened(true);
        const QVariantMap opened = env.client->propertiesOf(QStringLiteral("video_modal_opened")).first();
        QCOMPARE(opened.value(QStringLiteral("source")).toString(), QStringLiteral("hero_animation"));
        QCOMPARE(opened.value(QStringLiteral("animation_type")).toString(), QStringLiteral("hero"));
    }

    void thumbnailShowsOnlyTheNewestRequest()
    {
        QList<std::pair<QSizeF, VideoThumbnailModel::Completion>> pending;
        VideoThumbnailModel model;
        model.setFetcher([&](const QString&, QSizeF size, VideoThumbnailModel::Completion done) {
            pending.append({size, std::move(done)});
        });
        model.setVideoURL(QStringLiteral("/t/a.mp4"));
        model.classBegin();
        model.componentComplete();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].first, QSizeF(1, 1)); // no size yet: 1 x 1
        model.setWidth(300);
        model.setWidth(320);
        QCOMPARE(pending.size(), 3);
        model.setHeight(200); // height alone: no request
        QCOMPARE(pending.size(), 3);
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage blue(4, 4, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        pending[2].second(blue);
        pending[1].second(red); // older, arriving last
        QCOMPARE(model.image().pixelColor(0, 0), QColor(Qt::blue));
        // Another video clears the still at once.
        model.setVideoURL(QStringLiteral("/t/b.mp4"));
        QVERIFY(!model.hasImage());
        QCOMPARE(pending.size(), 4);
        QCOMPARE(pending[3].first, QSizeF(320, 200));
        pending[3].second(std::nullopt);
        QVERIFY(!model.hasImage());
    }
};

QTEST_GUILESS_MAIN(VideoPlaybackTest)
#include "tst_video_playback.moc"
