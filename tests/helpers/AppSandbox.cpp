#include "helpers/AppSandbox.h"

#include "helpers/AccessibleTree.h"

#include "Core/Recording/FrameStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/SettingsStore.h"
#include "helpers/SecondLaunch.h"
#include "helpers/TestPaths.h"
#include "helpers/TestSecretService.h"
#include "helpers/TestSessionBus.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>
#include <sqlite3.h>

namespace {

const char* const kFolders[] = {"data", "config", "cache", "state", "runtime", "home"};

// Opens the capture database read-only; null when it cannot be opened.
sqlite3* openReadOnly(const QString& file)
{
    if (!QFile::exists(file))
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return QVariant::fromValue(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)), sqlite3_column_bytes(statement, column));
    default: return QVariant();
    }
}

// Pumps events while waiting, so the test's own servers keep answering.
template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// Names the accessibility bus at `address` on the root of `display`, where
// AT-SPI's clients look for it (AT_SPI_BUS), as the bus's launcher names its
// own when it starts.
bool nameAccessibilityBus(const QString& display, const QString& address)
{
    Display* connection = XOpenDisplay(QFile::encodeName(display).constData());
    if (!connection)
        return false;
    const QByteArray value = address.toUtf8();
    XChangeProperty(connection, DefaultRootWindow(connection), XInternAtom(connection, "AT_SPI_BUS", False), XA_STRING,
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(value.constData()), int(value.size()));
    XSync(connection, False);
    XCloseDisplay(connection);
    return true;
}

} // namespace

AppSandbox::AppSandbox() : AppSandbox(Options{}) {}

AppSandbox::AppSandbox(Options options) : m_options(options)
{
    QDir root(m_dir.path());
    for (const char* name : kFolders)
        root.mkpath(QLatin1String(name));
    QFile::setPermissions(path(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (m_options.secretService)
        m_options.sessionBus = true;
    if (m_options.sessionBus && !startSessionBus())
        m_ready = false;
    if (m_ready && m_options.secretService && !startSecretService())
        m_ready = false;
    if (m_ready && m_options.trayHost && !startTrayHost())
        m_ready = false;
}

AppSandbox::~AppSandbox()
{
    resumeSecretService();
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(10000);
    }
    closeStorage();
    if (m_trayHost && m_trayHost->state() != QProcess::NotRunning) {
        m_trayHost->terminate();
        if (!m_trayHost->waitForFinished(5000)) {
            m_trayHost->kill();
            m_trayHost->waitForFinished(5000);
        }
    }
    m_keyring.reset();
    m_bus.reset();
}

QString AppSandbox::path(const QString& relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QString AppSandbox::homeFolder() const
{
    return path(QStringLiteral("home"));
}

QString AppSandbox::applicationFolder() const
{
    return path(QStringLiteral("data/Ombrix"));
}

QString AppSandbox::settingsFile() const
{
    return path(QStringLiteral("config/Ombrix/settings.json"));
}

QString AppSandbox::databaseFile() const
{
    return path(QStringLiteral("data/Ombrix/chunks.sqlite"));
}

void AppSandbox::writeSettings(const QJsonObject& settings) const
{
    QJsonObject merged = this->settings();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        merged.insert(it.key(), it.value());
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QFile file(settingsFile());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(merged).toJson());
}

QJsonObject AppSandbox::settings() const
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

void AppSandbox::setVariable(const QString& name, const QString& value)
{
    m_variables.insert(name, value);
}

void AppSandbox::unsetVariable(const QString& name)
{
    m_variables.insert(name, std::nullopt);
}

void AppSandbox::setProgramVariable(const QString& name, const QString& value)
{
    m_programVariables.insert(name, value);
}

QJsonObject AppSandbox::dataValue(const QByteArray& bytes)
{
    return {{QStringLiteral("$data"), QString::fromLatin1(bytes.toBase64())}};
}

QString AppSandbox::installOnLoginPath(const QString& name, const QString& source)
{
    const QString bin = path(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QDir().mkpath(homeFolder());
    const QString target = QDir(bin).filePath(name);
    QFile::remove(target);
    QFile::copy(source, target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile profile(QDir(homeFolder()).filePath(QStringLiteral(".bash_profile")));
    const QByteArray line = "export PATH=\"" + bin.toUtf8() + ":$PATH\"\n";
    profile.open(QIODevice::ReadWrite);
    if (!profile.readAll().contains(line)) {
        profile.seek(profile.size());
        profile.write(line);
    }
    return target;
}

QString AppSandbox::placeBesideProgram(const QString& name, const QString& source)
{
    const QString folder = path(QStringLiteral("program"));
    QDir().mkpath(folder);
    const QString program = QDir(folder).filePath(QFileInfo(TestPaths::binary()).fileName());
    // A hard link where the file system allows: the program is large.
    if (!QFile::exists(program)
        && ::link(QFile::encodeName(TestPaths::binary()).constData(), QFile::encodeName(program).constData()) != 0
        && !QFile::copy(TestPaths::binary(), program))
        return {};
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    if (!QFile::copy(source, target)
        || !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    m_programPath = program;
    return target;
}

QProcessEnvironment AppSandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) || env.value(QStringLiteral("QT_QPA_PLATFORM")) != QLatin1String("offscreen"))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.remove(QStringLiteral("OMBRIX_HOME"));
    env.remove(QStringLiteral("OMBRIX_GEMINI_API_BASE"));
    if (m_busAddress.isEmpty())
        TestSessionBus::withoutBus(env);
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // The program finds the sandbox's accessibility bus through the session
    // bus, as in a desktop session, and never by this variable: Qt 6.4, given
    // it, turns its accessibility on before it listens for that, and so
    // leaves it off. The screen reader has it (screenReaderEnvironment()).
    env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    for (auto it = m_variables.begin(); it != m_variables.end(); ++it) {
        if (it.value())
            env.insert(it.key(), *it.value());
        else
            env.remove(it.key());
    }
    return env;
}

QProcessEnvironment AppSandbox::screenReaderEnvironment() const
{
    QProcessEnvironment env = environment();
    // AT-SPI's clients take the address from here before the X display's
    // root, where whichever accessibility bus on the display came last left
    // its own (another sandbox's, or one long gone with its folder).
    if (!m_accessibilityBusAddress.isEmpty())
        env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), m_accessibilityBusAddress);
    return env;
}

