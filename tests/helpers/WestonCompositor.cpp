#include "helpers/WestonCompositor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace {
const QString kSocket = QStringLiteral("wayland-test");
} // namespace

WestonCompositor::WestonCompositor() = default;

WestonCompositor::~WestonCompositor()
{
    if (m_weston.state() == QProcess::NotRunning)
        return;
    m_weston.terminate();
    if (!m_weston.waitForFinished(10000)) {
        m_weston.kill();
        m_weston.waitForFinished(10000);
    }
}

QString WestonCompositor::display() const { return m_runtime.filePath(kSocket); }

QMap<QString, QString> WestonCompositor::qtClientVariables() const
{
    return {{QStringLiteral("WAYLAND_DISPLAY"), display()}, {QStringLiteral("QT_IM_MODULE"), QStringLiteral("none")}};
}

QByteArray WestonCompositor::output()
{
    m_output += m_weston.readAll();
    return m_output;
}

bool WestonCompositor::start(QString* error)
{
    if (!m_runtime.isValid()) {
        *error = QStringLiteral("no temporary folder for the compositor");
        return false;
    }
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    m_weston.setProcessEnvironment(environment);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + kSocket,
                    QStringLiteral("--idle-time=0"), QStringLiteral("--no-config"), QStringLiteral("--width=1920"),
                    QStringLiteral("--height=1080")});
    if (!m_weston.waitForStarted(10000)) {
        *error = QStringLiteral("weston does not start: ") + m_weston.errorString();
        return false;
    }
    // Clients are taken once the socket is there (Weston makes it before it
    // loads its shell, and serves them once its loop runs).
    const QDeadlineTimer deadline(60000);
    while (!QFileInfo(display()).exists() && m_weston.state() == QProcess::Running && !deadline.hasExpired())
        m_weston.waitForReadyRead(100);
    if (!QFileInfo(display()).exists() || m_weston.state() != QProcess::Running) {
        *error = QStringLiteral("weston did not make its socket: ") + QString::fromLocal8Bit(output().right(2000));
        return false;
    }
    return true;
}
