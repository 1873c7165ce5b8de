#pragma once

#include "Core/AI/Gemini/GeminiModelPreference.h"
#include "Platform/LatestResultRunner.h"
#include "Core/Storage/LLMTypes.h"
#include "Core/AI/Local/LocalEngine.h"
#include "Core/AI/Local/OpenAICompatibleConfiguration.h"
#include "Core/ProviderSetup/CLIDetection.h"
#include "Core/ProviderSetup/ProviderSetupSaver.h"
#include "Core/ProviderSetup/ProviderSetupServices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <QtQml/qqmlregistration.h>

// What one step of the wizard shows.
enum class StepContentType {
    terminalCommand,
    modelDownload,
    information,
    apiKeyInput,
    apiKeyInstructions,
    localChoice,
    localModelInstall,
    cliDetection
};
QString stepContentTypeName(StepContentType type); // "terminalCommand", … as the views name them

struct SetupStep {
    QString id;
    QString title;
    StepContentType contentType = StepContentType::information;
    QString heading; // information
    QString body;    // information
    QString command; // terminalCommand, modelDownload
    bool isCompleted = false;

    void markCompleted() { isCompleted = true; }
    QVariantMap toVariant() const;
};

// The state behind the provider set-up wizard: the steps of one provider with
// the rule for going on, every value the steps edit before they are saved,
// the outcome of the connection test, and the detection of the command-line
// agents. It reads the stored values when made (the stored keys on the
// keychain queue: a key arrives a moment later unless the field was edited
// meanwhile); saving hands them to ProviderSetupSaver, shows its failure and
// ends with saveFinished. Nothing here waits on the secret store on the
// calling thread.
class ProviderSetupState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList steps READ stepsVariant NOTIFY changed)
    Q_PROPERTY(int currentStepIndex READ currentStepIndex NOTIFY changed)
    Q_PROPERTY(QVariantMap currentStep READ currentStepVariant NOTIFY changed)
    Q_PROPERTY(QString currentStepId READ currentStepId NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(bool isLastStep READ isLastStep NOTIFY changed)
    Q_PROPERTY(bool isTestStep READ isTestStep NOTIFY changed)
    Q_PROPERTY(QString nextButtonText READ nextButtonText NOTIFY changed)
    Q_PROPERTY(QString savedNotice READ savedNotice NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QString configuredProviderId READ configuredProviderIdText NOTIFY changed)
    Q_PROPERTY(QString effectiveProviderId READ effectiveProviderIdText NOTIFY changed)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed)
    Q_PROPERTY(bool hasStoredGeminiAPIKey READ hasStoredGeminiAPIKey NOTIFY changed)
    Q_PROPERTY(QString geminiAPIKeySaveError READ geminiAPIKeySaveErrorText NOTIFY changed)
    Q_PROPERTY(QString saveErrorMessage READ saveErrorMessageText NOTIFY changed)
    Q_PROPERTY(bool hasSaveError READ hasSaveError NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool hasTestedConnection READ hasTestedConnection WRITE setHasTestedConnection NOTIFY changed)
    Q_PROPERTY(bool testSuccessful READ testSuccessful WRITE setTestSuccessful NOTIFY changed)
    Q_PROPERTY(QString geminiModel READ geminiModelID WRITE setGeminiModelID NOTIFY changed)
    Q_PROPERTY(int geminiModelIndex READ geminiModelIndex NOTIFY changed)
    Q_PROPERTY(QStringList geminiModelLabels READ geminiModelLabels CONSTANT)
    Q_PROPERTY(QString geminiModelAdvice READ geminiModelAdvice CONSTANT)
    Q_PROPERTY(QString geminiFallbackSummary READ geminiFallbackSummary NOTIFY changed)
    Q_PROPERTY(QString localEngine READ localEngineText_ NOTIFY changed)
    Q_PROPERTY(QString localBaseURL READ localBaseURL WRITE setLocalBaseURL NOTIFY changed)
    Q_PROPERTY(QString localModelId READ localModelId WRITE setLocalModelId NOTIFY changed)
    Q_PROPERTY(QString localAPIKey READ localAPIKey WRITE setLocalAPIKey NOTIFY changed)
    Q_PROPERTY(QString openAICompatiblePreset READ openAICompatiblePresetText_ NOTIFY changed)
    Q_PROPERTY(QString openAICompatibleBaseURL READ openAICompatibleBaseURL WRITE setOpenAICompatibleBaseURL NOTIFY changed)
    Q_PROPERTY(QString openAICompatibleModelID READ openAICompatibleModelID WRITE setOpenAICompatibleModelID NOTIFY changed)
    Q_PROPERTY(QString openAICompatibleAPIKey READ openAICompatibleAPIKey WRITE setOpenAICompatibleAPIKey NOTIFY changed)
    Q_PROPERTY(QString codexStatus READ codexStatusKind NOTIFY changed)
    Q_PROPERTY(QString claudeStatus READ claudeStatusKind NOTIFY changed)
    Q_PROPERTY(QString codexStatusLabel READ codexStatusLabel NOTIFY changed)
    Q_PROPERTY(QString claudeStatusLabel READ claudeStatusLabel NOTIFY changed)
    Q_PROPERTY(bool codexAvailable READ codexAvailable NOTIFY changed)
    Q_PROPERTY(bool claudeAvailable READ claudeAvailable NOTIFY changed)
    Q_PROPERTY(bool isCheckingCLIStatus READ isCheckingCLIStatus NOTIFY changed)
    Q_PROPERTY(QString preferredCLITool READ preferredCLIToolText NOTIFY changed)

