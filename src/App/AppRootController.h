#pragma once

#include "Models/DayGoalFlowPresentation.h"
#include "Views/Goals/DayGoalFlowModel.h"
#include "Views/WhatsNew/WhatsNewSheetModel.h"
#include "System/GitHubStarPrompt.h"
#include "System/ReleaseNotes.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class Clock;
class SettingsStore;
class SurveyCenter;

// The state behind the main window's root once onboarding is done: the
// release-notes sheet, the repository star card, the survey trigger and the
// day-goal overlay, with the rules that keep these from showing together and
// pace the star card and the surveys apart. Main thread only; the star check
// and the star itself run on the thread pool.
class AppRootController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasWhatsNewNote READ hasWhatsNewNote NOTIFY whatsNewNoteChanged)
    Q_PROPERTY(QVariantMap whatsNewNote READ whatsNewNoteMap NOTIFY whatsNewNoteChanged)
    // The sheet's model while a release note is shown, none otherwise.
    Q_PROPERTY(WhatsNewSheetModel* whatsNewSheet READ whatsNewSheet NOTIFY whatsNewNoteChanged)
    Q_PROPERTY(bool isCheckingGitHubStar READ isCheckingGitHubStar NOTIFY isCheckingGitHubStarChanged)
    Q_PROPERTY(bool hasGoalFlowPresentation READ hasGoalFlowPresentation NOTIFY goalFlowPresentationChanged)
    Q_PROPERTY(QString goalFlowPresentationId READ goalFlowPresentationId NOTIFY goalFlowPresentationChanged)
    // The flow the overlay shows for the presentation, none while closed.
    Q_PROPERTY(DayGoalFlowModel* goalFlow READ goalFlow NOTIFY goalFlowPresentationChanged)
    Q_PROPERTY(bool isShowingGitHubStarPrompt READ isShowingGitHubStarPrompt NOTIFY isShowingGitHubStarPromptChanged)
    // The star card's texts.
    Q_PROPERTY(QString starPromptMessage READ starPromptMessage NOTIFY starButtonChanged)
    Q_PROPERTY(QString starPromptActionTitle READ starPromptActionTitle NOTIFY starButtonChanged)
    Q_PROPERTY(bool starButtonEnabled READ starButtonEnabled NOTIFY starButtonChanged)
    Q_PROPERTY(bool isStarring READ isStarring NOTIFY starButtonChanged)
    Q_PROPERTY(QString starOutcomeText READ starOutcomeText NOTIFY starOmbrixFinished)

public:
    // Waits, in milliseconds, measured from the root coming on screen (the
    // first three) and from a successful star (the last).
    struct Delays {
        int whatsNewCheckMs = 500;
        int starPromptMs = 1000;
        int surveyMs = 2000;
        int hideStarredCardMs = 1500;
    };

    struct Dependencies {
        SettingsStore* settings = nullptr;
        AnalyticsService* analytics = nullptr;
        const Clock* clock = nullptr;
        std::shared_ptr<const WhatsNewConfiguration> whatsNew;
        SurveyCenter* surveyCenter = nullptr;
        std::shared_ptr<GitHubStarChecker> starChecker;
        std::function<bool()> hasAnyTimelineCards; // a failed read answers false
        std::function<void(const QUrl&)> openURL;
        // Stores a goal plan the flow confirmed or skipped, for a
        // presentation that brings no action of its own for it; off the
        // GUI thread.
        std::function<void(const DayGoalPlan&)> storeGoalPlan;
        // What each release-notes sheet is made with (its settings, analytics,
        // star checker, star prompt state and URL opener are filled in from these).
        WhatsNewSheetModel::Dependencies whatsNewSheet;
        Delays delays;

        // The process's settings, analytics, clock, survey centre and storage.
        static Dependencies standard();
    };

    static constexpr double surveyStarSpacingSeconds = 72000; // 20 hours

    explicit AppRootController(Dependencies dependencies, QObject* parent = nullptr);

    std::optional<ReleaseNote> whatsNewNote() const { return m_whatsNewNote; }
    std::optional<QString> activeWhatsNewVersion() const { return m_activeWhatsNewVersion; }
    bool shouldMarkWhatsNewSeen() const { return m_shouldMarkWhatsNewSeen; }
    bool hasWhatsNewNote() const { return m_whatsNewNote.has_value(); }
    WhatsNewSheetModel* whatsNewSheet() const { return m_whatsNewSheet.get(); }
    bool isCheckingGitHubStar() const { return m_isCheckingGitHubStar; }
    std::optional<DayGoalFlowPresentation> goalFlowPresentation() const { return m_goalFlowPresentation; }
    bool hasGoalFlowPresentation() const { return m_goalFlowPresentation.has_value(); }
    QString goalFlowPresentationId() const;
    bool isShowingGitHubStarPrompt() const { return m_isShowingGitHubStarPrompt; }
    std::optional<int> gitHubStarCount() const { return m_gitHubStarCount; }
    bool gitHubStarPromptUsesBrowser() const { return m_gitHubStarPromptUsesBrowser; }
    // With a star count the card names it; the browser variant opens the page
    // instead of starring; after a successful star the card thanks the user.
    QString starPromptMessage() const;
    // The card's text: the browser variant never shows a count.
    static QString starPromptMessage(bool usesBrowser, std::optional<int> starCount);
    // "Give a star on GitHub", "Starring…" while the star runs, "Starred. Thank you!" after.
    QString starPromptActionTitle() const;
    bool starButtonEnabled() const { return !m_isStarring && !m_didStar; }
    bool isStarring() const { return m_isStarring; }
    QString starOutcomeText() const { return m_starOutcomeText; }

    DayGoalFlowModel* goalFlow() const { return m_goalFlow.get(); }
    // The main view opens and closes the goal flow. A presentation without
    // its own `onConfirm` or `onSkip` gets one that stores the plan (as
    // confirmed, or today's plan as skipped).
    void setGoalFlowPresentation(const std::optional<DayGoalFlowPresentation>& presentation);
    // The goal overlay finished or was skipped.
    Q_INVOKABLE void dismissGoalFlow() { setGoalFlowPresentation(std::nullopt); }

    // The root came on screen: schedules the release-notes check, the star
    // prompt and the survey, unless a release note is already set.
    Q_INVOKABLE void rootViewAppeared();
    Q_INVOKABLE void applicationBecameActive();
    // Closes the release-notes sheet, however it was closed.
    Q_INVOKABLE void closeWhatsNew();

    // The star card's actions. `starOmbrix` answers through starOmbrixFinished.
    Q_INVOKABLE void starOmbrix();
    Q_INVOKABLE void dismissGitHubStarPrompt();
    Q_INVOKABLE void hideGitHubStarPrompt();

