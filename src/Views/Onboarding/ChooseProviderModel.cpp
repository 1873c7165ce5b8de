#include "Views/Onboarding/ChooseProviderModel.h"

#include "Core/Storage/LLMTypes.h"

#include <QCoreApplication>
#include <QMutex>

namespace {

QMutex probeMutex;
ChooseProviderModel::InstallProbe& probeOverride()
{
    static ChooseProviderModel::InstallProbe probe;
    return probe;
}

ChooseProviderModel::InstallProbe currentProbe()
{
    QMutexLocker lock(&probeMutex);
    if (probeOverride())
        return probeOverride();
    return [](CLITool tool) { return CLIDetector::isInstalled(tool); };
}

QVariantMap rated(const QString& text, const QString& rating)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("rating"), rating}};
}

QString tr(const char* text) { return QCoreApplication::translate("ChooseProviderModel", text); }

QVariantMap column(LLMProviderID id, const QString& title, const QVariantMap& accuracy, const QString& subscription,
                   const QVariantMap& ease, const QString& notes)
{
    return {{QStringLiteral("providerId"), llmProviderIDText(id)},
            {QStringLiteral("title"), title},
            {QStringLiteral("accuracy"), accuracy},
            {QStringLiteral("subscription"), subscription},
            {QStringLiteral("ease"), ease},
            {QStringLiteral("notes"), notes}};
}

} // namespace

ChooseProviderModel::ChooseProviderModel(QObject* parent) : QObject(parent) {}

ChooseProviderModel::~ChooseProviderModel() { cancelInstallProbe(); }

const QVariantList& ChooseProviderModel::providerColumns()
{
    static const QVariantList columns{
        column(LLMProviderID::ombrix, tr("Ombrix"), rated(tr("Best"), QStringLiteral("best")), tr("Ombrix account"),
               rated(tr("Sign in and go"), QStringLiteral("best")), tr("Sync across devices")),
        column(LLMProviderID::chatGPT, tr("ChatGPT"), rated(tr("Best"), QStringLiteral("best")),
               tr("ChatGPT paid subscription"), rated(tr("Install Codex CLI"), QStringLiteral("medium")),
               tr("Uses your ChatGPT subscription and less than 1% of your daily limit.")),
        column(LLMProviderID::claude, tr("Claude"), rated(tr("Best"), QStringLiteral("best")),
               tr("Claude paid subscription"), rated(tr("Install Claude CLI"), QStringLiteral("medium")),
               tr("Uses your Claude subscription and less than 1% of your daily limit.")),
        column(LLMProviderID::gemini, tr("Gemini"), rated(tr("Medium"), QStringLiteral("medium")), tr("Free"),
               rated(tr("API key"), QStringLiteral("medium")), tr("Uses Gemini free tier.")),
        column(LLMProviderID::openAICompatible, tr("OpenRouter / Custom"), rated(tr("Varies"), QStringLiteral("medium")),
               tr("API credits"), rated(tr("API key and model"), QStringLiteral("medium")),
               tr("Uses OpenRouter or any OpenAI-compatible endpoint.")),
        column(LLMProviderID::local, tr("Local AI"), rated(tr("Decent"), QStringLiteral("basic")), tr("Free"),
               rated(tr("Extensive setup"), QStringLiteral("basic")),
               tr("Requires 16GB+ RAM, 4GB free disk space, a recent graphics card preferred")),
    };
    return columns;
}

QString ChooseProviderModel::unavailableNote()
{
    return tr("Not available in this build");
}

QVariantList ChooseProviderModel::providers() const
{
    QVariantList columns;
    for (const QVariant& entry : providerColumns()) {
        QVariantMap column = entry.toMap();
        const bool available = m_hostedServiceAvailable
            || column.value(QStringLiteral("providerId")).toString() != llmProviderIDText(LLMProviderID::ombrix);
        column.insert(QStringLiteral("available"), available);
        column.insert(QStringLiteral("unavailableNote"), available ? QString() : unavailableNote());
        columns.append(column);
    }
    return columns;
}

void ChooseProviderModel::setHostedServiceAvailable(bool available)
{
    if (m_hostedServiceAvailable == available)
        return;
    m_hostedServiceAvailable = available;
    emit availabilityChanged();
}

QVariantMap ChooseProviderModel::easeValue(const QString& providerId) const
{
    const auto id = llmProviderIDFromText(providerId);
    if ((id == LLMProviderID::claude && m_isClaudeCLIInstalled) || (id == LLMProviderID::chatGPT && m_isCodexCLIInstalled))
        return rated(tr("CLI installed"), QStringLiteral("best"));
    for (const QVariant& entry : providerColumns()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("providerId")).toString() == providerId)
            return map.value(QStringLiteral("ease")).toMap();
    }
    return {};
}

QVariantMap ChooseProviderModel::easeValues() const
{
    QVariantMap values;
    for (const QVariant& entry : providerColumns()) {
        const QString id = entry.toMap().value(QStringLiteral("providerId")).toString();
        values.insert(id, easeValue(id));
    }
    return values;
}

void ChooseProviderModel::startInstallProbe()
{
    const InstallProbe probe = currentProbe();
    m_probeRunner.run(
        [probe] {
            // One after the other: each may wait on a login shell for seconds.
            const bool codex = probe(CLITool::codex);
            const bool claude = probe(CLITool::claude);
            return std::pair{codex, claude};
        },
        [this](std::pair<bool, bool> installed) {
            m_isCodexCLIInstalled = installed.first;
            m_isClaudeCLIInstalled = installed.second;
            emit installStateChanged();
            emit installProbeFinished();
        });
}

void ChooseProviderModel::cancelInstallProbe() { m_probeRunner.cancel(); }

void ChooseProviderModel::setInstallProbe(InstallProbe probe)
{
    QMutexLocker lock(&probeMutex);
    probeOverride() = std::move(probe);
}
