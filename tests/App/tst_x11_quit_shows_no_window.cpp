// Ombrix asked to open its window while it quits, by the roads that reach a
// running instance other than a launch: the tray menu's "Open Ombrix", and a
// click on one of its notices. The quitting program shows no window on its
// way out, not even for a moment, and ends in order. Its window thread is
// held between two turns of its event loop (as a loaded machine holds it)
// while the quit is asked for and the open comes, and released once the open
// has reached the program, so that the open always comes after the quit.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/HeldThread.h"
#include "helpers/OrderlyEnd.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/syscall.h>
#include <utility>

namespace {

const QString kTitle = QStringLiteral("Ombrix");
const QString kOpen = QStringLiteral("Open Ombrix");
const QString kButton = QStringLiteral("push button");
const QByteArray kWindowBuilt = "[OmbrixApp] Window loaded and built in";
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

QByteArray threadFile(pid_t process, pid_t thread, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/task/%2/%3").arg(process).arg(thread).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The thread of the process that goes by that name; 0 when none does.
pid_t threadNamed(pid_t process, const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (threadFile(process, task.toInt(), "comm").trimmed() == name)
            return task.toInt();
    }
    return 0;
}

// How many times the thread has gone to sleep so far.
qint64 sleepsOf(pid_t process, pid_t thread)
{
    for (const QByteArray& line : threadFile(process, thread, "status").split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

// How many descriptors the thread waits on in the poll it is in (or was in
// when it was held); 0 when it is in none.
int descriptorsPolled(pid_t process, pid_t thread)
{
    const QList<QByteArray> call = threadFile(process, thread, "syscall").split(' ');
    return call.size() > 2 && call.at(0).toInt() == SYS_poll ? int(call.at(2).toUInt(nullptr, 0)) : 0;
}

// Holds the program's window thread between two turns of its event loop,
// where it waits for events (on several descriptors: not inside a call to the
// X server, which waits on its connection alone, nor holding a lock another
// thread needs).
std::unique_ptr<HeldThread> holdBetweenTurns(pid_t process)
{
    auto held = std::make_unique<HeldThread>(process, 0,
                                             [process](pid_t thread) { return descriptorsPolled(process, thread) > 1; });
    return held->isHeld() ? std::move(held) : nullptr;
}

// The windows mapped at the top of the test's X display, heard as a window
// manager hears of them: one that shows only for a moment is heard too.
class WindowMaps {
public:
    WindowMaps() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, root, XCB_CW_EVENT_MASK, &events));
        m_listening = !error;
        free(error);
    }
    ~WindowMaps() { xcb_disconnect(m_connection); }
    WindowMaps(const WindowMaps&) = delete;
    WindowMaps& operator=(const WindowMaps&) = delete;

    bool isListening() const { return m_listening; }
    // The windows mapped since the last call by the X client that made
    // `ofWindow` (the ids a client gives its windows begin alike).
    QList<quint32> mappedSince(quint32 ofWindow)
    {
        // A round trip: every map the server made so far is heard.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        const quint32 client = ~xcb_get_setup(m_connection)->resource_id_mask;
        QList<quint32> mapped;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && (map->window & client) == (ofWindow & client))
                mapped.append(map->window);
            free(event);
        }
        return mapped;
    }

private:
    xcb_connection_t* m_connection;
    bool m_listening = false;
};

// Heard by a listener of its own: the bus has passed the signal on to every
// connection that listens, the program's too.
class ActionsHeard : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    void actionInvoked(uint, const QString&) { ++count; }
};

// Every connection of the process to the bus answers a call: what the bus
// passed on to it before (a signal) has been taken in, and handed to the
// thread its receiver lives on.
bool everyConnectionAnswers(QDBusConnection& bus, qint64 process)
{
    int answered = 0;
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        if (!name.startsWith(u':') || bus.interface()->servicePid(name).value() != uint(process))
            continue;
        const QDBusMessage reply = bus.call(
            QDBusMessage::createMethodCall(name, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
                                           QStringLiteral("Ping")),
            QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        ++answered;
    }
    return answered > 0;
}

} // namespace

class QuitShowsNoWindowTest : public QObject {
    Q_OBJECT

private slots:
    void anOpenWhileOmbrixQuitsShowsNoWindow_data()
    {
        QTest::addColumn<bool>("fromTheTray");
        QTest::newRow("the tray menu's Open Ombrix") << true;
        QTest::newRow("a click on a notice") << false;
    }

