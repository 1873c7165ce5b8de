#include "Core/Recording/FrameStore.h"
#include "Core/Recording/RecordingPrivacy.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Platform/PipeWireStream.h"
#include "Platform/PortalParentWindow.h"
#include "Platform/PortalScreenCast.h"
#include "Platform/ScreenCaptureAccess.h"
#include "System/AppState.h"
#include "helpers/StorageFixture.h"
#include "Platform/SettingsStore.h"
#include "Platform/WaylandScreenCapturer.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/PipeWireSandbox.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether a thread of this process sleeps on a futex (a wait condition, a
// lock) now.
bool sleepsOnAFutex(pid_t thread)
{
    QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    return thread > 0 && call.open(QIODevice::ReadOnly) && call.readAll().startsWith(QByteArray::number(SYS_futex) + ' ');
}

} // namespace

// The Wayland back end against a portal stand-in on the test's private bus,
// which hands out a real PipeWire stream of a solid colour.
class PortalScreenCastTests : public QObject {
    Q_OBJECT

    const QColor kColour{0x33, 0x66, 0xcc};
    const QSize kSize{320, 240};

    QTemporaryDir m_dir;
    PipeWireSandbox m_pipewire;
    std::unique_ptr<FakeDesktopPortal> m_portal;
    int m_settingsCount = 0;

    std::unique_ptr<SettingsStore> freshSettings()
    {
        return std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings-%1.json").arg(++m_settingsCount)));
    }

    FakePortalScreenCast& cast() { return m_portal->screenCast(); }

    static bool showsColour(const QImage& image, const QColor& colour, int tolerance = 2)
    {
        return PipeWireSandbox::showsColour(image, colour, tolerance);
    }

    // Each session the portal starts gets a producer of `kColour` of its own.
    std::optional<uint> newProducer()
    {
        QString error;
        const auto node = m_pipewire.startProducer(kColour, kSize, 5, &error);
        if (!node)
            qWarning("%s", qPrintable(error));
        return node;
    }

    // A stream straight from a producer that sends a frame only when the
    // test feeds it one (as a compositor sends one on change), showing
    // `first` once it streams.
    std::unique_ptr<PipeWireStream> fedStream(const QColor& first)
    {
        QString error;
        const auto node = m_pipewire.startFedProducer(first, kSize, &error);
        if (!node) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        // The producer drops what it is fed before it runs.
        auto stream = PipeWireStream::open(PipeWireConnection::open(m_pipewire.connectClient()), *node);
        if (!stream) {
            qWarning("no stream opened on the producer's node");
            return nullptr;
        }
        if (!m_pipewire.waitUntilRunning(*node, 15000)) {
            qWarning("the producer's node did not run");
            return nullptr;
        }
        if (!feedFirst(*stream, first)) {
            qWarning("the stream did not receive the first picture");
            return nullptr;
        }
        return stream;
    }

    // Feeds the first picture until the stream has it. The producer's own
    // stream starts a moment after the daemon shows its node running (on a
    // busy machine, long enough for a picture to come in between), and
    // drops what it is fed until then. A picture is fed again only once the
    // producer has taken the one before from its pipe and a second has
    // passed without it coming: it was dropped, not on its way.
    bool feedFirst(PipeWireStream& stream, const QColor& colour)
    {
        const quint64 received = stream.framesReceived();
        QDeadlineTimer deadline(15000);
        while (m_pipewire.feedFrame(colour)) {
            std::optional<QDeadlineTimer> quiet;
            const bool arrived = QTest::qWaitFor(
                [&] {
                    if (stream.framesReceived() > received)
                        return true;
                    if (!quiet && m_pipewire.feedTaken())
                        quiet = QDeadlineTimer(1000);
                    return deadline.hasExpired() || (quiet && quiet->hasExpired());
                },
                16000);
            if (stream.framesReceived() > received)
                return true;
            if (!arrived || deadline.hasExpired())
                return false;
        }
        return false;
    }

