#pragma once

#include "Platform/LatestResultRunner.h"
#include "Core/Support/ReleaseSurveyClient.h"
#include "Platform/WebEngineSandbox.h"
#include "System/GitHubStarPrompt.h"
#include "System/ReleaseNotes.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class SettingsStore;

// The release-notes sheet for one note, from its showing to its closing: the
// repository star block, the embedded post, the weekly feedback survey and
// the agents beta sign-up, with their stored answers and the sheet's events.
// Main thread only; the star check, the star and the submissions run on the
// thread pool and come back queued.
class WhatsNewSheetModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap note READ noteMap CONSTANT)
    Q_PROPERTY(QString headerTitle READ headerTitle CONSTANT)
    Q_PROPERTY(QString githubStarState READ githubStarState NOTIFY starChanged)
    Q_PROPERTY(bool showsStarBlock READ showsStarBlock NOTIFY starChanged)
    Q_PROPERTY(QString starButtonTitle READ starButtonTitle NOTIFY starChanged)
    Q_PROPERTY(QString githubStarOutcome READ githubStarOutcome NOTIFY starChanged)
    Q_PROPERTY(QString embedState READ embedState NOTIFY embedChanged)
    Q_PROPERTY(double embedHeight READ embedHeight NOTIFY embedChanged)
    Q_PROPERTY(QString embedHTML READ embedHTML CONSTANT)
    Q_PROPERTY(QUrl embedBaseURL READ embedBaseURL CONSTANT)
    // Why the post cannot be shown in a web view here (run as root with
    // Chromium's sandbox on); empty when it can. Then no web view is made
    // and the post's card shows from the start.
    Q_PROPERTY(QString embedUnavailableDetail READ embedUnavailableDetail CONSTANT)
    Q_PROPERTY(QString socialPreviewSubtitle READ socialPreviewSubtitle CONSTANT)
    Q_PROPERTY(QVariantList weeklyFeedbackOptions READ weeklyFeedbackOptions CONSTANT)
    Q_PROPERTY(QString selectedWeeklyFeedback READ selectedWeeklyFeedback NOTIFY surveyChanged)
    Q_PROPERTY(QString weeklyImprovementText READ weeklyImprovementText WRITE setWeeklyImprovementText NOTIFY surveyChanged)
    Q_PROPERTY(bool isSubmittingWeeklyFeedback READ isSubmittingWeeklyFeedback NOTIFY surveyChanged)
    Q_PROPERTY(QString surveyErrorText READ surveyErrorText NOTIFY surveyChanged)
    Q_PROPERTY(bool hasSubmittedWeeklyFeedback READ hasSubmittedWeeklyFeedback NOTIFY surveyChanged)
    Q_PROPERTY(QVariantList agentsPerDayOptions READ agentsPerDayOptions CONSTANT)
    Q_PROPERTY(QString selectedAgentsPerDay READ selectedAgentsPerDay NOTIFY signupChanged)
    Q_PROPERTY(QString agentsBetaEmail READ agentsBetaEmail WRITE setAgentsBetaEmail NOTIFY signupChanged)
    Q_PROPERTY(QString agentsBetaCompany READ agentsBetaCompany WRITE setAgentsBetaCompany NOTIFY signupChanged)
    Q_PROPERTY(bool isSubmittingAgentsBeta READ isSubmittingAgentsBeta NOTIFY signupChanged)
    Q_PROPERTY(QString agentsBetaErrorText READ agentsBetaErrorText NOTIFY signupChanged)
    Q_PROPERTY(bool hasSubmittedAgentsBeta READ hasSubmittedAgentsBeta NOTIFY signupChanged)

