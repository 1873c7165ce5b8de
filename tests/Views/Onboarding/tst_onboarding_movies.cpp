// The two welcome movies as committed: real H.264 files of the expected size
// and length that decode from first to last frame; how a movie is found
// among the resources and when its playhead counts as at the end; and that
// once the quit has been asked for a playing movie is left as it is (never
// paused or destroyed, which waits for its render thread; the process ends
// after its orderly steps instead) and none starts.

#include "helpers/TestPaths.h"

#include "Platform/ApplicationQuit.h"
#include "Platform/VideoCodec.h"
#include "Views/Onboarding/MoviePlayback.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString moviePath(const QString& name) { return TestPaths::source("/../resources/movies/") + name + u".mp4"_qs; }
} // namespace

class OnboardingMoviesTest : public QObject {
    Q_OBJECT

private slots:
    void moviesAreShortH264Files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("seconds");
        QTest::newRow("launch") << u"OmbrixAnimation"_qs << 3.0;
        QTest::newRow("intro") << u"OmbrixOnboarding"_qs << 5.0;
    }

    void moviesAreShortH264Files()
    {
        QFETCH(QString, name);
        QFETCH(double, seconds);
        const auto info = probeVideoFile(moviePath(name));
        QVERIFY(info);
        QCOMPARE(info->codecName, u"h264"_qs);
        QCOMPARE(info->width, 1280);
        QCOMPARE(info->height, 720);
        QVERIFY(info->frameRate > 0);
        QVERIFY2(qAbs(info->frameCount / info->frameRate - seconds) < 0.1,
                 qPrintable(QString::number(info->frameCount / info->frameRate)));
        // Small enough to live in the program.
        QVERIFY(QFileInfo(moviePath(name)).size() < 1024 * 1024);

        const auto reader = VideoReader::open(moviePath(name));
        QVERIFY(reader);
        const auto first = reader->frame(0);
        const auto last = reader->frame(info->frameCount - 1);
        QVERIFY(first && !first->isNull());
        QVERIFY(last && !last->isNull());
        QCOMPARE(last->size(), QSize(1280, 720));
        QVERIFY(*first != *last); // it moves
        QVERIFY(!reader->frame(info->frameCount + 5));
    }

    void theProgramCarriesBothMovies()
    {
        QVERIFY(MovieResources::resolve(MovieResources::defaultRoot(), {u"OmbrixAnimation.mp4"_qs}));
        QVERIFY(MovieResources::resolve(MovieResources::defaultRoot(),
                                        MovieResources::introCandidates(u"OmbrixOnboarding"_qs)));
        QVERIFY(!MovieResources::resolve(MovieResources::defaultRoot(), MovieResources::introCandidates(u"Nothing"_qs)));
    }

    void introMovieIsLookedUpInOrder()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath(u"Videos"_qs);
        const auto touch = [&](const QString& relative) {
            QFile file(QDir(root.path()).filePath(relative));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        const auto found = [&] {
            const auto url = MovieResources::resolve(root.path(), MovieResources::introCandidates(u"Intro"_qs));
            return url ? QDir(root.path()).relativeFilePath(url->toLocalFile()) : QString();
        };
        QCOMPARE(found(), QString());
        touch(u"Videos/Intro.mov"_qs);
        QCOMPARE(found(), u"Videos/Intro.mov"_qs);
        touch(u"Intro.mov"_qs);
        QCOMPARE(found(), u"Intro.mov"_qs);
        touch(u"Videos/Intro.mp4"_qs);
        QCOMPARE(found(), u"Videos/Intro.mp4"_qs);
        touch(u"Intro.mp4"_qs);
        QCOMPARE(found(), u"Intro.mp4"_qs);
    }

    void nearEndIsTheLastThreeTenthsBeforeTheEnd_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("nearEnd");
        QTest::newRow("middle") << 1.5 << 3.0 << false;
        QTest::newRow("just before the window") << 2.69 << 3.0 << false;
        QTest::newRow("window opens") << 2.7 << 3.0 << true;
        QTest::newRow("inside") << 2.95 << 3.0 << true;
        QTest::newRow("at the end") << 3.0 << 3.0 << false;
        QTest::newRow("past the end") << 3.2 << 3.0 << false;
        QTest::newRow("no length") << 0.0 << 0.0 << false;
        QTest::newRow("unknown length") << 0.1 << qQNaN() << false;
    }

    void nearEndIsTheLastThreeTenthsBeforeTheEnd()
    {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(bool, nearEnd);
        QCOMPARE(MovieResources::isNearEnd(position, duration), nearEnd);
    }

    // Last: the quit, once asked for, stays asked for in this process.
    void onceTheQuitIsAskedForAPlayingMovieIsLeftAndNoneStarts()
    {
        LaunchVideoPlayback playing;
        playing.setResourceRoot(TestPaths::source("/../resources/movies"));
        playing.setupVideo();
        QVERIFY(playing.hasPlayer());
        QTRY_VERIFY_WITH_TIMEOUT(playing.currentRate() > 0, 10000);
        QSignalSpy released(&playing, &MoviePlayback::playerReleased);
        auto* player = playing.findChild<QMediaPlayer*>();
        QVERIFY(player);
        QSignalSpy states(player, &QMediaPlayer::playbackStateChanged);

        ApplicationQuit::request();
        QVERIFY(!ApplicationQuit::mustEndProcess());
        playing.pauseFromOutside(); // the window hides as the program quits
        playing.cleanup();
        QVERIFY(!playing.hasPlayer());
        QTest::qWait(200);
        QCOMPARE(released.size(), 0); // left running, not destroyed
        QCOMPARE(states.size(), 0);   // nor paused
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        // The way out ends the process, naming nothing as still running.
        QVERIFY(ApplicationQuit::mustEndProcess());

        IntroVideoPlayback intro;
        intro.setResourceRoot(TestPaths::source("/../resources/movies"));
        intro.setVideoName(u"OmbrixOnboarding"_qs);
        QSignalSpy started(&intro, &IntroVideoPlayback::playbackStarted);
        intro.setupVideo();
        playing.setupVideo();
        QVERIFY(!intro.hasPlayer());
        QVERIFY(!playing.hasPlayer());
        QCOMPARE(started.size(), 0);
    }
};

QTEST_GUILESS_MAIN(OnboardingMoviesTest)
#include "tst_onboarding_movies.moc"