public:
    // Reads the stored values through `services` (the current ones when none).
    explicit ProviderSetupState(QObject* parent = nullptr);
    ProviderSetupState(const ProviderSetupServices& services, QObject* parent = nullptr);
    ~ProviderSetupState() override;

    // MARK: Steps and navigation

    Q_INVOKABLE void configureSteps(const QString& providerId);
    void configureSteps(LLMProviderID provider);
    const QList<SetupStep>& steps() const { return m_steps; }
    int currentStepIndex() const { return m_currentStepIndex; }
    SetupStep currentStep() const;
    QString currentStepId() const { return currentStep().id; }
    bool canContinue() const;
    bool isLastStep() const;
    bool isTestStep() const;
    QString nextButtonText() const;
    // What a screen reader is told as the last step is reached
    // (lastStepReached), the keyboard staying on the next button, which now
    // saves: the step and that button. Not the step's own words, which speak
    // of a set-up already done.
    QString lastStepNotice() const;
    // What a screen reader is told once the set-up has saved and its host has
    // taken it: the last step's own words ("All set! Gemini is now configured
    // and ready to use with Ombrix.").
    QString savedNotice() const;
    Q_INVOKABLE void goNext();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void navigateToStep(const QString& id);
    Q_INVOKABLE void markCurrentStepCompleted();
    // The step list's completion look of a step: before the current one, or
    // its own flag; false when the current step is not in the list.
    Q_INVOKABLE bool stepLooksCompleted(const QString& id) const;

    std::optional<LLMProviderID> configuredProviderID() const { return m_configuredProviderID; }
    LLMProviderID effectiveProvider(LLMProviderID opened) const { return m_configuredProviderID.value_or(opened); }
    QString headerTitle() const;

    // MARK: Values

    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString& key);
    // The key field's edit: the key without any white space; clears the save
    // error banner and the test outcome.
    Q_INVOKABLE void editApiKey(const QString& typed);
    bool hasStoredGeminiAPIKey() const { return m_hasStoredGeminiAPIKey; }
    std::optional<QString> geminiAPIKeySaveError() const { return m_geminiAPIKeySaveError; }
    std::optional<QString> saveErrorMessage() const { return m_saveErrorMessage; }
    bool hasSaveError() const { return m_saveErrorMessage.has_value(); }
    Q_INVOKABLE void clearGeminiAPIKeySaveError();
    Q_INVOKABLE void dismissSaveError();

    bool hasTestedConnection() const { return m_hasTestedConnection; }
    bool testSuccessful() const { return m_testSuccessful; }
    void setHasTestedConnection(bool value);
    void setTestSuccessful(bool value);
    // A test's verdict, and the forgetting of it after an edit of what it used.
    Q_INVOKABLE void recordTestResult(bool success);
    Q_INVOKABLE void clearTestResult();

    GeminiModel geminiModel() const { return m_geminiModel; }
    void setGeminiModel(GeminiModel model);
    QString geminiModelID() const { return ::geminiModelID(m_geminiModel); }
    void setGeminiModelID(const QString& id);
    int geminiModelIndex() const;
    Q_INVOKABLE void selectGeminiModelAt(int index);
    QStringList geminiModelLabels() const;
    // The sentence over the model picker: the model recommended and its last fallback, both in the picker.
    QString geminiModelAdvice() const;
    QString geminiFallbackSummary() const { return GeminiModelPreference{m_geminiModel}.fallbackSummary(); }
    Q_INVOKABLE void persistGeminiModelSelection(const QString& source);
    // The key field's mark: "none" for an empty key, else "valid" when more
    // than 10 characters remain without white space, else "invalid".
    Q_INVOKABLE QString geminiKeyValidation(const QString& key) const;
    // Why a typed key is refused (too short to look like a key, or too short
    // to continue with); empty for an empty or usable key.
    Q_INVOKABLE QString geminiKeyHint(const QString& key) const;

    LocalEngine localEngine() const { return m_localEngine; }
    QString localBaseURL() const { return m_localBaseURL; }
    QString localModelId() const { return m_localModelId; }
    QString localAPIKey() const { return m_localAPIKey; }
    void setLocalBaseURL(const QString& value);
    void setLocalModelId(const QString& value);
    void setLocalAPIKey(const QString& value);
    Q_INVOKABLE void selectEngine(const QString& engine);
    void selectEngine(LocalEngine engine);

    OpenAICompatiblePreset openAICompatiblePreset() const { return m_openAICompatiblePreset; }
    QString openAICompatibleBaseURL() const { return m_openAICompatibleBaseURL; }
    QString openAICompatibleModelID() const { return m_openAICompatibleModelID; }
    QString openAICompatibleAPIKey() const { return m_openAICompatibleAPIKey; }
    void setOpenAICompatibleBaseURL(const QString& value);
    void setOpenAICompatibleModelID(const QString& value);
    void setOpenAICompatibleAPIKey(const QString& value);
    // The endpoint picker: OpenRouter puts the gateway's address back; both
    // forget the test outcome.
    Q_INVOKABLE void choosePreset(const QString& preset);

    // MARK: Command-line agents

    CLIDetectionState codexCLIStatus() const { return m_codexStatus; }
    CLIDetectionState claudeCLIStatus() const { return m_claudeStatus; }
    std::optional<CLIDetectionReport> codexCLIReport() const { return m_codexReport; }
    std::optional<CLIDetectionReport> claudeCLIReport() const { return m_claudeReport; }
    bool isCheckingCLIStatus() const { return m_isCheckingCLIStatus; }
    std::optional<CLITool> preferredCLITool() const { return m_preferredCLITool; }
    Q_INVOKABLE void refreshCLIStatuses(const QString& source);
    Q_INVOKABLE void ensureCLICheckStarted();
    Q_INVOKABLE void selectPreferredCLITool(const QString& tool);
    void selectPreferredCLITool(CLITool tool);
    bool isToolAvailable(CLITool tool) const;
    bool isSelectedCLIToolReady() const;
    void ensurePreferredCLIToolIsValid();
    QVariantMap cliDetectionAnalyticsProperties(const QString& source, std::optional<CLITool> selectedTool) const;

    // MARK: Saving

    // Saves the provider's keys, settings and set-up flag (ProviderSetupSaver),
    // then emits saveFinished: saved with the provider set up, or not with
    // `saveErrorMessage` set. A second save while one runs is ignored.
    Q_INVOKABLE void saveConfiguration(const QString& openedProviderId);
    void saveConfiguration(LLMProviderID opened);
    bool isSaving() const { return m_isSaving; }
    // The banner's text for a failed save of the provider the wizard opened.
    static QString saveFailureMessage(ProviderSetupSaveFailure failure, LLMProviderID opened);
    // The host could not take the provider into its routing.
    Q_INVOKABLE void reportRoutingFailure();

    // MARK: Pages

    // "googleAIStudio", "lmStudio", "lmStudioModel", "codex", "claude".
    Q_INVOKABLE void openPage(const QString& page);
    Q_INVOKABLE void chooseLMStudioAndOpenDownload();

    // Detection runs on a worker; tests wait for it.
    Q_SIGNAL void cliDetectionFinished();
    // A save ended; `providerId` is the provider that was set up (empty when
    // nothing was saved).
    Q_SIGNAL void saveFinished(bool saved, const QString& providerId);
    // The first read of the stored keys has come back.
    Q_SIGNAL void storedKeysLoaded();
    // The last step became the current one (Next, or the step chosen in the
    // list), told as `notice` (lastStepNotice()).
    Q_SIGNAL void lastStepReached(const QString& notice);
    Q_SIGNAL void changed();

