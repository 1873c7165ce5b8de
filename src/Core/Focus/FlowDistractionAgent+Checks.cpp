#include "Core/Focus/FlowDistractionAgent.h"

#include "Utilities/ClockTime.h"
#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/Focus/FlowAgentSettings.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

void FlowDistractionAgent::scheduleTimer()
{
    delete m_tickTimer;
    m_tickTimer = new QTimer(this);
    m_tickTimer->setInterval(static_cast<int>(std::max(m_deps.settings.tickSeconds, 5.0) * 1000));
    connect(m_tickTimer, &QTimer::timeout, this, &FlowDistractionAgent::tick);
    m_tickTimer->start();
}

QString FlowDistractionAgent::formatMinutes(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QLatin1Char('m');
}

QString FlowDistractionAgent::tickMessage(bool askTimeline) const
{
    const QDateTime now = m_deps.clock.now();
    QString timeLine = QStringLiteral("Current time: ") + formatClockTime(now) + QLatin1Char('.');
    if (!m_sessionEndsAt) {
        const qint64 elapsed = std::max<qint64>(m_sessionStartedAt.secsTo(now) / 60, 0);
        timeLine += QStringLiteral(" Elapsed: ") + formatMinutes(elapsed) + QStringLiteral(" (open-ended session).");
    } else {
        const qint64 remaining = std::max<qint64>(now.secsTo(*m_sessionEndsAt) / 60, 0);
        timeLine += QStringLiteral(" Time remaining: ") + formatMinutes(remaining) + QLatin1Char('.');
    }
    QStringList lines{timeLine};
    lines.append(m_pendingNotes);
    if (askTimeline) {
        const FlowSessionTimeline& timeline = m_deps.timeline;
        lines.append(QStringLiteral("TIMELINE UPDATE \u2014 read ") + timelineFilePath()
                     + QStringLiteral(" and edit it in place so it covers the whole session (started ")
                     + FlowSessionTimeline::clock(m_sessionStartedAt)
                     + QStringLiteral(") up to now, then reply with the verdict object.\nCheck log since your last edit (time \u00B7 verdict \u00B7 frontmost app \u00B7 reason):\n")
                     + timeline.promptObservations(timeline.lastModelUpdateAt())
                     + QStringLiteral("\nBreaks (exact, from the app): ") + timeline.promptBreaks());
    }
    return lines.join(QLatin1Char('\n'));
}

QString FlowDistractionAgent::screenText(const QList<FlowScreenTextBlock>& blocks)
{
    QStringList texts;
    for (const FlowScreenTextBlock& block : blocks)
        if (block.confidence >= 0.3)
            texts.append(block.text);
    QString text = texts.join(QLatin1Char('\n'));
    if (text.size() > 4000)
        text = text.left(4000) + QStringLiteral("\n[truncated]");
    return text.isEmpty() ? QStringLiteral("[no text detected on screen]") : text;
}

QSize FlowDistractionAgent::captureSize(const QSize& display, int height)
{
    const double aspect = double(display.width()) / double(std::max(display.height(), 1));
    return {static_cast<int>(aspect * height), height};
}