bool AppSandbox::startSessionBus()
{
    // The tests' own bus: nothing the machine offers starts on it, but for
    // the accessibility bus that the program and the driver reach (where
    // AT-SPI is installed).
    m_bus = std::make_unique<TestSessionBus>(path(QStringLiteral("bus")));
    m_accessibilityOffered = m_bus->offerAccessibilityBus();
    if (!m_bus->start(environment(), &m_why))
        return false;
    m_busAddress = m_bus->address();
    // The bus starts its services with the environment it has now.
    m_accessibilityDisplay = environment().value(QStringLiteral("DISPLAY"));
    return true;
}

bool AppSandbox::startAccessibilityBus()
{
    if (!m_accessibilityOffered || !m_accessibilityBusAddress.isEmpty())
        return true;
    QString why;
    m_accessibilityBusAddress = m_bus->startAccessibilityBus(&why);
    if (m_accessibilityBusAddress.isEmpty())
        qWarning().noquote() << why;
    return !m_accessibilityBusAddress.isEmpty();
}

bool AppSandbox::startSecretService()
{
    m_keyring = std::make_unique<TestSecretService>();
    return m_keyring->start(environment(), &m_why);
}

bool AppSandbox::pauseSecretService()
{
    return m_keyring && m_keyring->pause();
}

void AppSandbox::resumeSecretService()
{
    if (m_keyring)
        m_keyring->resume();
}

bool AppSandbox::killSessionBus()
{
    return m_bus && m_bus->kill();
}

