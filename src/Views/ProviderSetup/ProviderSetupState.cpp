#include "Views/ProviderSetup/ProviderSetupState.h"

#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/Local/LocalModelPreset.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/TextTrimming.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <future>

namespace {

// The shortest Gemini API key set-up continues with.
constexpr int kMinimumGeminiKeyLength = 21;

SetupStep info(const QString& id, const QString& title, const QString& heading, const QString& body)
{
    return {id, title, StepContentType::information, heading, body, {}, false};
}

SetupStep plain(const QString& id, const QString& title, StepContentType type)
{
    return {id, title, type, {}, {}, {}, false};
}

bool isTestStepId(const QString& id) { return id == QLatin1String("verify") || id == QLatin1String("test"); }

// The next button's label on the last step.
QString completeSetupText() { return ProviderSetupState::tr("Complete setup"); }

} // namespace

QString stepContentTypeName(StepContentType type)
{
    switch (type) {
    case StepContentType::terminalCommand: return QStringLiteral("terminalCommand");
    case StepContentType::modelDownload: return QStringLiteral("modelDownload");
    case StepContentType::information: return QStringLiteral("information");
    case StepContentType::apiKeyInput: return QStringLiteral("apiKeyInput");
    case StepContentType::apiKeyInstructions: return QStringLiteral("apiKeyInstructions");
    case StepContentType::localChoice: return QStringLiteral("localChoice");
    case StepContentType::localModelInstall: return QStringLiteral("localModelInstall");
    case StepContentType::cliDetection: return QStringLiteral("cliDetection");
    }
    Q_UNREACHABLE();
}

QVariantMap SetupStep::toVariant() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("contentType"), stepContentTypeName(contentType)},
            {QStringLiteral("heading"), heading},
            {QStringLiteral("body"), body},
            {QStringLiteral("command"), command},
            {QStringLiteral("isCompleted"), isCompleted}};
}

// MARK: Creation

ProviderSetupState::ProviderSetupState(QObject* parent) : ProviderSetupState(ProviderSetupServices::current(), parent) {}

ProviderSetupState::ProviderSetupState(const ProviderSetupServices& services, QObject* parent)
    : QObject(parent), m_services(services)
{
    SettingsStore& settings = *m_services.settings;
    m_localEngine = localEngineFromText(settings.value(ProviderKeyNames::localEngine()).toString()).value_or(LocalEngine::lmstudio);
    m_localBaseURL = settings.value(ProviderKeyNames::localBaseURL()).toString().trimmed();
    if (m_localBaseURL.isEmpty())
        m_localBaseURL = localEngineDefaultBaseURL(m_localEngine);
    m_localModelId = settings.value(ProviderKeyNames::localModelId()).toString().trimmed();
    if (m_localModelId.isEmpty())
        m_localModelId = LocalModelPreferences::defaultModelId(m_localEngine);
    // The local server's key lives in the secret store (read below); a key an
    // older version left in the settings file still counts until it is saved again.
    m_localAPIKey = settings.value(LocalAPIKeyStorage::settingsKey()).toString();
    m_geminiModel = GeminiModelPreference::load(settings).primary;
    m_lastSavedGeminiModel = m_geminiModel;
    if (const auto configuration = OpenAICompatiblePreferences::load(settings)) {
        m_openAICompatiblePreset = configuration->preset;
        m_openAICompatibleBaseURL = configuration->baseURL;
        m_openAICompatibleModelID = configuration->modelID;
    }
    loadStoredKeys();
}