    // Feeds the producer one picture and waits until the stream has it.
    bool feed(PipeWireStream& stream, const QColor& colour)
    {
        const quint64 received = stream.framesReceived();
        return m_pipewire.feedFrame(colour)
            && QTest::qWaitFor([&] { return stream.framesReceived() > received; }, 15000);
    }

    // A recorder over the Wayland back end, storing into a fresh storage.
    struct Recording {
        StorageFixture f;
        std::shared_ptr<WaylandCaptureSession> session;
        std::unique_ptr<WaylandScreenCapturer> capturer;
        std::unique_ptr<FrameStore> frames;
        std::unique_ptr<AppState> appState;
        std::unique_ptr<ScreenRecorder> recorder;
        QStringList notices;

        Recording()
        {
            f.open();
            f.settings.setValue(QStringLiteral("screenshotIntervalSeconds"), 1);
            f.settings.setValue(QStringLiteral("captureHeightPixels"), 240);
            session = std::make_shared<WaylandCaptureSession>(QDBusConnection::sessionBus(), f.settings);
            capturer = std::make_unique<WaylandScreenCapturer>(session);
            frames = std::make_unique<FrameStore>(f.storage());
            appState = std::make_unique<AppState>(f.settings);
            appState->enablePersistence();
            ScreenRecorder::Dependencies deps;
            deps.capturer = capturer.get();
            deps.frameStore = frames.get();
            deps.settings = &f.settings;
            deps.appState = appState.get();
            deps.postPermissionNotice = [this](const QString& reason) { notices.append(reason); };
            deps.postStorageNotice = [](RecordingStorageNotice::Problem) {};
            deps.setupRetryUnit = std::chrono::milliseconds(20);
            recorder = std::make_unique<ScreenRecorder>(deps, false);
        }
        ~Recording()
        {
            recorder.reset();
            frames.reset();
        }
        QList<Screenshot> shots()
        {
            return f.storage().fetchScreenshotsInTimeRange(0, std::numeric_limits<qint32>::max());
        }
        QImage newest()
        {
            recorder->stop();
            recorder->waitForIdle();
            const auto all = shots();
            const auto it = std::max_element(all.begin(), all.end(),
                                             [](const Screenshot& a, const Screenshot& b) { return a.id < b.id; });
            return it == all.end() ? QImage() : frames->image(*it).value_or(QImage());
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(m_pipewire.start(&error), qPrintable(error));
        m_portal = std::make_unique<FakeDesktopPortal>();
        QVERIFY(m_portal->start());
        cast().setRemote([this] { return m_pipewire.connectClient(); });
        cast().setStream(kSize, [this] { return newProducer(); });
    }

    void init()
    {
        cast().setStartAnswer(FakePortalScreenCast::StartAnswer::allow);
        cast().setRefuseUnknownTokens(false);
        cast().setAvailableCursorModes(1 | 2);
    }

