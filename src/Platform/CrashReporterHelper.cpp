#include "Platform/CrashReporterHelper.h"

#include "Platform/AppHangWatchdog.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

#include <mutex>
#include <utility>

namespace {

struct State {
    QMutex mutex; // guards everything below
    bool enabled = false;
    bool didUploadCrashReport = false;
    CrashReporterHelper::Configuration configuration;
    std::shared_ptr<CrashReporterClient> client = std::make_shared<NullCrashReporterClient>();
    std::unique_ptr<AppHangWatchdog> hangWatch;
};

State& state()
{
    static State* s = new State;
    return *s;
}

SerialQueue& uploadQueue()
{
    static SerialQueue* queue = [] {
        auto* created = new SerialQueue(QStringLiteral("com.ombrix.app.crash-report"), QualityOfService::Utility);
        ApplicationQuit::addQueue(QStringLiteral("the crash report upload"), *created);
        return created;
    }();
    return *queue;
}

std::shared_ptr<CrashReporterClient> enabledClient()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.enabled ? s.client : nullptr;
}

const QString kSentFolder = QStringLiteral("sent");

// Taken out under the lock, destroyed (and joined) outside it: the watchdog's
// report takes the lock too.
std::unique_ptr<AppHangWatchdog> takeHangWatch()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return std::move(s.hangWatch);
}

// Watches the GUI thread while the reporter runs; stops when the
// application starts to quit, so that a slow shutdown is no hang.
void startHangWatch(std::chrono::milliseconds timeout)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || timeout.count() <= 0)
        return;
    auto watch = std::make_unique<AppHangWatchdog>(app, timeout, [timeout] {
        if (const auto client = [] {
                State& s = state();
                QMutexLocker lock(&s.mutex);
                return s.enabled ? s.client : nullptr;
            }())
            client->captureEvent({CrashLevel::Error, CrashReporterHelper::hangMessage(timeout)});
    });
    std::unique_ptr<AppHangWatchdog> previous;
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        previous = std::exchange(s.hangWatch, std::move(watch));
    }
    static std::once_flag connected;
    std::call_once(connected, [app] { QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { takeHangWatch(); }); });
}

// Sends the report of a run that ended without an orderly shutdown, once per
// process, with the newest report file attached (and then set aside, so that
// a later crash-free run never sends it again).
void reportPreviousRunIfItCrashed(const std::shared_ptr<CrashReporterClient>& client,
                                  const CrashReporterHelper::Configuration& configuration)
{
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        if (s.didUploadCrashReport)
            return;
        if (!configuration.previousRunCrashed || !configuration.previousRunCrashed())
            return;
        s.didUploadCrashReport = true;
    }
    const QString folder = configuration.reportsFolder;
    uploadQueue().async([client, folder] {
        std::optional<CrashAttachment> attachment;
        QString reportPath;
        if (!folder.isEmpty()) {
            if (const auto newest = CrashReporterHelper::newestCrashReport(folder, QDateTime::currentDateTimeUtc())) {
                QFile file(*newest);
                if (file.open(QIODevice::ReadOnly)) {
                    reportPath = *newest;
                    attachment = CrashAttachment{CrashReporterHelper::redactedReport(file.read(1 << 20), QDir::homePath()),
                                                 QFileInfo(*newest).fileName(), QStringLiteral("text/plain")};
                }
            }
        }
        client->captureEvent({CrashLevel::Fatal, CrashReporterHelper::reportMessage()}, [&](CrashScope& scope) {
            if (attachment)
                scope.attachments.append(*attachment);
        });
        if (!reportPath.isEmpty()) {
            QDir(folder).mkpath(kSentFolder);
            const QString sent = QDir(folder).filePath(kSentFolder + QLatin1Char('/') + QFileInfo(reportPath).fileName());
            QFile::remove(sent);
            if (!QFile::rename(reportPath, sent))
                QFile::remove(reportPath);
        }
        qCInfo(lcTelemetry) << "[CrashReporter] Reported the previous run's unexpected end";
    });
}

} // namespace

