#pragma once

#include <QString>

// Where the application and its companion tool `ombrix-agent` meet: both
// programs take every path of agent access from here, so that they agree.
// The application folder follows $OMBRIX_HOME when it is set.
struct AgentPaths {
    QString applicationFolder; // the journal's own folder
    QString databaseFile;      // applicationFolder/chunks.sqlite
    QString settingsFile;      // the user settings file
    QString runtimeFolder;     // the running instance's folder (instanceFolder())
    QString socketFile;        // runtimeFolder/agent.sock
    QString instanceNoteFile;  // applicationFolder/journal-owner-socket: the socket of the instance on this journal
    QString writeLogFile;      // applicationFolder/agent-writes.log
    QString usageQueueFile;    // applicationFolder/agent-telemetry.ndjson
    QString usagePendingFile;  // applicationFolder/agent-telemetry.pending.ndjson
    QString usageLockFile;     // applicationFolder/agent-telemetry.lock

    // The paths of this process's environment, computed afresh on each call.
    static AgentPaths current();
    // The same layout over a given application folder, settings file and
    // runtime folder (an empty runtime folder: the application folder).
    static AgentPaths under(const QString& applicationFolder, const QString& settingsFile,
                            const QString& runtimeBase);

    // The folder of the running instance's socket and of the bridge:
    // $XDG_RUNTIME_DIR/ombrix; without a runtime folder (an absolute one), a
    // per-host folder in the user's cache folder ($XDG_CACHE_HOME/Ombrix),
    // which no other user can create first.
    static QString instanceFolder();
};