void ProviderSetupState::loadStoredKeys()
{
    struct StoredKeys {
        std::optional<QString> local;
        std::optional<QString> compatible;
        bool gemini = false;
        bool read = false;
    };
    const quint64 request = ++*m_keysRequest;
    const std::shared_ptr<std::atomic<quint64>> latest = m_keysRequest;
    // A field edited before the answer keeps what was typed.
    const QString localBefore = m_localAPIKey;
    const QString compatibleBefore = m_openAICompatibleAPIKey;
    KeychainManager* keychain = m_services.keychain;
    KeychainQueue::run<StoredKeys>(
        this,
        [keychain, latest, request] {
            StoredKeys keys;
            if (latest->load() != request)
                return keys; // a later request reads anyway
            keys.local = keychain->retrieve(LocalAPIKeyStorage::keychainName());
            keys.compatible = keychain->retrieve(ProviderKeyNames::compatibleSecret());
            keys.gemini = !withoutWhitespace(keychain->retrieve(ProviderKeyNames::geminiSecret()).value_or(QString())).isEmpty();
            keys.read = true;
            return keys;
        },
        [this, request, localBefore, compatibleBefore](const StoredKeys& keys) {
            if (!keys.read || request != m_keysRequest->load())
                return;
            const QString local = keys.local && m_localAPIKey == localBefore ? *keys.local : m_localAPIKey;
            const QString compatible =
                m_openAICompatibleAPIKey == compatibleBefore ? keys.compatible.value_or(QString()) : m_openAICompatibleAPIKey;
            if (local != m_localAPIKey || compatible != m_openAICompatibleAPIKey) {
                m_localAPIKey = local;
                m_openAICompatibleAPIKey = compatible;
                resetTestFlags();
            }
            m_hasStoredGeminiAPIKey = keys.gemini;
            emit changed();
            emit storedKeysLoaded();
        });
}

ProviderSetupState::~ProviderSetupState() = default;

// MARK: Steps

void ProviderSetupState::configureSteps(const QString& providerId)
{
    configureSteps(llmProviderIDFromText(providerId).value_or(LLMProviderID::gemini));
}

void ProviderSetupState::configureSteps(LLMProviderID provider)
{
    m_configuredProviderID = provider;
    switch (provider) {
    case LLMProviderID::chatGPT:
    case LLMProviderID::claude:
        m_preferredCLITool = provider == LLMProviderID::chatGPT ? CLITool::codex : CLITool::claude;
        m_steps = cliSteps(provider);
        m_codexStatus = CLIDetectionState::unknown();
        m_claudeStatus = CLIDetectionState::unknown();
        m_codexReport.reset();
        m_claudeReport.reset();
        m_isCheckingCLIStatus = false;
        m_hasStartedCLICheck = false;
        break;
    case LLMProviderID::openAICompatible:
        m_steps = {info(QStringLiteral("intro"), tr("Configure endpoint"), tr("Connect an OpenAI-compatible endpoint"),
                        tr("Use OpenRouter or another endpoint that supports OpenAI Chat Completions with image input. "
                           "The connection test sends one image and may incur a small provider charge.")),
                   info(QStringLiteral("test"), tr("Test connection"), tr("Test Connection"),
                        tr("Enter the endpoint, model, and API key, then verify a multimodal response.")),
                   info(QStringLiteral("complete"), tr("Complete"), tr("All set!"),
                        tr("Your OpenAI-compatible provider is ready to use with Ombrix."))};
        break;
    case LLMProviderID::local:
        m_steps = {info(QStringLiteral("intro"), tr("Before you begin"), tr("For experienced users"),
                        tr("This path is recommended only if you're comfortable running LLMs locally and debugging "
                           "technical issues. If terms like vLLM or API endpoint don't ring a bell, we recommend going "
                           "back and picking ChatGPT, Claude, or Gemini. It's non-technical and takes about 30 seconds."
                           "\n\nFor local mode, Ombrix recommends Qwen3-VL 4B as the core vision-language model "
                           "(Qwen2.5-VL 3B remains available if you need a smaller download).")),
                   plain(QStringLiteral("choose"), tr("Choose engine"), StepContentType::localChoice),
                   plain(QStringLiteral("model"), tr("Install model"), StepContentType::localModelInstall),
                   info(QStringLiteral("test"), tr("Test connection"), tr("Test Connection"),
                        tr("Click the button below to verify your local server responds to a simple chat completion.")),
                   info(QStringLiteral("complete"), tr("Complete"), tr("All set!"),
                        tr("Local AI is configured and ready to use with Ombrix."))};
        break;
    case LLMProviderID::gemini:
    case LLMProviderID::ombrix:
        // Whether a key is stored already (it opens the key step) is read again.
        loadStoredKeys();
        m_steps = {plain(QStringLiteral("getkey"), tr("Get API key"), StepContentType::apiKeyInstructions),
                   plain(QStringLiteral("enterkey"), tr("Enter API key"), StepContentType::apiKeyInput),
                   info(QStringLiteral("verify"), tr("Test connection"), tr("Test Connection"),
                        tr("Click the button below to verify your API key works with Gemini")),
                   info(QStringLiteral("complete"), tr("Complete"), tr("All set!"),
                        tr("Gemini is now configured and ready to use with Ombrix."))};
        break;
    }
    emit changed();
}

