#include "App/AppRootController.h"

#include "System/AppNotifications.h"
#include "System/MainQueue.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Support/GitHubCommandStarChecker.h"
#include "Core/AI/LLMProviderRouting.h"
#include "Core/Support/ReleaseSurveyClient.h"
#include "Core/Surveys/SurveyCenter.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include "Platform/DesktopOpener.h"
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace {
const QString kOmbrixRepository = QStringLiteral("Ombrix");
const QString kLaunch = QStringLiteral("launch");

QVariantMap promptNumber(qint64 n)
{
    return {{QStringLiteral("prompt_number"), n}};
}
} // namespace

AppRootController::Dependencies AppRootController::Dependencies::standard()
{
    Dependencies deps;
    deps.settings = &SettingsStore::standard();
    deps.analytics = &AnalyticsService::shared();
    deps.clock = &Clock::system();
    deps.whatsNew = std::make_shared<WhatsNewConfiguration>(SettingsStore::standard());
    deps.surveyCenter = &SurveyCenter::shared();
    deps.starChecker = std::make_shared<GitHubCommandStarChecker>();
    // The star prompt waits for real use: the sample card and failure cards do not count.
    deps.hasAnyTimelineCards = [] { return StorageManager::shared().hasAnyRealTimelineCards(); };
    deps.openURL = [](const QUrl& url) { DesktopOpener::open(url); };
    WhatsNewSheetModel::Dependencies& sheet = deps.whatsNewSheet;
    sheet.providerLabel = []() -> std::optional<QString> {
        try {
            return llmProviderIDText(LLMProviderRoutingStore::load(SettingsStore::standard()).primary);
        } catch (...) {
            return std::nullopt;
        }
    };
    sheet.appVersion = QCoreApplication::applicationVersion();
    sheet.submitSurvey = [](const ReleaseSurveyPayload& payload) { return ReleaseSurveyClient::submit(payload); };
    deps.storeGoalPlan = [](const DayGoalPlan& plan) {
        StorageManager& storage = StorageManager::shared();
        storage.dbWriteQueue().async([&storage, plan] { storage.saveDayGoalPlan(plan); });
    };
    return deps;
}

AppRootController::AppRootController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_starState(*m_deps.settings, *m_deps.clock)
{
    connect(&AppNotifications::shared(), &AppNotifications::posted, this,
            [this](const QString& name, const QVariantMap&) { handleNotification(name); });
}

QString AppRootController::goalFlowPresentationId() const
{
    return m_goalFlowPresentation ? m_goalFlowPresentation->id.toString(QUuid::WithoutBraces) : QString();
}

void AppRootController::setGoalFlowPresentation(const std::optional<DayGoalFlowPresentation>& presentation)
{
    if (m_goalFlowPresentation == presentation)
        return;
    m_goalFlowPresentation = presentation;
    // The old flow may be the one ending now, inside its own call.
    m_goalFlow = {nullptr, nullptr};
    if (presentation) {
        DayGoalFlowPresentation shown = *presentation;
        const Clock& clock = *m_deps.clock;
        if (!shown.onConfirm && m_deps.storeGoalPlan)
            shown.onConfirm = m_deps.storeGoalPlan;
        DayGoalPlan skipped = presentation->plan;
        skipped.isSkipped = true;
        if (!shown.onSkip && m_deps.storeGoalPlan)
            shown.onSkip = [store = m_deps.storeGoalPlan, skipped] { store(skipped); };
        auto* flow = new DayGoalFlowModel(std::move(shown), clock);
        m_goalFlow = {flow, [](DayGoalFlowModel* model) { model->deleteLater(); }};
        connect(flow, &DayGoalFlowModel::confirmed, this, &AppRootController::goalPlanConfirmed);
        connect(flow, &DayGoalFlowModel::skipped, this, [this, skipped] { emit goalPlanSkipped(skipped); });
        connect(flow, &DayGoalFlowModel::finished, this, &AppRootController::dismissGoalFlow, Qt::QueuedConnection);
    }
    emit goalFlowPresentationChanged();
}

// Triggers

