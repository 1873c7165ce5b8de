#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Tells whether the previous run of the program ended without an orderly
// shutdown: a marker file in the state folder exists from the start of a run
// until its orderly end, so one found at the start belongs to a run that was
// killed or crashed. Also writes a small report of a fatal signal (signal
// number, version and the stack's frames; no environment) into the reports
// folder before the program dies.
class CrashRunMarker {
public:
    explicit CrashRunMarker(QString stateFolder);

    // Records the start of this run; true when the previous run left its
    // marker behind. Call once, early, in the instance that runs.
    bool begin();
    bool previousRunCrashed() const { return m_previousRunCrashed; }
    // This run's session identity (a new UUID at begin()), and the session of
    // a previous run that crashed, when its marker named one.
    QString sessionId() const { return m_sessionId; }
    std::optional<QString> previousSessionId() const { return m_previousSessionId; }
    QDateTime previousSessionStarted() const { return m_previousSessionStarted; }
    // The orderly end of this run.
    void end();
    // This start ends before its run began (no display to open its window
    // on): the marker is put back as the previous run left it, so that a
    // run that crashed is still reported by the next start.
    void abandon();

    QString markerFile() const;
    QString reportsFolder() const;

    // Writes "Ombrix-<start time>.crash" into the reports folder when the
    // process receives SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT, then dies
    // of that signal as it would have.
    void installFatalSignalHandlers(const QString& version);
    // A fatal signal that comes while `displayGone` says the display has gone
    // (Qt's connection code does not survive its display going as it
    // connects) is the display's loss, not a crash: no report is written,
    // `said` goes to standard error, the marker is put back as abandon() puts
    // it, the files `released` (the instance's locks, a few) are removed, and
    // the process ends with `status`. `displayGone` must be
    // async-signal-safe. After begin().
    void treatFatalSignalsAsDisplayLossWhile(bool (*displayGone)(), const QByteArray& said, int status,
                                             const QStringList& released);

private:
    QString m_stateFolder;
    bool m_previousRunCrashed = false;
    QString m_sessionId;
    std::optional<QString> m_previousSessionId;
    QDateTime m_previousSessionStarted;
};
