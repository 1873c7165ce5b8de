#include "System/AppState.h"
#include "System/AppNotifications.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/RecordingPrivacy.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Platform/SessionEvents.h"
#include "helpers/PrivateMounts.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QPainter>
#include <QSignalSpy>
#include <QScopeGuard>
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
    // Whether the display's change stamp moves on at every ask.
    bool changed = true;
    quint64 stamp = 0;
    // Runs once, right after the next grab has drawn the windows: a window
    // that moves or closes between the grab and the next look at the list.
    std::function<void(QList<QPair<CaptureWindow, QColor>>&)> afterGrab;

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
        if (afterGrab)
            std::exchange(afterGrab, nullptr)(windows);
        return image;
    }
    std::optional<quint64> displayChangeStamp(const CaptureDisplay&) override
    {
        QMutexLocker l(&mutex);
        return changed ? ++stamp : stamp;
    }
    std::optional<CaptureApplication> frontmostApplication() override { QMutexLocker l(&mutex); return front; }
    std::optional<QPoint> pointerPosition() override { return QPoint(10, 10); }
    std::optional<CapturePointer> pointer() override { QMutexLocker l(&mutex); return pointerValue; }
    std::optional<double> idleSeconds() override { QMutexLocker l(&mutex); return idle; }

    // The pointer, none unless a test sets one.
    std::optional<CapturePointer> pointerValue;
    void setPointer(std::optional<CapturePointer> value)
    {
        QMutexLocker l(&mutex);
        pointerValue = std::move(value);
    }
};

// A 20×20 pointer of one colour whose hot spot is its centre, at `position`.
CapturePointer squarePointer(QPoint position, QColor colour = Qt::magenta, quint64 serial = 1)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return CapturePointer{position, serial, image, QPoint(10, 10)};
}

// Whether the pixel is the pointer's magenta.
bool isMagenta(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) > 180;
}

