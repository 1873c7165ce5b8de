#pragma once

#include <QObject>
#include <QString>

// Whether the desktop starts Ombrix when the person logs in, through an XDG
// autostart entry. The entry file is the only truth: the status is always
// read back from it, never only remembered. Main thread only; the launch-time
// read runs on the thread pool.
class LaunchAtLoginManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
public:
    // The login item's status: only `enabled` counts as on.
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    struct Dependencies {
        QString entryPath;  // the autostart file
        QString executable; // what its Exec starts
    };

    // Over $XDG_CONFIG_HOME/autostart/<desktop file name>.desktop and the
    // running binary.
    static LaunchAtLoginManager& shared();
    static Dependencies standardDependencies();

    // Starts a read of the status, and returns before it is done.
    explicit LaunchAtLoginManager(Dependencies dependencies, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    QString entryPath() const { return m_deps.entryPath; }

    // Brings isEnabled in line with the entry at launch, without waiting.
    void bootstrapDefaultPreference();
    // Reads the status now and applies it.
    Q_INVOKABLE void refreshStatus();
    // Writes or removes the entry; on failure isEnabled stays as it was and
    // the error is logged.
    Q_INVOKABLE void setEnabled(bool enabled);

    static Status readStatus(const QString& entryPath);
    static QString statusDescription(Status status);

signals:
    // After every read of the status too, changed or not.
    void isEnabledChanged();
    void refreshed();

private:
    void refreshStatusAsync();
    void apply(Status status);

    Dependencies m_deps;
    bool m_isEnabled = false;
    // Moves at every change made here, so that a read begun before it is not applied after it.
    quint64 m_changeCount = 0;
};
