#include "helpers/OwnXServer.h"

#include <QDeadlineTimer>
#include <QList>
#include <QProcessEnvironment>

#include <csignal>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace {

int g_errors = 0;
int countError(Display*, XErrorEvent*)
{
    ++g_errors;
    return 0;
}

} // namespace

OwnXServer::OwnXServer()
{
    // The server writes its display number on standard output once it takes
    // connections (-displayfd).
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1280x720x24"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")};
    const QString cookies = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XAUTHORITY"));
    if (!cookies.isEmpty())
        arguments << QStringLiteral("-auth") << cookies;
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(QStringLiteral("Xvfb"), arguments);
    if (!m_server.waitForStarted(10000))
        return;
    QByteArray number;
    const QDeadlineTimer deadline(60000);
    while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(100);
        number += m_server.readAllStandardOutput();
    }
    bool ok = false;
    number.trimmed().toInt(&ok);
    if (ok)
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

OwnXServer::~OwnXServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    if (m_paused) {
        kill();
        return;
    }
    m_server.terminate();
    if (!m_server.waitForFinished(10000))
        kill();
}

void OwnXServer::kill()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished(10000);
}

void OwnXServer::pause()
{
    if (m_server.state() == QProcess::Running && ::kill(pid_t(m_server.processId()), SIGSTOP) == 0)
        m_paused = true;
}

void OwnXServer::resume()
{
    if (m_paused && ::kill(pid_t(m_server.processId()), SIGCONT) == 0)
        m_paused = false;
}

int OwnXServer::closeConnectionsOfScreenRecorders()
{
    Display* dpy = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!dpy)
        return 0;
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(dpy, &eventBase, &errorBase)) {
        XCloseDisplay(dpy);
        return 0;
    }
    // A client's resources are numbered from its base (the client's number
    // in the top bits: 21 of them are the resource's, with the server's
    // usual 256 clients), and a recorder makes its DAMAGE object first of
    // all. Only a DAMAGE object takes DamageSubtract without an error.
    const XErrorHandler previous = XSetErrorHandler(countError);
    QList<XID> recorders;
    for (XID client = 1; client < 256; ++client) {
        const XID first = (client << 21) | 1;
        g_errors = 0;
        XDamageSubtract(dpy, first, None, None);
        XSync(dpy, False);
        if (g_errors == 0)
            recorders.append(first);
    }
    for (const XID resource : recorders)
        XKillClient(dpy, resource);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return int(recorders.size());
}