bool AppSandbox::storeSecret(const QString& service, const QString& account, const QString& secret)
{
    QProcess probe;
    probe.setProcessEnvironment(environment());
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(TestPaths::programs("/secret_store_probe"), {QStringLiteral("write"), service, account});
    if (!probe.waitForStarted(10000))
        return false;
    // The secret goes through standard input, never the command line.
    probe.write(secret.toUtf8());
    probe.closeWriteChannel();
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool AppSandbox::storeApiKey(const QString& name, const QString& key)
{
    return storeSecret(QStringLiteral("com.kelvane.ombrix.apikeys.") + name, name, key);
}

std::optional<QString> AppSandbox::readSecret(const QString& service, const QString& account) const
{
    QProcess probe;
    probe.setProcessEnvironment(environment());
    probe.start(TestPaths::programs("/secret_store_probe"), {QStringLiteral("read"), service, account});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(probe.readAllStandardOutput());
}

std::optional<QString> AppSandbox::readApiKey(const QString& name) const
{
    return readSecret(QStringLiteral("com.kelvane.ombrix.apikeys.") + name, name);
}

bool AppSandbox::startTrayHost()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        m_why = QStringLiteral("no X display for the tray");
        return false;
    }
    const QByteArray selectionName = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, selectionName.constData(), False);
    m_trayHost = std::make_unique<QProcess>();
    m_trayHost->setProcessEnvironment(environment());
    m_trayHost->setProcessChannelMode(QProcess::MergedChannels);
    m_trayHost->start(QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                       QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                       QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("false"),
                       QStringLiteral("--SetPartialStrut"), QStringLiteral("false"), QStringLiteral("--transparent"),
                       QStringLiteral("false")});
    bool owned = m_trayHost->waitForStarted(10000)
        && waitUntil(
                     [&] {
                         return XGetSelectionOwner(display, selection) != None
                             || m_trayHost->state() == QProcess::NotRunning;
                     },
                     15000)
        && m_trayHost->state() == QProcess::Running;
    XCloseDisplay(display);
    if (!owned)
        m_why = QStringLiteral("trayer did not take the system tray: ") + QString::fromUtf8(m_trayHost->readAll());
    return owned;
}

void AppSandbox::stopTrayHost()
{
    if (!m_trayHost || m_trayHost->state() == QProcess::NotRunning)
        return;
    m_trayHost->terminate();
    if (!m_trayHost->waitForFinished(5000)) {
        m_trayHost->kill();
        m_trayHost->waitForFinished(5000);
    }
}

QRect AppSandbox::trayArea() const
{
    if (!m_trayHost || m_trayHost->state() != QProcess::Running)
        return {};
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    // A window that goes while it is looked at (a menu closing) is no fault:
    // Xlib's own handler would end the test.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    QRect area;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XClassHint hint{};
            if (!XGetClassHint(display, children[i], &hint))
                continue;
            const bool isTray = hint.res_class && qstrcmp(hint.res_class, "trayer") == 0;
            XFree(hint.res_name);
            XFree(hint.res_class);
            XWindowAttributes attributes;
            if (isTray && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                area |= QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        }
        XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return area;
}

namespace {

// Whether the window is mapped and titled so.
bool isMappedAndTitled(Display* display, Window window, const QByteArray& title)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool titled = title == name;
    XFree(name);
    return titled;
}

// The mapped top-level windows with that title: children of the root
// window, or windows a window manager manages (WM_STATE) in the frames it
// put them in as children of the root. With `first`, only the first found.
QList<Window> mappedTopLevels(Display* display, const QByteArray& title, bool first = false)
{
    QList<Window> shown;
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    const auto children = [display](Window window) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        QList<Window> found;
        if (XQueryTree(display, window, &root, &parent, &list, &count) && list)
            found = QList<Window>(list, list + count);
        if (list)
            XFree(list);
        return found;
    };
    const auto managed = [&](Window window) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = XGetWindowProperty(display, window, wmState, 0, 2, False, AnyPropertyType, &type, &format,
                                            &items, &after, &data) == Success
            && type != None;
        if (data)
            XFree(data);
        return has;
    };
    for (const Window top : children(DefaultRootWindow(display))) {
        if (isMappedAndTitled(display, top, title)) {
            shown.append(top);
        } else {
            for (const Window inner : children(top)) {
                if (managed(inner) && isMappedAndTitled(display, inner, title)) {
                    shown.append(inner);
                    break;
                }
            }
        }
        if (first && !shown.isEmpty())
            break;
    }
    return shown;
}

