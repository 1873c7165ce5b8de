#include "Views/Settings/RecordingPrivacySettingsViewModel.h"

#include "Platform/DesktopEntries.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

namespace {

QString normalized(const QString& identifier)
{
    return RecordingPrivacyPreferences::normalizedIdentifier(identifier).value_or(QString());
}

// The id of the application a desktop file describes; empty when it is none.
QString desktopFileIdentifier(const QUrl& url)
{
    if (!url.isLocalFile() || !url.toLocalFile().endsWith(QLatin1String(".desktop")))
        return {};
    const std::optional<DesktopEntry> entry = DesktopEntries::readFile(url.toLocalFile());
    return entry ? entry->id : QString();
}

} // namespace

RecordingPrivacySettingsViewModel::RecordingPrivacySettingsViewModel(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.scanApplications)
        m_deps.scanApplications = [] { return RecordingPrivacyPreferences::installedApplications(); };
    if (!m_deps.sessionListsWindows)
        m_deps.sessionListsWindows = [] { return !ScreenCapturer::isWaylandSession(); };
    if (m_deps.settings)
        m_blocked = RecordingPrivacyPreferences::blockedApplicationIdentifiers(*m_deps.settings);
}

void RecordingPrivacySettingsViewModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit changed();
}

QList<RecordingPrivacyApplication> RecordingPrivacySettingsViewModel::filteredApplications() const
{
    const QString query = m_searchText.trimmed().toLower();
    if (query.isEmpty())
        return m_installed;
    QList<RecordingPrivacyApplication> result;
    for (const RecordingPrivacyApplication& app : m_installed)
        if (app.name.toLower().contains(query) || app.bundleIdentifier.toLower().contains(query))
            result.append(app);
    return result;
}

QList<RecordingPrivacyApplication> RecordingPrivacySettingsViewModel::blockedApplications() const
{
    QHash<QString, const RecordingPrivacyApplication*> byIdentifier;
    for (const RecordingPrivacyApplication& app : m_installed) {
        const QString key = normalized(app.bundleIdentifier);
        if (!byIdentifier.contains(key))
            byIdentifier.insert(key, &app);
    }
    QList<RecordingPrivacyApplication> result;
    for (const QString& identifier : m_blocked) {
        if (const auto* app = byIdentifier.value(normalized(identifier)))
            result.append(*app);
        else
            result.append({displayNameForMissingIdentifier(identifier), identifier, std::nullopt});
    }
    return result;
}

bool RecordingPrivacySettingsViewModel::isBlocked(const QString& bundleIdentifier) const
{
    const QString key = normalized(bundleIdentifier);
    if (key.isEmpty())
        return false;
    for (const QString& identifier : m_blocked)
        if (normalized(identifier) == key)
            return true;
    return false;
}

QString RecordingPrivacySettingsViewModel::bodyState() const
{
    if (m_isLoading && m_installed.isEmpty())
        return QStringLiteral("loading");
    return filteredApplications().isEmpty() ? QStringLiteral("empty") : QStringLiteral("grid");
}

QString RecordingPrivacySettingsViewModel::shownCountText() const
{
    if (m_isLoading)
        return tr("Loading apps...");
    return tr("%1 shown").arg(filteredApplications().size());
}

QString RecordingPrivacySettingsViewModel::blockedCountText() const { return tr("%1 blocked").arg(m_blocked.size()); }

QString RecordingPrivacySettingsViewModel::displayNameForMissingIdentifier(const QString& identifier)
{
    const QStringList parts = identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return identifier;
    QString last = parts.last();
    last.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words = last.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString& word : words)
        word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString RecordingPrivacySettingsViewModel::iconSource(const RecordingPrivacyApplication& app)
{
    return QStringLiteral("image://appicon/")
        + QString::fromUtf8(QUrl::toPercentEncoding(app.appURL.value_or(QString())));
}

