#include "System/ReleaseNotes.h"

#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QVersionNumber>

QVariantMap ReleaseNote::toVariantMap() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("version"), version},
            {QStringLiteral("title"), title},
            {QStringLiteral("highlights"), highlights}};
}

QString WhatsNewConfiguration::currentAppVersion()
{
    return QCoreApplication::applicationVersion();
}

std::optional<ReleaseNote> WhatsNewConfiguration::builtInReleaseNote()
{
    return ReleaseNote{QStringLiteral("0.1.0"), QStringLiteral("0.1.0"), QStringLiteral("Welcome to Ombrix"),
                       {QStringLiteral("Ombrix records your screen and turns your day into a timeline.")}};
}

WhatsNewConfiguration::WhatsNewConfiguration(SettingsStore& settings, QString runningVersion,
                                             std::optional<ReleaseNote> builtInNote)
    : m_settings(settings), m_runningVersion(std::move(runningVersion)), m_note(std::move(builtInNote))
{
}

std::optional<ReleaseNote> WhatsNewConfiguration::pendingReleaseForCurrentBuild() const
{
    if (!m_note)
        return std::nullopt;
    if (QVersionNumber::fromString(m_note->version) > QVersionNumber::fromString(m_runningVersion))
        return std::nullopt;
    const QString lastSeen = m_settings.stringValue(lastSeenVersionKey()).value_or(QString());
    if (lastSeen.isEmpty()) {
        markReleaseAsSeen(m_note->version);
        return std::nullopt;
    }
    if (lastSeen == m_note->version)
        return std::nullopt;
    return m_note;
}

void WhatsNewConfiguration::markReleaseAsSeen(const QString& version) const
{
    m_settings.setString(lastSeenVersionKey(), version);
}