private:
    QVariantList stepsVariant() const;
    QVariantMap currentStepVariant() const { return currentStep().toVariant(); }
    QString configuredProviderIdText() const;
    QString effectiveProviderIdText() const;
    QString geminiAPIKeySaveErrorText() const { return m_geminiAPIKeySaveError.value_or(QString()); }
    QString saveErrorMessageText() const { return m_saveErrorMessage.value_or(QString()); }
    QString localEngineText_() const { return localEngineText(m_localEngine); }
    QString openAICompatiblePresetText_() const { return openAICompatiblePresetText(m_openAICompatiblePreset); }
    QString codexStatusKind() const { return m_codexStatus.analyticsValue(); }
    QString claudeStatusKind() const { return m_claudeStatus.analyticsValue(); }
    QString codexStatusLabel() const { return m_codexStatus.statusLabel(); }
    QString claudeStatusLabel() const { return m_claudeStatus.statusLabel(); }
    bool codexAvailable() const { return isToolAvailable(CLITool::codex); }
    bool claudeAvailable() const { return isToolAvailable(CLITool::claude); }
    QString preferredCLIToolText() const;

    void resetTestFlags();
    // Makes the step at `index` the current one.
    void showStep(int index);
    void loadStoredKeys();
    void finishSave(bool saved, const QString& providerId);
    QList<SetupStep> cliSteps(LLMProviderID provider) const;
    void switchCLIProvider(LLMProviderID target);
    void capture(const QString& event, const QVariantMap& properties) const;
    void setSaveError(const QString& message);

    ProviderSetupServices m_services;
    QList<SetupStep> m_steps;
    int m_currentStepIndex = 0;
    QString m_apiKey;
    bool m_hasStoredGeminiAPIKey = false;
    std::optional<QString> m_geminiAPIKeySaveError;
    std::optional<QString> m_saveErrorMessage;
    bool m_hasTestedConnection = false;
    bool m_testSuccessful = false;
    GeminiModel m_geminiModel = GeminiModel::flash38;
    LocalEngine m_localEngine = LocalEngine::lmstudio;
    QString m_localBaseURL;
    QString m_localModelId;
    QString m_localAPIKey;
    OpenAICompatiblePreset m_openAICompatiblePreset = OpenAICompatiblePreset::openRouter;
    QString m_openAICompatibleBaseURL = OpenAICompatibleConfiguration::openRouterBaseURL();
    QString m_openAICompatibleModelID;
    QString m_openAICompatibleAPIKey;
    CLIDetectionState m_codexStatus;
    CLIDetectionState m_claudeStatus;
    bool m_isCheckingCLIStatus = false;
    std::optional<CLIDetectionReport> m_codexReport;
    std::optional<CLIDetectionReport> m_claudeReport;
    std::optional<CLITool> m_preferredCLITool;
    GeminiModel m_lastSavedGeminiModel = GeminiModel::flash38;
    bool m_hasStartedCLICheck = false;
    std::optional<LLMProviderID> m_configuredProviderID;
    bool m_isSaving = false;
    std::shared_ptr<std::atomic<quint64>> m_keysRequest = std::make_shared<std::atomic<quint64>>(0);
    LatestResultRunner m_cliDetection;
};
