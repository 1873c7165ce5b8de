#include "Views/Onboarding/OnboardingFlowModel.h"

#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/Storage/LLMTypes.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/TextCounting.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

Q_LOGGING_CATEGORY(lcOnboarding, "ombrix.onboarding")

namespace {

const QString kDidOnboardKey = QStringLiteral("didOnboard");
const QString kSelectedProviderKey = QStringLiteral("onboardingSelectedProviderID");
const QString kStartedKey = QStringLiteral("onboardingStarted");
const QString kOtherRole = QStringLiteral("Other");

// White space (with line breaks) off both ends of a text.
QString trimmedEnds(const QString& text, bool lineBreaks)
{
    auto isSpace = [lineBreaks](QChar c) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            return true;
        return lineBreaks && c.isSpace();
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text.at(start)))
        ++start;
    while (end > start && isSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

OnboardingFlowModel::OnboardingFlowModel(OnboardingFlowServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    Q_ASSERT(m_services.settings);
    m_step = OnboardingStepMigration::restoredStep(*m_services.settings);
}

QString OnboardingFlowModel::stepView() const
{
    switch (m_step) {
    case OnboardingStep::introVideo: return QStringLiteral("OnboardingPrototypeVideoIntroStep.qml");
    case OnboardingStep::roleSelection: return QStringLiteral("OnboardingPrototypeRoleSelectionStep.qml");
    case OnboardingStep::referral: return QStringLiteral("OnboardingPrototypeReferralStep.qml");
    case OnboardingStep::llmSelection: return QStringLiteral("OnboardingPrototypeChooseProviderStep.qml");
    case OnboardingStep::llmSetup: return QStringLiteral("OnboardingProviderSetupStep.qml");
    case OnboardingStep::screen: return QStringLiteral("ScreenRecordingPermissionView.qml");
    case OnboardingStep::personalGoal: return QStringLiteral("OnboardingPersonalGoalStep.qml");
    case OnboardingStep::completion: return QStringLiteral("CompletionView.qml");
    }
    return {};
}

QVariantMap OnboardingFlowModel::stepProperties()
{
    switch (m_step) {
    case OnboardingStep::introVideo: return {{QStringLiteral("videoName"), introVideoName()}};
    case OnboardingStep::roleSelection: return {{QStringLiteral("roles"), roles()}};
    case OnboardingStep::llmSelection: return {{QStringLiteral("hostedServiceAvailable"), hostedServiceAvailable()}};
    case OnboardingStep::llmSetup:
        return {{QStringLiteral("flowModel"), QVariant::fromValue<QObject*>(this)},
                {QStringLiteral("providerType"), selectedProviderId()},
                {QStringLiteral("sidebarWidth"), 190},
                {QStringLiteral("fixedOffset"), 42},
                {QStringLiteral("contentGap"), 76}};
    default: return {};
    }
}

bool OnboardingFlowModel::hostedServiceAvailable() const
{
    return !m_services.hostedServiceAvailable || m_services.hostedServiceAvailable();
}

bool OnboardingFlowModel::fadesStep() const
{
    return m_step == OnboardingStep::introVideo || m_step == OnboardingStep::roleSelection;
}

int OnboardingFlowModel::filledSegments(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::introVideo:
    case OnboardingStep::roleSelection: return 0;
    case OnboardingStep::referral: return 1;
    case OnboardingStep::llmSelection: return 2;
    case OnboardingStep::llmSetup: return 3;
    case OnboardingStep::screen: return 4;
    case OnboardingStep::personalGoal: return 5;
    case OnboardingStep::completion: return 6;
    }
    return 0;
}

bool OnboardingFlowModel::showsProgressRing(OnboardingStep step)
{
    return step != OnboardingStep::introVideo && step != OnboardingStep::llmSelection;
}

QString OnboardingFlowModel::screenViewName(OnboardingStep step)
{
    return QStringLiteral("onboarding_") + onboardingStepAnalyticsName(step);
}

QString OnboardingFlowModel::routingSaveErrorTitle() { return tr("Couldn't save your provider"); }

QStringList OnboardingFlowModel::roles() const
{
    return {QStringLiteral("Software Engineer"), QStringLiteral("Founder / Executive"), QStringLiteral("Designer"),
            QStringLiteral("Student"),           QStringLiteral("Product Manager"),     QStringLiteral("Data Scientist"),
            kOtherRole};
}

