#pragma once

#include "Core/ProviderSetup/CLIDetection.h"
#include "Platform/LatestResultRunner.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <QtQml/qqmlregistration.h>

// What the choose-provider step shows: one column per way of running the
// analysis, each with its ratings and whether it can be chosen (the hosted
// column only where the build has a hosted service), and whether the Codex
// and Claude command-line tools are installed (found in the background each
// time the step comes on screen). The step stores nothing; the flow acts on
// the choice.
class ChooseProviderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{providerId, title, accuracy: {text, rating}, subscription, ease: {text, rating}, notes,
    //   available, unavailableNote}]
    Q_PROPERTY(QVariantList providers READ providers NOTIFY availabilityChanged)
    Q_PROPERTY(bool hostedServiceAvailable READ hostedServiceAvailable WRITE setHostedServiceAvailable NOTIFY
                   availabilityChanged)
    Q_PROPERTY(bool isCodexCLIInstalled READ isCodexCLIInstalled NOTIFY installStateChanged)
    Q_PROPERTY(bool isClaudeCLIInstalled READ isClaudeCLIInstalled NOTIFY installStateChanged)
    // The "Ease of set up" value of every column by provider id.
    Q_PROPERTY(QVariantMap easeValues READ easeValues NOTIFY installStateChanged)

public:
    // Whether a tool is installed; blocks its thread (never the GUI thread).
    using InstallProbe = std::function<bool(CLITool)>;

    explicit ChooseProviderModel(QObject* parent = nullptr);
    ~ChooseProviderModel() override;

    // The six columns in order, built once per process.
    static const QVariantList& providerColumns();
    // The columns with whether each can be chosen here.
    QVariantList providers() const;
    bool hostedServiceAvailable() const { return m_hostedServiceAvailable; }
    void setHostedServiceAvailable(bool available);
    static QString unavailableNote();
    bool isCodexCLIInstalled() const { return m_isCodexCLIInstalled; }
    bool isClaudeCLIInstalled() const { return m_isClaudeCLIInstalled; }

    // The "Ease of set up" value of a column: "CLI installed" (best) for the
    // ChatGPT and Claude columns once their tool was found, else the column's own.
    Q_INVOKABLE QVariantMap easeValue(const QString& providerId) const;
    QVariantMap easeValues() const;

    // The step came on screen: asks codex, then claude, off the GUI thread.
    Q_INVOKABLE void startInstallProbe();
    // The step left the screen: an answer still on its way changes nothing.
    Q_INVOKABLE void cancelInstallProbe();

    // Replaces the detector for every model (tests); empty restores it.
    static void setInstallProbe(InstallProbe probe);

signals:
    void installStateChanged();
    void availabilityChanged();
    // Both answers have arrived (tests and views may wait on it).
    void installProbeFinished();

private:
    LatestResultRunner m_probeRunner;
    bool m_isCodexCLIInstalled = false;
    bool m_isClaudeCLIInstalled = false;
    bool m_hostedServiceAvailable = true;
};