void AppRootController::rootViewAppeared()
{
    if (m_whatsNewNote)
        return;
    const Delays& delays = m_deps.delays;
    QTimer::singleShot(delays.whatsNewCheckMs, this, [this] { runLaunchWhatsNewCheck(); });
    QTimer::singleShot(delays.starPromptMs, this, [this] { showGitHubStarPromptIfEligible(kLaunch); });
    QTimer::singleShot(delays.surveyMs, this, [this] { showSurveyIfEligible(kLaunch); });
}

void AppRootController::handleNotification(const QString& name)
{
    if (name == AppNotifications::showWhatsNewName()) {
        openWhatsNewManually();
    } else if (name == AppNotifications::timelineDataUpdatedName()) {
        showGitHubStarPromptIfEligible(QStringLiteral("first_card"));
        showSurveyIfEligible(QStringLiteral("new_card"));
    }
}

void AppRootController::applicationBecameActive()
{
    showSurveyIfEligible(QStringLiteral("app_active"));
}

// Release notes

void AppRootController::runLaunchWhatsNewCheck()
{
    if (const std::optional<ReleaseNote> note = m_deps.whatsNew->pendingReleaseForCurrentBuild())
        showWhatsNew(*note, true);
}

void AppRootController::openWhatsNewManually()
{
    const std::optional<ReleaseNote> note = m_deps.whatsNew->latestRelease();
    if (!note)
        return;
    showWhatsNew(*note, note->version == m_deps.whatsNew->runningVersion());
    m_deps.analytics->capture(QStringLiteral("whats_new_viewed_manual"), {{QStringLiteral("version"), note->version}});
}

void AppRootController::showWhatsNew(const ReleaseNote& note, bool markSeen)
{
    m_whatsNewNote = note;
    WhatsNewSheetModel::Dependencies sheetDeps = m_deps.whatsNewSheet;
    sheetDeps.settings = m_deps.settings;
    sheetDeps.starChecker = m_deps.starChecker;
    sheetDeps.openURL = m_deps.openURL;
    sheetDeps.markStarPromptDone = [this] { m_starState.markDone(); };
    if (AnalyticsService* analytics = m_deps.analytics) {
        sheetDeps.capture = [analytics](const QString& event, const QVariantMap& properties) {
            analytics->capture(event, properties);
        };
        sheetDeps.screen = [analytics](const QString& name) { analytics->screen(name); };
        sheetDeps.isAnalyticsOptedIn = [analytics] { return analytics->isOptedIn(); };
    }
    auto* sheet = new WhatsNewSheetModel(note, std::move(sheetDeps));
    // The old sheet may be the one closing now, inside its own call.
    m_whatsNewSheet = {sheet, [](WhatsNewSheetModel* model) { model->deleteLater(); }};
    connect(sheet, &WhatsNewSheetModel::closeRequested, this, &AppRootController::closeWhatsNew);
    m_activeWhatsNewVersion = note.version;
    m_shouldMarkWhatsNewSeen = markSeen;
    emit whatsNewNoteChanged();
}

void AppRootController::closeWhatsNew()
{
    if (!m_whatsNewNote)
        return;
    m_whatsNewNote.reset();
    m_whatsNewSheet = {nullptr, nullptr};
    emit whatsNewNoteChanged();
    handleWhatsNewDismissed();
    // No release note is set any more.
    showGitHubStarPromptIfEligible(kLaunch);
    showSurveyIfEligible(kLaunch);
}

void AppRootController::handleWhatsNewDismissed()
{
    if (!m_activeWhatsNewVersion)
        return;
    const QString version = *m_activeWhatsNewVersion;
    if (m_shouldMarkWhatsNewSeen) {
        m_deps.whatsNew->markReleaseAsSeen(version);
        m_deps.analytics->capture(QStringLiteral("whats_new_viewed"),
                                  {{QStringLiteral("version"), version}, {QStringLiteral("source"), QStringLiteral("auto")}});
    }
    m_deps.analytics->capture(QStringLiteral("whats_new_viewed"),
                              {{QStringLiteral("version"), version}, {QStringLiteral("source"), QStringLiteral("manual")}});
    m_activeWhatsNewVersion.reset();
    m_shouldMarkWhatsNewSeen = false;
    showGitHubStarPromptIfEligible(kLaunch);
}