QString OnboardingFlowModel::selectedProviderId() const { return llmProviderIDText(selectedProvider()); }

LLMProviderID OnboardingFlowModel::selectedProvider() const
{
    const QString stored = m_services.settings->stringValue(kSelectedProviderKey).value_or(QString());
    return llmProviderIDFromText(stored).value_or(LLMProviderID::gemini);
}

QString OnboardingFlowModel::resolvedRole(const QString& selectedRole, const QString& otherText)
{
    if (selectedRole == kOtherRole)
        return trimmedEnds(otherText, false);
    return selectedRole;
}

QString OnboardingFlowModel::trimmedGoal(const QString& text) { return trimmedEnds(text, true); }

QString OnboardingFlowModel::limitedGoalText(const QString& text) { return graphemePrefix(text, kGoalCharacterLimit); }

bool OnboardingFlowModel::exceedsGoalLimit(const QString& text)
{
    // Cheap for ordinary texts: no count needed while the UTF-16 length fits.
    return text.size() > kGoalCharacterLimit && graphemeCount(text) > kGoalCharacterLimit;
}

QVariantMap OnboardingFlowModel::roleProperties(const QString& role)
{
    static const QStringList listed{QStringLiteral("Software Engineer"), QStringLiteral("Founder / Executive"),
                                    QStringLiteral("Designer"),          QStringLiteral("Student"),
                                    QStringLiteral("Product Manager"),   QStringLiteral("Data Scientist")};
    if (listed.contains(role))
        return {{QStringLiteral("role"), role}};
    // What a person typed stays on the machine.
    return {{QStringLiteral("role"), kOtherRole},
            {QStringLiteral("role_typed"), true},
            {QStringLiteral("role_character_count"), int(graphemeCount(role))}};
}

void OnboardingFlowModel::capture(const QString& event, const QVariantMap& properties)
{
    if (m_services.analytics)
        m_services.analytics->capture(event, properties);
}

// MARK: Steps

void OnboardingFlowModel::restoreSavedStep()
{
    SettingsStore& settings = *m_services.settings;
    const qint64 migrated = OnboardingStepMigration::migrateIfNeeded(settings);
    if (settings.int64Value(OnboardingStepMigration::stepKey()) != migrated)
        settings.setInt64(OnboardingStepMigration::stepKey(), migrated);
    if (const auto step = onboardingStepFromRawValue(migrated); step && *step != m_step) {
        m_step = *step;
        emit stepChanged();
    }
}

void OnboardingFlowModel::stepShown()
{
    if (m_services.analytics)
        m_services.analytics->screen(screenViewName(m_step));
    if (m_step != OnboardingStep::introVideo)
        return;
    SettingsStore& settings = *m_services.settings;
    if (settings.boolValue(kStartedKey, false))
        return;
    capture(QStringLiteral("onboarding_started"));
    settings.setBool(kStartedKey, true);
    if (m_services.analytics)
        m_services.analytics->setPersonProperties({{QStringLiteral("onboarding_status"), QStringLiteral("in_progress")}});
}

void OnboardingFlowModel::setStep(OnboardingStep step)
{
    const bool changed = step != m_step;
    m_step = step;
    m_services.settings->setInt64(OnboardingStepMigration::stepKey(), qint64(step));
    if (changed)
        emit stepChanged();
}

void OnboardingFlowModel::markStepCompleted(OnboardingStep step, const QVariantMap& extraProps)
{
    QVariantMap properties{{QStringLiteral("step"), onboardingStepAnalyticsName(step)}};
    properties.insert(extraProps);
    capture(QStringLiteral("onboarding_step_completed"), properties);
}

void OnboardingFlowModel::advance(const std::optional<QString>& selectedRole, const QVariantMap& extraProps)
{
    const OnboardingStep current = m_step;
    QVariantMap properties;
    switch (current) {
    case OnboardingStep::introVideo:
    case OnboardingStep::llmSetup:
    case OnboardingStep::screen: break;
    case OnboardingStep::roleSelection:
        if (selectedRole)
            properties = roleProperties(*selectedRole);
        break;
    case OnboardingStep::referral:
    case OnboardingStep::llmSelection:
    case OnboardingStep::personalGoal: properties = extraProps; break;
    case OnboardingStep::completion: return; // left only through finish()
    }
    markStepCompleted(current, properties);

    switch (current) {
    case OnboardingStep::llmSelection:
        setStep(selectedProvider() == LLMProviderID::ombrix ? OnboardingStep::screen : OnboardingStep::llmSetup);
        break;
    case OnboardingStep::llmSetup: setStep(OnboardingStep::screen); break;
    default: setStep(OnboardingStep(int(current) + 1)); break;
    }

    if (current == OnboardingStep::screen && m_services.screenCaptureGranted && m_services.screenCaptureGranted())
        startRecordingTask();
}

