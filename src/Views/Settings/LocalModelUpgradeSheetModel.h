#pragma once

#include "Core/AI/Local/LocalEngine.h"
#include "Core/AI/Local/LocalModelPreset.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What the local-model upgrade sheet works on while it is open: the runtime
// chosen, the address, model and key to test, and whether the upgrade was
// handed on. Nothing is stored; the first passed test emits upgradeSucceeded
// once with the values exactly as they stand. GUI thread only.
class LocalModelUpgradeSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedEngine READ selectedEngineText WRITE setSelectedEngineText NOTIFY changed)
    Q_PROPERTY(QString candidateBaseURL MEMBER m_candidateBaseURL NOTIFY changed)
    Q_PROPERTY(QString candidateModelId MEMBER m_candidateModelId NOTIFY changed)
    Q_PROPERTY(QString candidateAPIKey MEMBER m_candidateAPIKey NOTIFY changed)
    Q_PROPERTY(bool didApplyUpgrade READ didApplyUpgrade NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString footnote READ footnote CONSTANT)
    Q_PROPERTY(QStringList highlightBullets READ highlightBullets CONSTANT)
    Q_PROPERTY(QVariantMap instructions READ instructions NOTIFY changed)
    Q_PROPERTY(QString basePlaceholder READ basePlaceholder NOTIFY changed)
    Q_PROPERTY(QString modelPlaceholder READ modelPlaceholder NOTIFY changed)

public:
    // A sheet for the recommended preset, started from nothing (Ollama's
    // address); start() gives it the values in use.
    explicit LocalModelUpgradeSheetModel(QObject* parent = nullptr);
    LocalModelUpgradeSheetModel(LocalModelPreset preset, LocalEngine initialEngine, const QString& initialBaseURL,
                                const QString& initialModelId, const QString& initialAPIKey, QObject* parent = nullptr);

    LocalEngine selectedEngine() const { return m_selectedEngine; }
    void setSelectedEngine(LocalEngine engine);
    QString selectedEngineText() const { return localEngineText(m_selectedEngine); }
    void setSelectedEngineText(const QString& text);
    QString candidateBaseURL() const { return m_candidateBaseURL; }
    QString candidateModelId() const { return m_candidateModelId; }
    QString candidateAPIKey() const { return m_candidateAPIKey; }
    QString initialModelId() const { return m_initialModelId; }
    bool didApplyUpgrade() const { return m_didApplyUpgrade; }

    QString title() const;
    QString footnote() const;
    QStringList highlightBullets() const;
    // The install steps of the selected engine (a custom server gets
    // Ollama's): title, subtitle, bullets and, when present, commandTitle,
    // commandSubtitle, command, buttonTitle, buttonURL, note.
    QVariantMap instructions() const;
    QString basePlaceholder() const { return localEngineDefaultBaseURL(m_selectedEngine); }
    QString modelPlaceholder() const { return LocalModelPresets::modelId(m_preset, m_selectedEngine); }

    // The starting values: the engine in use (text), its address (its
    // default when empty), the preset's model id for it, the key in use.
    Q_INVOKABLE void start(const QString& engine, const QString& baseURL, const QString& modelId, const QString& apiKey);
    // A finished connection test.
    Q_INVOKABLE void testCompleted(bool success);
    Q_INVOKABLE bool openDownload();

signals:
    void changed();
    void upgradeSucceeded(const QString& engine, const QString& baseURL, const QString& modelId, const QString& apiKey);

private:
    void begin(LocalEngine engine, const QString& baseURL, const QString& modelId, const QString& apiKey);

    LocalModelPreset m_preset;
    QString m_initialModelId;
    LocalEngine m_selectedEngine;
    QString m_candidateBaseURL;
    QString m_candidateModelId;
    QString m_candidateAPIKey;
    bool m_didApplyUpgrade = false;
};