    void firstStartAsksOnceAndTheTokenSkipsTheDialogNextTime()
    {
        const auto settings = freshSettings();
        const int asked = cast().selectionsAsked();
        QString token;
        {
            WaylandScreenCapturer capturer(std::make_shared<WaylandCaptureSession>(QDBusConnection::sessionBus(), *settings));
            QCOMPARE(capturer.access(), ScreenCapturer::Access::NeedsPermission);
            QVERIFY(capturer.displays().isEmpty());
            QCOMPARE(capturer.prepare(), ScreenCapturer::Access::Granted);
            QCOMPARE(cast().selectionsAsked(), asked + 1);
            const QVariantMap selection = cast().lastSelection();
            QCOMPARE(selection.value(QStringLiteral("types")).toUInt(), 1u);
            QCOMPARE(selection.value(QStringLiteral("multiple")).toBool(), false);
            QCOMPARE(selection.value(QStringLiteral("persist_mode")).toUInt(), 2u);
            QCOMPARE(selection.value(QStringLiteral("cursor_mode")).toUInt(), 2u);
            QVERIFY(!selection.contains(QStringLiteral("restore_token")));

            const QList<CaptureDisplay> displays = capturer.displays();
            QCOMPARE(displays.size(), 1);
            QCOMPARE(displays.first().frame, QRect(QPoint(0, 0), kSize));
            QVERIFY(displays.first().isPrimary);
            const auto content = capturer.shareableContent();
            QVERIFY(content && content->windows.isEmpty());
            QVERIFY(!capturer.listsWindows());
            const QImage frame = capturer.grabDisplay(displays.first());
            QCOMPARE(frame.size(), kSize);
            QVERIFY2(showsColour(frame, kColour), qPrintable(frame.pixelColor(0, 0).name()));
            token = settings->stringValue(PortalScreenCast::restoreTokenKey()).value_or(QString());
            QVERIFY(!token.isEmpty());
        }
        QTRY_COMPARE(cast().sessionsClosedByClient() > 0, true);

        // The next launch passes the token: no dialog, a new token kept.
        WaylandCaptureSession again(QDBusConnection::sessionBus(), *settings);
        QCOMPARE(again.prepare(), ScreenCapturer::Access::Granted);
        QCOMPARE(cast().selectionsAsked(), asked + 1);
        QCOMPARE(cast().restoreTokensReceived().last(), token);
        const QString next = settings->stringValue(PortalScreenCast::restoreTokenKey()).value_or(QString());
        QVERIFY(!next.isEmpty() && next != token);
        QVERIFY(showsColour(again.grab(again.displays().first().id), kColour));

        // Turning recording off for good drops the token: the dialog again.
        again.forget();
        QVERIFY(!settings->contains(PortalScreenCast::restoreTokenKey()));
        QCOMPARE(again.access(), ScreenCapturer::Access::NeedsPermission);
        QCOMPARE(again.prepare(), ScreenCapturer::Access::Granted);
        QCOMPARE(cast().selectionsAsked(), asked + 2);
    }

    // The desktop draws the pointer into the stream where it offers that;
    // otherwise the pointer is left out, and a mode not offered is not asked for.
    void thePointerIsEmbeddedWhereOffered_data()
    {
        QTest::addColumn<uint>("offered");
        QTest::addColumn<int>("asked"); // -1: no mode asked for
        QTest::newRow("hidden and embedded") << 3u << 2;
        QTest::newRow("embedded only") << 2u << 2;
        QTest::newRow("hidden only") << 1u << 1;
        QTest::newRow("metadata only") << 4u << -1;
        QTest::newRow("none (an older portal)") << 0u << -1;
    }

    void thePointerIsEmbeddedWhereOffered()
    {
        QFETCH(uint, offered);
        QFETCH(int, asked);
        cast().setAvailableCursorModes(offered);
        const auto settings = freshSettings();
        WaylandCaptureSession session(QDBusConnection::sessionBus(), *settings);
        QCOMPARE(session.prepare(), ScreenCapturer::Access::Granted);
        const QVariantMap selection = cast().lastSelection();
        QCOMPARE(selection.contains(QStringLiteral("cursor_mode")), asked >= 0);
        if (asked >= 0)
            QCOMPARE(selection.value(QStringLiteral("cursor_mode")).toInt(), asked);
    }

    void startsThatFailLeaveCaptureWaitingForPermission_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("staleToken");
        QTest::addColumn<int>("access");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("person cancels") << int(FakePortalScreenCast::StartAnswer::cancel) << false
                                        << int(ScreenCapturer::Access::NeedsPermission) << 1;
        QTest::newRow("portal fails") << int(FakePortalScreenCast::StartAnswer::fail) << false
                                      << int(ScreenCapturer::Access::NeedsPermission) << 1;
        // A token the portal no longer knows: asked once more, not twice.
        QTest::newRow("stale token, then allowed") << int(FakePortalScreenCast::StartAnswer::allow) << true
                                                   << int(ScreenCapturer::Access::Granted) << 1;
        QTest::newRow("stale token, then cancelled") << int(FakePortalScreenCast::StartAnswer::cancel) << true
                                                     << int(ScreenCapturer::Access::NeedsPermission) << 1;
    }