void FlowDistractionAgent::tick()
{
    if (!m_codexSessionId || !m_workDirectory || m_paused || m_tickInFlight)
        return;
    m_tickInFlight = true;
    const quint64 generation = m_generation;
    const QString threadId = *m_codexSessionId;
    const QDateTime now = m_deps.clock.now();
    const FlowAgentSettings& settings = m_deps.settings;
    const bool askTimeline = m_deps.timeline.wantsUpdate(settings.timelineEverySeconds, now);
    if (askTimeline) {
        QSaveFile file(timelineFilePath());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(m_deps.timeline.promptTimelineJSON().toUtf8());
            file.commit();
        }
    }
    const QString message = tickMessage(askTimeline);
    m_pendingNotes.clear();
    const QString shotPath = QDir(*m_workDirectory)
                                 .filePath(QStringLiteral("shot-") + QString::number(now.toSecsSinceEpoch()) + QStringLiteral(".jpg"));
    const auto frontmostApp = m_deps.timeline.frontmostAppSource();

    AgentRunRequest request;
    request.tool = AgentTool::codex;
    request.workingDirectory = *m_workDirectory;
    request.model = settings.model;
    request.reasoningEffort = settings.reasoningEffort;
    request.codexResumeSessionId = threadId;
    request.codexConfigOverrides = {QStringLiteral("model_reasoning_summary=none"), QStringLiteral("sandbox_mode=workspace-write")};
    request.timeoutSeconds = settings.tickTimeoutSeconds;
    const bool textOnly = settings.textOnly;
    const int height = static_cast<int>(settings.screenshotHeight);
    const double quality = settings.jpegQuality;
    const auto captureScreenshot = m_deps.captureScreenshot;
    const auto recognizeText = m_deps.recognizeText;
    const AgentProcessRunner runner = m_runner;
    QPointer<FlowDistractionAgent> self(this);
    QThreadPool::globalInstance()->start([=] {
        QElapsedTimer elapsed;
        elapsed.start();
        const FlowSessionTimeline::FrontApp front = frontmostApp ? frontmostApp() : FlowSessionTimeline::FrontApp{};
        std::optional<QString> reply;
        std::optional<QString> failure = captureScreenshot ? captureScreenshot(shotPath, height, quality)
                                                           : std::optional<QString>(QStringLiteral("No display available for capture"));
        if (!failure) {
            AgentRunRequest run = request;
            if (textOnly) {
                QList<FlowScreenTextBlock> blocks;
                try {
                    if (recognizeText)
                        blocks = recognizeText(shotPath);
                } catch (...) {
                }
                run.prompt = message + QStringLiteral("\nScreen text (text recognition of the current screenshot):\n")
                             + screenText(blocks) + QStringLiteral("\nReply with the JSON object only.");
            } else {
                run.prompt = message + QStringLiteral("\nScreenshot attached. Reply with the JSON object only.");
                run.imagePaths = {shotPath};
            }
            try {
                const AgentRunResult result = runner.run(run);
                if (result.exitCode != 0)
                    failure = result.stderr_.isEmpty() ? QStringLiteral("exit ") + QString::number(result.exitCode) : result.stderr_;
                else
                    reply = result.stdout_;
            } catch (const ProviderError& error) {
                failure = error.localizedDescription;
            }
        }
        QFile::remove(shotPath);
        const double seconds = elapsed.elapsed() / 1000.0;
        QMetaObject::invokeMethod(
            self, [=] {
                if (self)
                    self->finishTick(generation, reply, failure, seconds, front, askTimeline);
            },
            Qt::QueuedConnection);
    });
}

QStringList FlowDistractionAgent::jsonObjects(const QString& text)
{
    return GeminiDirectProvider::extractJSONObjectStrings(text);
}

