#include "Views/Settings/LocalModelUpgradeSheetModel.h"

#include "Platform/DesktopOpener.h"

LocalModelUpgradeSheetModel::LocalModelUpgradeSheetModel(LocalModelPreset preset, LocalEngine initialEngine,
                                                         const QString& initialBaseURL, const QString& initialModelId,
                                                         const QString& initialAPIKey, QObject* parent)
    : QObject(parent),
      m_preset(preset),
      m_initialModelId(initialModelId),
      m_selectedEngine(initialEngine),
      m_candidateBaseURL(initialBaseURL.isEmpty() ? localEngineDefaultBaseURL(initialEngine) : initialBaseURL),
      m_candidateModelId(LocalModelPresets::modelId(preset, initialEngine)),
      m_candidateAPIKey(initialAPIKey)
{
}

void LocalModelUpgradeSheetModel::setSelectedEngine(LocalEngine engine)
{
    if (engine == m_selectedEngine)
        return;
    m_selectedEngine = engine;
    m_candidateModelId = LocalModelPresets::modelId(m_preset, engine);
    if (engine != LocalEngine::custom) {
        // A known server starts from its own address, without a key.
        m_candidateBaseURL = localEngineDefaultBaseURL(engine);
        m_candidateAPIKey.clear();
    }
    emit changed();
}

void LocalModelUpgradeSheetModel::setSelectedEngineText(const QString& text)
{
    if (const std::optional<LocalEngine> engine = localEngineFromText(text))
        setSelectedEngine(*engine);
}

QString LocalModelUpgradeSheetModel::title() const
{
    return tr("Upgrade to %1").arg(LocalModelPresets::displayName(m_preset));
}

QString LocalModelUpgradeSheetModel::footnote() const
{
    return tr("Once the test succeeds, Ombrix updates your settings to %1 automatically.")
        .arg(LocalModelPresets::displayName(m_preset));
}

QStringList LocalModelUpgradeSheetModel::highlightBullets() const
{
    return LocalModelPresets::highlightBullets(m_preset);
}

QVariantMap LocalModelUpgradeSheetModel::instructions() const
{
    const LocalEngine engine = m_selectedEngine == LocalEngine::custom ? LocalEngine::ollama : m_selectedEngine;
    const LocalModelInstructionSet set = LocalModelPresets::instructions(m_preset, engine);
    QVariantMap map{{QStringLiteral("title"), set.title},
                    {QStringLiteral("subtitle"), set.subtitle},
                    {QStringLiteral("bullets"), set.bullets}};
    if (set.commandTitle && set.commandSubtitle && set.command) {
        map.insert(QStringLiteral("commandTitle"), *set.commandTitle);
        map.insert(QStringLiteral("commandSubtitle"), *set.commandSubtitle);
        map.insert(QStringLiteral("command"), *set.command);
    }
    if (set.buttonTitle && set.buttonURL) {
        map.insert(QStringLiteral("buttonTitle"), *set.buttonTitle);
        map.insert(QStringLiteral("buttonURL"), set.buttonURL->toString());
    }
    if (set.note)
        map.insert(QStringLiteral("note"), *set.note);
    return map;
}

void LocalModelUpgradeSheetModel::testCompleted(bool success)
{
    if (!success || m_didApplyUpgrade)
        return;
    m_didApplyUpgrade = true;
    emit changed();
    emit upgradeSucceeded(localEngineText(m_selectedEngine), m_candidateBaseURL, m_candidateModelId, m_candidateAPIKey);
}

bool LocalModelUpgradeSheetModel::openDownload()
{
    const QString url = instructions().value(QStringLiteral("buttonURL")).toString();
    return !url.isEmpty() && DesktopOpener::open(QUrl(url));
}