void OnboardingFlowModel::startRecordingTask()
{
    // Nobody waits for it: the flow already shows the next step. The test grab
    // opens its own display connection and reads a whole screen, so it runs on
    // a worker; recording is turned on back on this thread.
    m_recordingTask.start([check = m_services.shareableContentAvailable,
                           start = m_services.startRecording](const CancellationToken&) -> std::function<void()> {
        const bool works = check ? check() : true;
        if (!works) {
            qCInfo(lcOnboarding, "Will start recording after restart");
            return {};
        }
        // Back on the main thread, unless the flow has gone by then.
        return [start] {
            if (start)
                start();
            qCInfo(lcOnboarding, "[Onboarding] Recording started");
        };
    });
}

// MARK: Step actions

void OnboardingFlowModel::introPlaybackStarted()
{
    capture(QStringLiteral("onboarding_video_started"), {{QStringLiteral("asset"), QStringLiteral("OmbrixOnboarding.mp4")}});
}

void OnboardingFlowModel::introPlaybackCompleted(const QString& reason)
{
    if (m_step != OnboardingStep::introVideo)
        return;
    capture(QStringLiteral("onboarding_video_completed"), {{QStringLiteral("reason"), reason}});
    advance();
}

void OnboardingFlowModel::continueWithRole(const QString& role)
{
    if (m_step != OnboardingStep::roleSelection || role.isEmpty())
        return;
    if (m_services.setOnboardingRole)
        m_services.setOnboardingRole(role);
    capture(QStringLiteral("onboarding_role_selected"), roleProperties(role));
    advance(role);
}

void OnboardingFlowModel::continueWithReferral(const QString& option, const QString& detail)
{
    if (m_step != OnboardingStep::referral)
        return;
    QVariantMap properties{{QStringLiteral("source"), option}, {QStringLiteral("surface"), QStringLiteral("onboarding_referral")}};
    if (!detail.isEmpty())
        properties.insert(QStringLiteral("detail"), detail);
    capture(QStringLiteral("onboarding_referral"), properties);
    advance(std::nullopt, properties);
}

void OnboardingFlowModel::selectProvider(const QString& providerId)
{
    const std::optional<LLMProviderID> provider = llmProviderIDFromText(providerId);
    if (m_step != OnboardingStep::llmSelection || !provider) {
        qCWarning(lcOnboarding, "[Onboarding] Ignoring the choice of provider \"%s\"", qPrintable(providerId));
        return;
    }
    // Routing never goes to a provider that cannot start.
    if (*provider == LLMProviderID::ombrix && !hostedServiceAvailable()) {
        qCWarning(lcOnboarding, "[Onboarding] Ignoring the hosted provider: this build has no hosted service");
        return;
    }
    if (*provider == LLMProviderID::ombrix && !saveRouting(*provider, true))
        return;
    m_services.settings->setString(kSelectedProviderKey, providerId);
    emit selectedProviderChanged();
    QVariantMap properties{{QStringLiteral("provider"), llmProviderAnalyticsName(*provider)},
                           {QStringLiteral("provider_id"), providerId}};
    if (*provider == LLMProviderID::local)
        properties.insert(QStringLiteral("local_engine"),
                          m_services.settings->stringValue(ProviderKeyNames::localEngine()).value_or(QStringLiteral("ollama")));
    capture(QStringLiteral("llm_provider_selected"), properties);
    if (*provider == LLMProviderID::ombrix)
        recordCurrentProvider(*provider);
    advance(std::nullopt, properties);
}

void OnboardingFlowModel::setupBack()
{
    if (m_step == OnboardingStep::llmSetup)
        setStep(OnboardingStep::llmSelection);
}