    void anOpenWhileOmbrixQuitsShowsNoWindow()
    {
        QFETCH(bool, fromTheTray);
        AppSandbox sandbox({.sessionBus = true, .trayHost = fromTheTray});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QString busAddress = sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        FakeNotificationServer notifications(busAddress);
        QVERIFY(notifications.isRegistered());
        WindowMaps maps;
        QVERIFY(maps.isListening());
        // Not recording, and "Weekly view is ready" due since an hour: the
        // notice comes a moment after the start.
        sandbox.writeSettings(
            {{QStringLiteral("didOnboard"), true},
             {QStringLiteral("isRecording"), false},
             {QStringLiteral("weeklyUnlockNotificationDue"),
              QDateTime::currentDateTime().addSecs(-3600).toString(Qt::ISODateWithMs)}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const pid_t pid = pid_t(sandbox.processId());
        QVERIFY2(sandbox.waitForOutput(kWindowBuilt, 90000), sandbox.outputEnd().constData());
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(kTitle), 30000);
        const auto window = quint32(AppSandbox::shownWindowId(kTitle));
        QVERIFY(maps.mappedSince(window).contains(window)); // the listener hears the program's windows
        BOUNDED_TRY_VERIFY2(notifications.notices().size() == 1, sandbox.outputEnd().constData(), 30000);
        QVERIFY(AppSandbox::requestWindowClose(kTitle));
        BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(kTitle), 10000);

        // The tray's menu open, the pointer on its "Open Ombrix". (The menu
        // carries its choice out a moment after it has closed: two turns of
        // the event loop later, which a quit seen meanwhile does not take.)
        QRect open;
        if (fromTheTray) {
            // The tray, as wide as what it holds, holds the icon.
            BOUNDED_TRY_VERIFY2(sandbox.trayArea().width() >= 16, sandbox.outputEnd().constData(), 30000);
            QVERIFY(AppSandbox::clickAt(sandbox.trayArea().center()));
            open = sandbox.accessibleExtents(kOpen, kButton);
            QVERIFY2(!open.isEmpty(), qPrintable(sandbox.accessibleTree()));
            QVERIFY(AppSandbox::moveTo(open.center()));
        }
        maps.mappedSince(window); // what shows before the quit (the tray's menu) is not counted
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QUuid::createUuid().toString());
        const auto disconnect = qScopeGuard([&bus] { QDBusConnection::disconnectFromBus(bus.name()); });
        ActionsHeard heard;
        QVERIFY(bus.connect(QString(), QStringLiteral("/org/freedesktop/Notifications"), kNotifications,
                            QStringLiteral("ActionInvoked"), &heard, SLOT(actionInvoked(uint, QString))));

        // The quit is asked for while the window thread is held (the signal
        // is caught on another thread: the quit counts as asked for at once).
        // The open comes behind it, and has reached the program when the
        // thread is let go.
        {
            const std::unique_ptr<HeldThread> windowThread = holdBetweenTurns(pid);
            QVERIFY(windowThread);
            if (fromTheTray) {
                // The reader of its X connection is held too, and let go
                // first: once it has gone to sleep again, the click's events
                // that waited at the connection are the window thread's.
                const pid_t xcbReader = threadNamed(pid, "QXcbEventQueue");
                HeldThread reader(xcbReader);
                QVERIFY(reader.isHeld());
                const qint64 sleeps = sleepsOf(pid, xcbReader);
                QCOMPARE(::kill(pid, SIGTERM), 0);
                QVERIFY(AppSandbox::clickAt(open.center())); // its events are at the connection once it returns
                reader.release();
                BOUNDED_TRY_VERIFY(sleepsOf(pid, xcbReader) > sleeps && descriptorsPolled(pid, xcbReader) > 0, 5000);
            } else {
                QCOMPARE(::kill(pid, SIGTERM), 0);
                notifications.invokeAction(notifications.notices().first().id);
                BOUNDED_TRY_VERIFY(heard.count == 1, 5000);
                QVERIFY(everyConnectionAnswers(bus, pid));
            }
        }

        // On its way out it shows no window; it ends in order.
        const int status = sandbox.waitForExit(30000);
        const QByteArray said = sandbox.output();
        QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1\n").arg(status) + QString::fromUtf8(sandbox.outputEnd())));
        QVERIFY2(!said.contains(OrderlyEnd::kCutShort), sandbox.outputEnd().constData());
        QVERIFY2(said.contains(OrderlyEnd::kCheckpointed), sandbox.outputEnd().constData());
        // The click on the notice was taken on the way out.
        QVERIFY2(fromTheTray || said.contains("[NotificationService] didReceive weekly unlock notification"),
                 sandbox.outputEnd().constData());
        const QList<quint32> shown = maps.mappedSince(window);
        QVERIFY2(shown.isEmpty(), qPrintable(QStringLiteral("the quitting program showed %1 window(s) on its way out\n")
                                                 .arg(shown.size()) + QString::fromUtf8(sandbox.outputEnd())));
        guard.dismiss();
    }
};

QTEST_GUILESS_MAIN(QuitShowsNoWindowTest)
#include "tst_x11_quit_shows_no_window.moc"
