#include "Platform/DisplayLoss.h"

#include "Platform/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

namespace DisplayLoss {

namespace {

// Never destroyed: reached from any thread, even while the process exits.
struct State {
    std::mutex mutex;
    std::function<void()> endRun;
    // While the application object is being made.
    QStringList arguments;
    std::function<void(const QString&)> endStart;
    bool connecting = false;
    std::atomic<bool> startEnding{false};
    // While Qt connects: connections of this process's own to the displays
    // Qt may open, that only tell whether the other end has gone.
    xcb_connection_t* xWatch = nullptr;
    std::atomic<int> xWatchFd{-1};
    std::atomic<int> waylandWatchFd{-1};
    QtMessageHandler previousMessageHandler = nullptr;
    std::atomic<Display*> applicationDisplay{nullptr};
    std::atomic<bool> ending{false};
};

State& state()
{
    static State* shared = new State;
    return *shared;
}

[[noreturn]] void waitForTheEnd()
{
    for (;;)
        ::pause();
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool hasHandler()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return bool(s.endRun);
}

// On the GUI thread; once.
void endRun()
{
    State& s = state();
    std::function<void()> end;
    {
        std::lock_guard lock(s.mutex);
        end = s.endRun;
    }
    if (!end || s.ending.exchange(true))
        return;
    end();
}

// The platform names asked for, as Qt reads them: the "-platform" argument,
// else QT_QPA_PLATFORM; a list separated by ';', each name followed by its
// options after a ':'. Empty when none was asked for.
QStringList askedPlatforms(const QStringList& arguments)
{
    QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    QStringList names;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-platform") || arguments[i] == QLatin1String("--platform"))
            asked = arguments[i + 1];
    }
    for (const QString& entry : asked.split(u';', Qt::SkipEmptyParts))
        names.append(entry.section(u':', 0, 0).trimmed());
    return names;
}

// The X display Qt would open: the "-display" argument, else DISPLAY.
QString xDisplayName(const QStringList& arguments)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-display") || arguments[i] == QLatin1String("--display"))
            return arguments[i + 1];
    }
    return qEnvironmentVariable("DISPLAY");
}

bool xDisplayAnswers(const QString& name)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name.toLocal8Bit().constData(), &screen);
    const bool answers = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return answers;
}