    void startsThatFailLeaveCaptureWaitingForPermission()
    {
        QFETCH(int, answer);
        QFETCH(bool, staleToken);
        QFETCH(int, access);
        QFETCH(int, dialogs);
        const auto settings = freshSettings();
        if (staleToken) {
            settings->setString(PortalScreenCast::restoreTokenKey(), QStringLiteral("revoked-token"));
            cast().setRefuseUnknownTokens(true);
        }
        cast().setStartAnswer(FakePortalScreenCast::StartAnswer(answer));
        const int asked = cast().selectionsAsked();
        const int tokens = cast().restoreTokensReceived().size();

        WaylandScreenCapturer capturer(std::make_shared<WaylandCaptureSession>(QDBusConnection::sessionBus(), *settings));
        QCOMPARE(int(capturer.prepare()), access);
        QCOMPARE(int(capturer.access()), access);
        QCOMPARE(cast().selectionsAsked(), asked + dialogs);
        if (staleToken) {
            QCOMPARE(cast().restoreTokensReceived().mid(tokens), (QStringList{QStringLiteral("revoked-token"), QString()}));
            QVERIFY(settings->stringValue(PortalScreenCast::restoreTokenKey()) != QStringLiteral("revoked-token"));
        }
        if (access != int(ScreenCapturer::Access::Granted)) {
            QVERIFY(capturer.displays().isEmpty());
            QVERIFY(!capturer.shareableContent());
        }
    }

    // The desktop's dialog may stay open for minutes: meanwhile the access
    // reads at once (the GUI thread asks for it).
    void theAccessAnswersWhileTheDesktopAsks()
    {
        const auto settings = freshSettings();
        WaylandCaptureSession session(QDBusConnection::sessionBus(), *settings);
        cast().holdStartAnswers(10000);
        const auto release = qScopeGuard([this] { cast().releaseStartAnswers(); });
        std::atomic<int> prepared{-1};
        const std::unique_ptr<QThread> starter(QThread::create([&] { prepared = int(session.prepare()); }));
        starter->start();
        QTRY_COMPARE_WITH_TIMEOUT(cast().startAnswersWaiting(), 1, 15000);
        QSignalSpy accessChanges(&ScreenCaptureAccessChanges::shared(), &ScreenCaptureAccessChanges::changed);
        QCOMPARE(session.access(), ScreenCapturer::Access::NeedsPermission);
        QVERIFY(session.displays().isEmpty());
        QCOMPARE(cast().startAnswersWaiting(), 1); // read while the dialog was still open
        cast().releaseStartAnswers();
        QVERIFY(starter->wait(30000));
        QCOMPARE(prepared.load(), int(ScreenCapturer::Access::Granted));
        // The grant is told: the window decides its notice again.
        QCOMPARE(accessChanges.size(), 1);
        QCOMPARE(session.access(), ScreenCapturer::Access::Granted);
        const quint32 display = session.displays().first().id;
        QVERIFY(showsColour(session.grab(display), kColour));
        // The producer sends its one picture again and again: no change.
        const std::optional<quint64> stamp = session.changeStamp(display);
        QVERIFY(stamp);
        const quint64 received = session.framesReceived();
        QTRY_VERIFY(session.framesReceived() > received + 1);
        QCOMPARE(session.changeStamp(display), stamp);
        QVERIFY(!session.changeStamp(display + 1));
    }

