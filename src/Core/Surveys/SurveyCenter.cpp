#include "Core/Surveys/SurveyCenter.h"

#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/GitHubStarPrompt.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace {
SurveyCenter* g_shared = nullptr;
}

SurveyCenter& SurveyCenter::shared()
{
    if (!g_shared) {
        // Nothing installed one: a centre that paces but fetches nothing.
        static SurveyCenter fallback(SettingsStore::standard(), Clock::system(), [] { return false; });
        return fallback;
    }
    return *g_shared;
}

void SurveyCenter::setShared(SurveyCenter* center) { g_shared = center; }

SurveyCenter::SurveyCenter(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

SurveyCenter::SurveyCenter(SettingsStore& settings, const Clock& clock, std::function<bool()> hasAnyTimelineCards,
                           QObject* parent)
    : SurveyCenter(Dependencies{&settings, &clock, nullptr, {}, std::move(hasAnyTimelineCards), {}, {}, {}, {}, {}, {}},
                   parent)
{
}

std::optional<QDateTime> SurveyCenter::lastShownAt(const SettingsStore& settings)
{
    return settings.dateValue(lastShownAtKey());
}

void SurveyCenter::runInBackground(std::function<void()> work)
{
    if (m_deps.runInBackground)
        m_deps.runInBackground(std::move(work));
    else
        QThreadPool::globalInstance()->start(std::move(work));
}

// MARK: - Checking

void SurveyCenter::checkForSurvey(const QString& source, std::function<bool()> canShow)
{
    const bool starts = !m_activeSurvey && !m_isChecking && canShow() && m_deps.hasAnyTimelineCards;
    m_lastCheckRequest = CheckRequest{source, starts};
    if (!starts)
        return;
    m_isChecking = true;
    // Whether any card exists is a database read: never on this thread.
    QPointer<SurveyCenter> self(this);
    const auto read = m_deps.hasAnyTimelineCards;
    runInBackground([self, read, source, canShow] {
        const bool hasCards = read();
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, hasCards, source, canShow] {
            if (!self)
                return;
            if (!hasCards) {
                self->finishCheck();
                return;
            }
            self->continueCheck(source, canShow);
        }, Qt::QueuedConnection);
    });
}

void SurveyCenter::continueCheck(const QString& source, const std::function<bool()>& canShow)
{
    QPointer<SurveyCenter> self(this);
    const auto afterFlush = [self, source, canShow] {
        if (!self)
            return;
        self->loadQueue([self, source, canShow](std::optional<SurveyQueue> queue) {
            if (!self)
                return;
            if (!queue || !self->m_deps.activitySummary) {
                self->finishCheck();
                return;
            }
            const QDateTime now = self->m_deps.clock->now();
            const auto readSummary = self->m_deps.activitySummary;
            self->runInBackground([self, readSummary, now, queue, source, canShow] {
                const SurveyActivitySummary activity = readSummary(now);
                if (!self)
                    return;
                QMetaObject::invokeMethod(self.data(), [self, activity, queue, source, canShow] {
                    if (self)
                        self->choose(*queue, activity, source, canShow);
                }, Qt::QueuedConnection);
            });
        });
    };
    if (m_deps.reporter)
        m_deps.reporter->flush(afterFlush);
    else
        afterFlush();
}

void SurveyCenter::loadQueue(std::function<void(std::optional<SurveyQueue>)> done)
{
    const QDateTime now = m_deps.clock->now();
    if (m_cachedQueue && m_cachedQueueAt && m_cachedQueueAt->msecsTo(now) < qint64(queueCacheSeconds * 1000)) {
        done(m_cachedQueue);
        return;
    }
    const std::optional<QUrl> url = SurveyBackend::url(QStringLiteral("/v1/surveys/live"), *m_deps.settings);
    if (!url || !m_deps.http) {
        done(std::nullopt);
        return;
    }
    HttpRequest request;
    request.url = *url;
    request.timeoutSeconds = 15;
    request.deadlineSeconds = 15;
    QPointer<SurveyCenter> self(this);
    m_deps.http(request, [self, done](const HttpResponse& response) {
        if (!self)
            return;
        QString error;
        std::optional<SurveyQueue> queue;
        if (response.outcome == HttpResponse::Outcome::timedOut)
            error = QStringLiteral("timedOut");
        else if (!response.isCompleted())
            error = QStringLiteral("networkError");
        else if (response.status < 200 || response.status > 299)
            error = QStringLiteral("badServerResponse");
        else if (!(queue = SurveyQueue::decode(response.body)))
            error = QStringLiteral("decodingError");
        if (queue) {
            self->m_cachedQueue = queue;
            self->m_cachedQueueAt = self->m_deps.clock->now();
            done(queue);
            return;
        }
        self->capture(QStringLiteral("survey_fetch_failed"), {{QStringLiteral("error"), error}});
        done(self->m_cachedQueue);
    });
}

