#include "Views/WhatsNew/WhatsNewSheetModel.h"

#include "Models/WhatsNew/EmbeddedPost.h"
#include "Models/WhatsNew/WhatsNewSurveyRules.h"
#include "Platform/SettingsStore.h"
#include "System/MainQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace Rules = WhatsNewSurveyRules;

namespace {
const QString kOmbrixRepository = QStringLiteral("Ombrix");
const QString kChecking = QStringLiteral("checking");
const QString kBrowser = QStringLiteral("browser");
const QString kReadyToStar = QStringLiteral("readyToStar");
const QString kStarring = QStringLiteral("starring");
const QString kStarred = QStringLiteral("starred");
const QString kLoading = QStringLiteral("loading");
const QString kReady = QStringLiteral("ready");
const QString kFailed = QStringLiteral("failed");
} // namespace

WhatsNewSheetModel::WhatsNewSheetModel(ReleaseNote note, Dependencies dependencies, QObject* parent)
    : QObject(parent), m_note(std::move(note)), m_deps(std::move(dependencies))
{
    m_embedTimeout.setSingleShot(true);
    m_embedTimeout.setInterval(m_deps.embedTimeoutMs);
    connect(&m_embedTimeout, &QTimer::timeout, this, [this] {
        if (m_embedState == kLoading)
            setEmbedState(kFailed);
    });
    // Chromium would end the whole program: the post's card stands in for good.
    if (const std::optional<QString> blocked = m_deps.webPagesBlocked ? m_deps.webPagesBlocked() : std::nullopt;
        blocked && m_note.socialPreview) {
        m_embedUnavailableDetail = *blocked;
        m_embedState = kFailed;
    }
}

QString WhatsNewSheetModel::headerTitle() const
{
    return tr("What's New in ") + m_note.version + QStringLiteral(" \U0001F389");
}

bool WhatsNewSheetModel::showsStarBlock() const
{
    return m_note.githubStar && m_starState != kChecking && m_starState != kStarred;
}

QString WhatsNewSheetModel::starButtonTitle() const
{
    return m_starState == kStarring ? tr("Starring...") : tr("Star on GitHub");
}

QString WhatsNewSheetModel::embedHTML() const
{
    if (!m_note.socialPreview)
        return {};
    return EmbeddedPost::embedHTML(m_note.socialPreview->url, m_deps.embedWidgetScript.isEmpty()
                                                                  ? EmbeddedPost::widgetScriptURL()
                                                                  : m_deps.embedWidgetScript);
}

QUrl WhatsNewSheetModel::embedBaseURL() const
{
    return EmbeddedPost::baseURL();
}

QString WhatsNewSheetModel::socialPreviewSubtitle() const
{
    if (!m_note.socialPreview)
        return {};
    return m_note.socialPreview->authorHandle + QStringLiteral(" - ") + m_note.socialPreview->dateText;
}

QVariantList WhatsNewSheetModel::weeklyFeedbackOptions() const { return Rules::weeklyFeedbackOptions(); }
QVariantList WhatsNewSheetModel::agentsPerDayOptions() const { return Rules::agentsPerDayOptions(); }

bool WhatsNewSheetModel::hasSubmittedWeeklyFeedback() const
{
    return m_deps.settings->stringValue(Rules::weeklySubmittedVersionKey()) == m_note.version;
}

bool WhatsNewSheetModel::hasSubmittedAgentsBeta() const
{
    return m_deps.settings->stringValue(Rules::agentsBetaSubmittedVersionKey()) == m_note.version;
}

void WhatsNewSheetModel::setWeeklyImprovementText(const QString& text)
{
    if (m_weeklyImprovementText == text)
        return;
    m_weeklyImprovementText = text;
    emit surveyChanged();
}

void WhatsNewSheetModel::setAgentsBetaEmail(const QString& text)
{
    if (m_agentsBetaEmail == text)
        return;
    m_agentsBetaEmail = text;
    emit signupChanged();
}

void WhatsNewSheetModel::setAgentsBetaCompany(const QString& text)
{
    if (m_agentsBetaCompany == text)
        return;
    m_agentsBetaCompany = text;
    emit signupChanged();
}

// Showing and closing

QString WhatsNewSheetModel::currentProviderLabel() const
{
    const std::optional<QString> label = m_deps.providerLabel ? m_deps.providerLabel() : std::nullopt;
    return label.value_or(tr("unknown"));
}