// A mapped top-level window with that title, or 0.
Window mappedTopLevel(Display* display, const QByteArray& title)
{
    const QList<Window> shown = mappedTopLevels(display, title, true);
    return shown.isEmpty() ? 0 : shown.constFirst();
}

// The process a window says it belongs to (_NET_WM_PID), or 0.
qint64 windowProcess(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    qint64 pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &items, &after, &data) == Success
        && type == XA_CARDINAL && format == 32 && items == 1)
        pid = qint64(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// Runs `use` with a connection to the X display (the test's when none is
// named) that ignores errors (the program's windows come and go while they
// are looked at).
template <typename Use> bool withDisplay(Use use, const QString& name = {})
{
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.toLocal8Bit().constData());
    if (!display)
        return false;
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool result = use(display);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return result;
}

// Gives every character of `text` that the display's keyboard map lacks a
// key of its own, for good. The typing tool would otherwise bind a spare key
// for each such character only while it types it: a program busy enough to
// read the map after the tool has put it back reads the key as nothing, and
// the character is lost.
void bindKeysForCharacters(Display* display, const QString& text)
{
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perKey = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKey);
    if (!map)
        return;
    QSet<KeySym> present;
    QList<int> spare;
    for (int code = first; code <= last; ++code) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i) {
            const KeySym sym = map[(code - first) * perKey + i];
            if (sym != NoSymbol) {
                present.insert(sym);
                empty = false;
            }
        }
        if (empty)
            spare.append(code);
    }
    XFree(map);
    for (const char32_t character : text.toUcs4()) {
        if (character < 0x20 || (character >= 0x7f && character < 0xa0))
            continue; // line feeds and tabs are keys the tool presses by name
        // Latin-1 characters are their own key symbols; others are Unicode's.
        const KeySym sym = character < 0x100 ? KeySym(character) : KeySym(0x01000000 | character);
        if (present.contains(sym) || spare.isEmpty())
            continue;
        KeySym bound = sym;
        XChangeKeyboardMapping(display, spare.takeLast(), 1, &bound, 1);
        present.insert(sym);
    }
}

} // namespace

bool AppSandbox::isWindowShown(const QString& title, const QString& display)
{
    return withDisplay([&](Display* dpy) { return mappedTopLevel(dpy, title.toUtf8()) != 0; }, display);
}

quint64 AppSandbox::shownWindowId(const QString& title, const QString& display)
{
    Window found = 0;
    withDisplay([&](Display* dpy) { return (found = mappedTopLevel(dpy, title.toUtf8())) != 0; }, display);
    return found;
}

QList<qint64> AppSandbox::processesShowingWindow(const QString& title, const QString& display)
{
    QList<qint64> processes;
    withDisplay(
        [&](Display* dpy) {
            for (const Window window : mappedTopLevels(dpy, title.toUtf8()))
                processes.append(windowProcess(dpy, window));
            return true;
        },
        display);
    return processes;
}

bool AppSandbox::requestWindowClose(const QString& title)
{
    return withDisplay([&](Display* display) {
        const Window window = mappedTopLevel(display, title.toUtf8());
        if (!window)
            return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        return true;
    });
}

