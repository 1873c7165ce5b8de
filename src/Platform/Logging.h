#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The program's one log channel: a logging category per component
// (`qCInfo(lcStorage)`, `qCWarning(...)`, `qCDebug(...)`) and one message
// handler that writes each message as one console line, as it stands. Messages
// name their part with a bracketed tag ("[StorageManager] ...") and carry no
// emoji.
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcTelemetry)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcDeepLink)
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)
Q_DECLARE_LOGGING_CATEGORY(lcRecording)
Q_DECLARE_LOGGING_CATEGORY(lcAnalysis)
Q_DECLARE_LOGGING_CATEGORY(lcLLM)
Q_DECLARE_LOGGING_CATEGORY(lcProviders)
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)
Q_DECLARE_LOGGING_CATEGORY(lcAccount)
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
Q_DECLARE_LOGGING_CATEGORY(lcDaily)
Q_DECLARE_LOGGING_CATEGORY(lcFocus)
Q_DECLARE_LOGGING_CATEGORY(lcAgentAccess)
Q_DECLARE_LOGGING_CATEGORY(lcViews)

namespace Logging {

enum class Destination {
    // Status lines (debug and info) on standard output, warnings and worse on
    // standard error: the program's terminal.
    console,
    // Every line on standard error, for a program whose standard output is a
    // protocol (ombrix-agent).
    standardError,
};

// Installs the message handler for the whole process. Call once at start.
void installMessageHandler(Destination destination = Destination::console);

} // namespace Logging

// While alive, records the console line of every message logged in the
// process (in addition to writing it). Used by tests to check the exact lines
// a service writes.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    QStringList linesStartingWith(const QString& prefix) const;
    bool contains(const QString& line) const;
    void clear();
};
