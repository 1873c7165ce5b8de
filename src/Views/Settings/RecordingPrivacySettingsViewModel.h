#pragma once

#include "Platform/LatestResultRunner.h"
#include "Core/Recording/RecordingPrivacy.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>

class AnalyticsService;
class SettingsStore;

// The Privacy tab's model: the installed applications (scanned once, off the
// GUI thread), the search over them, and the list of applications kept out
// of the recording ("recordingPrivacyBlockedApplicationIdentifiers"), which
// the recorder reads at every capture. It only edits that list.
class RecordingPrivacySettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(bool isLoadingApplications READ isLoadingApplications NOTIFY changed)
    Q_PROPERTY(QString bodyState READ bodyState NOTIFY changed)
    Q_PROPERTY(QVariantList filteredApplications READ filteredApplicationItems NOTIFY changed)
    Q_PROPERTY(QVariantList blockedApplications READ blockedApplicationItems NOTIFY changed)
    Q_PROPERTY(QString shownCountText READ shownCountText NOTIFY changed)
    Q_PROPERTY(QString blockedCountText READ blockedCountText NOTIFY changed)
    Q_PROPERTY(bool hasBlockedApplications READ hasBlockedApplications NOTIFY changed)
    // Why nothing but placeholders is stored, where the session gives no
    // window list and the list is not empty; empty otherwise.
    Q_PROPERTY(QString sessionNotice READ sessionNotice NOTIFY changed)

public:
    struct Dependencies {
        SettingsStore* settings = nullptr;
        AnalyticsService* analytics = nullptr;
        // The scan of installed applications; run on a worker thread.
        std::function<QList<RecordingPrivacyApplication>()> scanApplications;
        // Whether the session lets Ombrix see which applications are on
        // screen; false on Wayland when not given.
        std::function<bool()> sessionListsWindows;
    };

    explicit RecordingPrivacySettingsViewModel(Dependencies deps, QObject* parent = nullptr);

    QString searchText() const { return m_searchText; }
    QString sessionNotice() const;
    void setSearchText(const QString& text);
    bool isLoadingApplications() const { return m_isLoading; }
    const QList<RecordingPrivacyApplication>& installedApplications() const { return m_installed; }
    const QStringList& blockedIdentifiers() const { return m_blocked; }

    QList<RecordingPrivacyApplication> filteredApplications() const;
    QList<RecordingPrivacyApplication> blockedApplications() const;
    bool isBlocked(const QString& bundleIdentifier) const;
    // "loading", "empty" (no match) or "grid".
    QString bodyState() const;
    QString shownCountText() const;
    QString blockedCountText() const;
    bool hasBlockedApplications() const { return !m_blocked.isEmpty(); }
    // For the view: {name, bundleIdentifier, iconSource, isBlocked}.
    QVariantList filteredApplicationItems() const;
    QVariantList blockedApplicationItems() const;

    // "photo-editor_pro" of "com.acme.photo-editor_pro" as "Photo Editor Pro".
    static QString displayNameForMissingIdentifier(const QString& identifier);
    // The image the views ask for: the desktop entry's icon, or a generic one.
    static QString iconSource(const RecordingPrivacyApplication& app);

    Q_INVOKABLE void handleOnAppear() { loadInstalledApplicationsIfNeeded(); }
    Q_INVOKABLE void loadInstalledApplicationsIfNeeded();
    Q_INVOKABLE void toggleBlocked(const QString& bundleIdentifier);
    Q_INVOKABLE void addBlockedIdentifier(const QString& identifier);
    Q_INVOKABLE void removeBlockedApplication(const QString& bundleIdentifier);
    Q_INVOKABLE void clearBlockedApplications();
    // A drop on the tray: a desktop file (its application's id) or else
    // plain text taken as an identifier. False when it carries neither.
    Q_INVOKABLE bool handleApplicationDrop(const QStringList& texts, const QList<QUrl>& urls);

signals:
    void changed();

private:
    void saveBlockedIdentifiers();
    QVariantMap item(const RecordingPrivacyApplication& app) const;

    Dependencies m_deps;
    QString m_searchText;
    QList<RecordingPrivacyApplication> m_installed;
    QStringList m_blocked;
    bool m_isLoading = false;
    LatestResultRunner m_scan;
};