    // A quit while the start waits for the name of Ombrix's window (shown,
    // its name on its way): the start ends at once, well within the quit's
    // deadline (8 s), and the desktop's dialog is not asked for.
    void aQuitEndsTheWaitForTheWindowsName()
    {
        const auto settings = freshSettings();
        WaylandCaptureSession session(QDBusConnection::sessionBus(), *settings);
        PortalParentWindow::shared().expectWindow();
        const auto noWindow = qScopeGuard([] { PortalParentWindow::shared().clear(); });
        const qsizetype selections = cast().restoreTokensReceived().size();
        const qsizetype starts = cast().startParentWindows().size();
        std::atomic<pid_t> thread{0};
        std::atomic<int> prepared{-1};
        const std::unique_ptr<QThread> starter(QThread::create([&] {
            thread = ::gettid();
            prepared = int(session.prepare());
        }));
        starter->start();
        // Its sources selected, the start sleeps on the window's wait (a
        // request's wait polls its event loop instead).
        QTRY_VERIFY_WITH_TIMEOUT(cast().restoreTokensReceived().size() > selections && sleepsOnAFutex(thread), 15000);
        QElapsedTimer sinceTheQuit;
        sinceTheQuit.start();
        session.interrupt();
        QVERIFY(starter->wait(30000));
        // Ended within half the quit's deadline.
        QVERIFY2(sinceTheQuit.elapsed() < 4000, qPrintable(QString::number(sinceTheQuit.elapsed())));
        QCOMPARE(prepared.load(), int(ScreenCapturer::Access::NeedsPermission));
        QCOMPARE(cast().startParentWindows().size(), starts);
    }

    // Two monitors handed out: both streams run on the portal's one
    // remote, each showing its own picture; the first listed is the primary.
    // A kept answer that brings them back (a share made before one monitor
    // was asked for) is not taken: the person is asked for one again.
    void twoMonitorsStreamOverThePortalsOneRemote()
    {
        const QColor second{0xcc, 0x66, 0x33};
        cast().setStreams({QRect(QPoint(0, 0), kSize), QRect(QPoint(kSize.width(), 0), kSize)},
                          [&]() -> std::optional<QList<uint>> {
                              QString error;
                              const auto nodes = m_pipewire.startProducers({kColour, second}, kSize, 5, &error);
                              if (!nodes)
                                  qWarning("%s", qPrintable(error));
                              return nodes;
                          });
        const auto restore = qScopeGuard([this] { cast().setStream(kSize, [this] { return newProducer(); }); });
        const auto settings = freshSettings();
        const int asked = cast().selectionsAsked();
        {
            WaylandCaptureSession session(QDBusConnection::sessionBus(), *settings);
            QCOMPARE(session.prepare(), ScreenCapturer::Access::Granted);
            const QList<CaptureDisplay> displays = session.displays();
            QCOMPARE(displays.size(), 2);
            QVERIFY(displays[0].isPrimary && !displays[1].isPrimary);
            QCOMPARE(displays[1].frame, QRect(QPoint(kSize.width(), 0), kSize));
            QVERIFY(showsColour(session.grab(displays[0].id), kColour));
            QVERIFY(showsColour(session.grab(displays[1].id), second));
            // Both keep receiving.
            const quint64 received = session.framesReceived();
            QTRY_VERIFY_WITH_TIMEOUT(session.framesReceived() > received + 4, 15000);
        }
        QCOMPARE(cast().selectionsAsked(), asked + 1);
        const QString token = settings->stringValue(PortalScreenCast::restoreTokenKey()).value_or(QString());
        QVERIFY(!token.isEmpty());

        WaylandCaptureSession again(QDBusConnection::sessionBus(), *settings);
        QCOMPARE(again.prepare(), ScreenCapturer::Access::Granted);
        const QStringList tokens = cast().restoreTokensReceived();
        QCOMPARE(tokens.mid(tokens.size() - 2), (QStringList{token, QString()}));
        QCOMPARE(cast().selectionsAsked(), asked + 2);
    }

