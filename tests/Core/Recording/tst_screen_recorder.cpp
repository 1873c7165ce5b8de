#include "App/AppState.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/RecordingPrivacy.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Platform/SessionEvents.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QMutex>
#include <QPainter>
#include <QTest>

namespace {

// A desktop of one 1600×1000 display painted in a known colour, with windows
// the test places (drawn into every grab in their colour).
class FakeCapturer final : public ScreenCapturer {
public:
    mutable QMutex mutex;
    Access accessValue = Access::Granted;
    QList<CaptureDisplay> displays{{5, QRect(0, 0, 1600, 1000), true, QStringLiteral("main")}};
    QList<QPair<CaptureWindow, QColor>> windows;
    std::optional<CaptureApplication> front;
    bool windowListReadable = true;
    std::optional<double> idle = 95.7;
    int grabs = 0;

    Access access() override { QMutexLocker l(&mutex); return accessValue; }
    std::optional<ShareableContent> shareableContent() override
    {
        QMutexLocker l(&mutex);
        if (!windowListReadable)
            return std::nullopt;
        ShareableContent content;
        content.displays = displays;
        for (const auto& [window, colour] : windows) {
            content.windows.append(window);
            content.applications.append(window.application);
        }
        return content;
    }
    QImage grabDisplay(const CaptureDisplay& display) override
    {
        QMutexLocker l(&mutex);
        ++grabs;
        QImage image(display.frame.size(), QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        QPainter p(&image);
        for (const auto& [window, colour] : windows)
            p.fillRect(window.frame.translated(-display.frame.topLeft()), colour);
        return image;
    }
    std::optional<CaptureApplication> frontmostApplication() override { QMutexLocker l(&mutex); return front; }
    std::optional<QPoint> pointerPosition() override { return QPoint(10, 10); }
    std::optional<double> idleSeconds() override { QMutexLocker l(&mutex); return idle; }
};

struct RecorderFixture {
    StorageFixture f;
    FakeCapturer capturer;
    std::unique_ptr<FrameStore> frames;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ScreenRecorder> recorder;
    QStringList notices;

    RecorderFixture()
    {
        f.open();
        f.settings.setValue(QStringLiteral("screenshotIntervalSeconds"), 1);
        f.settings.setValue(QStringLiteral("captureHeightPixels"), 720);
        frames = std::make_unique<FrameStore>(f.storage());
        appState = std::make_unique<AppState>(f.settings);
        appState->enablePersistence();
    }
    ~RecorderFixture()
    {
        recorder.reset();
        frames.reset();
    }
    ScreenRecorder& make()
    {
        ScreenRecorder::Dependencies deps;
        deps.capturer = &capturer;
        deps.frameStore = frames.get();
        deps.settings = &f.settings;
        deps.appState = appState.get();
        deps.postPermissionNotice = [this](const QString& reason) { notices.append(reason); };
        deps.wakeResumeDelay = std::chrono::milliseconds(50);
        deps.unlockResumeDelay = std::chrono::milliseconds(50);
        deps.setupRetryUnit = std::chrono::milliseconds(20);
        recorder = std::make_unique<ScreenRecorder>(deps, true);
        return *recorder;
    }
    int rows()
    {
        return f.storage().pool().read(
            [](Connection& db) { return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM screenshots")).toInt(); });
    }
    QImage lastFrame()
    {
        recorder->stop();
        recorder->waitForIdle();
        // The newest row: captures within one second share their time.
        const auto shots = f.storage().fetchScreenshotsInTimeRange(0, std::numeric_limits<qint32>::max());
        const auto newest = std::max_element(shots.begin(), shots.end(),
                                             [](const Screenshot& a, const Screenshot& b) { return a.id < b.id; });
        return newest == shots.end() ? QImage() : frames->image(*newest).value_or(QImage());
    }
};

} // namespace

class ScreenRecorderTests : public QObject {
    Q_OBJECT

private slots:
    void recordsAtTheCaptureHeightWhileTheFlagIsOn()
    {
        RecorderFixture r;
        CrashReporterScope reporter;
        ScreenRecorder& recorder = r.make();
        QCOMPARE(recorder.state(), ScreenRecorder::State::idle);
        r.appState->setIsRecording(true);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), ScreenRecorder::State::capturing, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= 1, 3000); // the first capture is taken at once
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= 2, 5000);

        const auto shots = r.f.storage().fetchScreenshotsInTimeRange(0, std::numeric_limits<qint32>::max());
        QCOMPARE(shots.first().idleSecondsAtCapture, std::optional<qint64>(95));
        r.appState->setIsRecording(false);
        QTRY_COMPARE(recorder.state(), ScreenRecorder::State::idle);
        recorder.waitForIdle();
        const QImage frame = *r.frames->image(shots.first());
        QCOMPARE(frame.size(), QSize(1152, 720));
        QCOMPARE(r.f.settings.boolValue(QStringLiteral("isRecording")), std::optional<bool>(false));
        QVERIFY(!reporter->withMessage(QStringLiteral("idle → starting (user/system start)")).isEmpty());
        QVERIFY(!reporter->withMessage(QStringLiteral("starting → capturing (capture started)")).isEmpty());
        QVERIFY(!reporter->withMessage(QStringLiteral("capturing → idle (stopped)")).isEmpty());
    }

