#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>
#include <optional>

class StorageManager;
class SettingsStore;
class TestSecretService;
class TestSessionBus;

// The built `ombrix` run as a person runs it, in a throw-away world: HOME,
// XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and
// XDG_RUNTIME_DIR in a temporary folder, an optional private session bus
// (TestSessionBus: nothing the machine offers starts on it) with its own
// accessibility bus and a Secret Service (gnome-keyring) on it, the settings
// file written before launch and captures seeded into the database with the
// project's own writer.
// The program's output is collected for checks. Everything started here is
// stopped when the sandbox goes.
class AppSandbox {
public:
    struct Options {
        // A private dbus-daemon for the program; without it the program and
        // everything run here have no session bus at all.
        bool sessionBus = true;
        bool secretService = false; // gnome-keyring's secrets on that bus
        // A system tray (trayer, XEmbed) along the top edge of the test's X
        // display, right-aligned, 24 px high.
        bool trayHost = false;
    };

    AppSandbox();
    explicit AppSandbox(Options options);
    ~AppSandbox();
    AppSandbox(const AppSandbox&) = delete;
    AppSandbox& operator=(const AppSandbox&) = delete;

    // False when a daemon the options ask for could not start; why() says why.
    bool isReady() const { return m_ready; }
    QString why() const { return m_why; }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const;
    QString homeFolder() const;
    QString applicationFolder() const; // XDG_DATA_HOME/Ombrix
    QString settingsFile() const;
    QString databaseFile() const;

    void writeSettings(const QJsonObject& settings) const;
    // A settings "data value" as the settings file keeps it: {"$data": base64}.
    static QJsonObject dataValue(const QByteArray& bytes);

    // Copies `source` to a bin folder of the sandbox as program `name` and
    // puts that folder first on the PATH of the sandbox user's login shell
    // (its .bash_profile), where the application looks for agents. Returns
    // the installed path.
    QString installOnLoginPath(const QString& name, const QString& source);
    QJsonObject settings() const;
    // Runs the program (launch() and second launches) from a folder of the
    // sandbox, linked there, with a copy of `source` beside it as program
    // `name`: what the program finds beside itself, such as its text reader.
    // Returns the installed path; empty when the program could not be placed.
    QString placeBesideProgram(const QString& name, const QString& source);

    // Extra variables for the program (and the helper programs run here).
    void setVariable(const QString& name, const QString& value);
    void unsetVariable(const QString& name);
    // A variable for the program's own launches alone, not for the helper
    // programs run here (a mark that tells its descendants from the test's).
    void setProgramVariable(const QString& name, const QString& value);
    QProcessEnvironment environment() const;

    // Stores a secret in the sandbox's Secret Service, as the application's
    // own secret store writes it.
    bool storeSecret(const QString& service, const QString& account, const QString& secret);
    // Stops (SIGSTOP) or resumes the Secret Service: stopped, it keeps its
    // name on the bus and answers nothing, as a hung keyring does.
    bool pauseSecretService();
    void resumeSecretService();
    // Ends the private session bus at once (SIGKILL), as a session's bus goes
    // away at its end; false when there was none running.
    bool killSessionBus();
    // An API key under the name the application reads it by ("gemini", …).
    bool storeApiKey(const QString& name, const QString& key);
    // What the sandbox's Secret Service holds for the item; none when absent.
    std::optional<QString> readSecret(const QString& service, const QString& account) const;
    std::optional<QString> readApiKey(const QString& name) const;

    // Seeding before launch: a storage over the sandbox's application folder,
    // opened as the program opens it. Close it before launching.
    StorageManager& storage();
    void closeStorage();
    // `count` captures of `size`, `intervalSeconds` apart from `start`, written
    // into a real segment with their rows; each capture's idle seconds are
    // `idleSeconds` when given. Returns the rows' ids.
    QList<qint64> seedCaptures(const QDateTime& start, int count, int intervalSeconds,
                               std::optional<qint64> idleSeconds = std::nullopt, QSize size = QSize(640, 360));