QVariantMap RecordingPrivacySettingsViewModel::item(const RecordingPrivacyApplication& app) const
{
    return {{QStringLiteral("name"), app.name},
            {QStringLiteral("bundleIdentifier"), app.bundleIdentifier},
            {QStringLiteral("iconSource"), iconSource(app)},
            {QStringLiteral("isBlocked"), isBlocked(app.bundleIdentifier)}};
}

QVariantList RecordingPrivacySettingsViewModel::filteredApplicationItems() const
{
    QVariantList list;
    for (const RecordingPrivacyApplication& app : filteredApplications())
        list.append(item(app));
    return list;
}

QVariantList RecordingPrivacySettingsViewModel::blockedApplicationItems() const
{
    QVariantList list;
    for (const RecordingPrivacyApplication& app : blockedApplications())
        list.append(item(app));
    return list;
}

void RecordingPrivacySettingsViewModel::loadInstalledApplicationsIfNeeded()
{
    if (!m_installed.isEmpty() || m_isLoading)
        return;
    m_isLoading = true;
    emit changed();
    // The scan holds this model until it ends (the results arrive even when
    // the panel has gone, and are then dropped with it).
    m_scan.run(m_deps.scanApplications, [this](const QList<RecordingPrivacyApplication>& apps) {
        if (m_deps.settings)
            RecordingPrivacyPreferences::seedDefaultSecretApplicationsIfNeeded(apps, *m_deps.settings);
        m_installed = apps;
        if (m_deps.settings)
            m_blocked = RecordingPrivacyPreferences::blockedApplicationIdentifiers(*m_deps.settings);
        m_isLoading = false;
        emit changed();
    });
}

void RecordingPrivacySettingsViewModel::toggleBlocked(const QString& bundleIdentifier)
{
    if (isBlocked(bundleIdentifier))
        removeBlockedApplication(bundleIdentifier);
    else
        addBlockedIdentifier(bundleIdentifier);
}

void RecordingPrivacySettingsViewModel::addBlockedIdentifier(const QString& identifier)
{
    const QString key = normalized(identifier);
    if (key.isEmpty() || isBlocked(key))
        return;
    m_blocked.append(key);
    saveBlockedIdentifiers();
}

void RecordingPrivacySettingsViewModel::removeBlockedApplication(const QString& bundleIdentifier)
{
    const QString key = normalized(bundleIdentifier);
    m_blocked.removeIf([&key](const QString& identifier) { return normalized(identifier) == key; });
    saveBlockedIdentifiers();
}

void RecordingPrivacySettingsViewModel::clearBlockedApplications()
{
    if (m_blocked.isEmpty())
        return;
    m_blocked.clear();
    saveBlockedIdentifiers();
}

bool RecordingPrivacySettingsViewModel::handleApplicationDrop(const QStringList& texts, const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (const QString id = desktopFileIdentifier(url); !id.isEmpty()) {
            addBlockedIdentifier(id);
            return true;
        }
    }
    for (const QString& text : texts) {
        if (text.isNull())
            continue;
        // A desktop file dragged as its address.
        const QUrl asUrl(text.trimmed());
        const QString id = asUrl.isLocalFile() ? desktopFileIdentifier(asUrl) : QString();
        addBlockedIdentifier(id.isEmpty() ? text : id);
        return true;
    }
    return false;
}

void RecordingPrivacySettingsViewModel::saveBlockedIdentifiers()
{
    if (m_deps.settings) {
        RecordingPrivacyPreferences::saveBlockedApplicationIdentifiers(m_blocked, *m_deps.settings);
        m_blocked = RecordingPrivacyPreferences::blockedApplicationIdentifiers(*m_deps.settings);
    }
    emit changed();
    if (m_deps.analytics)
        m_deps.analytics->capture(QStringLiteral("recording_privacy_rules_saved"),
                                  {{QStringLiteral("blocked_app_count"), int(m_blocked.size())}});
}

QString RecordingPrivacySettingsViewModel::sessionNotice() const
{
    if (!hasBlockedApplications() || m_deps.sessionListsWindows())
        return {};
    return tr("This session does not tell Ombrix which apps are on screen, so while this list has apps Ombrix saves a "
              "placeholder instead of every screenshot. Clear the list to record the screen again.");
}