bool AppSandbox::clickAt(QPoint point)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                              QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    return xdotool.waitForFinished(15000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool AppSandbox::moveTo(QPoint point)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    return xdotool.waitForFinished(15000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool AppSandbox::dragBy(QPoint from, QPoint delta, int steps)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                          QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.1")};
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + delta * i / steps;
        arguments << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                  << QStringLiteral("sleep") << QStringLiteral("0.02");
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(15000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool AppSandbox::pressKey(const QString& key)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    return xdotool.waitForFinished(15000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool AppSandbox::typeText(const QString& text)
{
    withDisplay([&](Display* display) {
        bindKeysForCharacters(display, text);
        return true;
    });
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    return xdotool.waitForFinished(30000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

int AppSandbox::meanLightness(const QRect& area)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return -1;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(line[x]);
    }
    return int(sum / (qint64(image.width()) * image.height()));
}

bool AppSandbox::scrollAt(QPoint point, int steps)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                   QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(qAbs(steps)),
                   QStringLiteral("--delay"), QStringLiteral("50"), steps < 0 ? QStringLiteral("4") : QStringLiteral("5")});
    return xdotool.waitForFinished(15000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

namespace {

// The driver's "x y width height" as a rectangle; empty when it printed none.
QRect extentsFrom(const QByteArray& output)
{
    const QList<QByteArray> numbers = output.trimmed().split(' ');
    if (numbers.size() != 4)
        return {};
    return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
}

} // namespace

QRect AppSandbox::extentsOf(const QStringList& flags, const QString& name, const QString& role, int timeoutMs) const
{
    QStringList arguments = flags;
    arguments << QStringLiteral("extents") << name;
    if (!role.isEmpty())
        arguments.append(role);
    QByteArray output;
    if (runAccessibilityDriver(arguments, timeoutMs, &output) != 0)
        return {};
    return extentsFrom(output);
}

QRect AppSandbox::accessibleExtents(const QString& name, const QString& role, int timeoutMs) const
{
    return extentsOf({}, name, role, timeoutMs);
}

QRect AppSandbox::hiddenAccessibleExtents(const QString& name, const QString& role, int timeoutMs) const
{
    return extentsOf({QStringLiteral("--scrolled-away")}, name, role, timeoutMs);
}

QRect AppSandbox::topmostAccessibleExtents(const QString& name, const QString& role, int timeoutMs) const
{
    return extentsOf({QStringLiteral("--last")}, name, role, timeoutMs);
}

bool AppSandbox::saveWindowPicture(const QString& name) const
{
    const QRect window = accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
    if (window.isEmpty() || !QDir().mkpath(TestPaths::screenshots()))
        return false;
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
        .save(TestPaths::screenshots("/") + name + QStringLiteral(".png"));
}

QRect AppSandbox::settledExtents(const QString& name, const QString& role, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    QRect previous = accessibleExtents(name, role, timeoutMs);
    while (!previous.isEmpty() && clock.elapsed() < timeoutMs) {
        const QRect current = accessibleExtents(name, role, timeoutMs);
        if (current == previous)
            return current;
        previous = current;
    }
    return {};
}

StorageManager& AppSandbox::storage()
{
    if (!m_storage) {
        m_seedSettings = std::make_unique<SettingsStore>(settingsFile());
        StorageEnvironment environment;
        environment.applicationFolder = applicationFolder();
        environment.settings = m_seedSettings.get();
        m_storage = std::make_unique<StorageManager>(environment);
        m_storage->waitForMaintenance();
    }
    return *m_storage;
}

void AppSandbox::closeStorage()
{
    m_storage.reset();
    m_seedSettings.reset();
}

QList<qint64> AppSandbox::seedCaptures(const QDateTime& start, int count, int intervalSeconds, std::optional<qint64> idleSeconds,
                                       QSize size)
{
    QList<qint64> ids;
    StorageManager& store = storage();
    {
        FrameStore frames(store);
        for (int i = 0; i < count; ++i) {
            // Text that changes from capture to capture, as a screen does.
            QImage image(size, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 7) % 360, 60, 230));
            QPainter painter(&image);
            painter.setPen(Qt::black);
            painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                             QStringLiteral("Editing report.txt, line %1").arg(i + 1));
            painter.end();
            if (const auto id = frames.append(image, start.addSecs(qint64(i) * intervalSeconds), idleSeconds))
                ids.append(*id);
        }
        frames.finishCurrentSegment();
    }
    return ids;
}

bool AppSandbox::launch(const QStringList& arguments)
{
    closeStorage();
    m_output.clear();
    m_endReported = false;
    // The accessibility bus runs as the program starts, as in a desktop
    // session. Qt 6.4 connects first to the one the display's root names,
    // and keeps that connection even when it fails: on the display the
    // sandbox's accessibility bus serves, the root names that bus as the
    // program starts, whatever another bus wrote there since.
    QProcessEnvironment env = environment();
    for (auto it = m_programVariables.cbegin(); it != m_programVariables.cend(); ++it)
        env.insert(it.key(), it.value());
    if (startAccessibilityBus() && !m_accessibilityBusAddress.isEmpty() && !m_accessibilityDisplay.isEmpty()
        && env.value(QStringLiteral("DISPLAY")) == m_accessibilityDisplay
        && !nameAccessibilityBus(m_accessibilityDisplay, m_accessibilityBusAddress))
        qWarning().noquote() << "Cannot name the accessibility bus on the display" << m_accessibilityDisplay;
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(env);
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->start(m_programPath.isEmpty() ? TestPaths::binary() : m_programPath, arguments);
    return m_program->waitForStarted(10000);
}

