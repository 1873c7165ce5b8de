#include "helpers/WestonCompositor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kSocket = QStringLiteral("wayland-test");

// Whether a server accepts connections on the socket at `path`.
bool accepts(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

} // namespace

WestonCompositor::WestonCompositor()
    : WestonCompositor(Options{})
{
}

WestonCompositor::WestonCompositor(Options options)
    : m_options(options)
    , m_runtime(QDir::tempPath() + QStringLiteral("/ombrix-weston-XXXXXX"))
{
}

WestonCompositor::~WestonCompositor()
{
    // The whole group at once, while Weston is there to hold its number;
    // what a killed Weston leaves of Xwayland's display is removed after.
    if (m_groupLeft) {
        ::kill(-pid_t(m_pid), SIGKILL);
        m_weston.waitForFinished(10000);
        waitForGroupToEnd();
    }
    removeLeftXDisplay();
}

void WestonCompositor::waitForGroupToEnd()
{
    // Xwayland and the shell's client are Weston's children: once it is
    // gone they are reaped by whoever adopts them. Until the last has gone,
    // no other process takes the group's number.
    const QDeadlineTimer deadline(10000);
    while (::kill(-pid_t(m_pid), 0) == 0) {
        if (deadline.hasExpired())
            return;
        QThread::msleep(10);
    }
    m_groupLeft = false;
}

QString WestonCompositor::display() const { return m_runtime.filePath(kSocket); }

QString WestonCompositor::output()
{
    m_output += m_weston.readAll();
    return QString::fromLocal8Bit(m_output);
}

bool WestonCompositor::start(QString* error)
{
    if (!m_runtime.isValid()) {
        *error = QStringLiteral("no temporary folder for the compositor");
        return false;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *error = QStringLiteral("no X display for the compositor's window (DISPLAY is not set)");
        return false;
    }
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList arguments{QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                          QStringLiteral("--no-config"),            QStringLiteral("--idle-time=0"),
                          QStringLiteral("--width=1920"),           QStringLiteral("--height=1080"),
                          QStringLiteral("--socket=") + kSocket};
    if (m_options.xwayland)
        arguments << QStringLiteral("--xwayland");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    m_weston.setProcessEnvironment(environment);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_weston.start(QStringLiteral("weston"), arguments);
    if (!m_weston.waitForStarted(10000)) {
        *error = QStringLiteral("weston does not start: ") + m_weston.errorString();
        return false;
    }
    m_pid = m_weston.processId();
    m_groupLeft = true;
    // Weston makes its socket once its back end runs, and serves clients once
    // its loop runs; Xwayland's display is named in its log as it listens
    // there (Xwayland itself starts with the first X client).
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    const QDeadlineTimer deadline(60000);
    bool ready = false;
    while (!ready && !deadline.hasExpired() && m_weston.state() == QProcess::Running) {
        m_weston.waitForReadyRead(20);
        const QRegularExpressionMatch match = listening.match(output());
        if (match.hasMatch())
            m_xDisplay = match.captured(1);
        ready = accepts(display()) && (!m_options.xwayland || !m_xDisplay.isEmpty());
    }
    if (!ready) {
        *error = QStringLiteral("weston does not take clients: ") + output().right(3000);
        return false;
    }
    return true;
}

void WestonCompositor::kill()
{
    if (m_weston.state() == QProcess::NotRunning)
        return;
    m_weston.kill();
    m_weston.waitForFinished(10000);
    // Xwayland and the shell's client end as their connections break; the
    // group is not signalled once they have (its number may be taken again).
    waitForGroupToEnd();
}

void WestonCompositor::removeLeftXDisplay()
{
    if (m_xDisplay.isEmpty())
        return;
    const QString number = m_xDisplay.mid(1);
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    // Only while it still names this Weston: a server that took the number
    // since has a lock of its own.
    if (!lock.open(QIODevice::ReadOnly) || lock.readAll().trimmed().toLongLong() != m_pid)
        return;
    lock.close();
    QFile::remove(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
    lock.remove();
}
