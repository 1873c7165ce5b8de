#include "Platform/Logging.h"

#include <QMutex>

#include <cstdio>

Q_LOGGING_CATEGORY(lcStorage, "ombrix.storage")
Q_LOGGING_CATEGORY(lcSettings, "ombrix.settings")
Q_LOGGING_CATEGORY(lcPlatform, "ombrix.platform")
Q_LOGGING_CATEGORY(lcTelemetry, "ombrix.telemetry")
Q_LOGGING_CATEGORY(lcApp, "ombrix.app")
Q_LOGGING_CATEGORY(lcDeepLink, "ombrix.deeplink")
Q_LOGGING_CATEGORY(lcUpdater, "ombrix.updater")
Q_LOGGING_CATEGORY(lcRecording, "ombrix.recording")
Q_LOGGING_CATEGORY(lcAnalysis, "ombrix.analysis")
Q_LOGGING_CATEGORY(lcLLM, "ombrix.llm")
Q_LOGGING_CATEGORY(lcProviders, "ombrix.providers")
Q_LOGGING_CATEGORY(lcKeyring, "ombrix.keyring")
Q_LOGGING_CATEGORY(lcAccount, "ombrix.account")
Q_LOGGING_CATEGORY(lcNotifications, "ombrix.notifications")
Q_LOGGING_CATEGORY(lcDaily, "ombrix.daily")
Q_LOGGING_CATEGORY(lcFocus, "ombrix.focus")
Q_LOGGING_CATEGORY(lcAgentAccess, "ombrix.agentaccess")
Q_LOGGING_CATEGORY(lcViews, "ombrix.views")

namespace {

QMutex& mutex()
{
    static QMutex m;
    return m;
}

// All guarded by mutex().
bool g_installed = false;
Logging::Destination g_destination = Logging::Destination::console;
int g_captureDepth = 0;
QtMessageHandler g_beforeCapture = nullptr;
QStringList& captured()
{
    static QStringList lines;
    return lines;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString& line = message;
    QtMessageHandler forward = nullptr;
    {
        QMutexLocker lock(&mutex());
        if (g_captureDepth > 0)
            captured().append(line);
        if (g_installed) {
            const bool status = type == QtDebugMsg || type == QtInfoMsg;
            std::FILE* stream = status && g_destination == Logging::Destination::console ? stdout : stderr;
            const QByteArray utf8 = line.toUtf8();
            std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
            std::fputc('\n', stream);
            std::fflush(stream);
            return;
        }
        forward = g_beforeCapture;
    }
    // Only a capture is installed (a test): the lines go where they went before.
    if (forward)
        forward(type, context, message);
}

} // namespace

namespace Logging {

void installMessageHandler(Destination destination)
{
    QMutexLocker lock(&mutex());
    g_installed = true;
    g_destination = destination;
    g_beforeCapture = nullptr;
    qInstallMessageHandler(handleMessage);
}

} // namespace Logging

LogCapture::LogCapture()
{
    QMutexLocker lock(&mutex());
    if (g_captureDepth++ > 0)
        return;
    captured().clear();
    if (!g_installed)
        g_beforeCapture = qInstallMessageHandler(handleMessage);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&mutex());
    if (--g_captureDepth > 0)
        return;
    captured().clear();
    if (!g_installed)
        qInstallMessageHandler(g_beforeCapture);
    g_beforeCapture = nullptr;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex());
    return captured();
}

QStringList LogCapture::linesStartingWith(const QString& prefix) const
{
    QStringList out;
    for (const QString& line : lines())
        if (line.startsWith(prefix))
            out.append(line);
    return out;
}

bool LogCapture::contains(const QString& line) const
{
    return lines().contains(line);
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex());
    captured().clear();
}
