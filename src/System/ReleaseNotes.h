#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class SettingsStore;

// An embedded post of a social network, with what its fallback card shows.
struct ReleaseNoteSocialPreview {
    QString authorName;
    QString authorHandle;
    QString dateText;
    QString body;
    QString url;
    bool operator==(const ReleaseNoteSocialPreview&) const = default;
};

// The agents beta sign-up: its heading, paragraph and the line after the highlights.
struct ReleaseNoteBetaSignup {
    QString title;
    QString description;
    QString followUp;
    bool operator==(const ReleaseNoteBetaSignup&) const = default;
};

// A call to action: heading, paragraph, button caption and the address it opens.
struct ReleaseNoteCTA {
    QString title;
    QString description;
    QString buttonTitle;
    QString url;
    bool operator==(const ReleaseNoteCTA&) const = default;
};

// The repository star block's heading and paragraph.
struct ReleaseNoteGitHubStar {
    QString title;
    QString description;
    bool operator==(const ReleaseNoteGitHubStar&) const = default;
};

// A release note shown in the "What's new" sheet. Each optional section is
// left out of the sheet when it is absent.
struct ReleaseNote {
    QString id;
    QString version;
    QString title;
    QStringList highlights;
    std::optional<ReleaseNoteSocialPreview> socialPreview;
    std::optional<QString> previewIntro;
    QStringList previewImageNames;
    std::optional<ReleaseNoteBetaSignup> betaSignup;
    std::optional<ReleaseNoteCTA> cta;
    std::optional<ReleaseNoteGitHubStar> githubStar;
    bool showsWeeklyFeedbackSurvey = false;

    // The paragraph after the social preview, trimmed; empty when there is none.
    QString trimmedPreviewIntro() const { return previewIntro.value_or(QString()).trimmed(); }

    QVariantMap toVariantMap() const; // for the sheet's view
    bool operator==(const ReleaseNote&) const = default;
};

// Which release note to show, and which was seen, through "lastSeenWhatsNewVersion".
class WhatsNewConfiguration {
public:
    static QString lastSeenVersionKey() { return QStringLiteral("lastSeenWhatsNewVersion"); }

    // The running application's version (the application object's version), or "".
    static QString currentAppVersion();
    // The version this build was made as.
    static QString buildVersion();
    // The release note built into this build: it announces the build's own version.
    static std::optional<ReleaseNote> builtInReleaseNote();

    // Dotted numeric versions compared piece by piece, a missing piece counting
    // as 0. Empty pieces and pieces that are not whole decimal numbers are
    // dropped (so "2.6.0-beta" reads as 2.6). Equal versions, and two texts
    // without any number, compare as true.
    static bool isVersionLessThanOrEqual(const QString& a, const QString& b);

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
