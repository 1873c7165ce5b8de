#include "Core/Focus/FlowDistractionAgent.h"

#include "Core/AI/ChatEventStream.h"
#include "Core/Focus/FlowAgentSettings.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"

#include <QDir>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>

namespace {

QStringList runOverrides()
{
    return {QStringLiteral("model_reasoning_summary=none"), QStringLiteral("sandbox_mode=workspace-write")};
}

QString workFolderPrefix() { return QStringLiteral("OmbrixFlowAgent-"); }

} // namespace

FlowDistractionAgent::FlowDistractionAgent(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_sessionStartedAt(m_deps.clock.now())
{
    // A new interval applies at once to a live conversation.
    auto* debounce = new QTimer(this);
    debounce->setSingleShot(true);
    debounce->setInterval(300);
    connect(&m_deps.settings, &FlowAgentSettings::tickSecondsChanged, debounce, qOverload<>(&QTimer::start));
    connect(debounce, &QTimer::timeout, this, [this] {
        if (m_codexSessionId)
            scheduleTimer();
    });
}

FlowDistractionAgent::~FlowDistractionAgent() { cleanupWorkDirectory(); }

QString FlowDistractionAgent::workRoot() const
{
    if (!m_deps.workRoot.isEmpty())
        return m_deps.workRoot;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

void FlowDistractionAgent::sweepStaleWorkDirectories(const QString& root)
{
    const QDir folder(root);
    for (const QString& name : folder.entryList({workFolderPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(folder.filePath(name)).removeRecursively();
}

QString FlowDistractionAgent::timelineFilePath() const
{
    return QDir(m_workDirectory.value_or(QString())).filePath(QStringLiteral("timeline.json"));
}

void FlowDistractionAgent::setStatusLine(const QString& line)
{
    if (m_statusLine == line)
        return;
    m_statusLine = line;
    emit statusLineChanged();
}

void FlowDistractionAgent::capture(const QString& event)
{
    if (m_deps.capture)
        m_deps.capture(event, {});
}

void FlowDistractionAgent::appendTranscript(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_transcript.append({QUuid::createUuid(), m_deps.clock.now(), trimmed});
    if (m_transcript.size() > 200)
        m_transcript.remove(0, m_transcript.size() - 200);
    emit transcriptChanged();
}

bool FlowDistractionAgent::generationIsLive() const { return m_tickTimer || m_tickInFlight || m_codexSessionId; }

void FlowDistractionAgent::start(const FlowNativeSnapshot& snapshot, bool rebrief)
{
    stop();
    m_lastSnapshot = snapshot;
    if (!m_deps.settings.agentEnabled) {
        setStatusLine(QStringLiteral("Disabled"));
        return;
    }
    if (!rebrief) {
        m_rebriefs = 0;
        m_transcript.clear();
        emit transcriptChanged();
    }
    m_goals = snapshot.goals.value_or(QStringList());
    if (snapshot.goalTasks) {
        m_goalTasks = *snapshot.goalTasks;
    } else {
        m_goalTasks.clear();
        for (qsizetype i = 0; i < m_goals.size(); ++i)
            m_goalTasks.append({QStringLiteral("goal-") + QString::number(i), m_goals.at(i)});
    }
    if (!rebrief)
        m_reportedGoalIds.clear();
    m_alertStyle = snapshot.alertStyle;
    m_sessionStartedAt = snapshot.sessionStartedAt ? QDateTime::fromSecsSinceEpoch(*snapshot.sessionStartedAt, Qt::UTC)
                                                   : m_deps.clock.now();
    m_sessionEndsAt = snapshot.sessionEndsAt
                          ? std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(*snapshot.sessionEndsAt, Qt::UTC))
                          : std::nullopt;
    m_lastReportedOffTask = false;
    m_pendingNotes.clear();
    m_consecutiveFailures = 0;
    m_paused = false;
    m_deps.timeline.begin(m_sessionStartedAt);

    // A private folder (0700) under the runtime folder; it holds the screenshots.
    QByteArray pattern = QDir(workRoot()).filePath(workFolderPrefix() + QStringLiteral("XXXXXX")).toLocal8Bit();
    if (::mkdtemp(pattern.data()))
        m_workDirectory = QString::fromLocal8Bit(pattern);
    else
        m_workDirectory = QDir(workRoot()).filePath(workFolderPrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());

    const quint64 generation = ++m_generation;
    const QString prompt = initialPrompt();
    qCInfo(lcFocus).noquote() << QStringLiteral("[FlowAgent] Starting Codex conversation (style: ") + flowAlertStyleText(m_alertStyle)
                                 + QLatin1Char(')');
    const QString model = m_deps.settings.model;
    setStatusLine((rebrief ? QStringLiteral("Re-briefing ") : QStringLiteral("Briefing ")) + model + QChar(0x2026));
    m_tickInFlight = true;

    AgentStreamRequest request;
    request.tool = AgentTool::codex;
    request.prompt = prompt;
    request.workingDirectory = *m_workDirectory;
    request.model = model;
    request.reasoningEffort = m_deps.settings.reasoningEffort;
    request.codexConfigOverrides = runOverrides();
    const AgentProcessRunner runner = m_runner;
    QPointer<FlowDistractionAgent> self(this);
    QThreadPool::globalInstance()->start([self, runner, request, generation] {
        std::optional<QString> sessionId;
        QString reply;
        std::optional<QString> failure;
        try {
            const std::shared_ptr<ChatEventStream> stream = runner.runStreaming(request);
            while (const std::optional<ChatStreamEvent> event = stream->next()) {
                switch (event->kind) {
                case ChatStreamEvent::Kind::sessionStarted: sessionId = event->text; break;
                case ChatStreamEvent::Kind::textDelta: reply += event->text; break;
                case ChatStreamEvent::Kind::complete: reply = event->text; break;
                case ChatStreamEvent::Kind::error: failure = event->text; break;
                default: break;
                }
            }
        } catch (const ProviderError& error) {
            failure = error.localizedDescription;
        }
        QMetaObject::invokeMethod(
            self, [self, generation, sessionId, reply, failure] {
                if (self)
                    self->finishStart(generation, sessionId, reply, failure);
            },
            Qt::QueuedConnection);
    });
}

void FlowDistractionAgent::finishStart(quint64 generation, const std::optional<QString>& sessionId, const QString& reply,
                                       const std::optional<QString>& error)
{
    if (generation != m_generation)
        return;
    m_tickInFlight = false;
    if (sessionId) {
        setStatusLine(QStringLiteral("Watching (") + m_deps.settings.model + QStringLiteral(", ")
                      + m_deps.settings.reasoningEffort + QLatin1Char(')'));
        qCInfo(lcFocus).noquote() << QStringLiteral("[FlowAgent] Codex session started: ") + *sessionId + QStringLiteral(", first reply: ")
                                     + reply.left(200);
        appendTranscript(reply);
        capture(QStringLiteral("flow_agent_started"));
        m_codexSessionId = sessionId;
        scheduleTimer();
        return;
    }
    const QString failure = error.value_or(QStringLiteral("no thread id in output"));
    qCInfo(lcFocus).noquote() << QStringLiteral("[FlowAgent] Could not start Codex session: ") + failure;
    appendTranscript(QStringLiteral("Couldn't start the agent: ") + failure);
    setStatusLine(QStringLiteral("Failed to start"));
    capture(QStringLiteral("flow_agent_start_failed"));
    cleanupWorkDirectory();
}

void FlowDistractionAgent::stop()
{
    ++m_generation;
    delete m_tickTimer;
    m_tickTimer = nullptr;
    m_tickInFlight = false;
    m_codexSessionId.reset();
    m_paused = false;
    m_pendingNotes.clear();
    m_lastReportedOffTask = false;
    cleanupWorkDirectory();
    setStatusLine(QStringLiteral("Not running"));
}

void FlowDistractionAgent::cleanupWorkDirectory()
{
    if (m_workDirectory)
        QDir(*m_workDirectory).removeRecursively();
    m_workDirectory.reset();
}

void FlowDistractionAgent::pause()
{
    if (!generationIsLive())
        return;
    m_paused = true;
    m_deps.timeline.beginBreak(m_deps.clock.now());
    noteUserEvent(QStringLiteral("The user is taking a break; screenshots were paused while it lasted."), false);
}

void FlowDistractionAgent::resume()
{
    if (!m_codexSessionId)
        return;
    m_paused = false;
    m_deps.timeline.endBreak(m_deps.clock.now());
    noteUserEvent(QStringLiteral("The user just came back from their break."), false);
}

void FlowDistractionAgent::noteUserEvent(const QString& text, bool markRefocused)
{
    if (!m_codexSessionId)
        return;
    m_pendingNotes.append(text);
    if (markRefocused)
        m_lastReportedOffTask = false;
}

void FlowDistractionAgent::goalsChanged(const FlowNativeSnapshot& snapshot)
{
    if (!m_codexSessionId)
        return;
    const QList<FlowGoalTask> tasks = snapshot.goalTasks.value_or(QList<FlowGoalTask>());
    if (tasks == m_goalTasks)
        return;
    const auto hasId = [](const QList<FlowGoalTask>& list, const QString& id) {
        return std::any_of(list.begin(), list.end(), [&id](const FlowGoalTask& task) { return task.id == id; });
    };
    QStringList removed;
    for (const FlowGoalTask& task : m_goalTasks)
        if (!hasId(tasks, task.id))
            removed.append(task.title);
    QStringList added;
    for (const FlowGoalTask& task : tasks)
        if (!hasId(m_goalTasks, task.id))
            added.append(task.title);
    m_goalTasks = tasks;
    m_goals.clear();
    for (const FlowGoalTask& task : tasks)
        m_goals.append(task.title);
    m_lastSnapshot = snapshot;
    QString note = QStringLiteral("GOALS UPDATED. Open goals are now:\n") + goalsList(tasks);
    if (!removed.isEmpty())
        note += QStringLiteral("\nNo longer open (done or removed): ") + removed.join(QStringLiteral("; "));
    if (!added.isEmpty())
        note += QStringLiteral("\nNewly added: ") + added.join(QStringLiteral("; "));
    m_pendingNotes.append(note);
}
