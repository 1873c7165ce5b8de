#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <QMutex>

#include <atomic>

class SettingsStore;

// The desktop portal's screen cast ("org.freedesktop.portal.ScreenCast"):
// a session over the monitor the person picks in the desktop's own dialog,
// handed out as a PipeWire stream (a portal may hand out more, as when it
// restores an earlier share of several). The dialog shows once: the restore
// token each start answers with is kept in the settings and passed to the
// next session. A token the portal no longer honours, or one that brings
// back a share of several monitors, is dropped and the dialog asked for once
// more.
//
// `start()` waits for the person's answer: call it off the GUI thread. The
// session's end (the person stopped sharing from the desktop) is reported on
// the thread this object lives on.
class PortalScreenCast : public QObject {
    Q_OBJECT
public:
    struct Stream {
        quint32 nodeId = 0;
        QPoint position; // in the desktop's layout; (0, 0) when not given
        QSize size;      // empty when not given
    };

    enum class Outcome {
        started,
        cancelled,   // the person declined in the dialog
        refused,     // the portal answered with an error
        unavailable, // no portal with a screen cast on this bus
    };

    struct Result {
        Outcome outcome = Outcome::unavailable;
        QString sessionHandle;
        QList<Stream> streams;
        int pipeWireFd = -1; // owned by the caller when started
    };

    static QString restoreTokenKey() { return QStringLiteral("screenCastRestoreToken"); }

    PortalScreenCast(QDBusConnection bus, SettingsStore& settings, QObject* parent = nullptr);
    ~PortalScreenCast() override;

    // CreateSession, SelectSources (monitors, restore token), Start and
    // OpenPipeWireRemote; waits up to `answerTimeoutMs` for each answer.
    Result start(int answerTimeoutMs = 300000);
    // Closes the session `start()` opened, if any.
    void close();
    // Drops the kept restore token: the next start shows the dialog.
    void forgetRestoreToken();

signals:
    // The desktop closed the session.
    void sessionClosed();

private slots:
    void handleSessionClosed(const QVariantMap& details);

private:
    struct Answer;
    Answer request(const QString& method, const QList<QVariant>& leadingArguments, QVariantMap options, int timeoutMs);
    Result startOnce(int timeoutMs, const QString& restoreToken);

    QDBusConnection m_bus;
    SettingsStore& m_settings;
    QMutex m_mutex;
    QString m_sessionHandle; // guarded by m_mutex
};