public:
    struct Dependencies {
        SettingsStore* settings = nullptr;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        std::function<void(const QString& screen)> screen;
        // The primary provider's label; none when the routing cannot be read.
        std::function<std::optional<QString>()> providerLabel;
        std::function<bool()> isAnalyticsOptedIn;
        QString appVersion; // empty: the note's version is sent
        std::shared_ptr<GitHubStarChecker> starChecker;
        std::function<void()> markStarPromptDone;
        // Blocking; called on the thread pool.
        std::function<ReleaseSurveyResult(const ReleaseSurveyPayload&)> submitSurvey;
        std::function<void(const QUrl&)> openURL;
        int embedTimeoutMs = 10000;
        QString embedWidgetScript; // empty: the network's own
        // Why no web page can be made in this process; none, or no function, when one can.
        std::function<std::optional<QString>()> webPagesBlocked = [] { return WebEngineSandbox::blockedReason(); };
    };

    WhatsNewSheetModel(ReleaseNote note, Dependencies dependencies, QObject* parent = nullptr);

    const ReleaseNote& note() const { return m_note; }
    QVariantMap noteMap() const { return m_note.toVariantMap(); }
    QString headerTitle() const;
    QString githubStarState() const { return m_starState; }
    bool showsStarBlock() const;
    QString starButtonTitle() const;
    QString githubStarOutcome() const { return m_starOutcome; }
    QString embedState() const { return m_embedState; }
    double embedHeight() const { return m_embedHeight; }
    QString embedHTML() const;
    QUrl embedBaseURL() const;
    QString embedUnavailableDetail() const { return m_embedUnavailableDetail; }
    QString socialPreviewSubtitle() const;
    QVariantList weeklyFeedbackOptions() const;
    QString selectedWeeklyFeedback() const { return m_selectedWeeklyFeedback.value_or(QString()); }
    QString weeklyImprovementText() const { return m_weeklyImprovementText; }
    void setWeeklyImprovementText(const QString& text);
    bool isSubmittingWeeklyFeedback() const { return m_isSubmittingWeeklyFeedback; }
    QString surveyErrorText() const { return m_surveyErrorText; }
    bool hasSubmittedWeeklyFeedback() const;
    QVariantList agentsPerDayOptions() const;
    QString selectedAgentsPerDay() const { return m_selectedAgentsPerDay.value_or(QString()); }
    QString agentsBetaEmail() const { return m_agentsBetaEmail; }
    void setAgentsBetaEmail(const QString& text);
    QString agentsBetaCompany() const { return m_agentsBetaCompany; }
    void setAgentsBetaCompany(const QString& text);
    bool isSubmittingAgentsBeta() const { return m_isSubmittingAgentsBeta; }
    QString agentsBetaErrorText() const { return m_agentsBetaErrorText; }
    bool hasSubmittedAgentsBeta() const;
    QString releaseSurveyResponseID() const { return m_releaseSurveyResponseID; }
    QString agentsBetaResponseID() const { return m_agentsBetaResponseID; }

    // The sheet came on screen: its screen view, the stored survey answers,
    // the sign-up's identifier, the star check and the post's time-out.
    Q_INVOKABLE void appeared();
    // The close button or Escape: "whats_new_dismissed", then closeRequested.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void starTapped();
    Q_INVOKABLE void selectWeeklyFeedback(const QString& id);
    Q_INVOKABLE void submitWeeklyFeedbackFromButton();
    Q_INVOKABLE void selectAgentsPerDay(const QString& id);
    Q_INVOKABLE void submitAgentsBeta();
    // A message of the embedded post's page.
    Q_INVOKABLE void embedMessage(const QVariant& body);
    // A link the embedded post asked to open (a click or a new window).
    Q_INVOKABLE void embedLinkRequested(const QUrl& url);
    // The fallback card's "View on X".
    Q_INVOKABLE void openSocialPreview();
    Q_INVOKABLE void openCTA();

signals:
    void closeRequested();
    void starChanged();
    void embedChanged();
    void surveyChanged();
    void signupChanged();

private:
    QString currentProviderLabel() const;
    QVariantMap baseProperties() const;
    void capture(const QString& event, QVariantMap properties) const;
    void checkGitHubStarStatus();
    void handleStarCheck(const GitHubStarCheck& check);
    void finishStar(bool starred);
    void openRepositoryInBrowser(const QString& outcome);
    void markStarPromptDone();
    void setStar(const QString& state, const QString& outcome);
    void setEmbedState(const QString& state);
    void hydrateSurveyState();
    void persistWeeklyFeedbackState();
    void submitReleaseSurvey(std::function<void(bool)> done);
    ReleaseSurveyPayload payload(const QString& responseID, const QString& surveyKey,
                                 const std::optional<QString>& option, const std::optional<QString>& text) const;
    void send(const ReleaseSurveyPayload& payload, std::function<void(bool)> done);

    ReleaseNote m_note;
    Dependencies m_deps;
    QString m_starState = QStringLiteral("checking");
    QString m_starOutcome = QStringLiteral("check_pending");
    QString m_embedState = QStringLiteral("loading");
    double m_embedHeight = 0;
    QString m_embedUnavailableDetail;
    QTimer m_embedTimeout;
    std::optional<QString> m_selectedWeeklyFeedback;
    QString m_weeklyImprovementText;
    QString m_releaseSurveyResponseID;
    bool m_isSubmittingWeeklyFeedback = false;
    QString m_surveyErrorText;
    bool m_didHydrateSurveyState = false;
    std::optional<QString> m_selectedAgentsPerDay;
    QString m_agentsBetaEmail;
    QString m_agentsBetaCompany;
    QString m_agentsBetaResponseID;
    bool m_isSubmittingAgentsBeta = false;
    QString m_agentsBetaErrorText;
    LatestResultRunner m_starCheck;
    LatestResultRunner m_star;
};