QList<SetupStep> ProviderSetupState::cliSteps(LLMProviderID provider) const
{
    const bool claude = provider == LLMProviderID::claude;
    const QString toolName = claude ? QStringLiteral("Claude Code") : QStringLiteral("Codex CLI");
    const QString providerName = claude ? QStringLiteral("Claude") : QStringLiteral("ChatGPT");
    return {info(QStringLiteral("intro"), tr("Before you begin"), QString(),
                 tr("Ombrix uses %1 through your existing %2 subscription. Install it and sign in on this computer, then "
                    "we'll verify the connection.")
                     .arg(toolName, providerName)),
            plain(QStringLiteral("detect"), tr("Check installations"), StepContentType::cliDetection),
            info(QStringLiteral("test"), tr("Test connection"), tr("Test Connection"),
                 tr("Run a quick test to verify your CLI is working and signed in.")),
            info(QStringLiteral("complete"), tr("Complete"), tr("All set!"),
                 tr("%1 is configured and ready to use with Ombrix.").arg(providerName))};
}

SetupStep ProviderSetupState::currentStep() const
{
    if (m_currentStepIndex >= 0 && m_currentStepIndex < m_steps.size())
        return m_steps.at(m_currentStepIndex);
    return info(QStringLiteral("fallback"), tr("Setup"), tr("Complete"), tr("Setup is complete"));
}

bool ProviderSetupState::canContinue() const
{
    const SetupStep step = currentStep();
    switch (step.contentType) {
    case StepContentType::terminalCommand:
    case StepContentType::modelDownload:
    case StepContentType::apiKeyInstructions:
    case StepContentType::localChoice:
    case StepContentType::localModelInstall:
        return true;
    case StepContentType::information:
        return isTestStepId(step.id) ? m_testSuccessful : true;
    case StepContentType::apiKeyInput: {
        const QString key = withoutWhitespace(m_apiKey);
        if (key.isEmpty())
            return m_hasStoredGeminiAPIKey;
        return key.size() >= kMinimumGeminiKeyLength;
    }
    case StepContentType::cliDetection:
        return isSelectedCLIToolReady();
    }
    return false;
}

bool ProviderSetupState::isLastStep() const { return !m_steps.isEmpty() && m_currentStepIndex == m_steps.size() - 1; }

bool ProviderSetupState::isTestStep() const { return isTestStepId(currentStep().id); }

QString ProviderSetupState::nextButtonText() const
{
    if (m_isSaving)
        return tr("Saving…");
    if (isLastStep())
        return completeSetupText();
    return isTestStep() && !m_testSuccessful ? tr("Test Required") : tr("Next");
}

QString ProviderSetupState::lastStepNotice() const
{
    if (m_steps.isEmpty())
        return QString();
    return tr("Last step, %1. Press %2 to save.").arg(m_steps.constLast().title, completeSetupText());
}