QVariantMap WhatsNewSheetModel::baseProperties() const
{
    return {{QStringLiteral("version"), m_note.version}, {QStringLiteral("provider_label"), currentProviderLabel()}};
}

void WhatsNewSheetModel::capture(const QString& event, QVariantMap properties) const
{
    if (m_deps.capture)
        m_deps.capture(event, properties);
}

void WhatsNewSheetModel::appeared()
{
    if (m_deps.screen)
        m_deps.screen(QStringLiteral("whats_new"));
    if (m_note.showsWeeklyFeedbackSurvey && !m_didHydrateSurveyState) {
        hydrateSurveyState();
        m_didHydrateSurveyState = true;
    }
    if (m_note.betaSignup && m_agentsBetaResponseID.isEmpty()) {
        m_agentsBetaResponseID = Rules::loadResponseID(*m_deps.settings, Rules::agentsBetaSurveyKey(), m_note.version);
        emit signupChanged();
    }
    if (m_note.githubStar)
        checkGitHubStarStatus();
    if (m_note.socialPreview && m_embedState == kLoading)
        m_embedTimeout.start();
}

void WhatsNewSheetModel::dismiss()
{
    QVariantMap properties = baseProperties();
    properties.insert(QStringLiteral("github_star_outcome"), m_note.githubStar ? m_starOutcome : QStringLiteral("no_prompt"));
    capture(QStringLiteral("whats_new_dismissed"), properties);
    emit closeRequested();
}

// Star block

void WhatsNewSheetModel::setStar(const QString& state, const QString& outcome)
{
    m_starState = state;
    if (!outcome.isEmpty())
        m_starOutcome = outcome;
    emit starChanged();
}

void WhatsNewSheetModel::markStarPromptDone()
{
    if (m_deps.markStarPromptDone)
        m_deps.markStarPromptDone();
}

void WhatsNewSheetModel::checkGitHubStarStatus()
{
    const std::shared_ptr<GitHubStarChecker> checker = m_deps.starChecker;
    m_starCheck.run([checker] { return checker ? checker->check() : GitHubStarCheck{}; },
                    [this](const GitHubStarCheck& check) { handleStarCheck(check); });
}

void WhatsNewSheetModel::handleStarCheck(const GitHubStarCheck& check)
{
    bool promptShown = true;
    if (check.starredByRepo.value(kOmbrixRepository, false) || check.status == GitHubStarCheck::Status::starred) {
        setStar(kStarred, QStringLiteral("already_starred"));
        markStarPromptDone();
        promptShown = false;
    } else {
        setStar(check.status == GitHubStarCheck::Status::notStarred ? kReadyToStar : kBrowser,
                QStringLiteral("shown_not_clicked"));
    }
    QVariantMap properties = check.analyticsProperties();
    properties.insert(QStringLiteral("version"), m_note.version);
    properties.insert(QStringLiteral("prompt_shown"), promptShown);
    properties.insert(QStringLiteral("provider_label"), currentProviderLabel());
    capture(QStringLiteral("whats_new_github_star_checked"), properties);
}

void WhatsNewSheetModel::starTapped()
{
    if (m_starState != kBrowser && m_starState != kReadyToStar)
        return;
    const bool viaBrowser = m_starState == kBrowser;
    markStarPromptDone();
    QVariantMap properties = baseProperties();
    properties.insert(QStringLiteral("method"), viaBrowser ? QStringLiteral("browser") : QStringLiteral("gh"));
    capture(QStringLiteral("whats_new_github_star_clicked"), properties);
    if (viaBrowser) {
        openRepositoryInBrowser(QStringLiteral("browser_opened"));
        return;
    }
    setStar(kStarring, {});
    const std::shared_ptr<GitHubStarChecker> checker = m_deps.starChecker;
    m_star.run([checker] { return checker && GitHubStarService::starOmbrix(*checker); },
               [this](bool starred) { finishStar(starred); });
}

void WhatsNewSheetModel::finishStar(bool starred)
{
    QVariantMap properties{{QStringLiteral("primary_starred"), starred}};
    properties.insert(baseProperties());
    capture(QStringLiteral("whats_new_github_star_result"), properties);
    if (starred) {
        setStar(kStarred, QStringLiteral("starred_via_gh"));
        return;
    }
    setStar(kBrowser, {});
    openRepositoryInBrowser(QStringLiteral("gh_failed_browser_opened"));
}