// Star prompt

bool AppRootController::canShowGitHubStarPrompt() const
{
    return !m_isShowingGitHubStarPrompt && !m_whatsNewNote && !m_goalFlowPresentation
        && !m_deps.surveyCenter->isShowingSurvey();
}

bool AppRootController::surveyShownRecently() const
{
    const std::optional<QDateTime> lastShown = SurveyCenter::lastShownAt(*m_deps.settings);
    if (!lastShown)
        return false;
    return m_deps.clock->now().toMSecsSinceEpoch() - lastShown->toMSecsSinceEpoch() < surveyStarSpacingSeconds * 1000;
}

void AppRootController::showGitHubStarPromptIfEligible(const QString& source)
{
    if (!canShowGitHubStarPrompt() || m_isCheckingGitHubStar || !m_starState.isDue() || surveyShownRecently())
        return;
    if (!m_deps.hasAnyTimelineCards)
        return;

    setIsCheckingGitHubStar(true);
    const std::shared_ptr<GitHubStarChecker> checker = m_deps.starChecker;
    const std::function<bool()> hasAnyTimelineCards = m_deps.hasAnyTimelineCards;
    const QPointer<AppRootController> guard(this);
    // The card read and the star check both run on the pool: the database read must not hold the window.
    QThreadPool::globalInstance()->start([checker, hasAnyTimelineCards, guard, source] {
        if (!hasAnyTimelineCards()) {
            MainQueue::async([guard] {
                if (guard)
                    guard->setIsCheckingGitHubStar(false);
            });
            return;
        }
        const GitHubStarCheck check = checker->check();
        std::optional<int> starCount;
        const auto entry = check.starredByRepo.constFind(kOmbrixRepository);
        if (entry != check.starredByRepo.constEnd() && !entry.value())
            starCount = checker->stargazerCount();
        MainQueue::async([guard, check, starCount, source] {
            if (!guard)
                return;
            guard->setIsCheckingGitHubStar(false);
            guard->handleGitHubStarCheck(check, starCount, source);
        });
    });
}

void AppRootController::handleGitHubStarCheck(const GitHubStarCheck& check, std::optional<int> starCount,
                                              const QString& source)
{
    const auto entry = check.starredByRepo.constFind(kOmbrixRepository);
    if (entry != check.starredByRepo.constEnd()) {
        if (entry.value()) {
            m_starState.markDone();
        } else if (canShowGitHubStarPrompt()) {
            m_starState.markShown();
            presentGitHubStarPrompt(check, starCount, false, source);
        }
        return;
    }
    if (!canShowGitHubStarPrompt())
        return;
    m_starState.markAttempted();
    if (m_starState.hasShownBrowserPrompt())
        return;
    m_starState.markBrowserPromptShown();
    presentGitHubStarPrompt(check, std::nullopt, true, source);
}

void AppRootController::presentGitHubStarPrompt(const GitHubStarCheck& check, std::optional<int> starCount,
                                                bool usesBrowser, const QString& source)
{
    QVariantMap properties = check.analyticsProperties();
    properties.insert(QStringLiteral("source"), source);
    properties.insert(QStringLiteral("variant"), usesBrowser ? QStringLiteral("browser") : QStringLiteral("gh"));
    properties.insert(QStringLiteral("prompt_number"), m_starState.shownCount());
    if (starCount)
        properties.insert(QStringLiteral("star_count"), *starCount);
    m_deps.analytics->capture(QStringLiteral("github_star_prompt_shown"), properties);

    if (m_gitHubStarCount != starCount) {
        m_gitHubStarCount = starCount;
        emit gitHubStarCountChanged();
    }
    if (m_gitHubStarPromptUsesBrowser != usesBrowser) {
        m_gitHubStarPromptUsesBrowser = usesBrowser;
        emit gitHubStarPromptUsesBrowserChanged();
    }
    m_isStarring = false;
    m_didStar = false;
    emit starButtonChanged();
    setIsShowingGitHubStarPrompt(true);
}