bool OnboardingFlowModel::completeSetup(const QString& providerId, const QString& savedNotice)
{
    const std::optional<LLMProviderID> provider = llmProviderIDFromText(providerId);
    if (m_step != OnboardingStep::llmSetup || !provider)
        return false;
    if (*provider == LLMProviderID::ombrix && !hostedServiceAvailable())
        return false;
    if (!saveRouting(*provider, false))
        return false;
    m_services.settings->setString(kSelectedProviderKey, providerId);
    emit selectedProviderChanged();
    recordCurrentProvider(*provider);
    advance();
    if (!savedNotice.isEmpty())
        emit setupSaved(savedNotice);
    return true;
}

void OnboardingFlowModel::screenBack()
{
    if (m_step != OnboardingStep::screen)
        return;
    setStep(selectedProvider() == LLMProviderID::ombrix ? OnboardingStep::llmSelection : OnboardingStep::llmSetup);
}

void OnboardingFlowModel::screenNext()
{
    if (m_step == OnboardingStep::screen)
        advance();
}

void OnboardingFlowModel::continueWithGoal(const QString& goal)
{
    if (m_step != OnboardingStep::personalGoal)
        return;
    // Only how long the goal is leaves the machine, never its words.
    const int count = int(graphemeCount(graphemePrefix(goal, kGoalCharacterLimit)));
    const bool skipped = count == 0;
    capture(QStringLiteral("onboarding_personal_goal"),
            {{QStringLiteral("character_count"), count},
             {QStringLiteral("skipped"), skipped},
             {QStringLiteral("surface"), QStringLiteral("onboarding_personal_goal")}});
    advance(std::nullopt, {{QStringLiteral("skipped"), skipped}});
}

void OnboardingFlowModel::finish()
{
    if (m_step != OnboardingStep::completion)
        return;
    if (!m_services.createOnboardingCard || !m_services.createOnboardingCard())
        qCWarning(lcOnboarding, "[Onboarding] The sample card could not be created; finishing onboarding without it");
    markStepCompleted(OnboardingStep::completion);
    SettingsStore& settings = *m_services.settings;
    settings.setBool(kDidOnboardKey, true);
    settings.setInt64(OnboardingStepMigration::stepKey(), 0);
    capture(QStringLiteral("onboarding_completed"));
    if (m_services.analytics) {
        m_services.analytics->setPersonProperties({{QStringLiteral("onboarding_status"), QStringLiteral("completed")}});
        m_services.analytics->flush();
    }
    emit finished();
}

void OnboardingFlowModel::dismissRoutingSaveError()
{
    if (!m_routingSaveErrorMessage)
        return;
    m_routingSaveErrorMessage.reset();
    emit routingSaveErrorChanged();
}

void OnboardingFlowModel::stepContinued(const QString& first, const QString& second)
{
    switch (m_step) {
    case OnboardingStep::roleSelection: continueWithRole(first); break;
    case OnboardingStep::referral: continueWithReferral(first, second); break;
    case OnboardingStep::personalGoal: continueWithGoal(first); break;
    default: break;
    }
}

void OnboardingFlowModel::stepBack()
{
    if (m_step == OnboardingStep::llmSetup)
        setupBack();
    else
        screenBack();
}

void OnboardingFlowModel::stepNext() { screenNext(); }

// MARK: Provider routing

bool OnboardingFlowModel::saveRouting(LLMProviderID primary, bool presentsError)
{
    try {
        if (!m_services.saveRouting)
            throw LLMProviderRoutingStoreError(LLMProviderRoutingStoreError::Kind::writeVerificationFailed);
        m_services.saveRouting(LLMProviderRouting(LLMProviderRouting::currentSchemaVersion, primary));
        return true;
    } catch (const std::exception& error) {
        qCWarning(lcOnboarding, "[Onboarding] The provider routing could not be stored: %s", error.what());
    } catch (...) {
        qCWarning(lcOnboarding, "[Onboarding] The provider routing could not be stored");
    }
    if (presentsError) {
        m_routingSaveErrorMessage = tr("Ombrix couldn't save this provider. Please try again.");
        emit routingSaveErrorChanged();
    }
    capture(QStringLiteral("llm_provider_routing_save_failed"),
            {{QStringLiteral("provider_id"), llmProviderIDText(primary)}, {QStringLiteral("surface"), QStringLiteral("onboarding")}});
    return false;
}

void OnboardingFlowModel::recordCurrentProvider(LLMProviderID provider)
{
    if (m_services.analytics)
        m_services.analytics->setPersonProperties({{QStringLiteral("current_llm_provider"), llmProviderAnalyticsName(provider)},
                                                   {QStringLiteral("current_llm_provider_id"), llmProviderIDText(provider)}});
}