void WhatsNewSheetModel::openRepositoryInBrowser(const QString& outcome)
{
    setStar(m_starState, outcome);
    if (m_deps.openURL)
        m_deps.openURL(QUrl(GitHubStarPromptState::repositoryURL()));
}

// Embedded post

void WhatsNewSheetModel::setEmbedState(const QString& state)
{
    if (m_embedState == state)
        return;
    m_embedState = state;
    if (state != kLoading)
        m_embedTimeout.stop();
    emit embedChanged();
}

void WhatsNewSheetModel::embedMessage(const QVariant& body)
{
    const std::optional<EmbeddedPost::Event> event = EmbeddedPost::parseMessage(body);
    if (!event || !m_embedUnavailableDetail.isEmpty())
        return;
    switch (event->kind) {
    case EmbeddedPost::Event::Kind::rendered:
        if (event->height > 0)
            m_embedHeight = event->height;
        m_embedState = kReady;
        m_embedTimeout.stop();
        emit embedChanged();
        break;
    case EmbeddedPost::Event::Kind::heightChanged:
        if (m_embedState == kReady && event->height > 0) {
            m_embedHeight = event->height;
            emit embedChanged();
        }
        break;
    case EmbeddedPost::Event::Kind::failed:
        if (m_embedState != kReady)
            setEmbedState(kFailed);
        break;
    }
}

void WhatsNewSheetModel::embedLinkRequested(const QUrl& url)
{
    if (!EmbeddedPost::mayOpenOutside(url))
        return;
    QVariantMap properties = baseProperties();
    properties.insert(QStringLiteral("preview_url"), url.toString());
    capture(QStringLiteral("whats_new_social_preview_opened"), properties);
    if (m_deps.openURL)
        m_deps.openURL(url);
}

void WhatsNewSheetModel::openSocialPreview()
{
    if (m_note.socialPreview)
        embedLinkRequested(QUrl(m_note.socialPreview->url, QUrl::StrictMode));
}

void WhatsNewSheetModel::openCTA()
{
    if (!m_note.cta)
        return;
    const QUrl url(m_note.cta->url, QUrl::StrictMode);
    if (!EmbeddedPost::mayOpenOutside(url))
        return;
    QVariantMap properties = baseProperties();
    properties.insert(QStringLiteral("cta_title"), m_note.cta->title);
    properties.insert(QStringLiteral("cta_url"), m_note.cta->url);
    capture(QStringLiteral("whats_new_cta_opened"), properties);
    if (m_deps.openURL)
        m_deps.openURL(url);
}

// Weekly feedback survey

void WhatsNewSheetModel::hydrateSurveyState()
{
    SettingsStore& settings = *m_deps.settings;
    if (const std::optional<QString> stored = settings.stringValue(Rules::selectedFeedbackStorageKey(m_note.version))) {
        m_selectedWeeklyFeedback = Rules::weeklyFeedbackIDs().contains(*stored) ? stored : std::nullopt;
    }
    m_weeklyImprovementText = settings.stringValue(Rules::improvementStorageKey(m_note.version)).value_or(QString());
    m_releaseSurveyResponseID = Rules::loadResponseID(settings, Rules::weeklySurveyKey(), m_note.version);
    emit surveyChanged();
}

void WhatsNewSheetModel::persistWeeklyFeedbackState()
{
    SettingsStore& settings = *m_deps.settings;
    const QString key = Rules::selectedFeedbackStorageKey(m_note.version);
    if (m_selectedWeeklyFeedback)
        settings.setString(key, *m_selectedWeeklyFeedback);
    else
        settings.remove(key);
    settings.setString(Rules::improvementStorageKey(m_note.version), m_weeklyImprovementText);
}

void WhatsNewSheetModel::selectWeeklyFeedback(const QString& id)
{
    if (m_isSubmittingWeeklyFeedback || !Rules::weeklyFeedbackIDs().contains(id))
        return;
    const std::optional<QString> previous = m_selectedWeeklyFeedback;
    m_selectedWeeklyFeedback = id;
    persistWeeklyFeedbackState();
    m_surveyErrorText.clear();
    emit surveyChanged();
    submitReleaseSurvey([this, previous](bool accepted) {
        if (accepted) {
            m_deps.settings->setString(Rules::weeklySubmittedVersionKey(), m_note.version);
        } else {
            m_selectedWeeklyFeedback = previous;
            persistWeeklyFeedbackState();
        }
        emit surveyChanged();
    });
}

