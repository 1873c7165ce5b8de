#pragma once

#include <QObject>
#include <QString>

#include <functional>

class SettingsStore;

// What the application menu's extra commands do; the window's menu shows these
// titles and calls these actions. Main thread only.
class AppCommands : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString resetOnboardingTitle READ resetOnboardingTitle CONSTANT)
    Q_PROPERTY(QString checkForUpdatesTitle READ checkForUpdatesTitle CONSTANT)
    Q_PROPERTY(QString viewReleaseNotesTitle READ viewReleaseNotesTitle CONSTANT)
    Q_PROPERTY(QString simulateDistractionTitle READ simulateDistractionTitle CONSTANT)
    Q_PROPERTY(QString nudgeStyleMenuTitle READ nudgeStyleMenuTitle NOTIFY nudgeStyleMenuTitleChanged)
public:
    struct Dependencies {
        SettingsStore& settings;
        // Lets the application quit for real and quits it.
        std::function<void()> requestTermination;
        // Brings the application to the front.
        std::function<void()> activateApplication;
        std::function<void()> checkForUpdates;
        std::function<void()> simulateDistraction;
    };

    explicit AppCommands(Dependencies dependencies, QObject* parent = nullptr);

    static QString resetOnboardingTitle() { return QStringLiteral("Reset Onboarding"); }
    static QString checkForUpdatesTitle() { return QStringLiteral("Check for Updates…"); }
    static QString viewReleaseNotesTitle() { return QStringLiteral("View Release Notes"); }
    static QString simulateDistractionTitle() { return QStringLiteral("Flow: Simulate Distraction"); }
    // "Flow: Nudge Style — " and the current style's title.
    QString nudgeStyleMenuTitle() const;

    // Forgets that onboarding was done and quits; the next launch starts
    // onboarding at its first step.
    Q_INVOKABLE void resetOnboarding();
    Q_INVOKABLE void checkForUpdates();
    // Brings the application forward and asks for the release notes ("showWhatsNew").
    Q_INVOKABLE void viewReleaseNotes();
    Q_INVOKABLE void simulateDistraction();
    // Moves to the next nudge style: side → top → peek → side.
    Q_INVOKABLE void cycleNudgeStyle();

signals:
    void nudgeStyleMenuTitleChanged();

private:
    Dependencies m_deps;
};
