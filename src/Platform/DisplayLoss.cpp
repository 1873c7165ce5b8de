#include "Platform/DisplayLoss.h"

#include "Platform/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QThread>

#include <atomic>
#include <cstring>
#include <mutex>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xlib.h>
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
    QtMessageHandler previousMessageHandler = nullptr;
    std::atomic<Display*> applicationDisplay{nullptr};
    std::atomic<bool> ending{false};
};

State& state()
{
    static State* shared = new State;
    return *shared;
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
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

// A compositor listens on the socket (named relative to XDG_RUNTIME_DIR, or
// a path); one handed over as WAYLAND_SOCKET is taken as there.
bool waylandDisplayAnswers(const QString& name)
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!name.startsWith(u'/') && runtime.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(name.startsWith(u'/') ? name : runtime + u'/' + name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

bool saysTheConnectionBroke(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

// Qt ends the process after either of its reports of a broken connection: as
// it reads the display's events on the GUI thread ("The X11 connection broke
// (error 1). …"), and from Xlib's I/O error handler ("The X11 connection
// broke: I/O error (code 1)"), until Qt has connected (the handler is this
// one's then). The run ends here first, in order. While Qt connects, such a
// report, or a fatal error (Qt aborts when it finds no display), ends the
// start when no display can be reached.
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    State& s = state();
    if (type == QtFatalMsg || saysTheConnectionBroke(type, message)) {
        std::function<void(const QString&)> endStart;
        QStringList arguments;
        {
            std::lock_guard lock(s.mutex);
            if (s.connecting) {
                endStart = s.endStart;
                arguments = s.arguments;
            }
        }
        if (endStart) {
            if (const std::optional<QString> missing = missingDisplay(arguments))
                endStart(*missing);
        }
    }
    if (const QtMessageHandler previous = s.previousMessageHandler)
        previous(type, context, message);
    if (saysTheConnectionBroke(type, message) && onGuiThread())
        endRun();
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
// connection locked for that thread. On the GUI thread (Xlib reached from
// Qt's window or cursor code) the run ends right here, without going back to
// Qt; from another thread the GUI thread is told. Then Xlib calls the
// connection's exit handler: Qt's does nothing now, but one a library opened
// for itself (the video decoder looks for a hardware decoder on the display
// as a movie starts) still has Xlib's, which ends the process: its thread
// waits here for the end instead.
int onIOError(Display* dpy)
{
    State& s = state();
    const bool application = dpy == s.applicationDisplay.load();
    if (!s.ending.load()) {
        qCWarning(lcPlatform, application ? "[Display] The application's connection to the X display has gone"
                                          : "[Display] A connection to the X display has gone");
    }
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
    const QStringList asked = askedPlatforms(arguments);
    bool x11 = asked.isEmpty();
    bool wayland = asked.isEmpty();
    for (const QString& name : asked) {
        if (name == QLatin1String("xcb"))
            x11 = true;
        else if (name.startsWith(QLatin1String("wayland")))
            wayland = true;
        else
            return std::nullopt; // a platform that needs no display
    }
    const QString xName = xDisplayName(arguments);
    // Qt's Wayland platform connects to "wayland-0" when nothing is named;
    // only when it was asked for is that looked at.
    const QString waylandName = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || !asked.isEmpty()
        ? qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"))
        : QString();
    if (x11 && !xName.isEmpty() && xDisplayAnswers(xName))
        return std::nullopt;
    if (wayland && !waylandName.isEmpty() && waylandPlatformInstalled() && waylandDisplayAnswers(waylandName))
        return std::nullopt;

    if (x11 && wayland && xName.isEmpty() && waylandName.isEmpty())
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    QStringList missing;
    if (x11) {
        missing.append(xName.isEmpty() ? QStringLiteral("DISPLAY is not set")
                                       : QStringLiteral("the X display \"%1\" cannot be reached").arg(xName));
    }
    if (wayland) {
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
}

void connected()
{
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.connecting = false;
        s.endStart = {};
    }
    watchMessagesOnce();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* dpy = x11 ? x11->display() : nullptr;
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
