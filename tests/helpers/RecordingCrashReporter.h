#pragma once

#include "Platform/CrashReporterHelper.h"

#include <QMutex>

#include <functional>

// A crash reporter that keeps everything handed to it, for tests to inspect.
// install() configures crash reporting with it (and a test endpoint) and
// starts it.
class RecordingCrashReporter : public CrashReporterClient {
public:
    struct Event {
        CrashEvent event;
        CrashScope scope;
    };

    static std::shared_ptr<RecordingCrashReporter> install(std::function<bool()> previousRunCrashed = {},
                                                           const QString& reportsFolder = {});
    ~RecordingCrashReporter() override;

    void start(const CrashReporterOptions& options) override;
    void close() override;
    void addBreadcrumb(const Breadcrumb& crumb) override;
    void configureScope(const std::function<void(CrashScope&)>& edit) override;
    std::shared_ptr<CrashSpan> startTransaction(const QString& name, const QString& operation) override;
    void captureEvent(const CrashEvent& event, const std::function<void(CrashScope&)>& edit = {}) override;
    void captureMessage(const QString& message) override;
    void flush(std::chrono::milliseconds) override {}

    QList<Breadcrumb> breadcrumbs() const;
    // Breadcrumbs whose message is exactly `message`.
    QList<Breadcrumb> withMessage(const QString& message) const;
    QStringList messages() const;
    QList<Event> events() const;
    CrashScope scope() const;
    int starts() const;
    int closes() const;
    QStringList transactions() const;
    void clear();

    // Called for every breadcrumb as it arrives (after it is recorded).
    std::function<void(const Breadcrumb&)> onBreadcrumb;
    // Called for every event as it arrives (after it is recorded), on the sender's thread.
    std::function<void(const CrashEvent&)> onEvent;

private:
    mutable QMutex m_mutex;
    QList<Breadcrumb> m_breadcrumbs;
    QStringList m_messages;
    QList<Event> m_events;
    CrashScope m_scope;
    QStringList m_transactions;
    int m_starts = 0;
    int m_closes = 0;
};

// Crash reporting with a recording reporter while in scope; off afterwards.
struct CrashReporterScope {
    std::shared_ptr<RecordingCrashReporter> reporter = RecordingCrashReporter::install();
    ~CrashReporterScope()
    {
        CrashReporterHelper::setEnabled(false);
        CrashReporterHelper::configure({});
    }
    RecordingCrashReporter* operator->() const { return reporter.get(); }
};