void WhatsNewSheetModel::submitWeeklyFeedbackFromButton()
{
    if (m_isSubmittingWeeklyFeedback)
        return;
    persistWeeklyFeedbackState();
    m_surveyErrorText.clear();
    emit surveyChanged();
    submitReleaseSurvey([this](bool accepted) {
        if (accepted)
            m_deps.settings->setString(Rules::weeklySubmittedVersionKey(), m_note.version);
        emit surveyChanged();
    });
}

void WhatsNewSheetModel::submitReleaseSurvey(std::function<void(bool)> done)
{
    m_isSubmittingWeeklyFeedback = true;
    if (m_releaseSurveyResponseID.isEmpty())
        m_releaseSurveyResponseID = Rules::loadResponseID(*m_deps.settings, Rules::weeklySurveyKey(), m_note.version);
    emit surveyChanged();
    send(payload(m_releaseSurveyResponseID, Rules::weeklySurveyKey(), m_selectedWeeklyFeedback,
                 Rules::trimmedOrNone(m_weeklyImprovementText)),
         [this, done = std::move(done)](bool accepted) {
             m_isSubmittingWeeklyFeedback = false;
             m_surveyErrorText = accepted ? QString() : tr("Could not submit. Please try again.");
             done(accepted);
         });
}

// Agents beta sign-up

void WhatsNewSheetModel::selectAgentsPerDay(const QString& id)
{
    if (m_isSubmittingAgentsBeta || !Rules::agentsPerDayIDs().contains(id))
        return;
    m_selectedAgentsPerDay = id;
    m_agentsBetaErrorText.clear();
    emit signupChanged();
}

void WhatsNewSheetModel::submitAgentsBeta()
{
    if (m_isSubmittingAgentsBeta)
        return;
    const Rules::SignupCheck check = Rules::checkSignup(m_selectedAgentsPerDay, m_agentsBetaEmail, m_agentsBetaCompany);
    m_agentsBetaErrorText = check.errorText;
    if (!check.contactText) {
        emit signupChanged();
        return;
    }
    m_isSubmittingAgentsBeta = true;
    if (m_agentsBetaResponseID.isEmpty())
        m_agentsBetaResponseID = Rules::loadResponseID(*m_deps.settings, Rules::agentsBetaSurveyKey(), m_note.version);
    emit signupChanged();
    send(payload(m_agentsBetaResponseID, Rules::agentsBetaSurveyKey(), m_selectedAgentsPerDay, check.contactText),
         [this](bool accepted) {
             m_isSubmittingAgentsBeta = false;
             if (accepted) {
                 m_deps.settings->setString(Rules::agentsBetaSubmittedVersionKey(), m_note.version);
                 m_agentsBetaEmail.clear();
                 m_agentsBetaCompany.clear();
                 m_agentsBetaErrorText.clear();
             } else {
                 m_agentsBetaErrorText = tr("Could not join the beta. Please try again.");
             }
             emit signupChanged();
         });
}

// Submissions

ReleaseSurveyPayload WhatsNewSheetModel::payload(const QString& responseID, const QString& surveyKey,
                                                 const std::optional<QString>& option,
                                                 const std::optional<QString>& text) const
{
    ReleaseSurveyPayload record;
    record.responseID = responseID;
    record.surveyKey = surveyKey;
    record.version = m_note.version;
    record.selectedOption = option;
    record.improvementText = text;
    record.appVersion = m_deps.appVersion.isEmpty() ? m_note.version : m_deps.appVersion;
    record.analyticsOptIn = m_deps.isAnalyticsOptedIn && m_deps.isAnalyticsOptedIn();
    record.providerLabel = currentProviderLabel();
    return record;
}

void WhatsNewSheetModel::send(const ReleaseSurveyPayload& record, std::function<void(bool)> done)
{
    const auto submit = m_deps.submitSurvey;
    const QPointer<WhatsNewSheetModel> guard(this);
    QThreadPool::globalInstance()->start([submit, record, guard, done = std::move(done)] {
        const bool accepted = submit && submit(record).isAccepted();
        MainQueue::async([guard, accepted, done] {
            if (guard)
                done(accepted);
        });
    });
}