std::optional<FlowDistractionAgent::Verdict> FlowDistractionAgent::readVerdict(const QString& objectText)
{
    const QJsonDocument document = QJsonDocument::fromJson(objectText.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Verdict verdict;
    const std::pair<const char*, std::optional<QString>*> texts[] = {
        {"status", &verdict.status}, {"action", &verdict.action}, {"message", &verdict.message}, {"reason", &verdict.reason}};
    for (const auto& [key, field] : texts) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    const QJsonValue goals = object.value(QStringLiteral("completed_goals"));
    if (!goals.isUndefined() && !goals.isNull()) {
        if (!goals.isArray())
            return std::nullopt;
        QStringList ids;
        for (const QJsonValue& id : goals.toArray()) {
            if (!id.isString())
                return std::nullopt;
            ids.append(id.toString());
        }
        verdict.completedGoals = ids;
    }
    return verdict;
}

void FlowDistractionAgent::finishTick(quint64 generation, const std::optional<QString>& reply,
                                      const std::optional<QString>& error, double seconds,
                                      const FlowSessionTimeline::FrontApp& front, bool askedTimeline)
{
    if (generation != m_generation)
        return;
    m_tickInFlight = false;
    m_lastTickAt = m_deps.clock.now();
    m_lastTickSeconds = seconds;
    if (reply) {
        m_consecutiveFailures = 0;
        appendTranscript(*reply);
        const QStringList objects = jsonObjects(*reply);
        const std::optional<Verdict> verdict = objects.isEmpty() ? std::nullopt : readVerdict(objects.first());
        if (!verdict) {
            qCInfo(lcFocus).noquote() << QStringLiteral("[FlowAgent] Unparseable reply, treating as on-task: ") + reply->left(200);
            return;
        }
        handle(*verdict);
        m_deps.timeline.observe(verdict->status == QStringLiteral("off_task"), front, verdict->reason, m_deps.clock.now());
        if (askedTimeline)
            readBackTimeline(objects.mid(1));
        return;
    }
    ++m_consecutiveFailures;
    qCInfo(lcFocus).noquote() << QStringLiteral("[FlowAgent] Tick failed (") + QString::number(m_consecutiveFailures) + QStringLiteral("): ")
                                 + error.value_or(QStringLiteral("unknown"));
    if (error) {
        appendTranscript(QStringLiteral("Turn failed: ") + *error);
        const bool threadLost = error->contains(QStringLiteral("no rollout found")) || error->contains(QStringLiteral("thread/resume"));
        if (threadLost && m_lastSnapshot && m_rebriefs <= 2) {
            ++m_rebriefs;
            appendTranscript(QStringLiteral("Codex thread was lost; re-briefing on a new one (") + QString::number(m_rebriefs)
                             + QStringLiteral("/3)."));
            start(*m_lastSnapshot, true);
            m_pendingNotes.append(QStringLiteral("(Re-briefed mid-session after the previous conversation was lost.)"));
            return;
        }
    } else {
        appendTranscript(QStringLiteral("Turn failed: unknown"));
    }
    if (m_consecutiveFailures >= m_deps.settings.maxFailures) {
        const int count = m_consecutiveFailures;
        qCInfo(lcFocus).noquote() << QStringLiteral("[FlowAgent] Stopping after ") + QString::number(count) + QStringLiteral(" consecutive failures");
        appendTranscript(QStringLiteral("Agent stopped after ") + QString::number(count) + QStringLiteral(" consecutive failures."));
        capture(QStringLiteral("flow_agent_gave_up"));
        stop();
        setStatusLine(QStringLiteral("Stopped after ") + QString::number(count) + QStringLiteral(" failures"));
    }
}

void FlowDistractionAgent::handle(const Verdict& verdict)
{
    const bool offTask = verdict.status == QStringLiteral("off_task");
    if (offTask != m_lastReportedOffTask) {
        m_lastReportedOffTask = offTask;
        if (m_mirror)
            m_mirror->agentReportedFocusChange(offTask);
        if (offTask)
            qCInfo(lcFocus).noquote() << QStringLiteral("[FlowAgent] Off task: ") + verdict.reason.value_or(QStringLiteral("no reason given"));
    }
    if (verdict.completedGoals) {
        QList<FlowGoalTask> completed;
        for (const QString& id : *verdict.completedGoals) {
            QString digits = id.toLower();
            const auto trimmable = [](QChar c) { return c == QLatin1Char('g') || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char(' '); };
            while (!digits.isEmpty() && trimmable(digits.front()))
                digits.remove(0, 1);
            while (!digits.isEmpty() && trimmable(digits.back()))
                digits.chop(1);
            bool ok = false;
            const int position = digits.toInt(&ok, 10);
            if (!ok || position < 1 || position > m_goalTasks.size())
                continue;
            const FlowGoalTask& task = m_goalTasks.at(position - 1);
            if (m_reportedGoalIds.contains(task.id) || completed.contains(task))
                continue;
            completed.append(task);
        }
        if (!completed.isEmpty()) {
            QStringList titles;
            for (const FlowGoalTask& task : completed) {
                m_reportedGoalIds.insert(task.id);
                titles.append(QLatin1Char('"') + task.title + QLatin1Char('"'));
            }
            qCInfo(lcFocus).noquote() << QStringLiteral("[FlowAgent] Goals completed: [") + titles.join(QStringLiteral(", ")) + QLatin1Char(']');
            if (m_mirror)
                m_mirror->agentCompletedGoals(completed);
        }
    }
    if (!m_mirror)
        return;
    if (verdict.action == QStringLiteral("nudge"))
        m_mirror->agentNudge(verdict.message.value_or(FlowSessionMirror::simulatedNudgeText()));
    else if (verdict.action == QStringLiteral("praise") && verdict.message && !verdict.message->isEmpty())
        m_mirror->agentPraise(*verdict.message);
}

std::optional<QList<FlowSessionTimeline::ModelItem>> FlowDistractionAgent::decodeTimelineItems(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (document.isArray())
        return FlowSessionTimeline::readModelItems(document.array());
    if (document.isObject()) {
        const QJsonValue list = document.object().value(QStringLiteral("timeline"));
        if (list.isUndefined() || list.isNull())
            return std::nullopt;
        return FlowSessionTimeline::readModelItems(list);
    }
    return std::nullopt;
}

void FlowDistractionAgent::readBackTimeline(const QStringList& fallback)
{
    QFile file(timelineFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        const auto items = decodeTimelineItems(file.readAll());
        if (items && !items->isEmpty()) {
            m_deps.timeline.apply(*items, m_deps.clock.now());
            return;
        }
    }
    for (const QString& objectText : fallback) {
        const QJsonDocument document = QJsonDocument::fromJson(objectText.toUtf8());
        if (!document.isObject() || !document.object().contains(QStringLiteral("timeline")))
            continue;
        const QJsonValue list = document.object().value(QStringLiteral("timeline"));
        const auto items = list.isNull() ? std::optional<QList<FlowSessionTimeline::ModelItem>>(QList<FlowSessionTimeline::ModelItem>())
                                         : FlowSessionTimeline::readModelItems(list);
        if (!items)
            continue;
        m_deps.timeline.apply(*items, m_deps.clock.now());
        return;
    }
    appendTranscript(QStringLiteral("Timeline update: the model didn't leave a usable timeline.json."));
}
