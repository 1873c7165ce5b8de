// The whole program on a Wayland session: the built `ombrix` started with
// XDG_SESSION_TYPE=wayland (its window on the test's X display, or on a
// compositor of the test's own, through Qt's Wayland platform or through the
// compositor's Xwayland), a desktop
// portal stand-in on the sandbox's session bus and real PipeWire streams of
// known colours. Recording stores what the stream shows at the configured
// interval and keeps it through kill -9; the next launch passes the kept
// restore token, so no dialog shows; two monitors shared record the first; a
// refused start, a share ended from the desktop and a stream that sends no
// picture stop recording with the notice; the notice shown while the dialog
// is up goes once the desktop grants, on either Qt platform; the onboarding
// screen step shows granted once the portal started; a non-empty privacy list
// stores placeholders only and the Privacy tab says why. The dialog names the
// shown window as its parent; a quit while it asks ends in order at once; a
// share that showed no picture is asked for again; a desktop that fails keeps
// the kept answer, the person's refusal forgets it.

#include "Core/Recording/FrameStore.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/OrderlyEnd.h"
#include "helpers/PipeWireSandbox.h"
#include "helpers/WestonCompositor.h"
#include "helpers/X11WindowManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

namespace {

const QColor kColour{0x33, 0x66, 0xcc};
const QColor kSecondColour{0xcc, 0x66, 0x33};
const QSize kStreamSize{640, 360};

const QString kTitle = QStringLiteral("Ombrix");
const QString kNotice = QStringLiteral("Screen recording access needed");
const QString kNotRecording = QStringLiteral("Ombrix isn't recording. Click 'Resume' to generate new activity cards.");

// How the program meets the Wayland session. Without a compositor it knows
// the session by its type alone (its window on the test's X display); with
// one it runs on Qt's Wayland platform, or on Qt's X11 platform on the
// compositor's Xwayland, as where Qt's Wayland platform is not installed.
enum class Road { sessionTypeOnly, qtWayland, xcbThroughXwayland };

qint64 captures(const AppSandbox& sandbox)
{
    return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 0"));
}

// Stored captures went through the video encoder: a few steps off.
bool showsColour(const QImage& image, const QColor& colour, int tolerance = 8)
{
    return PipeWireSandbox::showsColour(image, colour, tolerance);
}

struct StoredFrame {
    qint64 capturedAt = 0;
    std::optional<QImage> image;
};

// Every live capture with its frame decoded from the segment files, oldest first.
QList<StoredFrame> storedFrames(const AppSandbox& sandbox)
{
    QList<StoredFrame> frames;
    QMap<QString, std::shared_ptr<SegmentReader>> readers;
    for (const QVariantMap& row : sandbox.queryRows(QStringLiteral(
             "SELECT file_path, frame_index, captured_at FROM screenshots WHERE is_deleted = 0 ORDER BY captured_at, id"))) {
        const QString path = row.value(QStringLiteral("file_path")).toString();
        if (!readers.contains(path))
            readers.insert(path, SegmentReader::open(QFileInfo(path).isAbsolute()
                                                         ? path
                                                         : QDir(sandbox.applicationFolder()).filePath(path)));
        StoredFrame frame;
        frame.capturedAt = row.value(QStringLiteral("captured_at")).toLongLong();
        if (const auto& reader = readers.value(path))
            frame.image = reader->frame(row.value(QStringLiteral("frame_index")).toLongLong());
        frames.append(frame);
    }
    return frames;
}

// The first of the frames that does not show `colour`: what its middle
// shows instead, or that it does not decode. None when all show it.
std::optional<QString> firstNotShowing(const QList<StoredFrame>& frames, const QColor& colour)
{
    for (const StoredFrame& frame : frames) {
        if (!frame.image)
            return QStringLiteral("a frame that does not decode");
        if (!showsColour(*frame.image, colour))
            return frame.image->pixelColor(frame.image->width() / 2, frame.image->height() / 2).name();
    }
    return std::nullopt;
}

// Whether the program's window has the keyboard focus, as it tells a
// screen reader (its frame's "active" state).
bool windowHasFocus(const AppSandbox& sandbox)
{
    return AccessibleTree::statesOf(sandbox.accessibleTree(), kTitle, QStringLiteral("frame"))
        .value_or(QStringList())
        .contains(QLatin1String("active"));
}

#define WAIT_FOR(sandbox, name, role, timeout)                                                                    \
    do {                                                                                                          \
        if (!(sandbox).waitForAccessible(name, QStringLiteral(role), timeout)) {                                  \
            qWarning().noquote() << (sandbox).accessibleTree();                                                   \
            qWarning().noquote() << QString::fromUtf8((sandbox).output().right(6000));                            \
            QFAIL(qPrintable(QStringLiteral("no \"") + (name) + u'"'));                                          \
        }                                                                                                         \
    } while (false)

} // namespace