    // The program.
    bool launch(const QStringList& arguments = {});
    bool isRunning() const;
    qint64 processId() const;
    // SIGTERM, then waits; the exit code, or -1 when it crashed or hung.
    int terminate(int timeoutMs = 30000);
    // SIGKILL and wait.
    void kill();
    // Waits for the program to end by itself: its exit code, or -1 when it
    // crashed or is still running after the time-out.
    int waitForExit(int timeoutMs = 30000);
    // Everything the program printed so far (standard output and error).
    QByteArray output() const;
    // Its last lines, short enough for a failure message (Qt Test keeps
    // about a kilobyte of one, so a longer end would show only its start).
    QByteArray outputEnd() const;
    // The crash reports the program left, with their contents; empty when none.
    QString crashReports() const;
    // Whether the marker of a run under way is there: a run that ended in
    // order removed it.
    bool runMarkerLeft() const;
    // Waits for the needle in the output; false at once when the program ends without it.
    bool waitForOutput(const QByteArray& needle, int timeoutMs);
    // Another launch with these arguments, run to its end: its exit code
    // (-1 when it crashed or was still running at the time-out). When that
    // is not 0, how it ended and what it printed go to the test's log.
    int runSecondLaunch(const QStringList& arguments, int timeoutMs = 15000) const;

    // Reads from the capture database (read-only); -1 / empty while it cannot.
    qint64 queryNumber(const QString& sql) const;
    QString queryText(const QString& sql) const;
    QList<QVariantMap> queryRows(const QString& sql) const;