bool AppSandbox::isRunning() const
{
    return m_program && m_program->state() == QProcess::Running;
}

qint64 AppSandbox::processId() const
{
    return m_program ? m_program->processId() : 0;
}

int AppSandbox::terminate(int timeoutMs)
{
    if (!m_program)
        return -1;
    if (m_program->state() == QProcess::Running)
        ::kill(pid_t(m_program->processId()), SIGTERM);
    if (!m_program->waitForFinished(timeoutMs)) {
        m_program->kill();
        m_program->waitForFinished(10000);
        output();
        return -1;
    }
    output();
    return m_program->exitStatus() == QProcess::NormalExit ? m_program->exitCode() : -1;
}

void AppSandbox::kill()
{
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(10000);
    }
}

int AppSandbox::waitForExit(int timeoutMs)
{
    if (!m_program)
        return -1;
    const bool ended = m_program->state() == QProcess::NotRunning || m_program->waitForFinished(timeoutMs);
    output();
    return ended && m_program->exitStatus() == QProcess::NormalExit ? m_program->exitCode() : -1;
}

QByteArray AppSandbox::output() const
{
    if (m_program)
        m_output += m_program->readAll();
    return m_output;
}

QByteArray AppSandbox::outputEnd() const
{
    constexpr qsizetype kKept = 900;
    const QByteArray all = output();
    if (all.size() <= kKept)
        return all;
    const QByteArray end = all.right(kKept);
    const qsizetype lineStart = end.indexOf('\n');
    return lineStart >= 0 ? end.mid(lineStart + 1) : end;
}

QString AppSandbox::crashReports() const
{
    const QDir folder(path(QStringLiteral("state/Ombrix/CrashReports")));
    QString reports;
    for (const QString& name : folder.entryList({QStringLiteral("*.crash")}, QDir::Files | QDir::Hidden)) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::ReadOnly);
        reports += name + u'\n' + QString::fromUtf8(file.readAll()) + u'\n';
    }
    return reports;
}

bool AppSandbox::runMarkerLeft() const
{
    return QFile::exists(path(QStringLiteral("state/Ombrix/running")));
}

bool AppSandbox::programHasEnded() const
{
    if (!m_program)
        return false;
    // Takes note of an end that the event loop has not delivered yet.
    if (m_program->state() == QProcess::Running)
        m_program->waitForFinished(0);
    if (m_program->state() != QProcess::NotRunning)
        return false;
    if (!std::exchange(m_endReported, true))
        qWarning().noquote() << "The program has ended (exit status" << m_program->exitCode() << "), its output:\n"
                             << QString::fromUtf8(output());
    return true;
}

bool AppSandbox::waitForOutput(const QByteArray& needle, int timeoutMs)
{
    bool found = false;
    waitUntil(
        [&] {
            found = output().contains(needle);
            if (found || !programHasEnded())
                return found;
            found = output().contains(needle); // what it printed last
            return true;
        },
        timeoutMs);
    return found;
}

int AppSandbox::runSecondLaunch(const QStringList& arguments, int timeoutMs) const
{
    const SecondLaunch launch = SecondLaunch::run(m_programPath.isEmpty() ? TestPaths::binary() : m_programPath, arguments,
                                                  environment(), timeoutMs, isRunning() ? processId() : 0);
    // A test compares the status; what the launch said goes to its log.
    if (launch.status != 0)
        qWarning().noquote() << "The second launch" << arguments << "failed:" << QString::fromUtf8(launch.report());
    return launch.status;
}

