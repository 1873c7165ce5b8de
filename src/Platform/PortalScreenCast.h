#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <QMutex>

#include <atomic>

class QEventLoop;
class SettingsStore;

// The desktop portal's screen cast ("org.freedesktop.portal.ScreenCast"):
// a session over the monitor the person picks in the desktop's own dialog,
// handed out as a PipeWire stream (a portal may hand out more, as when it
// restores an earlier share of several). The dialog shows once: the restore
// token each start answers with is kept in the settings and passed to the
// next session. Only the person's refusal, or an answer that replaces it,
// forgets the kept token: a start with it that the portal fails is asked
// once more without it, and a desktop that fails to open a session at all,
// or a quit, keeps it. One that brings back a share of several monitors is
// dropped and the dialog asked for once more. The dialog opens over the
// application's window where one shows (PortalParentWindow).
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
        interrupted, // interrupt() ended it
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
    // Ends the wait of the start under way and fails every later one at
    // once: the quit. The portal ends that request and session itself as
    // the process leaves the bus. The kept restore token stays. From any
    // thread; never waits.
    void interrupt();
    bool isInterrupted() const { return m_interrupted.load(); }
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
    // One session from CreateSession to the PipeWire remote. `sessionMade`
    // says whether the desktop opened the session.
    Result startOnce(int timeoutMs, const QString& restoreToken, bool* sessionMade);

    QDBusConnection m_bus;
    SettingsStore& m_settings;
    QMutex m_mutex;
    QString m_sessionHandle; // guarded by m_mutex
    QEventLoop* m_waitingLoop = nullptr; // the request's wait; guarded by m_mutex
    std::atomic<bool> m_interrupted{false};
};