void AppRootController::starOmbrix()
{
    if (m_isStarring || m_didStar)
        return;
    m_isStarring = true;
    emit starButtonChanged();
    // A press ends the prompt for good, whatever follows.
    m_starState.markDone();
    const qint64 n = m_starState.shownCount();
    m_deps.analytics->capture(QStringLiteral("github_star_prompt_clicked"), promptNumber(n));

    const std::shared_ptr<GitHubStarChecker> checker = m_deps.starChecker;
    const QPointer<AppRootController> guard(this);
    QThreadPool::globalInstance()->start(
        [checker, guard, n] {
            const bool ok = GitHubStarService::starOmbrix(*checker);
            MainQueue::async([guard, ok, n] {
                if (guard)
                    guard->finishStar(ok, n);
            });
        },
        1);
}

QString AppRootController::starPromptMessage() const
{
    return starPromptMessage(m_gitHubStarPromptUsesBrowser, m_gitHubStarCount);
}

QString AppRootController::starPromptMessage(bool usesBrowser, std::optional<int> starCount)
{
    const QString opening = tr("Ombrix is free and open source, and GitHub stars are how other people find it.");
    if (usesBrowser)
        return opening + QLatin1Char(' ') + tr("If you’re enjoying it, a star would mean a lot.");
    if (!starCount)
        return opening + QLatin1Char(' ') + tr("It’s one click, no browser needed.");
    return opening + QLatin1Char(' ')
        + tr("Join %1 people who’ve starred it. It’s one click, no browser needed.").arg(QLocale().toString(*starCount));
}

QString AppRootController::starPromptActionTitle() const
{
    if (m_didStar)
        return tr("Starred. Thank you!");
    if (m_isStarring)
        return tr("Starring…");
    return tr("Give a star on GitHub");
}

void AppRootController::finishStar(bool ok, qint64 promptNumber)
{
    QVariantMap properties = ::promptNumber(promptNumber);
    if (ok) {
        properties.insert(QStringLiteral("method"), QStringLiteral("gh"));
        m_deps.analytics->capture(QStringLiteral("github_star_completed"), properties);
        QTimer::singleShot(m_deps.delays.hideStarredCardMs, this, [this] { hideGitHubStarPrompt(); });
    } else {
        m_deps.analytics->capture(QStringLiteral("github_star_browser_fallback"), properties);
        m_deps.openURL(QUrl(GitHubStarPromptState::repositoryURL()));
        hideGitHubStarPrompt();
    }
    m_starOutcomeText.clear();
    m_isStarring = false;
    m_didStar = ok;
    emit starButtonChanged();
    emit starOmbrixFinished(ok);
}

void AppRootController::dismissGitHubStarPrompt()
{
    m_deps.analytics->capture(QStringLiteral("github_star_prompt_dismissed"), promptNumber(m_starState.shownCount()));
    hideGitHubStarPrompt();
}

void AppRootController::hideGitHubStarPrompt()
{
    setIsShowingGitHubStarPrompt(false);
}

// Survey

void AppRootController::showSurveyIfEligible(const QString& source)
{
    const QPointer<AppRootController> guard(this);
    m_deps.surveyCenter->checkForSurvey(source, [guard] {
        return guard && !guard->m_whatsNewNote && !guard->m_goalFlowPresentation
            && !guard->m_isShowingGitHubStarPrompt && !guard->m_isCheckingGitHubStar;
    });
}

void AppRootController::setIsCheckingGitHubStar(bool value)
{
    if (m_isCheckingGitHubStar == value)
        return;
    m_isCheckingGitHubStar = value;
    emit isCheckingGitHubStarChanged();
}

void AppRootController::setIsShowingGitHubStarPrompt(bool value)
{
    if (m_isShowingGitHubStarPrompt == value)
        return;
    m_isShowingGitHubStarPrompt = value;
    emit isShowingGitHubStarPromptChanged();
}