QString ProviderSetupState::savedNotice() const
{
    if (m_steps.isEmpty())
        return QString();
    const SetupStep& last = m_steps.constLast();
    QStringList words;
    for (const QString& text : {last.heading, last.body}) {
        if (!text.trimmed().isEmpty())
            words.append(text.trimmed());
    }
    return words.join(u' ');
}

void ProviderSetupState::showStep(int index)
{
    const bool reachesTheLast = index != m_currentStepIndex && index == m_steps.size() - 1;
    m_currentStepIndex = index;
    emit changed();
    if (reachesTheLast)
        emit lastStepReached(lastStepNotice());
}

void ProviderSetupState::goNext()
{
    if (m_currentStepIndex < m_steps.size() - 1)
        showStep(m_currentStepIndex + 1);
}

void ProviderSetupState::goBack()
{
    if (m_currentStepIndex >= 1)
        showStep(m_currentStepIndex - 1);
}

void ProviderSetupState::navigateToStep(const QString& id)
{
    for (int i = 0; i < m_steps.size(); ++i) {
        if (m_steps.at(i).id != id)
            continue;
        if (isTestStepId(id)) {
            m_hasTestedConnection = false;
            m_testSuccessful = false;
        }
        showStep(i);
        return;
    }
}

void ProviderSetupState::markCurrentStepCompleted()
{
    if (m_currentStepIndex >= 0 && m_currentStepIndex < m_steps.size()) {
        m_steps[m_currentStepIndex].markCompleted();
        emit changed();
    }
}

bool ProviderSetupState::stepLooksCompleted(const QString& id) const
{
    const QString current = currentStepId();
    qsizetype currentIndex = -1;
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        if (currentIndex < 0 && m_steps.at(i).id == current)
            currentIndex = i;
        if (index < 0 && m_steps.at(i).id == id)
            index = i;
    }
    if (currentIndex < 0 || index < 0)
        return false;
    return index < currentIndex || m_steps.at(index).isCompleted;
}

QVariantList ProviderSetupState::stepsVariant() const
{
    QVariantList list;
    for (const SetupStep& step : m_steps)
        list.append(step.toVariant());
    return list;
}

QString ProviderSetupState::configuredProviderIdText() const
{
    return m_configuredProviderID ? llmProviderIDText(*m_configuredProviderID) : QString();
}

QString ProviderSetupState::effectiveProviderIdText() const { return configuredProviderIdText(); }

QString ProviderSetupState::headerTitle() const
{
    switch (m_configuredProviderID.value_or(LLMProviderID::gemini)) {
    case LLMProviderID::ombrix: return QStringLiteral("Ombrix");
    case LLMProviderID::gemini: return tr("Gemini");
    case LLMProviderID::chatGPT: return tr("Connect ChatGPT");
    case LLMProviderID::claude: return tr("Connect Claude");
    case LLMProviderID::openAICompatible: return tr("Connect an AI endpoint");
    case LLMProviderID::local: return tr("Use local AI");
    }
    return {};
}

// MARK: Values

void ProviderSetupState::resetTestFlags()
{
    m_hasTestedConnection = false;
    m_testSuccessful = false;
}

void ProviderSetupState::setApiKey(const QString& key)
{
    if (m_apiKey == key)
        return;
    m_apiKey = key;
    emit changed();
}

void ProviderSetupState::editApiKey(const QString& typed)
{
    const QString cleaned = withoutWhitespace(typed);
    const bool same = cleaned == m_apiKey;
    m_apiKey = cleaned;
    if (!same) {
        m_geminiAPIKeySaveError.reset();
        resetTestFlags();
    }
    emit changed(); // also when only white space was typed: the field shows the cleaned key
}

void ProviderSetupState::clearGeminiAPIKeySaveError()
{
    m_geminiAPIKeySaveError.reset();
    emit changed();
}

void ProviderSetupState::dismissSaveError()
{
    m_saveErrorMessage.reset();
    emit changed();
}

void ProviderSetupState::setHasTestedConnection(bool value)
{
    m_hasTestedConnection = value;
    emit changed();
}

