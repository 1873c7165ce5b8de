#include "System/AppState.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/RecordingPrivacy.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Platform/X11ScreenCapturer.h"
#include "helpers/StorageFixture.h"
#include "helpers/X11Resolution.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QProcess>
#include <QTest>

namespace {

// A recorder over the real X server, capturing every second at 720 pixels
// into a fresh storage.
struct X11Recording {
    StorageFixture f;
    std::unique_ptr<X11ScreenCapturer> capturer;
    std::unique_ptr<FrameStore> frames;
    std::unique_ptr<AppState> appState;

    X11Recording()
    {
        f.open();
        f.settings.setValue(QStringLiteral("screenshotIntervalSeconds"), 1);
        f.settings.setValue(QStringLiteral("captureHeightPixels"), 720);
        capturer = X11ScreenCapturer::open();
        frames = std::make_unique<FrameStore>(f.storage());
        appState = std::make_unique<AppState>(f.settings);
    }
    std::unique_ptr<ScreenRecorder> makeRecorder()
    {
        ScreenRecorder::Dependencies deps;
        deps.capturer = capturer.get();
        deps.frameStore = frames.get();
        deps.settings = &f.settings;
        deps.appState = appState.get();
        return std::make_unique<ScreenRecorder>(deps, true);
    }
    QList<Screenshot> rows() { return f.storage().fetchScreenshotsInTimeRange(0, std::numeric_limits<qint32>::max()); }
    void stop(ScreenRecorder& recorder)
    {
        appState->setIsRecording(false);
        QTRY_COMPARE(recorder.state(), ScreenRecorder::State::idle);
        recorder.waitForIdle();
    }
};

} // namespace

// The recorder against a real X server: real grabs, real windows, real segments.
class X11ScreenRecorderTests : public QObject {
    Q_OBJECT

private slots:
    void recordsTheScreenWithoutBlockedWindows()
    {
        X11Recording r;
        QVERIFY(r.capturer);
        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers({QStringLiteral("OmbrixSecret")}, r.f.settings);

        QProcess secret;
        secret.start(QStringLiteral("xterm"), {QStringLiteral("-class"), QStringLiteral("OmbrixSecret"), QStringLiteral("-bg"),
                                               QStringLiteral("red"), QStringLiteral("-geometry"), QStringLiteral("60x20+300+200"),
                                               QStringLiteral("-e"), QStringLiteral("sleep 60")});
        QVERIFY(secret.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto content = r.capturer->shareableContent();
                return content && std::any_of(content->windows.begin(), content->windows.end(), [](const CaptureWindow& w) {
                           return w.application.identifier == QLatin1String("OmbrixSecret");
                       });
            }(),
            15000);
        QTest::qWait(300); // let it paint

        {
            const auto recorder = r.makeRecorder();
            r.appState->setIsRecording(true);
            QTRY_VERIFY_WITH_TIMEOUT(r.rows().size() >= 2, 8000);
            r.stop(*recorder);

            const auto shots = r.rows();
            QVERIFY(shots.first().idleSecondsAtCapture.has_value());
            const QImage frame = *r.frames->image(shots.last());
            QCOMPARE(frame.height(), 720);
            QCOMPARE(frame.width() % 2, 0);
            // The xterm covered (300..~660, 200..~480) on a 1920×1080 screen.
            const double scale = 720.0 / 1080.0;
            const QRgb inside = frame.pixel(int(400 * scale), int(300 * scale));
            QVERIFY2(!(qRed(inside) > 200 && qGreen(inside) < 60), "a blocked window reached the stored frame");
        }
        secret.kill();
        secret.waitForFinished();
    }

    // A new resolution keeps the display's id: the recorder must notice the
    // geometry change and grab the display's new rectangle.
    void followsAResolutionChangeWhileRecording()
    {
        QVERIFY(X11Resolution::set(QSize(1280, 1024)));
        auto restore = qScopeGuard([] { X11Resolution::set(QSize(1920, 1080)); });
        X11Recording r;
        QVERIFY(r.capturer);
        QTRY_COMPARE_WITH_TIMEOUT(r.capturer->displays().value(0).frame, QRect(0, 0, 1280, 1024), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024), 5000);

        const auto recorder = r.makeRecorder();
        recorder->followScreens(qGuiApp);
        r.appState->setIsRecording(true);
        auto newestWidth = [&] {
            const auto shots = r.rows();
            const auto newest = std::max_element(shots.begin(), shots.end(),
                                                 [](const Screenshot& a, const Screenshot& b) { return a.id < b.id; });
            return newest == shots.end() ? 0 : r.frames->image(*newest).value_or(QImage()).width();
        };
        QTRY_COMPARE_WITH_TIMEOUT(newestWidth(), 900, 8000); // 720 high at 5:4

        QVERIFY(X11Resolution::set(QSize(1920, 1080)));
        QTRY_COMPARE_WITH_TIMEOUT(newestWidth(), 1280, 10000); // 720 high at 16:9
        r.stop(*recorder);
    }
};

QTEST_MAIN(X11ScreenRecorderTests)
#include "tst_x11_screen_recorder.moc"
