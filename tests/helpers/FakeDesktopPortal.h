#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QHash>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>

// Stands in for the desktop portal's settings ("org.freedesktop.portal.Settings"
// at /org/freedesktop/portal/desktop under "org.freedesktop.portal.Desktop").
// It answers from a thread and a connection of its own, as a separate process
// would, and sends SettingChanged as the portal does.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> colorScheme{0};
    std::atomic<bool> nested{true};
    std::atomic<bool> knowsKey{true};
    // "org.gnome.desktop.interface" "enable-animations".
    std::atomic<bool> animations{true};

    // The unique bus name of the caller whose call is being answered (the
    // file chooser beside it is called through this object).
    QString callerService() const { return calledFromDBus() ? message().service() : QString(); }
    // Answers the call being answered with a D-Bus error instead.
    void replyWithError(const QString& name, const QString& text) { sendErrorReply(name, text); }

public slots:
    QDBusVariant Read(const QString& settingsNamespace, const QString& key);
};

// The portal's file chooser ("org.freedesktop.portal.FileChooser", version 3)
// beside the settings: SaveFile answers with a request, then that request's
// Response signal picks `answer` (a local path), or cancels when it is empty.
class FakePortalFileChooser : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    FakePortalFileChooser(FakePortalSettings* parent, const QDBusConnection& bus);
    uint version() const { return 3; }

    void setAnswer(const QString& path);
    // The titles and proposed file names ("current_name") SaveFile was called with.
    QStringList saveTitles() const;
    QStringList proposedNames() const;

public slots:
    QDBusObjectPath SaveFile(const QString& parentWindow, const QString& title, const QVariantMap& options);

private:
    QDBusConnection m_bus;
    mutable QMutex m_mutex;
    QString m_answer;
    QStringList m_titles;
    QStringList m_names;
};

// One stream of a screen cast as Start answers it: "(ua{sv})".
struct FakeScreenCastStream {
    uint nodeId = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(FakeScreenCastStream)

// A screen cast session the fake portal opened; Close ends it.
class FakePortalSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    using QObject::QObject;
    std::atomic<bool> closedByClient{false};
public slots:
    void Close() { closedByClient = true; }
};