    // A stream that agrees on a format and never sends a picture: the
    // start fails and the cast is ended, instead of capture that stores nothing.
    void aCastThatSendsNoPictureIsNoGrant()
    {
        cast().setStream(kSize, [this]() -> std::optional<uint> {
            QString error;
            const auto node = m_pipewire.startSilentProducer(kSize, &error);
            if (!node)
                qWarning("%s", qPrintable(error));
            return node;
        });
        const auto restore = qScopeGuard([this] { cast().setStream(kSize, [this] { return newProducer(); }); });
        const auto settings = freshSettings();
        WaylandCaptureSession session(QDBusConnection::sessionBus(), *settings);
        QTest::ignoreMessage(QtWarningMsg, "[WaylandCapture] The screen cast sent no picture");
        QCOMPARE(session.prepare(), ScreenCapturer::Access::NeedsPermission);
        QCOMPARE(session.access(), ScreenCapturer::Access::NeedsPermission);
        QVERIFY(session.displays().isEmpty());
        QTRY_VERIFY(cast().lastSessionClosedByClient());
    }

    // Frames cost nothing until a capture looks; one that shows the picture
    // taken last is no change, and is not copied to tell.
    void aStillScreenIsARepeatAndTheChangeAfterItIsTaken()
    {
        const QColor changed{0xee, 0x88, 0x11};
        const auto stream = fedStream(kColour);
        QVERIFY(stream);
        QCOMPARE(stream->framesCopied(), 0u);
        QVERIFY(showsColour(stream->latestFrame(), kColour));
        const quint64 stamp = stream->changes();
        QCOMPARE(stream->framesCopied(), 1u);

        for (int i = 0; i < 3; ++i)
            QVERIFY(feed(*stream, kColour));
        QCOMPARE(stream->changes(), stamp);
        QVERIFY(showsColour(stream->latestFrame(), kColour));
        // A change shown and undone between two captures is no change either.
        QVERIFY(feed(*stream, changed));
        QVERIFY(feed(*stream, kColour));
        QCOMPARE(stream->changes(), stamp);
        QCOMPARE(stream->framesCopied(), 1u);

        // The change after the still stretch is what the next capture takes.
        QVERIFY(feed(*stream, changed));
        QCOMPARE(stream->framesCopied(), 1u);
        QCOMPARE(stream->changes(), stamp + 1);
        QVERIFY(showsColour(stream->latestFrame(), changed));
        QCOMPARE(stream->framesCopied(), 2u);
        QCOMPARE(stream->changes(), stamp + 1);
    }

    void aStreamEndsCleanlyWhileItHoldsAFrame_data()
    {
        QTest::addColumn<bool>("producerGoes");
        QTest::newRow("stream closed") << false;
        QTest::newRow("producer gone") << true;
    }

    // Whichever way it ends, nothing of it is reported as an error: PipeWire
    // answers a message the stream sent to its node as the node was being
    // taken away, which is no fault.
    void aStreamEndsCleanlyWhileItHoldsAFrame()
    {
        QFETCH(bool, producerGoes);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\[PipeWire\\]")));
        const QColor changed{0xee, 0x88, 0x11};
        auto stream = fedStream(kColour);
        QVERIFY(stream);
        QVERIFY(showsColour(stream->latestFrame(), kColour));
        QVERIFY(feed(*stream, changed)); // held, not copied yet
        if (producerGoes) {
            m_pipewire.stopProducers();
            QTRY_COMPARE_WITH_TIMEOUT(stream->state(), PipeWireStream::State::ended, 15000);
            // The newest picture stays, not the one taken before it.
            QVERIFY(showsColour(stream->latestFrame(), changed));
        }
        stream.reset();
    }

    void aShareStoppedFromTheDesktopEndsCapture()
    {
        const auto settings = freshSettings();
        WaylandCaptureSession session(QDBusConnection::sessionBus(), *settings);
        QCOMPARE(session.prepare(), ScreenCapturer::Access::Granted);
        cast().endSessions();
        QTRY_COMPARE(session.access(), ScreenCapturer::Access::NeedsPermission);
        QVERIFY(session.displays().isEmpty());
        // Not started again behind the person's back.
        QCOMPARE(session.access(), ScreenCapturer::Access::NeedsPermission);
    }

