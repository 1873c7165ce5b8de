#pragma once

#include "Platform/LatestResultRunner.h"
#include "Core/Onboarding/OnboardingStep.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class AnalyticsService;
class SettingsStore;
struct LLMProviderRouting;
enum class LLMProviderID;

// What the first-run flow needs of the rest of the program, handed in so that
// tests give it fakes.
struct OnboardingFlowServices {
    SettingsStore* settings = nullptr;
    AnalyticsService* analytics = nullptr;
    // Stores the role and applies its starter categories.
    std::function<void(const QString& role)> setOnboardingRole;
    // Stores the routing; throws when it could not be stored.
    std::function<void(const LLMProviderRouting& routing)> saveRouting;
    // Adds the sample card; false when it could not be written.
    std::function<bool()> createOnboardingCard;
    // Whether screen capture is allowed at all (a cheap check).
    std::function<bool()> screenCaptureGranted;
    // Whether a capture really works; run by the recording start, after the
    // flow has moved on.
    std::function<bool()> shareableContentAvailable;
    // Turns recording on and keeps that as the person's preference.
    std::function<void()> startRecording;
    // Whether this build can reach a hosted service; unset counts as yes.
    std::function<bool()> hostedServiceAvailable;
};

// The first-run flow: which of its eight steps shows, what each step's
// answer stores and sends, and the finish. The step reached is stored under
// "onboardingStep" after every change, so a relaunch resumes there. The
// views only report back through the slots below; this model alone changes
// the step and the stored settings.
class OnboardingFlowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int step READ stepValue NOTIFY stepChanged)
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(QString stepView READ stepView NOTIFY stepChanged)
    Q_PROPERTY(QVariantMap stepProperties READ stepProperties NOTIFY stepChanged)
    Q_PROPERTY(bool fadesStep READ fadesStep NOTIFY stepChanged)
    Q_PROPERTY(int filledSegments READ filledSegments NOTIFY stepChanged)
    Q_PROPERTY(bool showsProgressRing READ showsProgressRing NOTIFY stepChanged)
    Q_PROPERTY(int totalSegments READ totalSegments CONSTANT)
    Q_PROPERTY(QStringList roles READ roles CONSTANT)
    Q_PROPERTY(QString introVideoName READ introVideoName CONSTANT)
    Q_PROPERTY(QString selectedProviderId READ selectedProviderId NOTIFY selectedProviderChanged)
    Q_PROPERTY(QString routingSaveErrorMessage READ routingSaveErrorMessage NOTIFY routingSaveErrorChanged)
    Q_PROPERTY(bool showsRoutingSaveError READ showsRoutingSaveError NOTIFY routingSaveErrorChanged)
    Q_PROPERTY(int goalCharacterLimit READ goalCharacterLimit CONSTANT)
public:
    static constexpr int kTotalSegments = 6;
    static constexpr int kGoalCharacterLimit = 2000;

    explicit OnboardingFlowModel(OnboardingFlowServices services, QObject* parent = nullptr);

    OnboardingStep step() const { return m_step; }
    int stepValue() const { return int(m_step); }
    QString stepName() const { return onboardingStepAnalyticsName(m_step); }
    // The view file of the current step, beside the flow's own.
    QString stepView() const;
    // What the current step's view is created with.
    QVariantMap stepProperties();
    // The intro and role steps fade in and out.
    bool fadesStep() const;
    int filledSegments() const { return filledSegments(m_step); }
    bool showsProgressRing() const { return showsProgressRing(m_step); }
    int totalSegments() const { return kTotalSegments; }
    QStringList roles() const;
    QString introVideoName() const { return QStringLiteral("OmbrixOnboarding"); }
    QString selectedProviderId() const;
    QString routingSaveErrorMessage() const { return m_routingSaveErrorMessage.value_or(QString()); }
    bool showsRoutingSaveError() const { return m_routingSaveErrorMessage.has_value(); }
    int goalCharacterLimit() const { return kGoalCharacterLimit; }
    // Without it the hosted provider is neither offered nor stored.
    bool hostedServiceAvailable() const;

    static int filledSegments(OnboardingStep step);
    static bool showsProgressRing(OnboardingStep step);
    static QString screenViewName(OnboardingStep step);
    static QString routingSaveErrorTitle();

    // What the role step hands over: the chosen role, or the trimmed typed
    // text for "Other"; empty when there is nothing to hand over yet.
    Q_INVOKABLE static QString resolvedRole(const QString& selectedRole, const QString& otherText);
    // The goal without white space and line breaks at either end.
    Q_INVOKABLE static QString trimmedGoal(const QString& text);
    // The goal editor keeps at most the first 2000 characters a person sees.
    Q_INVOKABLE static QString limitedGoalText(const QString& text);
    Q_INVOKABLE static bool exceedsGoalLimit(const QString& text);

    // Re-reads the stored (migrated) step; the flow runs it as it comes on screen.
    Q_INVOKABLE void restoreSavedStep();
    // The current step's view came on screen.
    Q_INVOKABLE void stepShown();

    Q_INVOKABLE void introPlaybackStarted();
    Q_INVOKABLE void introPlaybackCompleted(const QString& reason);
    Q_INVOKABLE void continueWithRole(const QString& role);
    // `option` is the answer's analytics value.
    Q_INVOKABLE void continueWithReferral(const QString& option, const QString& detail);
    Q_INVOKABLE void selectProvider(const QString& providerId);
    Q_INVOKABLE void setupBack();
    // The wizard saved a working configuration; false when the routing could
    // not be stored (the wizard then stays open and says so). Taken, the flow
    // moves on and then tells `savedNotice`, the set-up's own words for a
    // saved set-up, unless empty (setupSaved).
    Q_INVOKABLE bool completeSetup(const QString& providerId, const QString& savedNotice = QString());
    Q_INVOKABLE void screenBack();
    Q_INVOKABLE void screenNext();
    Q_INVOKABLE void continueWithGoal(const QString& goal);
    Q_INVOKABLE void finish();
    Q_INVOKABLE void dismissRoutingSaveError();

    // The views' own signals, for the step on screen: a continue (the role;
    // the referral's answer and detail; the goal), a back and a next.
    Q_INVOKABLE void stepContinued(const QString& first, const QString& second = QString());
    Q_INVOKABLE void stepBack();
    Q_INVOKABLE void stepNext();

    // Analytics properties of a role: a typed role goes out as its length only.
    static QVariantMap roleProperties(const QString& role);

signals:
    void stepChanged();
    void selectedProviderChanged();
    void routingSaveErrorChanged();
    // Onboarding is done: "didOnboard" is stored.
    void finished();
    // A set-up the flow took, once the flow has moved on without it: what a
    // screen reader is told of it.
    void setupSaved(const QString& notice);

private:
    void advance(const std::optional<QString>& selectedRole = std::nullopt, const QVariantMap& extraProps = {});
    void setStep(OnboardingStep step);
    void markStepCompleted(OnboardingStep step, const QVariantMap& extraProps = {});
    bool saveRouting(LLMProviderID primary, bool presentsError);
    void recordCurrentProvider(LLMProviderID provider);
    void startRecordingTask();
    LLMProviderID selectedProvider() const;
    void capture(const QString& event, const QVariantMap& properties = {});

    OnboardingFlowServices m_services;
    OnboardingStep m_step = OnboardingStep::introVideo;
    std::optional<QString> m_routingSaveErrorMessage;
    LatestResultRunner m_recordingTask;
};
