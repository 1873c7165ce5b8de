#pragma once

#include "Core/AgentAccess/AgentsDashboardHost.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class SettingsStore;

// What the Agents tab shows: the onboarding page until the person has opened
// the dashboard once, then the dashboard page or, while there is none, a
// start-up panel with the progress or the failure.
class AgentsTabModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AgentsDashboardHost* host READ host CONSTANT)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString onboardingTitle READ onboardingTitle NOTIFY stateChanged)
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted NOTIFY stateChanged)
    Q_PROPERTY(QString downloadNote READ downloadNote CONSTANT)
    Q_PROPERTY(QString nodeDownloadUrl READ nodeDownloadUrl CONSTANT)

public:
    static const QString kOnboardingKey;

    using Capture = std::function<void(const QString& event)>;
    // `capture` sends the tab's own analytics event (the analytics service when none).
    AgentsTabModel(AgentsDashboardHost& host, SettingsStore& settings, Capture capture = {}, QObject* parent = nullptr);

    AgentsDashboardHost* host() const { return m_host; }
    bool onboardingCompleted() const;
    // "unconfigured", or the onboarding's "introduction", "failed", "ready",
    // "preparing", or after it "page", "panelFailed", "panelStarting".
    QString state() const;
    QString onboardingTitle() const;
    QString downloadNote() const;
    QString nodeDownloadUrl() const { return QStringLiteral("https://nodejs.org/en/download"); }

    // The script that sets the page's dark flag.
    Q_INVOKABLE static QString darkFlagScript(bool dark);

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void setUp();
    Q_INVOKABLE void tryAgain();          // the onboarding's retry
    Q_INVOKABLE void retryFromPanel();    // the start-up panel's retry, counted
    Q_INVOKABLE void openAgents();
    Q_INVOKABLE void openNodeDownload();

signals:
    void stateChanged();

private:
    AgentsDashboardHost* m_host;
    SettingsStore& m_settings;
    Capture m_capture;
    bool m_setupStarted = false;
};