void ProviderSetupState::setTestSuccessful(bool value)
{
    m_testSuccessful = value;
    emit changed();
}

void ProviderSetupState::recordTestResult(bool success)
{
    m_hasTestedConnection = true;
    m_testSuccessful = success;
    emit changed();
}

void ProviderSetupState::clearTestResult()
{
    resetTestFlags();
    emit changed();
}

void ProviderSetupState::setGeminiModel(GeminiModel model)
{
    if (m_geminiModel == model)
        return;
    m_geminiModel = model;
    emit changed();
}

void ProviderSetupState::setGeminiModelID(const QString& id)
{
    if (const auto model = geminiModelFromID(id))
        setGeminiModel(*model);
}

int ProviderSetupState::geminiModelIndex() const { return int(allGeminiModels().indexOf(m_geminiModel)); }

void ProviderSetupState::selectGeminiModelAt(int index)
{
    const QList<GeminiModel> models = allGeminiModels();
    if (index < 0 || index >= models.size() || models.at(index) == m_geminiModel)
        return;
    setGeminiModel(models.at(index));
    persistGeminiModelSelection(QStringLiteral("onboarding_picker"));
}

QStringList ProviderSetupState::geminiModelLabels() const
{
    QStringList labels;
    for (const GeminiModel model : allGeminiModels())
        labels << geminiModelShortLabel(model);
    return labels;
}

void ProviderSetupState::persistGeminiModelSelection(const QString& source)
{
    if (m_geminiModel == m_lastSavedGeminiModel)
        return;
    m_lastSavedGeminiModel = m_geminiModel;
    // The event names the model held when it is sent.
    QMetaObject::invokeMethod(
        this,
        [this, source] {
            capture(QStringLiteral("gemini_model_selected"),
                    {{QStringLiteral("source"), source}, {QStringLiteral("model"), geminiModelID()}});
        },
        Qt::QueuedConnection);
    resetTestFlags();
    emit changed();
}

QString ProviderSetupState::geminiKeyValidation(const QString& key) const
{
    const QString cleaned = withoutWhitespace(key);
    if (cleaned.isEmpty())
        return QStringLiteral("none");
    if (cleaned.size() <= 10)
        return QStringLiteral("invalid");
    return cleaned.size() >= kMinimumGeminiKeyLength ? QStringLiteral("valid") : QStringLiteral("short");
}

QString ProviderSetupState::geminiKeyHint(const QString& key) const
{
    const QString state = geminiKeyValidation(key);
    if (state == QLatin1String("invalid"))
        return tr("API key should be more than 10 characters");
    if (state == QLatin1String("short"))
        return tr("This key is too short: a Gemini API key has at least %1 characters. Paste the whole key to continue.")
            .arg(kMinimumGeminiKeyLength);
    return {};
}

QString ProviderSetupState::geminiModelAdvice() const
{
    // The recommendation names the picker's own models: the default first
    // choice and the last model it falls back to.
    const QList<GeminiModel> models = allGeminiModels();
    return tr("Choose your Gemini model. We recommend %1, with %2 available as a fallback.")
        .arg(geminiModelShortLabel(GeminiModelPreference().primary), geminiModelShortLabel(models.last()));
}

void ProviderSetupState::setLocalBaseURL(const QString& value)
{
    if (m_localBaseURL == value)
        return;
    m_localBaseURL = value;
    resetTestFlags(); // a test counts only for the values it tested
    emit changed();
}

void ProviderSetupState::setLocalModelId(const QString& value)
{
    if (m_localModelId == value)
        return;
    m_localModelId = value;
    resetTestFlags(); // a test counts only for the values it tested
    emit changed();
}

void ProviderSetupState::setLocalAPIKey(const QString& value)
{
    if (m_localAPIKey == value)
        return;
    m_localAPIKey = value;
    resetTestFlags(); // a test counts only for the values it tested
    emit changed();
}

void ProviderSetupState::selectEngine(const QString& engine)
{
    if (const auto chosen = localEngineFromText(engine))
        selectEngine(*chosen);
}