// The portal's screen cast ("org.freedesktop.portal.ScreenCast", version 4)
// beside the settings. Start hands out streams of its own to each session,
// as the portal makes them per screen cast (from `setStream` or
// `setStreams`), and OpenPipeWireRemote a descriptor from `setRemote`. A
// restore token it issued skips the selection dialog (and is replaced by a
// new one); the dialogs the person would have seen are counted in
// `selectionsAsked`.
class FakePortalScreenCast : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
public:
    enum class StartAnswer { allow, cancel, fail };
    // How a step fails, as a desktop that is going away fails: its call
    // answered with a D-Bus error, or its request with an error (code 2).
    enum class Failure { none, callFails, errorAnswer };

    FakePortalScreenCast(FakePortalSettings* parent, const QDBusConnection& bus);
    uint version() const { return 4; }
    uint availableSourceTypes() const { return 1 | 2; }
    uint availableCursorModes() const { return m_cursorModes; }
    // The pointer modes offered (hidden 1, embedded 2, metadata 4); both
    // hidden and embedded unless set.
    void setAvailableCursorModes(uint modes) { m_cursorModes = modes; }

    // `newNode` makes the stream of a session being started (a PipeWire
    // node; none when it cannot, and Start fails). Called on the portal's thread.
    void setStream(QSize size, std::function<std::optional<uint>()> newNode);
    // The same for several monitors, each at its place in the desktop's
    // layout: `newNodes` makes one node per monitor, in that order, as the
    // portal answers for monitors the person chose in the dialog (or that a
    // restore token brings back), whatever the selection allowed.
    void setStreams(const QList<QRect>& monitors, std::function<std::optional<QList<uint>>()> newNodes);
    // Answers the descriptor of a new connection to PipeWire (the portal keeps none).
    void setRemote(std::function<int()> connect);
    void setStartAnswer(StartAnswer answer);
    // Fails every call of `method` ("CreateSession", "SelectSources", "Start").
    void setFailure(const QString& method, Failure failure);
    // A restore token not issued here (or issued, then forgotten) fails Start.
    void setRefuseUnknownTokens(bool refuse);
    void forgetIssuedTokens();

    // While held, Start's answers wait, as behind a dialog the person leaves
    // open, until released (or `longestMs` has passed).
    void holdStartAnswers(int longestMs);
    void releaseStartAnswers();
    int startAnswersWaiting() const;

    int selectionsAsked() const;
    // The parent window each Start named ("" for none).
    QStringList startParentWindows() const;
    // The restore token each SelectSources carried ("" for none).
    QStringList restoreTokensReceived() const;
    QVariantMap lastSelection() const;
    // Sends Closed on every open session, as when the person stops sharing.
    void endSessions();
    int sessionsClosedByClient() const;
    // Whether the session made last was closed by its client.
    bool lastSessionClosedByClient() const;
    // The CreateSession calls, failed ones too.
    int sessionsAsked() const;
    // The OpenPipeWireRemote calls.
    int remotesOpened() const;
    // The restore token the last successful Start issued ("" before one).
    QString lastIssuedToken() const;
    // The clients that called CreateSession and have left the bus since:
    // what such a client sent before it left (a Close) has been received.
    int callersGone() const;

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options);
    QDBusObjectPath SelectSources(const QDBusObjectPath& session, const QVariantMap& options);
    QDBusObjectPath Start(const QDBusObjectPath& session, const QString& parentWindow, const QVariantMap& options);
    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath& session, const QVariantMap& options);

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    QString requestPath(const QVariantMap& options) const;
    void respondLater(const QString& path, uint code, const QVariantMap& results);
    // Answers the call with its failure when `method` is set to fail; true then.
    bool failed(const QString& method, const QString& path);

    QDBusConnection m_bus;
    mutable QMutex m_mutex;
    std::function<std::optional<QList<uint>>()> m_newNodes;
    QList<QRect> m_monitors;
    std::function<int()> m_connect;
    StartAnswer m_answer = StartAnswer::allow;
    bool m_refuseUnknown = false;
    QStringList m_issued;
    QHash<QString, QString> m_tokenOfSession;
    QStringList m_received;
    QVariantMap m_lastSelection;
    int m_selectionsAsked = 0;
    std::atomic<uint> m_cursorModes{1 | 2};
    QList<FakePortalSession*> m_sessions;
    struct HeldAnswer {
        QString path;
        uint code = 0;
        QVariantMap results;
    };
    bool m_holdStarts = false;
    QList<HeldAnswer> m_heldStarts;
    QHash<QString, Failure> m_failures;
    QStringList m_parentWindows;
    int m_sessionsAsked = 0;
    int m_remotesOpened = 0;
    QString m_lastIssued;
    QSet<QString> m_callers;
    QSet<QString> m_callersGone;
};

class FakeDesktopPortal {
public:
    // Connects to the bus at `address` (the session bus when empty).
    explicit FakeDesktopPortal(const QString& address = {});
    ~FakeDesktopPortal();
    FakeDesktopPortal(const FakeDesktopPortal&) = delete;
    FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

    // Owns the portal's name on the bus with the settings object; false when it cannot.
    bool start();
    bool unregisterService();

    FakePortalSettings& settings() { return m_settings; }
    FakePortalFileChooser& fileChooser() { return *m_fileChooser; }
    FakePortalScreenCast& screenCast() { return *m_screenCast; }
    QDBusConnection& bus() { return m_bus; }

    // The portal's SettingChanged signal, sent from `from` (the portal's own
    // connection when not given).
    bool sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value);
    static bool sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value, QDBusConnection& from);

private:
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    FakePortalSettings m_settings;
    FakePortalFileChooser* m_fileChooser = nullptr; // an adaptor of m_settings
    FakePortalScreenCast* m_screenCast = nullptr;   // an adaptor of m_settings
    QThread m_thread;
};
