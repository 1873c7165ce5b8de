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
    // The result of a check for updates the person asked for, shown in the window.
    Q_PROPERTY(bool showsUpdateResult READ showsUpdateResult NOTIFY updateResultChanged)
    Q_PROPERTY(QString updateResultText READ updateResultText NOTIFY updateResultChanged)
    Q_PROPERTY(QString updateResultDetail READ updateResultDetail NOTIFY updateResultChanged)
    Q_PROPERTY(bool updateResultCanShowFolder READ updateResultCanShowFolder NOTIFY updateResultChanged)
public:
    struct Dependencies {
        SettingsStore& settings;
        // Lets the application quit for real and quits it.
        std::function<void()> requestTermination;
        // Brings the application to the front.
        std::function<void()> activateApplication;
        std::function<void()> checkForUpdates;
        std::function<void()> simulateDistraction;
        // Opens the folder that holds the verified download.
        std::function<void()> showDownloadedUpdate;
    };

    explicit AppCommands(Dependencies dependencies, QObject* parent = nullptr);

    static QString resetOnboardingTitle() { return QStringLiteral("Reset Onboarding"); }
    static QString checkForUpdatesTitle() { return QStringLiteral("Check for Updates…"); }
    static QString viewReleaseNotesTitle() { return QStringLiteral("View Release Notes"); }
    static QString simulateDistractionTitle() { return QStringLiteral("Flow: Simulate Distraction"); }
    // "Flow: Nudge Style — " and the current style's title.
    QString nudgeStyleMenuTitle() const;
    // How the menu writes an action's shortcut ("Ctrl+Q", "Shift+Ctrl+N"):
    // the shortcut as text or as a key sequence; empty for none.
    Q_INVOKABLE static QString shortcutText(const QVariant& shortcut);

    // Forgets that onboarding was done and quits; the next launch starts
    // onboarding at its first step.
    Q_INVOKABLE void resetOnboarding();
    Q_INVOKABLE void checkForUpdates();
    // Brings the application forward and asks for the release notes ("showWhatsNew").
    Q_INVOKABLE void viewReleaseNotes();
    Q_INVOKABLE void simulateDistraction();
    // Moves to the next nudge style: side → top → peek → side.
    Q_INVOKABLE void cycleNudgeStyle();

    // A finished check the person asked for: its status, and where a verified
    // download lies when there is an update.
    void presentUpdateResult(const QString& status, bool updateAvailable, const QString& downloadFolder);
    bool showsUpdateResult() const { return m_showsUpdateResult; }
    QString updateResultText() const { return m_updateResultText; }
    QString updateResultDetail() const { return m_updateResultDetail; }
    bool updateResultCanShowFolder() const { return m_updateResultCanShowFolder; }
    Q_INVOKABLE void dismissUpdateResult();
    // "Show in Folder": opens the download's folder and closes the result.
    Q_INVOKABLE void showUpdateFolder();

signals:
    void nudgeStyleMenuTitleChanged();
    void updateResultChanged();

private:
    Dependencies m_deps;
    bool m_showsUpdateResult = false;
    QString m_updateResultText;
    QString m_updateResultDetail;
    bool m_updateResultCanShowFolder = false;
};
