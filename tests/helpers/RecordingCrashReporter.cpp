#include "helpers/RecordingCrashReporter.h"

std::shared_ptr<RecordingCrashReporter> RecordingCrashReporter::install(std::function<bool()> previousRunCrashed,
                                                                        const QString& reportsFolder)
{
    auto reporter = std::make_shared<RecordingCrashReporter>();
    CrashReporterHelper::Configuration configuration;
    configuration.endpoint = QStringLiteral("https://crash-reports.invalid/1");
    configuration.client = reporter;
    configuration.previousRunCrashed = std::move(previousRunCrashed);
    configuration.reportsFolder = reportsFolder;
    // No hang watch: a test that holds its main thread a while is no hang.
    configuration.appHangTimeout = std::chrono::milliseconds(0);
    CrashReporterHelper::configure(std::move(configuration));
    CrashReporterHelper::startIfConfigured();
    return reporter;
}

RecordingCrashReporter::~RecordingCrashReporter() = default;

void RecordingCrashReporter::start(const CrashReporterOptions&)
{
    QMutexLocker lock(&m_mutex);
    ++m_starts;
}

void RecordingCrashReporter::close()
{
    QMutexLocker lock(&m_mutex);
    ++m_closes;
}

void RecordingCrashReporter::addBreadcrumb(const Breadcrumb& crumb)
{
    {
        QMutexLocker lock(&m_mutex);
        m_breadcrumbs.append(crumb);
    }
    if (onBreadcrumb)
        onBreadcrumb(crumb);
}

void RecordingCrashReporter::configureScope(const std::function<void(CrashScope&)>& edit)
{
    QMutexLocker lock(&m_mutex);
    edit(m_scope);
}

std::shared_ptr<CrashSpan> RecordingCrashReporter::startTransaction(const QString& name, const QString& operation)
{
    QMutexLocker lock(&m_mutex);
    m_transactions.append(name + QLatin1Char('/') + operation);
    return std::make_shared<CrashSpan>();
}

void RecordingCrashReporter::captureEvent(const CrashEvent& event, const std::function<void(CrashScope&)>& edit)
{
    {
        QMutexLocker lock(&m_mutex);
        CrashScope scope = m_scope;
        if (edit)
            edit(scope);
        m_events.append({event, scope});
    }
    if (onEvent)
        onEvent(event);
}

void RecordingCrashReporter::captureMessage(const QString& message)
{
    QMutexLocker lock(&m_mutex);
    m_messages.append(message);
}

QList<Breadcrumb> RecordingCrashReporter::breadcrumbs() const
{
    QMutexLocker lock(&m_mutex);
    return m_breadcrumbs;
}

QList<Breadcrumb> RecordingCrashReporter::withMessage(const QString& message) const
{
    QList<Breadcrumb> out;
    for (const auto& b : breadcrumbs())
        if (b.message == message)
            out.append(b);
    return out;
}

QStringList RecordingCrashReporter::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

QList<RecordingCrashReporter::Event> RecordingCrashReporter::events() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

CrashScope RecordingCrashReporter::scope() const
{
    QMutexLocker lock(&m_mutex);
    return m_scope;
}

int RecordingCrashReporter::starts() const
{
    QMutexLocker lock(&m_mutex);
    return m_starts;
}

int RecordingCrashReporter::closes() const
{
    QMutexLocker lock(&m_mutex);
    return m_closes;
}

QStringList RecordingCrashReporter::transactions() const
{
    QMutexLocker lock(&m_mutex);
    return m_transactions;
}

void RecordingCrashReporter::clear()
{
    QMutexLocker lock(&m_mutex);
    m_breadcrumbs.clear();
    m_messages.clear();
    m_events.clear();
    m_transactions.clear();
}