void CrashReporterHelper::configure(Configuration configuration)
{
    std::shared_ptr<CrashReporterClient> previous;
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        previous = s.enabled ? s.client : nullptr;
        s.enabled = false;
        s.client = configuration.client ? configuration.client : std::make_shared<NullCrashReporterClient>();
        s.configuration = std::move(configuration);
    }
    takeHangWatch();
    if (previous)
        previous->close();
}

bool CrashReporterHelper::isEnabled()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.enabled;
}

void CrashReporterHelper::setEnabled(bool enabled)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.enabled = enabled;
}

void CrashReporterHelper::startIfConfigured()
{
    std::shared_ptr<CrashReporterClient> client;
    Configuration configuration;
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        if (s.enabled)
            return;
        if (s.configuration.endpoint.trimmed().isEmpty()) {
            s.enabled = false;
            return;
        }
        client = s.client;
        configuration = s.configuration;
    }
    CrashReporterOptions options;
    options.endpoint = configuration.endpoint;
    options.environment = configuration.environment.isEmpty() ? QStringLiteral("production") : configuration.environment;
    options.release = configuration.release;
    options.appHangTimeout = configuration.appHangTimeout;
    options.sessionId = configuration.sessionId;
    options.previousSessionId = configuration.previousSessionId;
    options.previousSessionStarted = configuration.previousSessionStarted;
    client->start(options);
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        s.enabled = true;
    }
    if (options.enableAppHangTracking)
        startHangWatch(options.appHangTimeout);
    reportPreviousRunIfItCrashed(client, configuration);
}

void CrashReporterHelper::close()
{
    std::shared_ptr<CrashReporterClient> client;
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        client = s.client;
    }
    takeHangWatch();
    client->close();
}

void CrashReporterHelper::endRun(std::chrono::milliseconds timeout)
{
    const bool wasEnabled = isEnabled();
    close();
    if (!wasEnabled)
        return;
    std::shared_ptr<CrashReporterClient> client;
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        s.enabled = false;
        client = s.client;
    }
    client->flush(timeout);
}

bool CrashReporterHelper::isWatchingForHangs()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return bool(s.hangWatch);
}

QString CrashReporterHelper::hangMessage(std::chrono::milliseconds timeout)
{
    return QStringLiteral("App hanging for at least %1 ms.").arg(timeout.count());
}

void CrashReporterHelper::addBreadcrumb(const Breadcrumb& crumb)
{
    if (const auto client = enabledClient())
        client->addBreadcrumb(crumb);
}

void CrashReporterHelper::configureScope(const std::function<void(CrashScope&)>& edit)
{
    if (const auto client = enabledClient())
        client->configureScope(edit);
}

std::shared_ptr<CrashSpan> CrashReporterHelper::startTransaction(const QString& name, const QString& operation)
{
    if (const auto client = enabledClient())
        return client->startTransaction(name, operation);
    return nullptr;
}

void CrashReporterHelper::captureMessage(const QString& message)
{
    if (const auto client = enabledClient())
        client->captureMessage(message);
}

void CrashReporterHelper::flush(std::chrono::milliseconds timeout)
{
    if (const auto client = enabledClient())
        client->flush(timeout);
}

std::optional<QString> CrashReporterHelper::newestCrashReport(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    const QDateTime cutOff = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(reportMaxAge).count());
    std::optional<QString> newest;
    QDateTime newestDate;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(QLatin1String("Ombrix-")) || entry.suffix() != QLatin1String("crash"))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified <= cutOff)
            continue;
        if (!newest || modified > newestDate) {
            newest = entry.filePath();
            newestDate = modified;
        }
    }
    return newest;
}

QByteArray CrashReporterHelper::redactedReport(const QByteArray& report, const QString& homeFolder)
{
    QString home = homeFolder;
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home.size() <= 1)
        return report;
    return QByteArray(report).replace(QFile::encodeName(home), QByteArrayLiteral("~"));
}

void CrashReporterHelper::waitForPendingReport()
{
    uploadQueue().waitUntilIdle();
}
