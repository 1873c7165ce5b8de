#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The companion tool's usage records, one JSON line per command it ran, in a
// queue file in the application folder. The application drains the queue into
// usage analytics as "agent_command_executed", keeping only records whose
// every value comes from a fixed list, or deletes it unsent while the user
// has analytics off. The tool appends under an exclusive lock on the lock
// file; a drain claims the queue by renaming it under that lock.
class AgentUsageTelemetryQueue {
public:
    struct Dependencies {
        QString applicationFolder;
        QString queueFile;
        QString pendingFile;
        QString lockFile;
        std::function<bool()> isOptedIn;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        std::function<void()> flush;
        int lockWaitMs = 2000;
    };

    explicit AgentUsageTelemetryQueue(Dependencies deps);

    void drain();
    void discard();

    // One queue line as the event's properties; none when it is not a valid record.
    static std::optional<QVariantMap> analyticsProperties(const QByteArray& line);
    static bool isSafeVersion(const QString& text);

private:
    // Runs `block` under the lock; false when the lock could not be had in time.
    bool withExclusiveLock(const std::function<void()>& block);
    std::optional<QString> claimQueue();
    // Deletes the pending file, or else empties it; false when neither worked.
    bool retirePending();

    Dependencies m_deps;
};
