#include "helpers/OwnCompositor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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

OwnCompositor::OwnCompositor(const QString& runtimeFolder, bool xwayland)
{
    static std::atomic<int> made{0};
    const QString socket = QStringLiteral("ombrix-test-%1-%2").arg(::getpid()).arg(made.fetch_add(1));
    QStringList arguments{QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                          QStringLiteral("--no-config"), QStringLiteral("--idle-time=0"),
                          QStringLiteral("--width=1280"), QStringLiteral("--height=720"),
                          QStringLiteral("--socket=") + socket};
    if (xwayland)
        arguments << QStringLiteral("--xwayland");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_compositor.setProcessEnvironment(environment);
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own: what it starts (its shell's helpers, Xwayland)
    // is ended with it.
    m_compositor.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_compositor.start(QStringLiteral("weston"), arguments);
    if (!m_compositor.waitForStarted(10000))
        return;
    m_group = m_compositor.processId();
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    const QDeadlineTimer deadline(60000);
    bool ready = false;
    while (!deadline.hasExpired() && m_compositor.state() == QProcess::Running) {
        m_compositor.waitForReadyRead(20);
        m_log += m_compositor.readAll();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_log));
        if (match.hasMatch())
            m_xDisplay = match.captured(1);
        ready = accepts(runtimeFolder + u'/' + socket) && (!xwayland || !m_xDisplay.isEmpty());
        if (ready)
            break;
    }
    if (ready)
        m_socket = socket;
    else
        m_xDisplay.clear();
}

OwnCompositor::~OwnCompositor()
{
    if (m_group > 0)
        ::kill(-pid_t(m_group), SIGKILL);
    m_compositor.waitForFinished(10000);
}

QString OwnCompositor::log()
{
    m_log += m_compositor.readAll();
    return QString::fromUtf8(m_log);
}

void OwnCompositor::kill()
{
    if (m_compositor.state() == QProcess::NotRunning)
        return;
    m_compositor.kill();
    m_compositor.waitForFinished(10000);
}