void SurveyCenter::choose(const SurveyQueue& queue, const SurveyActivitySummary& activity, const QString& source,
                          const std::function<bool()>& canShow)
{
    m_lastActivity = activity;
    const QStringList finished = storedSet(finishedIdsKey());
    const QDateTime now = m_deps.clock->now();
    const std::optional<QString> providerId =
        m_deps.currentProviderId ? m_deps.currentProviderId() : std::optional<QString>();
    QList<Survey> candidates;
    for (const Survey& survey : queue.surveys)
        if (survey.isSupported() && !finished.contains(survey.id)
            && qualifies(survey, activity, queue.newUserProtectionDays, now, providerId))
            candidates.append(survey);
    reportEligibility(candidates);
    for (const Survey& survey : std::as_const(candidates)) {
        if (!isDue(survey, queue.pacingDays))
            continue;
        if (!m_activeSurvey && canShow())
            present(survey, source);
        break;
    }
    finishCheck();
}

void SurveyCenter::finishCheck()
{
    m_isChecking = false;
    emit checkFinished();
}

// MARK: - Rules

bool SurveyCenter::qualifies(const Survey& survey, const SurveyActivitySummary& activity, qint64 protectionDays,
                             const QDateTime& now, const std::optional<QString>& providerId)
{
    if (survey.provider != QLatin1String("any") && (!providerId || *providerId != survey.provider))
        return false;
    if (!activity.firstCardStart)
        return false;
    const double days = double(activity.firstCardStart->msecsTo(now)) / 1000.0 / daySeconds;
    if (survey.audience == QLatin1String("everyone"))
        return days >= double(protectionDays);
    if (survey.audience == QLatin1String("new_users"))
        return days < 7;
    if (survey.audience == QLatin1String("regulars"))
        return days >= 14 && activity.activeDaysLastWeek > 1;
    if (survey.audience == QLatin1String("gone_quiet"))
        return activity.activeDaysTotal > 4 && activity.activeDaysLastWeek < 2;
    if (survey.audience == QLatin1String("pre_redesign"))
        return activity.firstCardStart->toMSecsSinceEpoch() < redesignSecondsSinceEpoch * 1000;
    return false;
}

bool SurveyCenter::isDue(const Survey& survey, qint64 pacingDays) const
{
    if (survey.askNow && !storedSet(shownAskNowIdsKey()).contains(survey.id))
        return true;
    const QDateTime now = m_deps.clock->now();
    if (const auto shown = lastShownAt(*m_deps.settings);
        shown && double(shown->msecsTo(now)) < double(pacingDays) * daySeconds * 1000)
        return false;
    if (const auto star = m_deps.settings->dateValue(GitHubStarPromptState::lastShownAtKey());
        star && double(star->msecsTo(now)) < starPromptGapSeconds * 1000)
        return false;
    return true;
}

// MARK: - Presenting and recording

void SurveyCenter::present(const Survey& survey, const QString& source)
{
    m_deps.settings->setDate(lastShownAtKey(), m_deps.clock->now());
    if (survey.askNow)
        addToSet(shownAskNowIdsKey(), survey.id);
    m_activeSurvey = survey;
    emit activeSurveyChanged();
    record(QStringLiteral("shown"), survey, std::nullopt, std::nullopt,
           {{QStringLiteral("source"), SurveyJSONValue::string(source)}});
    capture(QStringLiteral("survey_shown"), {{QStringLiteral("survey_id"), survey.id},
                                             {QStringLiteral("source"), source},
                                             {QStringLiteral("ask_now"), survey.askNow}});
}

