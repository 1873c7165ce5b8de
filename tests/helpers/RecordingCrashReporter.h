#pragma once

#include "System/CrashReporterHelper.h"

#include <QMutex>

#include <functional>

// Starts crash reporting for the lifetime of the object and keeps everything
// handed to the reporter, for tests to inspect.
class RecordingCrashReporter : public CrashReporterSink, public std::enable_shared_from_this<RecordingCrashReporter> {
public:
    static std::shared_ptr<RecordingCrashReporter> install();
    ~RecordingCrashReporter() override;

    void addBreadcrumb(const Breadcrumb& crumb) override;
    void captureMessage(const QString& message) override;
    void flush(std::chrono::milliseconds) override {}

    QList<Breadcrumb> breadcrumbs() const;
    // Breadcrumbs whose message is exactly `message`.
    QList<Breadcrumb> withMessage(const QString& message) const;
    QStringList messages() const;
    void clear();

    // Called for every breadcrumb as it arrives (after it is recorded).
    std::function<void(const Breadcrumb&)> onBreadcrumb;

private:
    mutable QMutex m_mutex;
    QList<Breadcrumb> m_breadcrumbs;
    QStringList m_messages;
};

// Stops crash reporting when it goes out of scope.
struct CrashReporterScope {
    std::shared_ptr<RecordingCrashReporter> reporter = RecordingCrashReporter::install();
    ~CrashReporterScope() { CrashReporterHelper::stop(); }
    RecordingCrashReporter* operator->() const { return reporter.get(); }
};