    void blockedApplicationsNeverReachTheDisk()
    {
        RecorderFixture r;
        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers({QStringLiteral("org.example.vault")}, r.f.settings);
        const CaptureApplication vault{QStringLiteral("org.example.Vault"), QStringLiteral("Vault"), 7};
        const CaptureApplication editor{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 8};
        r.capturer.windows = {{CaptureWindow{1, QRect(100, 100, 400, 300), vault, {}}, Qt::red},
                              {CaptureWindow{2, QRect(900, 500, 300, 200), editor, {}}, Qt::green}};
        r.capturer.front = editor;
        ScreenRecorder& recorder = r.make();
        r.appState->setIsRecording(true);
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= 1, 5000);
        // Unfocused but visible: its rectangle is painted over, the rest is kept.
        QImage frame = r.lastFrame();
        const double scale = 720.0 / 1000.0;
        const QRgb inVault = frame.pixel(int(300 * scale), int(250 * scale));
        QVERIFY2(qRed(inVault) < 60, "the blocked window's pixels reached the stored frame");
        QVERIFY(qGreen(frame.pixel(int(1050 * scale), int(600 * scale))) > 180);

        // Focused: the placeholder replaces the screen.
        r.capturer.front = vault;
        const int before = r.rows();
        recorder.start();
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() > before, 5000);
        frame = r.lastFrame();
        QCOMPARE(frame.size(), QSize(1152, 720));
        QVERIFY(qBlue(frame.pixel(5, 5)) < 40); // not the desktop's blue

        // A window list that cannot be read fails closed: the placeholder is stored.
        r.capturer.front = editor;
        recorder.start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), ScreenRecorder::State::capturing, 5000);
        r.capturer.windowListReadable = false;
        const int rowsBefore = r.rows();
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() > rowsBefore + 1, 5000);
        frame = r.lastFrame();
        QVERIFY(qBlue(frame.pixel(5, 5)) < 40);
        QVERIFY(qRed(frame.pixel(int(300 * scale), int(250 * scale))) < 60);
    }

    void sleepPausesAndWakeResumes()
    {
        RecorderFixture r;
        SessionEvents events(QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")));
        ScreenRecorder& recorder = r.make();
        recorder.connectSessionEvents(&events);
        r.appState->setIsRecording(true);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), ScreenRecorder::State::capturing, 5000);

        emit events.willSleep();
        QTRY_COMPARE(recorder.state(), ScreenRecorder::State::paused);
        recorder.waitForIdle();
        QCOMPARE(r.frames->activeSegmentPath(), std::nullopt); // the segment was closed
        emit events.didWake();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.state(), ScreenRecorder::State::capturing, 5000);

        emit events.screenLocked();
        QTRY_COMPARE(recorder.state(), ScreenRecorder::State::paused);
        r.appState->setIsRecording(false); // turned off while paused: no resume
        emit events.screenUnlocked();
        QTest::qWait(200);
        QCOMPARE(recorder.state(), ScreenRecorder::State::idle);
    }

    void unsupportedSessionTurnsTheFlagOffWithoutSavingIt()
    {
        RecorderFixture r;
        r.capturer.accessValue = ScreenCapturer::Access::Unsupported;
        ScreenRecorder& recorder = r.make();
        r.appState->setIsRecording(true);
        QTRY_COMPARE(r.notices, QStringList{QStringLiteral("setupCapture")});
        QTRY_VERIFY(!r.appState->isRecording());
        QCOMPARE(r.f.settings.boolValue(QStringLiteral("isRecording")), std::optional<bool>(true));
        QCOMPARE(recorder.state(), ScreenRecorder::State::idle);
    }

    void noDisplayIsRetriedThenGivenUp()
    {
        RecorderFixture r;
        r.capturer.displays.clear();
        ScreenRecorder& recorder = r.make();
        r.appState->setIsRecording(true);
        QTRY_COMPARE_WITH_TIMEOUT(r.notices, QStringList{QStringLiteral("setupCapture_gave_up")}, 5000);
        QTRY_VERIFY(!r.appState->isRecording());
        QCOMPARE(recorder.state(), ScreenRecorder::State::idle);
    }

    void captureSizeAndIdleRules()
    {
        QCOMPARE(ScreenRecorder::scaledCaptureSize({1, QRect(0, 0, 1512, 982), true, {}}, 1080), QSize(1662, 1080));
        QCOMPARE(ScreenRecorder::scaledCaptureSize({1, QRect(0, 0, 1470, 956), true, {}}, 720), QSize(1108, 720));
        QCOMPARE(ScreenRecorder::scaledCaptureSize({1, QRect(0, 0, 1920, 1080), true, {}}, 1080), QSize(1920, 1080));
        QCOMPARE(ScreenRecorder::idleSecondsFrom(95.7), std::optional<qint64>(95));
        QCOMPARE(ScreenRecorder::idleSecondsFrom(-1.0), std::nullopt);
        QCOMPARE(ScreenRecorder::idleSecondsFrom(std::nan("")), std::nullopt);
        QCOMPARE(ScreenRecorder::idleSecondsFrom(std::nullopt), std::nullopt);
    }
};

QTEST_MAIN(ScreenRecorderTests)
#include "tst_screen_recorder.moc"