    // The program's accessibility tree over AT-SPI (the program runs with
    // accessibility on): one line per node, "depth\trole\tname\tstates".
    // Needs the session bus. Each wait below gives up at once when the
    // program has ended, and the program's output goes to the test log.
    QString accessibleTree(int timeoutMs = 20000) const;
    // Whether the tree shows a node of that name now (hidden nodes stay in
    // the tree, marked so).
    bool isShowing(const QString& name, int timeoutMs = 5000) const;
    // Waits for a showing node of that name (and role, e.g. "push button").
    bool waitForAccessible(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;
    // Presses (or clicks) a showing node of that name.
    bool pressAccessible(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;
    // Waits for a node whose name starts with `prefix`, shown or scrolled out
    // of its view (a text whose end keeps changing).
    bool waitForAccessiblePrefix(const QString& prefix, const QString& role = {}, int timeoutMs = 20000) const;
    // The same for a visible node that may be scrolled out of its view.
    bool waitForScrolledAccessible(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;
    bool pressScrolledAccessible(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;
    // Of several showing nodes of that name, presses the last in the tree:
    // the one in a sheet over the page that has the same control.
    bool pressTopmostAccessible(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;
    // How long the program took to answer one accessibility call from its
    // GUI thread, in milliseconds; -1 when it did not answer at all.
    int accessibleLatencyMs(int timeoutMs = 20000) const;
    // Waits until `count` showing nodes of that name show and presses the one
    // highest on the screen (of timeline cards of one name, the earliest).
    bool pressHighestAccessible(const QString& name, const QString& role, int count, int timeoutMs = 20000) const;
    // The node with the keyboard focus, "role\tname"; with `other`, waits
    // until the focus is on another node than that one. Empty when none.
    QString focusedAccessible(const QString& other = {}, int timeoutMs = 20000) const;
    // The same node ("role\tname") first, then the nodes it lies in, the
    // innermost first, up to the window: whether the keyboard is in a sheet.
    // Empty when none has the focus.
    QStringList focusPath(const QString& other = {}, int timeoutMs = 20000) const;
    // Replaces the text of a showing text field of that name.
    bool setAccessibleText(const QString& name, const QString& text, int timeoutMs = 20000) const;
    // The text of the text field of that name (empty when there is none).
    QString accessibleText(const QString& name, int timeoutMs = 20000) const;
    // What a screen reader reads of a showing node beyond its name (the last
    // of that name in the tree when `last`): {"description": …} and, for a
    // node with a value (a spin box), "value". Empty when none shows.
    QJsonObject accessibleDetails(const QString& name, const QString& role = {}, bool last = false,
                                  int timeoutMs = 20000) const;
    // Listens, as a screen reader does, to the values the program announces
    // as they change, for `timeoutMs`: returns once it listens (null when it
    // cannot); its output is one "name\tvalue" line per change.
    std::unique_ptr<QProcess> listenToValueChanges(int timeoutMs = 30000) const;
    // The same for the notifications and alerts the program shows, which a
    // screen reader speaks as they show: one "role\tname" line for each.
    std::unique_ptr<QProcess> listenToAnnouncements(int timeoutMs = 30000) const;
    // The same for the keyboard focus as it moves, which a screen reader
    // reads as it moves: one JSON object a line for each node that takes it,
    // {"role", "name", "description", "ancestors": [the nodes it lies in, the
    // innermost first, each {"role", "name", "description"}]}.
    std::unique_ptr<QProcess> listenToFocusEvents(int timeoutMs = 30000) const;

    // Where the tray host (trayHost) shows on the screen; empty while it
    // shows nothing. Other windows may cover the rest of its edge.
    QRect trayArea() const;
    // Starts the tray host later (false when it could not take the tray;
    // why() says why), or ends it.
    bool startTrayHost();
    void stopTrayHost();

    // The test's X display (or another display named so): whether a
    // top-level window of that title is mapped, on the root or in a window
    // manager's frame (a tray's icon, titled alike, lives inside the tray),
    // and asking it to close as a window manager's close button does (false
    // when none shows).
    static bool isWindowShown(const QString& title, const QString& display = {});
    // That window's id (the program's own, inside a frame); 0 when none shows.
    static quint64 shownWindowId(const QString& title, const QString& display = {});
    // The processes (_NET_WM_PID) whose top-level windows of that title are
    // mapped now, one for each such window (0 for one that does not say).
    static QList<qint64> processesShowingWindow(const QString& title, const QString& display = {});
    static bool requestWindowClose(const QString& title);

    // The pointer on the test's X display: a left click at a screen point.
    static bool clickAt(QPoint point);
    // Moves the pointer there (hover).
    static bool moveTo(QPoint point);
    // Presses the first mouse button at `from`, moves by `delta` in `steps`
    // steps and releases it there.
    static bool dragBy(QPoint from, QPoint delta, int steps = 20);
    // A key pressed on the test's X display (an X key name: "Return").
    static bool pressKey(const QString& key);
    // Presses Tab (or Shift+Tab) until the keyboard is on `wanted`
    // ("role\tname", as focusedAccessible() gives it); false after `limit` presses.
    bool tabTo(const QString& wanted, int limit = 40, bool backwards = false) const;
    // Types text on the test's X display, into whatever has the focus.
    static bool typeText(const QString& text);
    // Turns the mouse wheel at a screen point: `steps` notches down (up when negative).
    static bool scrollAt(QPoint point, int steps);
    // The mean lightness (0–255) of an area of the test's screen; -1 when it
    // cannot be read.
    static int meanLightness(const QRect& area);
    // A showing node's place on the screen (x, y, width, height); empty when
    // none of that name (and role) shows.
    QRect accessibleExtents(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;
    // The same for the last showing node of that name in the tree: the one in
    // a sheet over the page that shows the same name.
    QRect topmostAccessibleExtents(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;
    // The same for a node that need not be showing (scrolled away, or behind
    // a sheet that covers the window).
    QRect hiddenAccessibleExtents(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;
    // The same once the node has stopped moving (a scroll or an entrance
    // still running moves it between two reads): the first place read twice
    // in a row; empty when it does not settle within the time.
    QRect settledExtents(const QString& name, const QString& role = {}, int timeoutMs = 20000) const;

    // A picture of the program's window as the screen shows it, saved as
    // `name`.png in the tests' screenshot folder; false when it cannot be.
    bool saveWindowPicture(const QString& name) const;

    // Files under the sandbox (the keyring's own encrypted files excluded)
    // whose bytes contain `needle`.
    QStringList filesContaining(const QByteArray& needle) const;

private:
    // environment() with the address of the sandbox's accessibility bus, for
    // the accessibility driver.
    QProcessEnvironment screenReaderEnvironment() const;
    int runAccessibilityDriver(const QStringList& arguments, int timeoutMs, QByteArray* output = nullptr) const;
    // The driver's `extents` of the node, with its `flags` before the command.
    QRect extentsOf(const QStringList& flags, const QString& name, const QString& role, int timeoutMs) const;
    // Runs the driver's listening `command` (see listenToValueChanges).
    std::unique_ptr<QProcess> listenWithDriver(const QString& command, int timeoutMs) const;
    // Whether the program was launched and has ended; the first time, its
    // output goes to the test log.
    bool programHasEnded() const;
    bool startSessionBus();
    // Has the session bus start the accessibility bus, once; false (and a
    // warning saying why) when it gives none.
    bool startAccessibilityBus();
    bool startSecretService();

    Options m_options;
    QTemporaryDir m_dir;
    bool m_ready = true;
    QString m_why;
    QString m_busAddress;
    bool m_accessibilityOffered = false;
    QString m_accessibilityBusAddress;
    QString m_accessibilityDisplay; // the X display that bus serves
    std::unique_ptr<TestSessionBus> m_bus;
    std::unique_ptr<TestSecretService> m_keyring;
    std::unique_ptr<QProcess> m_trayHost;
    std::unique_ptr<QProcess> m_program;
    mutable QByteArray m_output;
    mutable bool m_endReported = false;
    QString m_programPath; // the program launched; empty: the built one
    QMap<QString, std::optional<QString>> m_variables;
    QMap<QString, QString> m_programVariables;
    std::unique_ptr<SettingsStore> m_seedSettings;
    std::unique_ptr<StorageManager> m_storage;
};