QList<QVariantMap> AppSandbox::queryRows(const QString& sql) const
{
    QList<QVariantMap> rows;
    sqlite3* db = openReadOnly(databaseFile());
    if (!db)
        return rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantMap row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                row.insert(QString::fromUtf8(sqlite3_column_name(statement, c)), columnValue(statement, c));
            rows.append(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

qint64 AppSandbox::queryNumber(const QString& sql) const
{
    sqlite3* db = openReadOnly(databaseFile());
    if (!db)
        return -1;
    qint64 result = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

QString AppSandbox::queryText(const QString& sql) const
{
    const QList<QVariantMap> rows = queryRows(sql);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first().toString();
}

int AppSandbox::runAccessibilityDriver(const QStringList& arguments, int timeoutMs, QByteArray* output) const
{
    if (programHasEnded())
        return 3;
    QProcess driver;
    driver.setProcessEnvironment(screenReaderEnvironment());
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList all{TestPaths::source("/helpers/atspi_driver.py"), QStringLiteral("--timeout"),
                    QString::number(timeoutMs / 1000.0)};
    if (m_program)
        all += {QStringLiteral("--pid"), QString::number(m_program->processId())};
    all += arguments;
    // The system's Python: the AT-SPI bindings are a Debian package.
    driver.start(QStringLiteral("/usr/bin/python3"), all);
    if (!driver.waitForFinished(timeoutMs + 30000)) {
        driver.kill();
        driver.waitForFinished();
        return -1;
    }
    if (output)
        *output = driver.readAllStandardOutput();
    const int status = driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
    if (status == 3) {
        // The driver saw the program die (it may not be reaped yet): wait
        // for the end to reach the process object, then say why.
        if (m_program && m_program->state() == QProcess::Running)
            m_program->waitForFinished(10000);
        programHasEnded();
    }
    return status;
}

int AppSandbox::accessibleLatencyMs(int timeoutMs) const
{
    QByteArray output;
    if (runAccessibilityDriver({QStringLiteral("latency")}, timeoutMs, &output) != 0)
        return -1;
    bool ok = false;
    const int milliseconds = output.trimmed().toInt(&ok);
    return ok ? milliseconds : -1;
}

QString AppSandbox::focusedAccessible(const QString& other, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("focused")};
    if (!other.isEmpty())
        arguments.append(other);
    QByteArray output;
    if (runAccessibilityDriver(arguments, timeoutMs, &output) != 0)
        return {};
    return QString::fromUtf8(output).trimmed();
}

bool AppSandbox::tabTo(const QString& wanted, int limit, bool backwards) const
{
    QString focused = focusedAccessible({}, 2000);
    for (int presses = 0; presses < limit && focused != wanted; ++presses) {
        if (!pressKey(backwards ? QStringLiteral("shift+Tab") : QStringLiteral("Tab")))
            return false;
        focused = focusedAccessible(focused, 5000);
    }
    if (focused != wanted)
        qInfo().noquote() << "focus stayed on" << focused;
    return focused == wanted;
}

QStringList AppSandbox::focusPath(const QString& other, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("focus-path")};
    if (!other.isEmpty())
        arguments.append(other);
    QByteArray output;
    if (runAccessibilityDriver(arguments, timeoutMs, &output) != 0)
        return {};
    return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
}

QString AppSandbox::accessibleTree(int timeoutMs) const
{
    QByteArray output;
    runAccessibilityDriver({QStringLiteral("tree")}, timeoutMs, &output);
    return QString::fromUtf8(output);
}

bool AppSandbox::isShowing(const QString& name, int timeoutMs) const
{
    return AccessibleTree::shows(accessibleTree(timeoutMs), name);
}

bool AppSandbox::waitForAccessible(const QString& name, const QString& role, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("find"), name};
    if (!role.isEmpty())
        arguments.append(role);
    return runAccessibilityDriver(arguments, timeoutMs) == 0;
}

bool AppSandbox::waitForScrolledAccessible(const QString& name, const QString& role, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("--scrolled-away"), QStringLiteral("find"), name};
    if (!role.isEmpty())
        arguments.append(role);
    return runAccessibilityDriver(arguments, timeoutMs) == 0;
}

bool AppSandbox::waitForAccessiblePrefix(const QString& prefix, const QString& role, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("--scrolled-away"), QStringLiteral("--prefix"), QStringLiteral("find"), prefix};
    if (!role.isEmpty())
        arguments.append(role);
    return runAccessibilityDriver(arguments, timeoutMs) == 0;
}