    void aStreamThatGoesAwayEndsCapture()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\[PipeWire\\]")));
        const auto settings = freshSettings();
        WaylandCaptureSession session(QDBusConnection::sessionBus(), *settings);
        QCOMPARE(session.prepare(), ScreenCapturer::Access::Granted);
        m_pipewire.stopProducers();
        QTRY_COMPARE_WITH_TIMEOUT(session.access(), ScreenCapturer::Access::NeedsPermission, 15000);
    }

    void theRecorderStoresWhatTheStreamShows()
    {
        Recording r;
        r.appState->setRecording(true, QStringLiteral("test"), true);
        r.recorder->start();
        QTRY_COMPARE_WITH_TIMEOUT(r.recorder->state(), ScreenRecorder::State::capturing, 15000);
        // One capture a second although the producer's picture never changes.
        QTRY_VERIFY_WITH_TIMEOUT(r.shots().size() >= 3, 15000);
        const QImage frame = r.newest();
        QVERIFY2(showsColour(frame, kColour, 8), qPrintable(frame.pixelColor(frame.width() / 2, frame.height() / 2).name()));
        QVERIFY(r.notices.isEmpty());
    }

    // Without a window list a blocked application may be anywhere on the
    // screen: nothing but placeholders is stored, until the list is empty.
    void aNonEmptyPrivacyListStoresPlaceholdersOnly()
    {
        Recording r;
        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers({QStringLiteral("org.keepassxc.keepassxc")},
                                                                        r.f.settings);
        r.appState->setRecording(true, QStringLiteral("test"), true);
        r.recorder->start();
        QTRY_VERIFY_WITH_TIMEOUT(r.shots().size() >= 2, 15000);
        QImage frame = r.newest();
        QVERIFY(!frame.isNull());
        QVERIFY(!showsColour(frame, kColour, 8));

        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers({}, r.f.settings);
        const int before = r.shots().size();
        r.recorder->start();
        QTRY_VERIFY_WITH_TIMEOUT(r.shots().size() >= before + 2, 15000);
        frame = r.newest();
        QVERIFY(showsColour(frame, kColour, 8));
    }

    void aRefusedStartOrAnEndedShareStopsRecordingWithTheNotice_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("refused start") << true;
        QTest::newRow("share ended from the desktop") << false;
    }

    void aRefusedStartOrAnEndedShareStopsRecordingWithTheNotice()
    {
        QFETCH(bool, refuse);
        Recording r;
        if (refuse)
            cast().setStartAnswer(FakePortalScreenCast::StartAnswer::cancel);
        r.appState->setRecording(true, QStringLiteral("test"), true);
        r.recorder->start();
        if (!refuse) {
            QTRY_VERIFY_WITH_TIMEOUT(r.shots().size() >= 1, 15000);
            cast().endSessions();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!r.appState->isRecording(), 15000);
        QTRY_COMPARE(r.recorder->state(), ScreenRecorder::State::idle);
        QCOMPARE(r.notices.size(), 1);
        // Not started again behind the person's back.
        const int stored = r.shots().size();
        const int asked = cast().selectionsAsked();
        QTest::qWait(2500);
        QCOMPARE(r.shots().size(), stored);
        QCOMPARE(cast().selectionsAsked(), asked);
        QCOMPARE(r.session->access(), ScreenCapturer::Access::NeedsPermission);
    }

    void withoutAPortalCaptureIsUnsupported()
    {
        const auto settings = freshSettings();
        QVERIFY(m_portal->unregisterService());
        WaylandCaptureSession session(QDBusConnection::sessionBus(), *settings);
        const auto access = session.prepare();
        QVERIFY(m_portal->bus().registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        QCOMPARE(access, ScreenCapturer::Access::Unsupported);
        QCOMPARE(session.access(), ScreenCapturer::Access::Unsupported);
    }
};

// The privacy placeholder is drawn with fonts: a GUI application.
QTEST_MAIN(PortalScreenCastTests)
#include "tst_dbus_portal_screen_cast.moc"