void ProviderSetupState::selectEngine(LocalEngine engine)
{
    m_localEngine = engine;
    resetTestFlags();
    if (engine != LocalEngine::custom)
        m_localBaseURL = localEngineDefaultBaseURL(engine);
    m_localModelId = LocalModelPreferences::defaultModelId(engine);
    capture(QStringLiteral("local_engine_selected"), {{QStringLiteral("engine"), localEngineText(engine)},
                                                       {QStringLiteral("default_model"), m_localModelId},
                                                       {QStringLiteral("has_api_key"), !m_localAPIKey.trimmed().isEmpty()}});
    emit changed();
}

void ProviderSetupState::setOpenAICompatibleBaseURL(const QString& value)
{
    if (m_openAICompatibleBaseURL == value)
        return;
    m_openAICompatibleBaseURL = value;
    resetTestFlags(); // a test counts only for the values it tested
    emit changed();
}

void ProviderSetupState::setOpenAICompatibleModelID(const QString& value)
{
    if (m_openAICompatibleModelID == value)
        return;
    m_openAICompatibleModelID = value;
    resetTestFlags(); // a test counts only for the values it tested
    emit changed();
}

void ProviderSetupState::setOpenAICompatibleAPIKey(const QString& value)
{
    if (m_openAICompatibleAPIKey == value)
        return;
    m_openAICompatibleAPIKey = value;
    resetTestFlags(); // a test counts only for the values it tested
    emit changed();
}

void ProviderSetupState::choosePreset(const QString& preset)
{
    const auto chosen = openAICompatiblePresetFromText(preset);
    if (!chosen || *chosen == m_openAICompatiblePreset)
        return;
    m_openAICompatiblePreset = *chosen;
    if (*chosen == OpenAICompatiblePreset::openRouter)
        m_openAICompatibleBaseURL = OpenAICompatibleConfiguration::openRouterBaseURL();
    resetTestFlags();
    emit changed();
}

// MARK: Command-line agents

void ProviderSetupState::refreshCLIStatuses(const QString& source)
{
    if (m_isCheckingCLIStatus)
        return;
    m_isCheckingCLIStatus = true;
    m_codexStatus = CLIDetectionState::checking();
    m_claudeStatus = CLIDetectionState::checking();
    m_codexReport.reset();
    m_claudeReport.reset();
    emit changed();

    CodexExecutableResolver* resolver = m_services.codexResolver;
    m_cliDetection.start([this, resolver, source](const CancellationToken& token) -> std::function<void()> {
        if (token.isCancelled())
            return {};
        auto codex = std::async(std::launch::async, [resolver] { return CLIDetector::detect(CLITool::codex, resolver); });
        const CLIDetectionReport claude = CLIDetector::detect(CLITool::claude, resolver);
        const CLIDetectionReport codexReport = codex.get();
        // Applied on the GUI thread, only while this state still exists.
        return [this, codexReport, claude, source] {
            m_codexReport = codexReport;
            m_claudeReport = claude;
            m_codexStatus = codexReport.state;
            m_claudeStatus = claude.state;
            m_isCheckingCLIStatus = false;
            ensurePreferredCLIToolIsValid();
            capture(QStringLiteral("chat_cli_detection_checked"),
                    cliDetectionAnalyticsProperties(source, m_preferredCLITool));
            emit changed();
            emit cliDetectionFinished();
        };
    });
}

void ProviderSetupState::ensureCLICheckStarted()
{
    if (m_hasStartedCLICheck)
        return;
    m_hasStartedCLICheck = true;
    refreshCLIStatuses(QStringLiteral("initial"));
}

void ProviderSetupState::selectPreferredCLITool(const QString& tool)
{
    if (const auto chosen = cliToolFromRawValue(tool))
        selectPreferredCLITool(*chosen);
}

