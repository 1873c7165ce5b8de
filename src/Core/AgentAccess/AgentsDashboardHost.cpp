#include "Core/AgentAccess/AgentsDashboardHost.h"

#include "Platform/Logging.h"
#include "Core/AI/Agents/LoginShellRunner.h"
#include "Core/Support/DebugLog.h"
#include "Platform/AppPaths.h"
#include "Platform/WebEngineSandbox.h"
#include "Platform/DesktopOpener.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <csignal>

#include <unistd.h>

const QString AgentsDashboardHost::kVersionKey = QStringLiteral("tracemillLastWorkingVersion");

namespace {

QString lastCharacters(const QString& text, qsizetype count)
{
    return text.size() > count ? text.right(count) : text;
}

double roundedTenth(double seconds)
{
    return std::round(seconds * 10.0) / 10.0;
}

const char kLauncher[] = R"JS('use strict';
const fs = require('node:fs');
const path = require('node:path');
const childProcess = require('node:child_process');

const lease = process.env.OMBRIX_AGENT_LEASE || '';
const hostPid = Number.parseInt(process.env.OMBRIX_AGENT_HOST_PID || '', 10);

function hostAlive() {
  if (!lease || !Number.isInteger(hostPid) || hostPid < 2) return false;
  try { process.kill(hostPid, 0); } catch (error) { return false; }
  return fs.existsSync(lease);
}

if (!hostAlive()) process.exit(0);

const command = fs.realpathSync(process.argv[process.argv.length - 1]);
const manifest = JSON.parse(fs.readFileSync(path.join(path.dirname(path.dirname(command)), 'package.json'), 'utf8'));
console.log('OMBRIX_AGENT_VERSION=' + manifest.version);

const child = childProcess.spawn(process.execPath, [command, '--no-open'], { detached: true, stdio: 'inherit' });
console.log('OMBRIX_AGENT_PID=' + child.pid);

function stopChild() {
  try { process.kill(-child.pid, 'SIGKILL'); } catch (error) {}
}

process.on('SIGTERM', () => { stopChild(); process.exit(0); });
process.on('SIGINT', () => { stopChild(); process.exit(0); });

setInterval(() => {
  if (hostAlive()) return;
  stopChild();
  try { fs.unlinkSync(lease); } catch (error) {}
  process.exit(0);
}, 1000).unref();

console.log('OMBRIX_NODE=' + process.version + ' executable=' + process.execPath + ' cli=' + command);

child.on('error', (error) => {
  console.error(error && error.stack ? error.stack : String(error && error.message));
  process.exit(1);
});
child.on('exit', (code, signal) => {
  console.error('OMBRIX_CHILD_EXIT code=' + code + ' signal=' + signal);
  stopChild();
  process.exit(code === null ? 1 : code);
});
)JS";

} // namespace

AgentsDashboardHost::Dependencies AgentsDashboardHost::standard(SettingsStore& settings, const QString& package)
{
    Dependencies deps;
    deps.settings = &settings;
    deps.package = package;
    deps.webPagesBlocked = [] { return WebEngineSandbox::blockedReason(); };
    deps.homeFolder = QDir(AppPaths::applicationSupportFolder()).filePath(QStringLiteral("agents"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    deps.leaseFolder = runtime.isEmpty() ? QDir::tempPath() : runtime;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    deps.uptime = [clock] { return double(clock->nsecsElapsed()) / 1e9; };
    deps.schedule = [](double seconds, std::function<void()> action) -> Cancel {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
            timer->deleteLater();
            action();
        });
        timer->start(int(seconds * 1000));
        QPointer<QTimer> guard(timer);
        return [guard] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    };
    deps.capture = [](const QString& event, const QVariantMap& properties) {
        AnalyticsService::shared().capture(event, properties);
    };
    deps.analyticsEnabled = [] { return AnalyticsService::shared().isOptedIn(); };
    deps.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    deps.openExternally = [](const QUrl& url) { DesktopOpener::open(url); };
    deps.recordFailure = [&settings](const QString& message, const QString& output, const QVariantMap& properties) {
        TracemillDiagnostics::record(settings, message, output, properties);
    };
    return deps;
}

