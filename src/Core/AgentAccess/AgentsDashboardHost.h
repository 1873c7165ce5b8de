#pragma once

#include "Core/AgentAccess/AgentsDashboardUsage.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

class QProcess;
class SettingsStore;

// The one owner of the Agents tab's local dashboard: a Node.js package that
// npx fetches and runs through the login shell, serving its pages on a
// loopback port. The host starts it, ties its life to ours with a lease file,
// reads its output for the version, the server's process id and the ready
// line, tells the tab's web view which page to show and which navigations stay
// inside, watches for a time-out, the exit and load failures, and after a
// failure tries once more, offline, with the last version that worked.
//
// Nothing the page or the package prints chooses what runs: the package name
// is a build value, the version is "latest" or a stored version number, and
// every word of the command is shell-escaped. GUI thread only.
class AgentsDashboardHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConfigured READ isConfigured CONSTANT)
    Q_PROPERTY(QString packageName READ packageName CONSTANT)
    Q_PROPERTY(bool hasPage READ hasPage NOTIFY pageChanged)
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageChanged)
    Q_PROPERTY(int pageGeneration READ pageGeneration NOTIFY pageChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY readyChanged)
    Q_PROPERTY(bool hasStarted READ hasStarted NOTIFY startedChanged)

public:
    using Cancel = std::function<void()>;
    struct Dependencies {
        SettingsStore* settings = nullptr;
        QString package;      // "name@exact.version" of the npm package; empty: no dashboard configured
        QString homeFolder;   // the dashboard's own folder, made at every launch
        QString leaseFolder;  // where lease files go
        QString shell;        // the login shell; empty: the account's
        std::function<double()> uptime;                                      // monotonic seconds
        std::function<Cancel(double seconds, std::function<void()>)> schedule; // a one-shot timer
        std::function<void(const QString&, const QVariantMap&)> capture;     // analytics (sends only when opted in)
        std::function<bool()> analyticsEnabled;
        std::function<bool()> applicationActive;
        std::function<void(const QUrl&)> openExternally;
        std::function<void(const QString& message, const QString& output, const QVariantMap&)> recordFailure;
        // Why no web page can be made in this process (run as root with
        // Chromium's sandbox on); none, or no function, when one can.
        std::function<std::optional<QString>()> webPagesBlocked;
    };
    // The standard dependencies: the given store and package, the
    // application-support and runtime folders, Qt timers, the analytics
    // service, the desktop's browser and the support log's failure record.
    static Dependencies standard(SettingsStore& settings, const QString& package);

    explicit AgentsDashboardHost(Dependencies dependencies, QObject* parent = nullptr);
    ~AgentsDashboardHost() override;

    static constexpr double kStartupTimeoutSeconds = 120;
    static constexpr qsizetype kOutputLimit = 16000;
    static const QString kVersionKey; // the last version whose page loaded

    static bool isValidPackageName(const QString& name);
    // The name and exact version of a "name@1.2.3" package value; none when
    // either is missing or malformed (a range or a tag is not accepted).
    static std::optional<std::pair<QString, QString>> pinnedPackage(const QString& value);
    static bool isVersionNumber(const QString& text);
    static QString commandName(const QString& package);
    // The shell text that runs the package's command through npx.
    static QString commandText(const QString& package, const QString& version, bool offline,
                               const QString& launcherArgument);
    static QString launcherScript();

    bool isConfigured() const { return !m_package.isEmpty(); }
    QString packageName() const { return m_package; }
    QString packageVersion() const { return m_pinnedVersion; }
    bool hasPage() const { return m_hasPage; }
    QUrl pageUrl() const { return m_hasPage ? m_origin : QUrl(); }
    int pageGeneration() const { return m_pageGeneration; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool isReady() const { return m_ready; }
    bool hasStarted() const { return m_process != nullptr || m_error.has_value(); }
    QString output() const { return m_output; }
    std::optional<QString> version() const { return m_version; }
    std::optional<qint32> serverPid() const { return m_serverPid; }
    QString leasePath() const { return m_leasePath; }
    bool isFallback() const { return m_isFallback; }

    AgentsDashboardUsage& usage() { return m_usage; }
    // Handles text as if the current attempt's process had printed it.
    void takeOutput(const QString& text) { receive(text, m_attempt); }

    Q_INVOKABLE void startIfNeeded();
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    // The tab's view reports what its web view does; `generation` names the
    // page it was given, so reports about an older page are ignored.
    Q_INVOKABLE void pageFinished(int generation);
    Q_INVOKABLE void pageFailed(int generation, const QString& description, bool beforeCommit);
    Q_INVOKABLE void pageProcessTerminated(int generation);
    // Whether a navigation stays in the view: only the dashboard's own origin.
    // Any other http or https address opens in the browser; the rest is dropped.
    Q_INVOKABLE bool acceptNavigation(const QUrl& url);
    // A page asking for a new window: no window; http(s) opens in the browser.
    Q_INVOKABLE void newWindowRequested(const QUrl& url);
    Q_INVOKABLE void tabAppeared();
    Q_INVOKABLE void tabDisappeared() { m_usage.disappear(); }

    void setApplicationActive(bool active) { m_usage.setForeground(active); }
    void consentChanged() { m_usage.consentChanged(); }
    void terminate();

signals:
    void pageChanged();
    void errorChanged();
    void readyChanged();
    void startedChanged();
    // Every failure, before a fallback or its display (category, properties).
    void failed(const QString& category, const QVariantMap& properties);

private:
    void launch(const QString& version, bool offline);
    void receive(const QString& text, quint64 attempt);
    void exited(quint64 attempt, int status, const QString& reason);
    void fail(const QString& message, const QString& category, const QVariantMap& diagnostics);
    QVariantMap launchProperties() const;
    std::optional<QString> storedVersion() const;
    void handleLine(const QString& line);
    void openPage(int port);
    void setReady(bool ready);
    void setError(std::optional<QString> error);

    Dependencies m_deps;
    QString m_package;
    QString m_pinnedVersion; // the build's exact version: what "Start" runs
    AgentsDashboardUsage m_usage;

    QProcess* m_process = nullptr;
    std::optional<qint32> m_serverPid;
    quint64 m_attempt = 0;
    QString m_attemptId;
    QString m_output;
    QString m_pendingOutput;
    QString m_leasePath;
    bool m_pageLoaded = false;
    std::optional<QString> m_version;
    bool m_isFallback = false;
    Cancel m_cancelTimeout;
    QUrl m_origin;
    bool m_hasPage = false;
    int m_pageGeneration = 0;
    bool m_pageCommitted = false;
    std::optional<double> m_launchStartedAt;
    double m_attemptStartedAt = 0;
    QString m_requestedVersion = QStringLiteral("latest");
    std::optional<QString> m_fallbackFromAttempt;
    std::optional<QString> m_error;
    bool m_ready = false;
};