class WaylandRoadTest : public QObject {
    Q_OBJECT

    PipeWireSandbox m_pipewire;

    // A program sandbox on a Wayland session, with the portal stand-in on its
    // bus handing out the test's streams: one monitor of each colour, side
    // by side.
    struct World {
        std::unique_ptr<WestonCompositor> compositor; // outlives the program
        AppSandbox sandbox{AppSandbox::Options{.sessionBus = true}};
        std::unique_ptr<FakeDesktopPortal> portal;
        QString failure;

        FakePortalScreenCast& cast() { return portal->screenCast(); }
        bool isReady() const { return sandbox.isReady() && portal && failure.isEmpty(); }
        QString why() const { return failure.isEmpty() ? sandbox.why() : failure; }
    };

    std::unique_ptr<World> makeWorld(Road road = Road::sessionTypeOnly, const QList<QColor>& monitors = {kColour})
    {
        auto world = std::make_unique<World>();
        if (!world->sandbox.isReady())
            return world;
        world->sandbox.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        if (road == Road::sessionTypeOnly) {
            world->sandbox.unsetVariable(QStringLiteral("WAYLAND_DISPLAY"));
        } else {
            world->compositor = std::make_unique<WestonCompositor>(
                WestonCompositor::Options{.xwayland = road == Road::xcbThroughXwayland});
            if (!world->compositor->start(&world->failure))
                return world;
            world->sandbox.setVariable(QStringLiteral("WAYLAND_DISPLAY"), world->compositor->display());
            if (road == Road::qtWayland) {
                world->sandbox.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
            } else {
                world->sandbox.setVariable(QStringLiteral("DISPLAY"), world->compositor->xDisplay());
                world->sandbox.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            }
        }
        world->sandbox.setVariable(QStringLiteral("QT_LOGGING_RULES"),
                                   QStringLiteral("ombrix.screencast.info=true;ombrix.capture.wayland.info=true"));
        world->portal = std::make_unique<FakeDesktopPortal>(
            world->sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        if (!world->portal->start()) {
            world->portal.reset();
            world->failure = QStringLiteral("the portal stand-in cannot take its name");
            return world;
        }
        world->cast().setRemote([this] { return m_pipewire.connectClient(); });
        QList<QRect> layout;
        for (qsizetype i = 0; i < monitors.size(); ++i)
            layout.append(QRect(QPoint(int(i) * kStreamSize.width(), 0), kStreamSize));
        world->cast().setStreams(layout, [this, monitors]() -> std::optional<QList<uint>> {
            QString error;
            const auto nodes = m_pipewire.startProducers(monitors, kStreamSize, 5, &error);
            if (!nodes)
                qWarning("%s", qPrintable(error));
            return nodes;
        });
        return world;
    }

    // A world whose program records from its launch, a capture a second.
    std::unique_ptr<World> recordingWorld(Road road = Road::sessionTypeOnly)
    {
        auto world = makeWorld(road);
        if (world->isReady())
            world->sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                                          {QStringLiteral("isRecording"), true},
                                          {QStringLiteral("screenshotIntervalSeconds"), 1}});
        return world;
    }

    // Hands out a stream that never sends a picture.
    void streamWithoutPictures(World& world)
    {
        world.cast().setStream(kStreamSize, [this]() -> std::optional<uint> {
            QString error;
            const auto node = m_pipewire.startSilentProducer(kStreamSize, &error);
            if (!node)
                qWarning("%s", qPrintable(error));
            return node;
        });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pipewire.start(&error), qPrintable(error));
    }

    void recordsTheStreamThroughAKillAndRestoresTheShareOnTheNextLaunch()
    {
        const auto world = makeWorld();
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        constexpr int kInterval = 2;
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), kInterval}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The desktop's dialog once, then captures of the stream.
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= 6, sandbox.outputEnd().constData(), 90000);
        QCOMPARE(world->cast().selectionsAsked(), 1);
        QCOMPARE(world->cast().restoreTokensReceived(), QStringList{QString()});
        const QString token = sandbox.settings().value(QStringLiteral("screenCastRestoreToken")).toString();
        QVERIFY(!token.isEmpty());

        // Killed mid-segment: every row still decodes to the stream's colour.
        sandbox.kill();
        const QList<StoredFrame> frames = storedFrames(sandbox);
        QVERIFY(frames.size() >= 6);
        const std::optional<QString> odd = firstNotShowing(frames, kColour);
        QVERIFY2(!odd, qPrintable(odd.value_or(QString())));
        // At the configured interval: the typical gap between captures is it.
        QList<qint64> gaps;
        for (qsizetype i = 1; i < frames.size(); ++i)
            gaps.append(frames[i].capturedAt - frames[i - 1].capturedAt);
        std::sort(gaps.begin(), gaps.end());
        QCOMPARE(gaps.at(gaps.size() / 2), qint64(kInterval));
        QVERIFY2(gaps.first() >= 1, qPrintable(QString::number(gaps.first())));

        // The next launch passes the kept token: no dialog, recording goes on.
        const qint64 before = frames.size();
        QVERIFY(sandbox.launch());
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= before + 2, sandbox.outputEnd().constData(), 90000);
        QCOMPARE(world->cast().restoreTokensReceived().last(), token);
        QCOMPARE(world->cast().selectionsAsked(), 1);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        const QList<StoredFrame> after = storedFrames(sandbox);
        QVERIFY(!after.isEmpty() && after.last().image && showsColour(*after.last().image, kColour));
    }

    // Two monitors handed out, though one was asked for (a portal that
    // shares what it likes): the first one it lists is recorded, at the
    // interval.
    void twoSharedMonitorsRecordTheFirst()
    {
        const auto world = makeWorld(Road::sessionTypeOnly, {kColour, kSecondColour});
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= 4, sandbox.outputEnd().constData(), 90000);
        QCOMPARE(world->cast().selectionsAsked(), 1);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        const QList<StoredFrame> frames = storedFrames(sandbox);
        QVERIFY(frames.size() >= 4);
        const std::optional<QString> odd = firstNotShowing(frames, kColour);
        QVERIFY2(!odd, qPrintable(odd.value_or(QString())));
    }

    // The desktop's dialog stays up a while after the window showed: the
    // notice says meanwhile that access is needed, and goes once the person
    // shares, without the window losing and regaining the focus. On Qt's
    // Wayland platform and on its X11 one through the compositor's Xwayland
    // alike.
    void theNoticeGoesWhenTheDesktopGrantsAfterTheWindowShowed_data()
    {
        QTest::addColumn<int>("road");
        QTest::newRow("Qt's Wayland platform") << int(Road::qtWayland);
        QTest::newRow("Qt's X11 platform through Xwayland") << int(Road::xcbThroughXwayland);
    }

    void theNoticeGoesWhenTheDesktopGrantsAfterTheWindowShowed()
    {
        QFETCH(int, road);
        const auto world = recordingWorld(Road(road));
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        world->cast().holdStartAnswers(600000);
        const auto release = qScopeGuard([&] { world->cast().releaseStartAnswers(); });
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        WAIT_FOR(sandbox, kNotice, "", 90000);
        // The window is the compositor's: on Xwayland's display, none on the test's.
        if (Road(road) == Road::xcbThroughXwayland)
            BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(kTitle, world->compositor->xDisplay()), 20000);
        QVERIFY(!AppSandbox::isWindowShown(kTitle));
        BOUNDED_TRY_VERIFY(world->cast().startAnswersWaiting() == 1, 60000);
        QCOMPARE(captures(sandbox), 0);

        world->cast().releaseStartAnswers(); // Share
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= 3, sandbox.outputEnd().constData(), 60000);
        BOUNDED_TRY_VERIFY2(!sandbox.isShowing(kNotice), qPrintable(sandbox.accessibleTree()), 30000);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 20000));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        const QList<StoredFrame> frames = storedFrames(sandbox);
        QVERIFY(!frames.isEmpty() && frames.last().image && showsColour(*frames.last().image, kColour));
    }

    void aRefusedStartOrAnEndedShareStopsRecordingWithTheNotice_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("refused start") << QStringLiteral("refused");
        QTest::newRow("share ended from the desktop") << QStringLiteral("ended");
        QTest::newRow("a stream that sends no picture") << QStringLiteral("silent");
    }

    void aRefusedStartOrAnEndedShareStopsRecordingWithTheNotice()
    {
        QFETCH(QString, how);
        const auto world = recordingWorld();
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        if (how == QLatin1String("refused"))
            world->cast().setStartAnswer(FakePortalScreenCast::StartAnswer::cancel);
        else if (how == QLatin1String("silent"))
            streamWithoutPictures(*world);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        if (how == QLatin1String("ended")) {
            // As the desktop's indicator stops it: the session closed, its stream gone.
            BOUNDED_TRY_VERIFY2(captures(sandbox) >= 1, sandbox.outputEnd().constData(), 90000);
            world->cast().endSessions();
            m_pipewire.stopProducers();
        }

        WAIT_FOR(sandbox, kNotice, "", 60000);
        // The timeline says so too: the window does not show recording on.
        QVERIFY2(sandbox.waitForScrolledAccessible(kNotRecording, {}, 60000), qPrintable(sandbox.accessibleTree()));
        // Stopped, and not started again behind the person's back (the saved
        // choice stays: a later launch starts recording again).
        const qint64 stored = captures(sandbox);
        const int asked = world->cast().selectionsAsked();
        QCOMPARE(asked, 1);
        QTest::qWait(4000);
        QCOMPARE(captures(sandbox), stored);
        QCOMPARE(world->cast().selectionsAsked(), asked);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        // An end is no error of PipeWire's.
        const QByteArray output = sandbox.output();
        const qsizetype line = output.indexOf("[PipeWire]");
        QVERIFY2(line < 0, output.mid(line, output.indexOf('\n', line) - line).constData());
    }

    // The desktop's dialog opens over the program's window: the first start
    // of a launch names the window that shows as its parent, on Qt's X11
    // platform on the test's display and through the compositor's Xwayland
    // alike.
    void theDesktopsDialogNamesTheShownWindowAsItsParent_data()
    {
        QTest::addColumn<int>("road");
        QTest::newRow("Qt's X11 platform") << int(Road::sessionTypeOnly);
        QTest::newRow("Qt's X11 platform through Xwayland") << int(Road::xcbThroughXwayland);
    }

    void theDesktopsDialogNamesTheShownWindowAsItsParent()
    {
        QFETCH(int, road);
        const auto world = recordingWorld(Road(road));
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= 1, sandbox.outputEnd().constData(), 90000);
        const QString display = Road(road) == Road::xcbThroughXwayland ? world->compositor->xDisplay() : QString();
        const quint64 window = AppSandbox::shownWindowId(kTitle, display);
        QVERIFY(window != 0);
        QCOMPARE(world->cast().startParentWindows(), QStringList{QStringLiteral("x11:") + QString::number(window, 16)});
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The desktop's dialog opens over its parent, and is hidden with it: a
    // start asked for while the person cannot see the window (minimized, on
    // another desktop, closed to the tray) names no parent, so the dialog
    // opens on its own, in front. The first start names the focused window.
    void aDialogAskedWhileTheWindowIsOutOfSightOpensOnItsOwn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("minimized") << QStringLiteral("minimized");
        QTest::newRow("on another desktop") << QStringLiteral("desktop");
        QTest::newRow("closed to the tray") << QStringLiteral("closed");
    }

    void aDialogAskedWhileTheWindowIsOutOfSightOpensOnItsOwn()
    {
        QFETCH(QString, how);
        X11WindowManager windowManager;
        QVERIFY(windowManager.start());
        const auto world = recordingWorld();
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= 1, sandbox.outputEnd().constData(), 90000);
        const quint64 window = X11WindowManager::shownWindow(kTitle);
        QVERIFY(window != 0);
        QCOMPARE(world->cast().startParentWindows(), QStringList{QStringLiteral("x11:") + QString::number(window, 16)});

        if (how == QLatin1String("minimized"))
            QVERIFY(X11WindowManager::minimize(window));
        else if (how == QLatin1String("desktop"))
            QVERIFY(X11WindowManager::sendToDesktop(window, 1));
        else
            QVERIFY(X11WindowManager::requestClose(window));
        BOUNDED_TRY_VERIFY2(!X11WindowManager::shownWindow(kTitle) || how == QLatin1String("desktop"),
                            qPrintable(how), 20000);
        // The program knows it: its window has lost the focus.
        BOUNDED_TRY_VERIFY2(!windowHasFocus(sandbox), qPrintable(sandbox.accessibleTree()), 20000);

        // A new ask: recording turned off, which forgets the answer, and on.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://stop")}), 0);
        BOUNDED_TRY_VERIFY2(world->cast().sessionsClosedByClient() == 1, sandbox.outputEnd().constData(),
                            30000);
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://start")}), 0);
        BOUNDED_TRY_VERIFY2(world->cast().startParentWindows().size() == 2, sandbox.outputEnd().constData(),
                            60000);
        QCOMPARE(world->cast().startParentWindows().last(), QString());
        QCOMPARE(world->cast().selectionsAsked(), 2);
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= 2, sandbox.outputEnd().constData(), 60000);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A quit (a logout's SIGTERM) while the desktop's dialog waits for the
    // person: the way out goes on at once, in order (the portal ends the
    // request with the process, which never closes the session while the
    // dialog shows): no run marker, no lock, no socket left, the journal
    // checkpointed, nothing cut short by the quit's deadline. A kept answer
    // stays. The same for a quit while the start waits for the share's first
    // pictures: the answer just given stays, and the share is not taken for
    // one that sent no picture.
    void aQuitWhileTheDesktopAsksEndsInOrder_data()
    {
        QTest::addColumn<bool>("keptAnswer");
        QTest::addColumn<bool>("waitingForPictures");
        QTest::newRow("first launch") << false << false;
        QTest::newRow("restoring the kept answer") << true << false;
        QTest::newRow("waiting for the first pictures") << false << true;
    }

    void aQuitWhileTheDesktopAsksEndsInOrder()
    {
        QFETCH(bool, keptAnswer);
        QFETCH(bool, waitingForPictures);
        const auto world = recordingWorld();
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        if (keptAnswer) {
            QVERIFY(sandbox.launch());
            BOUNDED_TRY_VERIFY2(captures(sandbox) >= 1, sandbox.outputEnd().constData(), 90000);
            QCOMPARE(sandbox.terminate(), 0);
        }
        const QString token = sandbox.settings().value(QStringLiteral("screenCastRestoreToken")).toString();
        QCOMPARE(token.isEmpty(), !keptAnswer);

        if (waitingForPictures)
            streamWithoutPictures(*world);
        world->cast().holdStartAnswers(600000);
        const auto release = qScopeGuard([&] { world->cast().releaseStartAnswers(); });
        QVERIFY(sandbox.launch());
        BOUNDED_TRY_VERIFY2(world->cast().startAnswersWaiting() == 1, sandbox.outputEnd().constData(), 90000);
        if (waitingForPictures) {
            // Shared once the window shows, so that the quit is taken at once,
            // well within the 10 s the start waits for a picture.
            WAIT_FOR(sandbox, kNotice, "", 90000);
            world->cast().releaseStartAnswers();
            BOUNDED_TRY_VERIFY2(world->cast().remotesOpened() == 1, sandbox.outputEnd().constData(), 30000);
        }
        QElapsedTimer quitting;
        quitting.start();
        const int status = sandbox.terminate(30000);
        qInfo("ended with status %d %lld ms after SIGTERM", status, quitting.elapsed());
        const QByteArray output = sandbox.output();
        const QByteArray last = output.right(1500);
        QCOMPARE(status, 0);
        QVERIFY2(!output.contains(OrderlyEnd::kCutShort), last.constData());
        QVERIFY2(output.contains(OrderlyEnd::kCheckpointed), last.constData());
        QVERIFY2(!sandbox.runMarkerLeft(), last.constData());
        for (const QString& left : {sandbox.path(QStringLiteral("runtime/ombrix/instance.lock")),
                                    sandbox.path(QStringLiteral("runtime/ombrix/instance.sock")),
                                    QDir(sandbox.applicationFolder()).filePath(QStringLiteral("journal.lock"))})
            QVERIFY2(!QFileInfo::exists(left), qPrintable(left));
        QCOMPARE(QFileInfo(sandbox.databaseFile() + QStringLiteral("-wal")).size(), 0);
        const QString expectedToken = waitingForPictures ? world->cast().lastIssuedToken() : token;
        QVERIFY(!waitingForPictures || !expectedToken.isEmpty());
        QCOMPARE(sandbox.settings().value(QStringLiteral("screenCastRestoreToken")).toString(), expectedToken);
        QVERIFY2(!output.contains("[WaylandCapture] The screen cast sent no picture"), last.constData());
        // Everything the program sent before it left has reached the portal.
        BOUNDED_TRY_VERIFY(world->cast().callersGone() == (keptAnswer ? 2 : 1), 20000);
        if (!waitingForPictures)
            QVERIFY2(!world->cast().lastSessionClosedByClient(), "the session was closed while the dialog showed");
        guard.dismiss();
    }

    // A share that never showed a picture is not brought back: the next
    // start (here `ombrix://start`) shows the desktop's dialog again instead
    // of restoring the same silent share without asking.
    void aShareThatShowedNoPictureIsAskedForAgain()
    {
        const auto world = recordingWorld();
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        streamWithoutPictures(*world);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        WAIT_FOR(sandbox, kNotice, "", 90000);
        QVERIFY2(sandbox.waitForOutput("[WaylandCapture] The screen cast sent no picture", 30000),
                 sandbox.outputEnd().constData());
        QCOMPARE(world->cast().selectionsAsked(), 1);
        // The failed start is over once recording is off: a start asked for
        // before (while the share's answer is still being forgotten) finds
        // recording on and is turned away.
        QVERIFY2(sandbox.waitForScrolledAccessible(kNotRecording, {}, 60000), sandbox.outputEnd().constData());

        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://start")}), 0);
        BOUNDED_TRY_VERIFY2(world->cast().selectionsAsked() == 2, sandbox.outputEnd().constData(), 60000);
        QCOMPARE(world->cast().restoreTokensReceived(), (QStringList{QString(), QString()}));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The kept answer is forgotten only when the person refuses: a desktop
    // that fails (its part behind the portal gone, as when the shell died)
    // keeps it for the next start, and is not asked again in that start when
    // it cannot even open a session.
    void aFailingDesktopKeepsTheKeptAnswer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("tokensSent"); // by the second launch: none, the kept one, or it then none
        QTest::addColumn<int>("sessionsAsked"); // by the second launch
        QTest::newRow("CreateSession's call fails") << QStringLiteral("session") << true << 0 << 1;
        QTest::newRow("Start answers with an error") << QStringLiteral("start") << true << 2 << 2;
        QTest::newRow("the person declines") << QStringLiteral("declined") << false << 1 << 1;
    }

    void aFailingDesktopKeepsTheKeptAnswer()
    {
        QFETCH(QString, how);
        QFETCH(bool, kept);
        QFETCH(int, tokensSent);
        QFETCH(int, sessionsAsked);
        const auto world = recordingWorld();
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= 1, sandbox.outputEnd().constData(), 90000);
        QCOMPARE(sandbox.terminate(), 0);
        const QString token = sandbox.settings().value(QStringLiteral("screenCastRestoreToken")).toString();
        QVERIFY(!token.isEmpty());
        const int sessionsBefore = world->cast().sessionsAsked();

        if (how == QLatin1String("session")) {
            world->cast().setFailure(QStringLiteral("CreateSession"), FakePortalScreenCast::Failure::callFails);
        } else if (how == QLatin1String("start")) {
            world->cast().setFailure(QStringLiteral("Start"), FakePortalScreenCast::Failure::errorAnswer);
        } else {
            // The portal no longer honours the token: it shows its dialog,
            // and the person cancels.
            world->cast().forgetIssuedTokens();
            world->cast().setStartAnswer(FakePortalScreenCast::StartAnswer::cancel);
        }
        QVERIFY(sandbox.launch());
        // The notice shows while the desktop asks, too: the start's end is its line.
        QVERIFY2(sandbox.waitForOutput("[WaylandCapture] The desktop did not start the screen cast", 90000),
                 sandbox.outputEnd().constData());
        const QStringList expected = QStringList{token, QString()}.mid(0, tokensSent);
        QCOMPARE(world->cast().restoreTokensReceived().mid(1), expected);
        QCOMPARE(world->cast().sessionsAsked() - sessionsBefore, sessionsAsked);
        QCOMPARE(sandbox.settings().value(QStringLiteral("screenCastRestoreToken")).toString(), kept ? token : QString());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The screen step asks the desktop when "Check Screen Access" is pressed
    // and shows granted once the portal started; Next goes on and recording
    // starts from the goal step.
    void theOnboardingScreenStepShowsGrantedAfterThePortalStarts()
    {
        const auto world = makeWorld();
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                               {QStringLiteral("onboardingStep"), 5},
                               {QStringLiteral("onboardingStarted"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        WAIT_FOR(sandbox, QStringLiteral("Check Screen Access"), "push button", 120000);
        QCOMPARE(world->cast().selectionsAsked(), 0);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Check Screen Access"), QStringLiteral("push button")));
        WAIT_FOR(sandbox, QStringLiteral("✓ Permission granted! Click Next to continue."), "", 60000);
        QCOMPARE(world->cast().selectionsAsked(), 1);

        const auto onGoalStep = [&] {
            if (sandbox.waitForAccessible(QStringLiteral("Skip"), QStringLiteral("push button"), 3000))
                return true;
            sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button"), 2000);
            return false;
        };
        BOUNDED_TRY_VERIFY(onGoalStep(), 60000);
        BOUNDED_TRY_VERIFY2(captures(sandbox) > 0, sandbox.outputEnd().constData(), 60000);
        // The share the step started is the one recording uses.
        QCOMPARE(world->cast().selectionsAsked(), 1);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        const QList<StoredFrame> frames = storedFrames(sandbox);
        QVERIFY(!frames.isEmpty() && frames.last().image && showsColour(*frames.last().image, kColour));
    }

    // No window list on this session: while the privacy list has an
    // application, only placeholders are stored, and the Privacy tab says why.
    void aNonEmptyPrivacyListStoresPlaceholdersOnly()
    {
        const auto world = makeWorld();
        AppSandbox& sandbox = world->sandbox;
        QVERIFY2(world->isReady(), qPrintable(world->why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("recordingPrivacyDidSeedDefaultSecretApps"), true},
                               {QStringLiteral("recordingPrivacyBlockedApplicationIdentifiers"),
                                QJsonArray{QStringLiteral("org.keepassxc.keepassxc")}},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000)
                     && sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button"))
                     && sandbox.pressAccessible(QStringLiteral("Privacy"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        WAIT_FOR(sandbox,
                 QStringLiteral("This session does not tell Ombrix which apps are on screen, so while this list has apps "
                                "Ombrix saves a placeholder instead of every screenshot. Clear the list to record the "
                                "screen again."),
                 "", 20000);
        BOUNDED_TRY_VERIFY2(captures(sandbox) >= 3, sandbox.outputEnd().constData(), 60000);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        const QList<StoredFrame> frames = storedFrames(sandbox);
        QVERIFY(frames.size() >= 3);
        for (const StoredFrame& frame : frames) {
            QVERIFY(frame.image && !frame.image->isNull());
            QVERIFY2(!showsColour(*frame.image, kColour, 24), "a capture of the screen was stored");
        }
    }
};

QTEST_MAIN(WaylandRoadTest)
#include "tst_x11_wayland_road.moc"
