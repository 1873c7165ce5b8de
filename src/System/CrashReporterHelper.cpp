#include "System/CrashReporterHelper.h"

#include <QMutex>

namespace {
QMutex g_mutex;
std::shared_ptr<CrashReporterSink> g_sink;
bool g_enabled = true;

std::shared_ptr<CrashReporterSink> currentSink()
{
    QMutexLocker lock(&g_mutex);
    return g_enabled ? g_sink : nullptr;
}
} // namespace

Breadcrumb Breadcrumb::make(Level level, const QString& category, const QString& message,
                            QList<QPair<QString, QVariant>> data)
{
    Breadcrumb crumb;
    crumb.level = level;
    crumb.category = category;
    crumb.message = message;
    crumb.data = std::move(data);
    return crumb;
}

QVariant Breadcrumb::dataValue(const QString& key) const
{
    for (const auto& [k, v] : data)
        if (k == key)
            return v;
    return {};
}

QStringList Breadcrumb::dataKeys() const
{
    QStringList keys;
    for (const auto& entry : data)
        keys.append(entry.first);
    return keys;
}

bool CrashReporterHelper::isEnabled()
{
    return currentSink() != nullptr;
}

void CrashReporterHelper::start(std::shared_ptr<CrashReporterSink> sink)
{
    QMutexLocker lock(&g_mutex);
    g_sink = std::move(sink);
    g_enabled = true;
}

void CrashReporterHelper::setEnabled(bool enabled)
{
    QMutexLocker lock(&g_mutex);
    g_enabled = enabled;
}

void CrashReporterHelper::stop()
{
    start(nullptr);
}

void CrashReporterHelper::addBreadcrumb(const Breadcrumb& crumb)
{
    if (auto sink = currentSink())
        sink->addBreadcrumb(crumb);
}

void CrashReporterHelper::captureMessage(const QString& message)
{
    if (auto sink = currentSink())
        sink->captureMessage(message);
}

void CrashReporterHelper::flush(std::chrono::milliseconds timeout)
{
    if (auto sink = currentSink())
        sink->flush(timeout);
}