AgentsDashboardHost::AgentsDashboardHost(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_package(pinnedPackage(m_deps.package) ? pinnedPackage(m_deps.package)->first : QString())
    , m_pinnedVersion(pinnedPackage(m_deps.package) ? pinnedPackage(m_deps.package)->second : QString())
    , m_usage([this] { return m_deps.uptime(); }, [this] { return m_deps.analyticsEnabled ? m_deps.analyticsEnabled() : false; },
              [this](const QString& event, const QVariantMap& properties) {
                  if (m_deps.capture)
                      m_deps.capture(event, properties);
              })
    , m_attemptId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    if (!m_deps.package.isEmpty() && m_package.isEmpty())
        qCWarning(lcAgentAccess, "[Agents] The configured dashboard package is not a package name with an exact version; none is used");
    m_attemptStartedAt = m_deps.uptime();
}

AgentsDashboardHost::~AgentsDashboardHost()
{
    stop();
    // Shells of earlier attempts still ending are not left running.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->kill();
        process->waitForFinished(1000);
    }
}

bool AgentsDashboardHost::isValidPackageName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^(@[a-z0-9][a-z0-9._~-]*/)?[a-z0-9][a-z0-9._~-]*$"));
    return name.size() <= 214 && pattern.match(name).hasMatch();
}

std::optional<std::pair<QString, QString>> AgentsDashboardHost::pinnedPackage(const QString& value)
{
    // A scoped name starts with "@": the version follows the last one.
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    if (at <= 0)
        return std::nullopt;
    const QString name = value.left(at);
    const QString version = value.mid(at + 1);
    if (!isValidPackageName(name) || !isVersionNumber(version))
        return std::nullopt;
    return std::make_pair(name, version);
}

bool AgentsDashboardHost::isVersionNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+\\.\\d+\\.\\d+([-+][a-zA-Z0-9.-]+)?$"));
    return pattern.match(text).hasMatch();
}

QString AgentsDashboardHost::commandName(const QString& package)
{
    return package.section(QLatin1Char('/'), -1);
}

QString AgentsDashboardHost::commandText(const QString& package, const QString& version, bool offline,
                                         const QString& launcherArgument)
{
    using LoginShellRunner::shellEscape;
    const QString node = QStringLiteral("node ") + launcherArgument + QStringLiteral(" \"$(command -v ")
                         + shellEscape(commandName(package)) + QStringLiteral(")\"");
    return QStringLiteral("command -v node >/dev/null && command -v npx >/dev/null || { echo 'Node.js and npm were not "
                          "found. Install Node.js, then try again.'; exit 127; }")
           + QLatin1Char('\n') + QStringLiteral("exec npx --yes ")
           + (offline ? QStringLiteral("--offline") : QStringLiteral("--prefer-online")) + QStringLiteral(" --package=")
           + shellEscape(package + QLatin1Char('@') + version) + QStringLiteral(" -c ") + shellEscape(node);
}

QString AgentsDashboardHost::launcherScript()
{
    return QString::fromUtf8(kLauncher);
}

std::optional<QString> AgentsDashboardHost::storedVersion() const
{
    if (!m_deps.settings)
        return std::nullopt;
    const std::optional<QString> stored = m_deps.settings->stringValue(kVersionKey);
    if (!stored)
        return std::nullopt;
    if (!isVersionNumber(*stored)) {
        m_deps.settings->remove(kVersionKey); // not a version number: never handed to npx
        return std::nullopt;
    }
    return stored;
}

void AgentsDashboardHost::startIfNeeded()
{
    if (m_process || m_error)
        return;
    start();
}

void AgentsDashboardHost::start()
{
    // The page could never show (Chromium would end the program), so the
    // dashboard is not started for it: the tab says why.
    if (const std::optional<QString> blocked = m_deps.webPagesBlocked ? m_deps.webPagesBlocked() : std::nullopt) {
        stop();
        setError(blocked);
        return;
    }
    m_fallbackFromAttempt.reset();
    // Only the version this build names is fetched: never whatever is newest.
    launch(m_pinnedVersion, false);
}