signals:
    // The flow ended with a confirmed plan, or with today's goals skipped.
    void goalPlanConfirmed(const DayGoalPlan& plan);
    void goalPlanSkipped(const DayGoalPlan& plan);
    void whatsNewNoteChanged();
    void isCheckingGitHubStarChanged();
    void goalFlowPresentationChanged();
    void isShowingGitHubStarPromptChanged();
    void gitHubStarCountChanged();
    void gitHubStarPromptUsesBrowserChanged();
    void starOmbrixFinished(bool ok);
    void starButtonChanged();

private:
    QVariantMap whatsNewNoteMap() const { return m_whatsNewNote ? m_whatsNewNote->toVariantMap() : QVariantMap(); }

    void handleNotification(const QString& name);
    void runLaunchWhatsNewCheck();
    void openWhatsNewManually();
    void showWhatsNew(const ReleaseNote& note, bool markSeen);
    void handleWhatsNewDismissed();

    bool canShowGitHubStarPrompt() const;
    bool surveyShownRecently() const;
    void showGitHubStarPromptIfEligible(const QString& source);
    void handleGitHubStarCheck(const GitHubStarCheck& check, std::optional<int> starCount, const QString& source);
    void presentGitHubStarPrompt(const GitHubStarCheck& check, std::optional<int> starCount, bool usesBrowser,
                                 const QString& source);
    void finishStar(bool ok, qint64 promptNumber);
    void showSurveyIfEligible(const QString& source);

    void setIsCheckingGitHubStar(bool value);
    void setIsShowingGitHubStarPrompt(bool value);

    Dependencies m_deps;
    GitHubStarPromptState m_starState;

    std::optional<ReleaseNote> m_whatsNewNote;
    std::unique_ptr<WhatsNewSheetModel, void (*)(WhatsNewSheetModel*)> m_whatsNewSheet{nullptr, nullptr};
    std::optional<QString> m_activeWhatsNewVersion;
    bool m_shouldMarkWhatsNewSeen = false;
    bool m_isCheckingGitHubStar = false;
    std::optional<DayGoalFlowPresentation> m_goalFlowPresentation;
    std::unique_ptr<DayGoalFlowModel, void (*)(DayGoalFlowModel*)> m_goalFlow{nullptr, nullptr};
    bool m_isShowingGitHubStarPrompt = false;
    bool m_isStarring = false;
    bool m_didStar = false;
    std::optional<int> m_gitHubStarCount;
    bool m_gitHubStarPromptUsesBrowser = false;
    QString m_starOutcomeText;
};