bool AppSandbox::pressScrolledAccessible(const QString& name, const QString& role, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("--scrolled-away"), QStringLiteral("press"), name};
    if (!role.isEmpty())
        arguments.append(role);
    return runAccessibilityDriver(arguments, timeoutMs) == 0;
}

bool AppSandbox::pressTopmostAccessible(const QString& name, const QString& role, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("--last"), QStringLiteral("press"), name};
    if (!role.isEmpty())
        arguments.append(role);
    return runAccessibilityDriver(arguments, timeoutMs) == 0;
}

bool AppSandbox::pressHighestAccessible(const QString& name, const QString& role, int count, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("--highest-of"), QString::number(count), QStringLiteral("press"), name};
    if (!role.isEmpty())
        arguments.append(role);
    return runAccessibilityDriver(arguments, timeoutMs) == 0;
}

bool AppSandbox::pressAccessible(const QString& name, const QString& role, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("press"), name};
    if (!role.isEmpty())
        arguments.append(role);
    return runAccessibilityDriver(arguments, timeoutMs) == 0;
}

bool AppSandbox::setAccessibleText(const QString& name, const QString& text, int timeoutMs) const
{
    return runAccessibilityDriver({QStringLiteral("set-text"), name, text}, timeoutMs) == 0;
}

QString AppSandbox::accessibleText(const QString& name, int timeoutMs) const
{
    QByteArray output;
    if (runAccessibilityDriver({QStringLiteral("text"), name, QStringLiteral("text")}, timeoutMs, &output) != 0)
        return {};
    return QString::fromUtf8(output);
}

QJsonObject AppSandbox::accessibleDetails(const QString& name, const QString& role, bool last, int timeoutMs) const
{
    QStringList arguments{QStringLiteral("describe"), name};
    if (last)
        arguments.prepend(QStringLiteral("--last"));
    if (!role.isEmpty())
        arguments.append(role);
    QByteArray output;
    if (runAccessibilityDriver(arguments, timeoutMs, &output) != 0)
        return {};
    return QJsonDocument::fromJson(output).object();
}

std::unique_ptr<QProcess> AppSandbox::listenToValueChanges(int timeoutMs) const
{
    return listenWithDriver(QStringLiteral("value-changes"), timeoutMs);
}

std::unique_ptr<QProcess> AppSandbox::listenToAnnouncements(int timeoutMs) const
{
    return listenWithDriver(QStringLiteral("announcements"), timeoutMs);
}

std::unique_ptr<QProcess> AppSandbox::listenToFocusEvents(int timeoutMs) const
{
    return listenWithDriver(QStringLiteral("focus-events"), timeoutMs);
}

std::unique_ptr<QProcess> AppSandbox::listenWithDriver(const QString& command, int timeoutMs) const
{
    auto listener = std::make_unique<QProcess>();
    listener->setProcessEnvironment(screenReaderEnvironment());
    listener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener->start(QStringLiteral("/usr/bin/python3"),
                    {TestPaths::source("/helpers/atspi_driver.py"), QStringLiteral("--timeout"),
                     QString::number(timeoutMs / 1000.0), command});
    QDeadlineTimer deadline(20000);
    while (!listener->canReadLine() && !deadline.hasExpired())
        listener->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    if (!listener->canReadLine() || listener->readLine().trimmed() != "ready") {
        listener->kill();
        listener->waitForFinished();
        return nullptr;
    }
    // The program sends only the events someone listens for, and learns of a
    // new listener from the registry's signal, on its GUI thread: a call that
    // thread answers after that signal was sent makes sure it has heard.
    if (accessibleLatencyMs() < 0) {
        listener->kill();
        listener->waitForFinished();
        return nullptr;
    }
    return listener;
}

QStringList AppSandbox::filesContaining(const QByteArray& needle) const
{
    QStringList found;
    QDirIterator files(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (file.contains(QLatin1String("/keyrings/")))
            continue;
        QFile handle(file);
        if (handle.open(QIODevice::ReadOnly) && handle.readAll().contains(needle))
            found.append(file);
    }
    return found;
}
