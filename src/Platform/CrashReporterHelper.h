#pragma once

#include "Platform/CrashReporterClient.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Process-wide wrapper of the crash reporter. It runs only when the build
// names a crash-report endpoint and the person is opted in to analytics; while
// it does not run, every breadcrumb, scope edit, transaction and message is
// dropped. After a run that ended without an orderly shutdown it reports that
// once, with the newest unsent crash report of this application attached.
// Callable from any thread.
class CrashReporterHelper {
public:
    struct Configuration {
        QString endpoint;    // empty: crash reporting stays off
        QString environment; // "production" when empty
        QString release;
        std::shared_ptr<CrashReporterClient> client; // a null client when absent
        // Whether the previous run ended without an orderly shutdown.
        std::function<bool()> previousRunCrashed;
        // Where this application's crash reports are written.
        QString reportsFolder;
        // This run's session, and the previous run's when it crashed.
        QString sessionId;
        std::optional<QString> previousSessionId;
        QDateTime previousSessionStarted;
        // How long the GUI thread may not answer before a hang is reported.
        std::chrono::milliseconds appHangTimeout{5000};
    };

    // Replaces the configuration (and closes a running reporter).
    static void configure(Configuration configuration);

    static bool isEnabled();
    static void setEnabled(bool enabled);
    // Starts the reporter when an endpoint is configured; does nothing while
    // it already runs.
    static void startIfConfigured();
    // The reporter's close (which ends this run's session and stops the hang
    // watch); callers switching it off call setEnabled(false) first.
    static void close();
    // The orderly end of the run: closes the reporter and waits up to
    // `timeout` for what it still has to send.
    static void endRun(std::chrono::milliseconds timeout);
    // Whether the GUI thread is being watched for hangs (only while started).
    static bool isWatchingForHangs();
    static QString hangMessage(std::chrono::milliseconds timeout);

    static void addBreadcrumb(const Breadcrumb& crumb);
    static void configureScope(const std::function<void(CrashScope&)>& edit);
    // None while the reporter does not run.
    static std::shared_ptr<CrashSpan> startTransaction(const QString& name, const QString& operation);
    static void captureMessage(const QString& message);
    static void flush(std::chrono::milliseconds timeout);

    static constexpr auto reportMaxAge = std::chrono::hours(24 * 7);
    static QString reportMessage() { return QStringLiteral("The previous run ended without an orderly shutdown"); }
    // The newest report in `folder` ("Ombrix-*.crash", not hidden, modified
    // within seven days of `now`); the first in listing order among equals.
    static std::optional<QString> newestCrashReport(const QString& folder, const QDateTime& now);
    // A report's text as it is sent: the home folder written as "~".
    static QByteArray redactedReport(const QByteArray& report, const QString& homeFolder);
    // Blocks until the previous-run report, if any, has been handed over.
    static void waitForPendingReport();
};