bool waylandPlatformInstalled()
{
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")};
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH"))
        folders.append(qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"));
    for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        folders.append(path + QStringLiteral("/platforms"));
    for (const QString& folder : folders) {
        if (!QDir(folder).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

// A connection to the compositor's socket (named relative to
// XDG_RUNTIME_DIR, or a path); -1 when none listens there.
int connectToWaylandSocket(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!name.startsWith(u'/') && runtime.isEmpty())
        return -1;
    const QByteArray path = QFile::encodeName(name.startsWith(u'/') ? name : runtime + u'/' + name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A compositor listens on the socket; one handed over as WAYLAND_SOCKET is
// taken as there.
bool waylandDisplayAnswers(const QString& name)
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    const int fd = connectToWaylandSocket(name);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// The platforms Qt may come up on (the one asked for, else X and Wayland),
// and the displays they would open.
struct Displays {
    bool x11 = false;
    bool wayland = false;
    bool other = false; // a platform that needs no display
    QString xName;
    QString waylandName; // empty: none named
};

Displays displaysOf(const QStringList& arguments)
{
    Displays displays;
    const QStringList asked = askedPlatforms(arguments);
    displays.x11 = asked.isEmpty();
    displays.wayland = asked.isEmpty();
    for (const QString& name : asked) {
        if (name == QLatin1String("xcb"))
            displays.x11 = true;
        else if (name.startsWith(QLatin1String("wayland")))
            displays.wayland = true;
        else
            displays.other = true;
    }
    displays.xName = xDisplayName(arguments);
    // Qt's Wayland platform connects to "wayland-0" when nothing is named;
    // only when it was asked for is that looked at.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || !asked.isEmpty())
        displays.waylandName = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    return displays;
}

// What ended Qt's connection to the Wayland compositor, in words for a person.
QString waylandConnectionBroke() { return QStringLiteral("the connection to the Wayland compositor broke"); }
QString waylandConnectionFailed()
{
    return QStringLiteral("the connection to the Wayland compositor ended with an error");
}

// Qt's reports of a broken connection, which it makes just before it ends
// the process: as it reads the X display's events on the GUI thread ("The
// X11 connection broke (error 1). …"), from its Xlib I/O error handler ("The
// X11 connection broke: I/O error (code 1)", until Qt has connected: the
// handler is this one's then), and as any of its threads reads the Wayland
// compositor's, from the GUI thread and from its event thread, each calling
// _exit(): "The Wayland connection broke. Did the Wayland compositor die?"
// when the compositor has gone, "The Wayland connection experienced a fatal
// error: …" for any other error of the connection (a protocol error the
// compositor posted, which ends the connection as well). Empty when the
// message is none of them.
QString brokenConnection(QtMsgType type, const QString& message)
{
    if (type != QtWarningMsg)
        return {};
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        return QStringLiteral("the connection to the X display broke");
    if (message.startsWith(QLatin1String("The Wayland connection broke")))
        return waylandConnectionBroke();
    if (message.startsWith(QLatin1String("The Wayland connection experienced a fatal error")))
        return waylandConnectionFailed();
    return {};
}

// What ended the connection of Qt's Wayland platform to the compositor, as
// Qt would report it; empty while it holds, and on other platforms.
QString waylandConnectionError()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return {};
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    const int error = display ? wl_display_get_error(display) : 0;
    if (error == 0)
        return {};
    return error == EPIPE || error == ECONNRESET ? waylandConnectionBroke() : waylandConnectionFailed();
}

// While Qt connects, what Qt or Xlib would end the process for ends the start
// instead, on whichever thread found it first; any other that comes waits for
// the end. Returns when Qt is not connecting.
void endStartWhileConnecting(const QString& what)
{
    State& s = state();
    std::function<void(const QString&)> endStart;
    QStringList arguments;
    {
        std::lock_guard lock(s.mutex);
        if (!s.connecting)
            return;
        endStart = s.endStart;
        arguments = s.arguments;
    }
    if (s.startEnding.exchange(true))
        waitForTheEnd();
    endStart(missingDisplay(arguments).value_or(what));
    waitForTheEnd();
}

// Qt ends the process after any of its reports of a broken connection, and
// aborts after a fatal error. Once the application object has connected, the
// run ends here first, in order: right here on the GUI thread; from another
// thread (Qt's Wayland event thread) the GUI thread is told, and this thread
// waits for the end instead of going back to Qt. While Qt connects, such a
// report or a fatal error (Qt aborts when it finds no display, or when its
// platform cannot start) ends the start.
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    State& s = state();
    if (const QtMessageHandler previous = s.previousMessageHandler)
        previous(type, context, message);
    if (type == QtFatalMsg) {
        QStringList arguments;
        {
            std::lock_guard lock(s.mutex);
            arguments = s.arguments;
        }
        const QString platforms = askedPlatforms(arguments).join(QStringLiteral("\" or \""));
        const QString said = message.section(u'\n', 0, 0);
        endStartWhileConnecting(platforms.isEmpty()
                                    ? QStringLiteral("Qt's platform cannot start: %1").arg(said)
                                    : QStringLiteral("Qt's platform \"%1\" cannot start: %2").arg(platforms, said));
        return;
    }
    const QString broken = brokenConnection(type, message);
    if (broken.isEmpty())
        return;
    endStartWhileConnecting(broken);
    if (onGuiThread()) {
        endRun();
    } else if (hasHandler()) {
        report();
        waitForTheEnd();
    }
}

void watchMessagesOnce()
{
    static std::once_flag watching;
    std::call_once(watching, [] { state().previousMessageHandler = qInstallMessageHandler(watchMessages); });
}

// Where Xlib would end the process: the run ends on the GUI thread instead.
void onConnectionLost(Display*, void*) {}

// Xlib's handler of a broken connection, for the whole process (the
// capturer's connections are handled before it comes here). Called inside
// Xlib, on the thread whose call found the connection gone, with the
// connection locked for that thread. While Qt connects (Xlib reached from Qt
// opening the display) the start ends right here. On the GUI thread (Xlib
// reached from Qt's window or cursor code) the run ends right here, without
// going back to Qt; from another thread the GUI thread is told. Then Xlib
// calls the connection's exit handler: Qt's does nothing now, but one a
// library opened for itself (the video decoder looks for a hardware decoder
// on the display as a movie starts) still has Xlib's, which ends the
// process: its thread waits here for the end instead. On Qt's Wayland
// platform every X connection is such a one (the display is Xwayland's).
int onIOError(Display* dpy)
{
    State& s = state();
    const bool application = dpy == s.applicationDisplay.load();
    if (!s.ending.load()) {
        qCWarning(lcPlatform, application ? "[Display] The application's connection to the X display has gone"
                                          : "[Display] A connection to the X display has gone");
    }
    endStartWhileConnecting(QStringLiteral("the connection to the X display broke"));
    if (onGuiThread())
        endRun();
    else
        report();
    while (!application)
        ::pause();
    return 0;
}

} // namespace

std::optional<QString> missingDisplay(const QStringList& arguments)
{
    const Displays displays = displaysOf(arguments);
    if (displays.other)
        return std::nullopt;
    const QString& xName = displays.xName;
    const QString& waylandName = displays.waylandName;
    if (displays.x11 && !xName.isEmpty() && xDisplayAnswers(xName))
        return std::nullopt;
    if (displays.wayland && !waylandName.isEmpty() && waylandPlatformInstalled() && waylandDisplayAnswers(waylandName))
        return std::nullopt;

    if (displays.x11 && displays.wayland && xName.isEmpty() && waylandName.isEmpty())
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    QStringList missing;
    if (displays.x11) {
        missing.append(xName.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                       : QStringLiteral("the X display \"%1\" cannot be reached").arg(xName));
    }
    if (displays.wayland) {
        if (waylandName.isEmpty())
            missing.append(QStringLiteral("WAYLAND_DISPLAY is not set"));
        else if (!waylandPlatformInstalled())
            missing.append(QStringLiteral("Qt's Wayland platform is not installed"));
        else
            missing.append(QStringLiteral("the Wayland display \"%1\" cannot be reached").arg(waylandName));
    }
    return missing.join(QStringLiteral(", and "));
}

void connecting(const QStringList& arguments, std::function<void(const QString& missing)> end)
{
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.arguments = arguments;
        s.endStart = std::move(end);
        s.connecting = true;
    }
    watchMessagesOnce();
    // Xlib's handler is the process's: in place before Qt opens the display
    // (where Xlib's own would end the process), until Qt puts its own in.
    XSetIOErrorHandler(onIOError);
    // Connections of its own to the displays Qt may open, that say no more
    // than whether the other end is still there (see goneWhileConnecting()).
    const Displays displays = displaysOf(arguments);
    if (displays.x11 && !displays.xName.isEmpty()) {
        xcb_connection_t* watch = xcb_connect(displays.xName.toLocal8Bit().constData(), nullptr);
        if (watch && xcb_connection_has_error(watch) == 0) {
            s.xWatch = watch;
            s.xWatchFd.store(xcb_get_file_descriptor(watch));
        } else if (watch) {
            xcb_disconnect(watch);
        }
    }
    if (displays.wayland && !displays.waylandName.isEmpty() && !qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        s.waylandWatchFd.store(connectToWaylandSocket(displays.waylandName));
}

bool goneWhileConnecting()
{
    const State& s = state();
    pollfd watches[2] = {{s.xWatchFd.load(), POLLIN | POLLRDHUP, 0}, {s.waylandWatchFd.load(), POLLIN | POLLRDHUP, 0}};
    if (watches[0].fd < 0 && watches[1].fd < 0)
        return false;
    const int savedErrno = errno;
    // Neither the X server nor the compositor sends anything on a connection
    // that asked for nothing: all that comes is its end, when the other end
    // goes. A display that went as the fatal error came shows that a moment
    // after Qt's own connection did.
    bool gone = false;
    if (::poll(watches, 2, 100) > 0) {
        for (const pollfd& watch : watches) {
            if (watch.fd < 0 || watch.revents == 0 || (watch.revents & POLLNVAL))
                continue;
            char byte = 0;
            const ssize_t peeked = ::recv(watch.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if ((watch.revents & (POLLHUP | POLLRDHUP | POLLERR)) || peeked == 0
                || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                gone = true;
        }
    }
    errno = savedErrno;
    return gone;
}

void connected()
{
    State& s = state();
    // The watches end here: from now on a fatal error is a crash.
    if (const int fd = s.waylandWatchFd.exchange(-1); fd >= 0)
        ::close(fd);
    s.xWatchFd.store(-1);
    if (s.xWatch)
        xcb_disconnect(std::exchange(s.xWatch, nullptr));
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* dpy = x11 ? x11->display() : nullptr;
    // Qt goes on when its connection broke as it connected, and when its
    // platform found no screen: the start ends as one without a display does.
    // On Wayland it goes on also when the compositor ended the connection
    // with an error (a protocol error it posted), unread until Qt next reads
    // events, with what the compositor never sent (Qt's first window would
    // crash on it).
    if (x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0)
        endStartWhileConnecting(QStringLiteral("the connection to the X display broke"));
    if (const QString wayland = waylandConnectionError(); !wayland.isEmpty())
        endStartWhileConnecting(wayland);
    if (QGuiApplication::screens().isEmpty())
        endStartWhileConnecting(QStringLiteral("Qt's platform \"%1\" has no screen").arg(QGuiApplication::platformName()));
    {
        std::lock_guard lock(s.mutex);
        s.connecting = false;
        s.endStart = {};
    }
    watchMessagesOnce();
    if (!dpy)
        return; // not on X
    s.applicationDisplay.store(dpy);
    // In place of Qt's, which ends the process; the capturer's connections
    // keep theirs, which comes first.
    XSetIOErrorHandler(onIOError);
    XSetIOErrorExitHandler(dpy, onConnectionLost, nullptr);
}

void setHandler(std::function<void()> end)
{
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.endRun = std::move(end);
    }
    watchMessagesOnce();
}

void report()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || state().ending.load())
        return;
    QMetaObject::invokeMethod(app, [] { endRun(); }, Qt::QueuedConnection);
}

} // namespace DisplayLoss
