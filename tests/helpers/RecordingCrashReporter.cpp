#include "helpers/RecordingCrashReporter.h"

std::shared_ptr<RecordingCrashReporter> RecordingCrashReporter::install()
{
    auto reporter = std::make_shared<RecordingCrashReporter>();
    CrashReporterHelper::start(reporter);
    return reporter;
}

RecordingCrashReporter::~RecordingCrashReporter() = default;

void RecordingCrashReporter::addBreadcrumb(const Breadcrumb& crumb)
{
    {
        QMutexLocker lock(&m_mutex);
        m_breadcrumbs.append(crumb);
    }
    if (onBreadcrumb)
        onBreadcrumb(crumb);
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

void RecordingCrashReporter::clear()
{
    QMutexLocker lock(&m_mutex);
    m_breadcrumbs.clear();
    m_messages.clear();
}