void AgentsDashboardHost::launch(const QString& version, bool offline)
{
    stop();
    setError(std::nullopt);
    m_output.clear();
    m_pendingOutput.clear();
    m_pageLoaded = false;
    m_version.reset();
    m_isFallback = offline;
    m_requestedVersion = version;
    m_attemptStartedAt = m_deps.uptime();
    m_launchStartedAt = m_attemptStartedAt;

    if (m_package.isEmpty()) {
        m_launchStartedAt.reset();
        setError(tr("No Agents dashboard is configured in this build."));
        return;
    }
    if (m_deps.capture)
        m_deps.capture(QStringLiteral("tracemill_launch_started"), launchProperties());

    const quint64 attempt = m_attempt;
    const QString script = launcherScript();
    QString launcherArgument;
    bool written = false;
    if (QDir().mkpath(m_deps.homeFolder)) {
        const QString launcherPath = QDir(m_deps.homeFolder).filePath(QStringLiteral("launcher.cjs"));
        QSaveFile file(launcherPath);
        if (file.open(QIODevice::WriteOnly) && file.write(script.toUtf8()) >= 0 && file.commit()) {
            launcherArgument = LoginShellRunner::shellEscape(launcherPath);
            written = true;
        }
    }
    if (!written)
        launcherArgument = QStringLiteral("-e ") + LoginShellRunner::shellEscape(script);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TRACEMILL_HOME"), m_deps.homeFolder);

    const QString lease = QDir(m_deps.leaseFolder).filePath(QStringLiteral("ombrix-agents-") + m_attemptId);
    QFile leaseFile(lease);
    if (!leaseFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(tr("Couldn’t prepare Tracemill: ") + leaseFile.errorString(), QStringLiteral("preparation"),
             {{QStringLiteral("error_domain"), QStringLiteral("file")},
              {QStringLiteral("error_code"), int(leaseFile.error())},
              {QStringLiteral("error_details"), leaseFile.errorString()}});
        return;
    }
    leaseFile.close();
    m_leasePath = lease;
    environment.insert(QStringLiteral("OMBRIX_AGENT_LEASE"), lease);
    environment.insert(QStringLiteral("OMBRIX_AGENT_HOST_PID"), QString::number(QCoreApplication::applicationPid()));
    environment.insert(QStringLiteral("npm_config_update_notifier"), QStringLiteral("false"));

    auto* process = new QProcess(this);
    process->setProgram(m_deps.shell.isEmpty() ? LoginShellRunner::userLoginShell() : m_deps.shell);
    process->setArguments(LoginShellRunner::shellArguments(commandText(m_package, version, offline, launcherArgument)));
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    m_process = process;
    emit startedChanged();

    connect(process, &QProcess::readyRead, this, [this, process, attempt] {
        receive(QString::fromUtf8(process->readAll()), attempt);
    });
    connect(process, &QProcess::finished, this, [this, process, attempt](int code, QProcess::ExitStatus status) {
        const QByteArray rest = process->readAll();
        if (!rest.isEmpty())
            receive(QString::fromUtf8(rest), attempt);
        exited(attempt, code, status == QProcess::CrashExit ? QStringLiteral("signal") : QStringLiteral("exit"));
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, attempt](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || attempt != m_attempt)
            return;
        const QString description = process->errorString();
        fail(tr("Couldn’t start Tracemill: ") + description, QStringLiteral("process_launch"),
             {{QStringLiteral("error_domain"), QStringLiteral("process")},
              {QStringLiteral("error_code"), int(error)},
              {QStringLiteral("error_details"), description}});
    });

    process->start();
    if (attempt != m_attempt)
        return; // the start failed at once and was handled
    QPointer<AgentsDashboardHost> self(this);
    m_cancelTimeout = m_deps.schedule(kStartupTimeoutSeconds, [self, attempt] {
        if (!self || attempt != self->m_attempt || self->m_pageLoaded)
            return;
        self->fail(tr("Tracemill took too long to start. Check your connection and try again."),
                   QStringLiteral("timeout"), {});
    });
}