void SurveyCenter::recordAnswer(const SurveyAnswer& answer, const SurveyQuestion& question, const Survey& survey)
{
    record(QStringLiteral("answered"), survey, question.id, answer.jsonValue());
    QVariantMap properties = answer.analyticsProperties();
    properties.insert(QStringLiteral("survey_id"), survey.id);
    properties.insert(QStringLiteral("question_id"), question.id);
    capture(QStringLiteral("survey_question_answered"), properties);
}

void SurveyCenter::recordCompleted(const Survey& survey)
{
    addToSet(finishedIdsKey(), survey.id);
    record(QStringLiteral("completed"), survey);
    capture(QStringLiteral("survey_completed"), {{QStringLiteral("survey_id"), survey.id}});
}

void SurveyCenter::dismiss(const Survey& survey, const SurveyQuestion& question)
{
    addToSet(finishedIdsKey(), survey.id);
    record(QStringLiteral("dismissed"), survey, question.id);
    capture(QStringLiteral("survey_dismissed"),
            {{QStringLiteral("survey_id"), survey.id}, {QStringLiteral("question_id"), question.id}});
    close();
}

void SurveyCenter::close()
{
    if (!m_activeSurvey)
        return;
    m_activeSurvey.reset();
    emit activeSurveyChanged();
}

void SurveyCenter::reportEligibility(const QList<Survey>& candidates)
{
    if (!optedIn())
        return;
    QStringList reported = storedSet(eligibleReportedIdsKey());
    for (const Survey& survey : candidates) {
        if (reported.contains(survey.id))
            continue;
        reported.append(survey.id);
        record(QStringLiteral("eligible"), survey);
        capture(QStringLiteral("survey_eligible"), {{QStringLiteral("survey_id"), survey.id}});
    }
    m_deps.settings->setValue(eligibleReportedIdsKey(), QJsonArray::fromStringList(reported));
}

void SurveyCenter::record(const QString& step, const Survey& survey, std::optional<QString> questionId,
                          std::optional<SurveyJSONValue> answer, SurveyContext extra)
{
    if (!m_deps.reporter)
        return;
    SurveyContext context = eventContext();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        if (!context.contains(it.key()))
            context.insert(it.key(), it.value());
    m_deps.reporter->record(SurveyEvent::make(survey.id, step, m_deps.clock->now(), std::move(questionId),
                                              std::move(answer), context));
}

SurveyContext SurveyCenter::eventContext() const
{
    if (!optedIn())
        return {{QStringLiteral("analytics_enabled"), SurveyJSONValue::boolean(false)}};
    SurveyContext context{{QStringLiteral("analytics_enabled"), SurveyJSONValue::boolean(true)}};
    if (m_deps.currentProviderId)
        if (const auto provider = m_deps.currentProviderId())
            context.insert(QStringLiteral("provider"), SurveyJSONValue::string(*provider));
    if (const auto role = m_deps.settings->stringValue(selectedRoleKey()))
        context.insert(QStringLiteral("role"), SurveyJSONValue::string(*role));
    if (!m_deps.appVersion.isEmpty())
        context.insert(QStringLiteral("app_version"), SurveyJSONValue::string(m_deps.appVersion));
    if (m_lastActivity && m_lastActivity->firstCardStart) {
        const qint64 seconds = m_lastActivity->firstCardStart->secsTo(m_deps.clock->now());
        context.insert(QStringLiteral("weeks_using"), SurveyJSONValue::integer(seconds / 604800));
    }
    return context;
}

QStringList SurveyCenter::storedSet(const QString& key) const
{
    return SurveyBackend::storedIdSet(*m_deps.settings, key);
}

void SurveyCenter::addToSet(const QString& key, const QString& id)
{
    QStringList ids = storedSet(key);
    if (ids.contains(id))
        return;
    ids.append(id);
    m_deps.settings->setValue(key, QJsonArray::fromStringList(ids));
}

void SurveyCenter::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_deps.capture)
        m_deps.capture(event, properties);
}