void ProviderSetupState::selectPreferredCLITool(CLITool tool)
{
    if (m_preferredCLITool == tool)
        return;
    m_preferredCLITool = tool;
    switchCLIProvider(tool == CLITool::claude ? LLMProviderID::claude : LLMProviderID::chatGPT);
    capture(QStringLiteral("chat_cli_tool_selected"), cliDetectionAnalyticsProperties(QStringLiteral("detection_step"), tool));
    emit changed();
}

void ProviderSetupState::switchCLIProvider(LLMProviderID target)
{
    const auto isCLI = [](LLMProviderID id) { return id == LLMProviderID::chatGPT || id == LLMProviderID::claude; };
    if (!m_configuredProviderID || !isCLI(*m_configuredProviderID) || !isCLI(target) || target == *m_configuredProviderID)
        return;
    m_configuredProviderID = target;
    QList<SetupStep> replacement = cliSteps(target);
    for (qsizetype i = 0; i < m_steps.size() && i < replacement.size(); ++i) {
        if (m_steps.at(i).isCompleted)
            replacement[i].markCompleted();
        m_steps[i] = replacement.at(i);
    }
    resetTestFlags();
}

bool ProviderSetupState::isToolAvailable(CLITool tool) const
{
    return tool == CLITool::codex ? isCLIToolAvailable(m_codexStatus, m_codexReport)
                                  : isCLIToolAvailable(m_claudeStatus, m_claudeReport);
}

bool ProviderSetupState::isSelectedCLIToolReady() const
{
    return m_preferredCLITool && isToolAvailable(*m_preferredCLITool);
}

void ProviderSetupState::ensurePreferredCLIToolIsValid()
{
    if (m_preferredCLITool)
        return;
    if (isToolAvailable(CLITool::codex))
        m_preferredCLITool = CLITool::codex;
    else if (isToolAvailable(CLITool::claude))
        m_preferredCLITool = CLITool::claude;
}

QVariantMap ProviderSetupState::cliDetectionAnalyticsProperties(const QString& source,
                                                                std::optional<CLITool> selectedTool) const
{
    const bool codex = isToolAvailable(CLITool::codex);
    const bool claude = isToolAvailable(CLITool::claude);
    return {{QStringLiteral("source"), source},
            {QStringLiteral("provider_id"),
             m_configuredProviderID ? llmProviderIDText(*m_configuredProviderID) : QStringLiteral("unknown")},
            {QStringLiteral("setup_step"), QStringLiteral("detect")},
            {QStringLiteral("selected_tool"), selectedTool ? cliToolRawValue(*selectedTool) : QStringLiteral("none")},
            {QStringLiteral("selected_tool_available"), selectedTool ? isToolAvailable(*selectedTool) : false},
            {QStringLiteral("codex_available"), codex},
            {QStringLiteral("claude_available"), claude},
            {QStringLiteral("any_cli_available"), codex || claude},
            {QStringLiteral("both_clis_available"), codex && claude},
            {QStringLiteral("available_tool_count"), int(codex) + int(claude)},
            {QStringLiteral("codex_status"), m_codexStatus.analyticsValue()},
            {QStringLiteral("claude_status"), m_claudeStatus.analyticsValue()}};
}

QString ProviderSetupState::preferredCLIToolText() const
{
    return m_preferredCLITool ? cliToolRawValue(*m_preferredCLITool) : QString();
}

void ProviderSetupState::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_services.analytics)
        m_services.analytics->capture(event, properties);
}

// MARK: Saving

void ProviderSetupState::setSaveError(const QString& message)
{
    m_saveErrorMessage = message;
    emit changed();
}

void ProviderSetupState::saveConfiguration(const QString& openedProviderId)
{
    saveConfiguration(llmProviderIDFromText(openedProviderId).value_or(LLMProviderID::gemini));
}