struct RecorderFixture {
    StorageFixture f;
    FakeCapturer capturer;
    std::unique_ptr<FrameStore> frames;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<ScreenRecorder> recorder;
    QStringList notices;
    QList<RecordingStorageNotice::Problem> storageNotices;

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
        deps.postStorageNotice = [this](RecordingStorageNotice::Problem problem) { storageNotices.append(problem); };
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
    QImage lastFrame() { return storedFrame(false); }
    QImage firstFrame() { return storedFrame(true); }
    // The oldest or the newest capture after stopping (captures within one
    // second share their time, so rows are told apart by id).
    QImage storedFrame(bool oldest)
    {
        recorder->stop();
        recorder->waitForIdle();
        const auto shots = f.storage().fetchScreenshotsInTimeRange(0, std::numeric_limits<qint32>::max());
        const auto byId = [](const Screenshot& a, const Screenshot& b) { return a.id < b.id; };
        const auto it = oldest ? std::min_element(shots.begin(), shots.end(), byId)
                               : std::max_element(shots.begin(), shots.end(), byId);
        return it == shots.end() ? QImage() : frames->image(*it).value_or(QImage());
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
        {
            QMutexLocker l(&r.capturer.mutex);
            r.capturer.windowListReadable = false;
        }
        const int rowsBefore = r.rows();
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() > rowsBefore + 1, 5000);
        frame = r.lastFrame();
        QVERIFY(qBlue(frame.pixel(5, 5)) < 40);
        QVERIFY(qRed(frame.pixel(int(300 * scale), int(250 * scale))) < 60);
    }

    void blockedWindowsAreMaskedWhereverTheyWereDuringTheGrab_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("stays") << "stays";
        QTest::newRow("moves after the grab") << "moves";
        QTest::newRow("closes after the grab") << "closes";
    }

    // A display away from the origin (the second of a pair): window frames are
    // global and are moved into the display's own coordinates to be masked.
    void blockedWindowsAreMaskedWhereverTheyWereDuringTheGrab()
    {
        QFETCH(QString, change);
        RecorderFixture r;
        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers({QStringLiteral("org.example.vault")}, r.f.settings);
        const CaptureApplication vault{QStringLiteral("org.example.Vault"), QStringLiteral("Vault"), 7};
        const CaptureApplication editor{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 8};
        const QRect display(1600, 200, 1600, 1000);
        r.capturer.displays = {{9, display, true, QStringLiteral("right")}};
        r.capturer.windows = {{CaptureWindow{1, QRect(1700, 300, 400, 300), vault, {}}, Qt::red},
                              {CaptureWindow{2, QRect(2500, 700, 300, 200), editor, {}}, Qt::green}};
        r.capturer.front = editor;
        // The pointer over the vault is painted over with it.
        r.capturer.pointerValue = squarePointer(QPoint(1900, 450));
        r.capturer.afterGrab = [change](QList<QPair<CaptureWindow, QColor>>& windows) {
            if (change == QLatin1String("moves"))
                windows[0].first.frame.moveTo(2800, 900);
            else if (change == QLatin1String("closes"))
                windows.removeFirst();
        };
        r.make();
        r.appState->setIsRecording(true);
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= 1, 5000);

        const QImage frame = r.firstFrame(); // the grab that showed the vault at its first place
        QCOMPARE(frame.size(), QSize(1152, 720));
        const double scale = 720.0 / 1000.0;
        auto at = [&](int globalX, int globalY) {
            return frame.pixel(int((globalX - display.x()) * scale), int((globalY - display.y()) * scale));
        };
        for (const QPoint& p : {QPoint(1710, 310), QPoint(1900, 450), QPoint(2090, 590)})
            QVERIFY2(qRed(at(p.x(), p.y())) < 60, qPrintable(QStringLiteral("vault pixels at %1,%2").arg(p.x()).arg(p.y())));
        QVERIFY(qGreen(at(2650, 800)) > 180);       // the editor is kept
        QVERIFY(qBlue(at(1650, 1100)) > 150);      // and so is the desktop
    }

    // A screen that has not changed since the last grab, with the same
    // windows painted over, is stored as a repeat of the last frame without
    // a grab; other masks or a change take a new grab.
    void unchangedScreensAreStoredWithoutAGrab()
    {
        RecorderFixture r;
        const CaptureApplication editor{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 8};
        const QRect window(900, 500, 300, 200);
        r.capturer.windows = {{CaptureWindow{2, window, editor, {}}, Qt::green}};
        r.capturer.changed = false;
        const auto grabs = [&] { QMutexLocker l(&r.capturer.mutex); return r.capturer.grabs; };
        ScreenRecorder& recorder = r.make();
        r.appState->setIsRecording(true);
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= 3, 8000);
        QCOMPARE(grabs(), 1);

        // The editor is blocked now: its window has to be painted over.
        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers({QStringLiteral("org.example.editor")}, r.f.settings);
        int rows = r.rows();
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= rows + 3, 8000);
        QCOMPARE(grabs(), 2);

        {
            QMutexLocker l(&r.capturer.mutex);
            r.capturer.changed = true;
        }
        rows = r.rows();
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= rows + 2, 8000);
        QVERIFY(grabs() >= 3);

        const double scale = 720.0 / 1000.0;
        const QImage first = r.firstFrame();
        QVERIFY(qGreen(first.pixel(int(1050 * scale), int(600 * scale))) > 180);
        const QImage last = r.lastFrame();
        QVERIFY2(qGreen(last.pixel(int(1050 * scale), int(600 * scale))) < 60, "the blocked window reached the disk");
        QCOMPARE(recorder.state(), ScreenRecorder::State::idle);
    }

    // The pointer is drawn into the frame at its place, hot spot on it, at
    // the frame's scale. On an unchanged screen a pointer that stays where
    // it is, or moves about on another display, costs no grab; one that
    // moves or changes its shape on the captured display makes a new frame.
    void thePointerIsDrawnWhereItIsAndAStillOneCostsNoGrab()
    {
        RecorderFixture r;
        r.capturer.changed = false;
        r.capturer.pointerValue = squarePointer(QPoint(400, 300));
        const auto grabs = [&] { QMutexLocker l(&r.capturer.mutex); return r.capturer.grabs; };
        // Waits for `more` rows and gives the newest one's id.
        const auto rowsAfter = [&](int more) -> qint64 {
            const int rows = r.rows();
            if (!QTest::qWaitFor([&] { return r.rows() >= rows + more; }, 8000))
                return -1;
            return r.f.storage().pool().read([](Connection& db) {
                return db.fetchScalar(QStringLiteral("SELECT MAX(id) FROM screenshots")).toLongLong();
            });
        };
        r.make();
        r.appState->setIsRecording(true);
        const qint64 first = rowsAfter(3);
        QVERIFY(first > 0);
        QCOMPARE(grabs(), 1);

        r.capturer.setPointer(squarePointer(QPoint(1200, 700)));
        const qint64 moved = rowsAfter(3);
        QVERIFY(moved > 0);
        QCOMPARE(grabs(), 2);

        r.capturer.setPointer(squarePointer(QPoint(1200, 700), Qt::magenta, 2)); // another shape
        QVERIFY(rowsAfter(3) > 0);
        QCOMPARE(grabs(), 3);

        r.capturer.setPointer(squarePointer(QPoint(1700, 500))); // on the display to the right
        QVERIFY(rowsAfter(3) > 0);
        QCOMPARE(grabs(), 4);
        r.capturer.setPointer(squarePointer(QPoint(2500, 900)));
        const qint64 away = rowsAfter(3);
        QVERIFY(away > 0);
        QCOMPARE(grabs(), 4);

        r.recorder->stop();
        r.recorder->waitForIdle();
        const double scale = 720.0 / 1000.0;
        const auto shots = r.f.storage().fetchScreenshotsInTimeRange(0, std::numeric_limits<qint32>::max());
        const auto frameOf = [&](qint64 id) {
            const auto shot = std::find_if(shots.begin(), shots.end(), [id](const Screenshot& s) { return s.id == id; });
            return shot == shots.end() ? QImage() : r.frames->image(*shot).value_or(QImage());
        };
        const auto magentaAt = [&](const QImage& frame, int x, int y) {
            return isMagenta(frame.pixel(int(x * scale), int(y * scale)));
        };
        QImage frame = frameOf(first);
        QVERIFY(magentaAt(frame, 400, 300));
        frame = frameOf(moved);
        QVERIFY(magentaAt(frame, 1200, 700));
        QVERIFY(magentaAt(frame, 1193, 693));   // the square reaches 10 px up and left of its hot spot
        QVERIFY(!magentaAt(frame, 1200, 716)); // and not beyond
        QVERIFY(!magentaAt(frame, 400, 300));  // nor is it where it was
        frame = frameOf(away);
        QVERIFY(!magentaAt(frame, 1200, 700));
        QVERIFY(!magentaAt(frame, 1590, 500));
    }

    void fullDiskKeepsRecordingTellsThePersonOnceAndStoresAgainWhenSpaceReturns()
    {
        if (!PrivateMounts::available())
            QSKIP(qPrintable(PrivateMounts::unavailableReason()));
        RecorderFixture r;
        const QString recordings = r.f.storage().root();
        QCOMPARE(PrivateMounts::mountSmallFileSystem(recordings, 4 << 20), QString());
        const auto unmount = qScopeGuard([&] { PrivateMounts::unmount(recordings); });
        ScreenRecorder& recorder = r.make();
        r.appState->setIsRecording(true);
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= 2, 5000);
        QVERIFY(r.storageNotices.isEmpty());

        const QString filler = QDir(recordings).filePath(QStringLiteral("filler"));
        QVERIFY(PrivateMounts::fillFileSystem(filler) > 0);
        // Still frames take a few dozen bytes, which the segment's last block
        // can hold for several captures before a write fails.
        QTRY_COMPARE_WITH_TIMEOUT(r.storageNotices, QList{RecordingStorageNotice::Problem::diskFull}, 30000);
        // Recording goes on: the ticks keep trying, once per interval, and say it once.
        const auto grabs = [&] { QMutexLocker l(&r.capturer.mutex); return r.capturer.grabs; };
        const int grabsWhenFull = grabs();
        QTRY_VERIFY_WITH_TIMEOUT(grabs() >= grabsWhenFull + 2, 5000);
        QVERIFY(r.appState->isRecording());
        QCOMPARE(recorder.state(), ScreenRecorder::State::capturing);
        QCOMPARE(r.storageNotices.size(), 1);

        const int rowsWhenFull = r.rows();
        QVERIFY(QFile::remove(filler));
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() > rowsWhenFull, 5000);
        // Nothing stored before the disk filled up was dropped.
        QCOMPARE(r.f.storage().pool().read([](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 1")).toInt();
        }), 0);
        QCOMPARE(r.storageNotices.size(), 1);
    }

    void unwritableDatabaseStopsRecordingWithANotice()
    {
        RecorderFixture r;
        ScreenRecorder& recorder = r.make();
        r.appState->setIsRecording(true);
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() >= 1, 5000);

        // From now on every capture row is refused, as a read-only database refuses it.
        r.f.storage().pool().write([](Connection& db) {
            db.execute(QStringLiteral("CREATE TRIGGER refuse_captures BEFORE INSERT ON screenshots "
                                      "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END"));
        });
        QTRY_VERIFY_WITH_TIMEOUT(!r.appState->isRecording(), 5000);
        QTRY_COMPARE(r.storageNotices, QList{RecordingStorageNotice::Problem::databaseNotWritable});
        recorder.waitForIdle();
        QCOMPARE(recorder.state(), ScreenRecorder::State::idle);
        QCOMPARE(r.frames->activeSegmentPath(), std::nullopt); // the segment was closed
        // No more frames are taken for nobody.
        const int grabs = [&] { QMutexLocker l(&r.capturer.mutex); return r.capturer.grabs; }();
        QTest::qWait(2500);
        recorder.waitForIdle();
        QCOMPARE([&] { QMutexLocker l(&r.capturer.mutex); return r.capturer.grabs; }(), grabs);
        QCOMPARE(r.storageNotices.size(), 1);
        // The preference is left as it was: the next launch tries again.
        QCOMPARE(r.f.settings.boolValue(QStringLiteral("isRecording")), std::optional<bool>(true));

        // Starting again once the database takes rows records again.
        r.f.storage().pool().write([](Connection& db) { db.execute(QStringLiteral("DROP TRIGGER refuse_captures")); });
        const int before = r.rows();
        r.appState->setIsRecording(true);
        QTRY_VERIFY_WITH_TIMEOUT(r.rows() > before, 5000);
    }

    void storageNoticesArePostedToTheApplication()
    {
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::posted);
        RecordingStorageNotice::post(RecordingStorageNotice::Problem::diskFull);
        RecordingStorageNotice::post(RecordingStorageNotice::Problem::databaseNotWritable);
        QTRY_COMPARE(posted.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(posted[i][0].toString(), QStringLiteral("showRecordingStorageNotice"));
            QCOMPARE(posted[i][1].toMap().value(QStringLiteral("problem")).toString(),
                     i == 0 ? QStringLiteral("diskFull") : QStringLiteral("databaseNotWritable"));
            QVERIFY(!posted[i][1].toMap().value(QStringLiteral("message")).toString().isEmpty());
        }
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
        // The flag's change and the unlock are both handled on the recorder's
        // queue, in that order: once it has drained, no resume is pending.
        QTRY_COMPARE(recorder.state(), ScreenRecorder::State::idle);
        recorder.waitForIdle();
        QTest::qWait(200); // past the resume delay
        recorder.waitForIdle();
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
        // The flag is turned off on the main thread, the state on the recorder's queue.
        recorder.waitForIdle();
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
        recorder.waitForIdle();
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

QTEST_MAIN_WRAPPER(ScreenRecorderTests, PrivateMounts::enter(); QTEST_MAIN_SETUP())
#include "tst_screen_recorder.moc"