void AgentsDashboardHost::receive(const QString& text, quint64 attempt)
{
    if (attempt != m_attempt)
        return;
    m_output += text;
    m_pendingOutput += text;
    qsizetype newline;
    while ((newline = m_pendingOutput.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = m_pendingOutput.left(newline);
        m_pendingOutput.remove(0, newline + 1);
        handleLine(line);
        if (attempt != m_attempt)
            return;
    }
    m_output = lastCharacters(m_output, kOutputLimit);
    m_pendingOutput = lastCharacters(m_pendingOutput, kOutputLimit);
}

void AgentsDashboardHost::handleLine(const QString& line)
{
    static const QString versionPrefix = QStringLiteral("OMBRIX_AGENT_VERSION=");
    static const QString pidPrefix = QStringLiteral("OMBRIX_AGENT_PID=");
    if (line.startsWith(versionPrefix)) {
        const QString value = line.mid(versionPrefix.size());
        if (isVersionNumber(value))
            m_version = value;
        return;
    }
    if (line.startsWith(pidPrefix)) {
        bool ok = false;
        const int pid = line.mid(pidPrefix.size()).toInt(&ok, 10);
        if (ok && pid >= 2)
            m_serverPid = pid;
        return;
    }
    if (m_hasPage)
        return;
    const QRegularExpression ready(QRegularExpression::escape(commandName(m_package))
                                   + QStringLiteral(" is running at http://localhost:([0-9]+)/"));
    const QRegularExpressionMatch match = ready.match(line);
    if (!match.hasMatch())
        return;
    bool ok = false;
    const int port = match.captured(1).toInt(&ok, 10);
    if (ok && port >= 1 && port <= 65535)
        openPage(port);
}

void AgentsDashboardHost::openPage(int port)
{
    const QUrl origin(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    if (!origin.isValid())
        return;
    m_origin = origin;
    m_hasPage = true;
    m_pageCommitted = false;
    ++m_pageGeneration;
    emit pageChanged();
}

void AgentsDashboardHost::exited(quint64 attempt, int status, const QString& reason)
{
    if (attempt != m_attempt)
        return;
    m_process = nullptr; // deleted by its own finished handler
    const QString message = tr("Tracemill stopped (%1 %2).").arg(reason).arg(status) + QStringLiteral("\n\n")
                            + lastCharacters(m_output, 2000);
    const QString category = status == 127 && !m_version ? QStringLiteral("missing_runtime") : QStringLiteral("process_exit");
    fail(message, category, {{QStringLiteral("termination_status"), status}, {QStringLiteral("termination_reason"), reason}});
    emit startedChanged();
}

void AgentsDashboardHost::pageFinished(int generation)
{
    if (!m_hasPage || generation != m_pageGeneration)
        return;
    m_pageCommitted = true;
    if (m_launchStartedAt) {
        QVariantMap properties = launchProperties();
        properties.insert(QStringLiteral("outcome"), QStringLiteral("success"));
        if (m_deps.capture)
            m_deps.capture(QStringLiteral("tracemill_launch_completed"), properties);
        m_launchStartedAt.reset();
    }
    m_pageLoaded = true;
    setReady(true);
    if (m_cancelTimeout)
        m_cancelTimeout();
    if (m_version && m_deps.settings)
        m_deps.settings->setString(kVersionKey, *m_version);
}

void AgentsDashboardHost::pageFailed(int generation, const QString& description, bool beforeCommit)
{
    if (!m_hasPage || generation != m_pageGeneration)
        return;
    const QVariantMap details{{QStringLiteral("error_domain"), QStringLiteral("web")},
                              {QStringLiteral("error_details"), description}};
    if (beforeCommit && !m_pageCommitted)
        fail(tr("Couldn’t load Tracemill: ") + description, QStringLiteral("navigation"), details);
    else
        fail(tr("Tracemill navigation failed: ") + description, QStringLiteral("navigation"), details);
}

void AgentsDashboardHost::pageProcessTerminated(int generation)
{
    if (!m_hasPage || generation != m_pageGeneration)
        return;
    fail(tr("Tracemill’s window stopped responding. Try again."), QStringLiteral("web_content_terminated"), {});
}

bool AgentsDashboardHost::acceptNavigation(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    if (m_hasPage && url.scheme() == m_origin.scheme() && url.host() == m_origin.host() && url.port() == m_origin.port())
        return true;
    newWindowRequested(url);
    return false;
}

void AgentsDashboardHost::newWindowRequested(const QUrl& url)
{
    const QString scheme = url.scheme();
    if ((scheme == QLatin1String("https") || scheme == QLatin1String("http")) && m_deps.openExternally)
        m_deps.openExternally(url);
}

void AgentsDashboardHost::tabAppeared()
{
    m_usage.appear(m_deps.applicationActive ? m_deps.applicationActive() : true);
}

void AgentsDashboardHost::terminate()
{
    m_usage.terminate();
    stop();
}

void AgentsDashboardHost::fail(const QString& message, const QString& category, const QVariantMap& diagnostics)
{
    QVariantMap properties = launchProperties();
    for (auto it = diagnostics.cbegin(); it != diagnostics.cend(); ++it)
        properties.insert(it.key(), it.value());
    const bool willFallBack = !m_isFallback && storedVersion().has_value();
    properties.insert(QStringLiteral("startup_stage"), m_pageLoaded            ? QStringLiteral("page_loaded")
                                                       : !m_origin.isEmpty()   ? QStringLiteral("url_received")
                                                       : m_version.has_value() ? QStringLiteral("package_resolved")
                                                                               : QStringLiteral("shell_or_npx"));
    properties.insert(QStringLiteral("output_character_count"), m_output.size());
    properties.insert(QStringLiteral("process_running"), m_process && m_process->state() == QProcess::Running);
    properties.insert(QStringLiteral("app_active"), m_deps.applicationActive ? m_deps.applicationActive() : false);
    if (m_hasPage)
        properties.insert(QStringLiteral("page_url"), m_origin.toString());
    properties.insert(QStringLiteral("webview_loading"), m_hasPage && !m_pageLoaded);
    properties.insert(QStringLiteral("system_uptime_seconds"), m_deps.uptime());
    properties.insert(QStringLiteral("login_shell"),
                      QFileInfo(m_deps.shell.isEmpty() ? LoginShellRunner::userLoginShell() : m_deps.shell).fileName());
    properties.insert(QStringLiteral("failure_category"), category);
    properties.insert(QStringLiteral("will_try_fallback"), willFallBack);

    if (m_deps.recordFailure)
        m_deps.recordFailure(message, m_output, properties);
    properties.insert(QStringLiteral("error_message"), message);
    properties.insert(QStringLiteral("process_output"), m_output);
    emit failed(category, properties);
    if (!m_launchStartedAt) {
        if (m_deps.capture)
            m_deps.capture(QStringLiteral("tracemill_runtime_failed"), properties);
    } else {
        properties.insert(QStringLiteral("outcome"), QStringLiteral("failure"));
        if (m_deps.capture)
            m_deps.capture(QStringLiteral("tracemill_launch_completed"), properties);
        m_launchStartedAt.reset();
    }

    if (willFallBack) {
        m_fallbackFromAttempt = m_attemptId;
        launch(*storedVersion(), true);
        return;
    }
    stop();
    setError(message);
}

void AgentsDashboardHost::stop()
{
    setReady(false);
    ++m_attempt;
    m_attemptId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (m_cancelTimeout) {
        m_cancelTimeout();
        m_cancelTimeout = nullptr;
    }
    if (!m_leasePath.isEmpty()) {
        QFile::remove(m_leasePath);
        m_leasePath.clear();
    }
    if (m_serverPid) {
        ::kill(-*m_serverPid, SIGKILL);
        m_serverPid.reset();
    }
    if (m_process) {
        QProcess* process = m_process;
        m_process = nullptr;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            // Reaped in the background; it is no longer ours to report on.
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            QTimer::singleShot(5000, process, [process] { process->kill(); });
        } else {
            process->deleteLater();
        }
        emit startedChanged();
    }
    if (m_hasPage) {
        m_hasPage = false;
        emit pageChanged();
    }
    m_origin.clear();
}

void AgentsDashboardHost::setReady(bool ready)
{
    if (!ready)
        m_usage.setReady(false);
    if (m_ready != ready) {
        m_ready = ready;
        emit readyChanged();
    }
    if (ready)
        m_usage.setReady(true);
}

void AgentsDashboardHost::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
    emit startedChanged();
}

QVariantMap AgentsDashboardHost::launchProperties() const
{
    QVariantMap properties{{QStringLiteral("mode"), m_isFallback ? QStringLiteral("cached_fallback") : QStringLiteral("latest")},
                           {QStringLiteral("attempt_id"), m_attemptId},
                           {QStringLiteral("requested_version"), m_requestedVersion},
                           {QStringLiteral("attempt_elapsed_seconds"), m_deps.uptime() - m_attemptStartedAt}};
    if (m_fallbackFromAttempt)
        properties.insert(QStringLiteral("fallback_from_attempt_id"), *m_fallbackFromAttempt);
    if (m_version)
        properties.insert(QStringLiteral("tracemill_version"), *m_version);
    if (m_launchStartedAt)
        properties.insert(QStringLiteral("duration_seconds"), roundedTenth(m_deps.uptime() - *m_launchStartedAt));
    return properties;
}