void ProviderSetupState::saveConfiguration(LLMProviderID opened)
{
    if (m_isSaving)
        return;
    m_saveErrorMessage.reset();
    if (!m_testSuccessful) {
        setSaveError(tr("Test this provider successfully before completing setup."));
        emit saveFinished(false, QString());
        return;
    }
    ProviderSetupSaveRequest request;
    request.opened = opened;
    request.provider = effectiveProvider(opened);
    request.geminiAPIKey = m_apiKey;
    request.geminiModel = m_geminiModel;
    request.localEngine = m_localEngine;
    request.localBaseURL = m_localBaseURL;
    request.localModelId = m_localModelId;
    request.localAPIKey = m_localAPIKey;
    request.compatible = {m_openAICompatiblePreset, m_openAICompatibleBaseURL, m_openAICompatibleModelID};
    request.compatibleAPIKey = m_openAICompatibleAPIKey;
    m_isSaving = true;
    emit changed();
    const QString provider = llmProviderIDText(request.provider);
    ProviderSetupSaver::save(*m_services.settings, *m_services.keychain, request, this,
                             [this, opened, provider](ProviderSetupSaveFailure failure) {
                                 if (failure == ProviderSetupSaveFailure::none) {
                                     finishSave(true, provider);
                                     return;
                                 }
                                 const QString message = saveFailureMessage(failure, opened);
                                 if ((failure == ProviderSetupSaveFailure::secretStoreRefused
                                      || failure == ProviderSetupSaveFailure::noSecretService)
                                     && opened == LLMProviderID::gemini)
                                     m_geminiAPIKeySaveError = message;
                                 m_saveErrorMessage = message;
                                 finishSave(false, QString());
                             });
}

QString ProviderSetupState::saveFailureMessage(ProviderSetupSaveFailure failure, LLMProviderID opened)
{
    const QString endpointMessage =
        tr("Ombrix couldn't save this endpoint configuration. Your previous configuration is still active.");
    switch (failure) {
    case ProviderSetupSaveFailure::secretStoreRefused:
        if (opened == LLMProviderID::openAICompatible)
            return endpointMessage;
        return tr("Couldn't save your API key to the system keyring. Please unlock the keyring and try again.");
    case ProviderSetupSaveFailure::noSecretService:
        if (opened == LLMProviderID::openAICompatible)
            return endpointMessage;
        return tr("Couldn't save your API key: no keyring service, such as GNOME Keyring or KWallet, is running. "
                  "Please start one and try again.");
    case ProviderSetupSaveFailure::incompleteEndpoint:
    case ProviderSetupSaveFailure::endpointNotSaved: return endpointMessage;
    case ProviderSetupSaveFailure::setupNotMarked: return tr("Ombrix couldn't finish saving this provider. Please try again.");
    case ProviderSetupSaveFailure::none: break;
    }
    return {};
}

void ProviderSetupState::finishSave(bool saved, const QString& providerId)
{
    m_isSaving = false;
    emit changed();
    emit saveFinished(saved, providerId);
}

void ProviderSetupState::reportRoutingFailure()
{
    setSaveError(tr("The provider is configured, but Ombrix couldn't update your routing. Your previous selection is "
                    "still active."));
}

// MARK: Pages

void ProviderSetupState::openPage(const QString& page)
{
    QUrl url;
    if (page == QLatin1String("googleAIStudio"))
        url = QUrl(QStringLiteral("https://aistudio.google.com/app/apikey"));
    else if (page == QLatin1String("lmStudio"))
        url = QUrl(QStringLiteral("https://lmstudio.ai/"));
    else if (page == QLatin1String("lmStudioModel"))
        url = QUrl(QStringLiteral("https://model.lmstudio.ai/download/lmstudio-community/Qwen3-VL-4B-Instruct-GGUF"));
    else if (const auto tool = cliToolFromRawValue(page))
        url = cliToolInstallURL(*tool);
    if (url.isValid() && !url.isEmpty() && m_services.openURL)
        m_services.openURL(url);
}

void ProviderSetupState::chooseLMStudioAndOpenDownload()
{
    selectEngine(LocalEngine::lmstudio);
    openPage(QStringLiteral("lmStudio"));
}
