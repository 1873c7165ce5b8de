#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class SettingsStore;

// A release note shown in the "What's new" sheet.
struct ReleaseNote {
    QString id;
    QString version;
    QString title;
    QStringList highlights;

    QVariantMap toVariantMap() const; // for the sheet's view
    bool operator==(const ReleaseNote&) const = default;
};

// Which release note to show, and which was seen, through "lastSeenWhatsNewVersion".
class WhatsNewConfiguration {
public:
    static QString lastSeenVersionKey() { return QStringLiteral("lastSeenWhatsNewVersion"); }

    // The running application's version (the application object's version), or "".
    static QString currentAppVersion();
    // The release note built into this build.
    static std::optional<ReleaseNote> builtInReleaseNote();

    explicit WhatsNewConfiguration(SettingsStore& settings, QString runningVersion = currentAppVersion(),
                                   std::optional<ReleaseNote> builtInNote = builtInReleaseNote());

    QString runningVersion() const { return m_runningVersion; }

    // The built-in note when its version is not above the running version and
    // differs from a non-empty last-seen version. On a first run (nothing seen)
    // the note's version is stored as seen and nothing is returned.
    std::optional<ReleaseNote> pendingReleaseForCurrentBuild() const;
    std::optional<ReleaseNote> latestRelease() const { return m_note; }
    void markReleaseAsSeen(const QString& version) const;

private:
    SettingsStore& m_settings;
    QString m_runningVersion;
    std::optional<ReleaseNote> m_note;
};
