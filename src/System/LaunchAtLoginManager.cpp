#include "System/LaunchAtLoginManager.h"

#include "Platform/AutostartEntry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcLaunchAtLogin, "ombrix.launch_at_login")

LaunchAtLoginManager& LaunchAtLoginManager::shared()
{
    static LaunchAtLoginManager* manager = new LaunchAtLoginManager(standardDependencies());
    return *manager;
}

LaunchAtLoginManager::Dependencies LaunchAtLoginManager::standardDependencies()
{
    QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty())
        id = QStringLiteral("ombrix");
    return {AutostartEntry::standardPath(id), QCoreApplication::applicationFilePath()};
}

LaunchAtLoginManager::LaunchAtLoginManager(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    refreshStatusAsync();
}

void LaunchAtLoginManager::bootstrapDefaultPreference()
{
    refreshStatusAsync();
}

void LaunchAtLoginManager::refreshStatus()
{
    apply(readStatus(m_deps.entryPath));
}

void LaunchAtLoginManager::refreshStatusAsync()
{
    QPointer<LaunchAtLoginManager> self(this);
    const QString path = m_deps.entryPath;
    const quint64 changeCount = m_changeCount;
    QThreadPool::globalInstance()->start([self, path, changeCount] {
        const Status status = readStatus(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, status, changeCount] {
                if (!self)
                    return;
                if (self->m_changeCount == changeCount)
                    self->apply(status);
                else
                    self->refreshStatus(); // the entry changed meanwhile: read it again
            },
            Qt::QueuedConnection);
    });
}

LaunchAtLoginManager::Status LaunchAtLoginManager::readStatus(const QString& entryPath)
{
    switch (AutostartEntry::read(entryPath)) {
    case AutostartEntry::State::enabled: return Status::enabled;
    case AutostartEntry::State::unreadable: return Status::notFound;
    case AutostartEntry::State::absent:
    case AutostartEntry::State::disabled: break;
    }
    return Status::notRegistered;
}

QString LaunchAtLoginManager::statusDescription(Status status)
{
    switch (status) {
    case Status::notRegistered: return QStringLiteral("notRegistered");
    case Status::enabled: return QStringLiteral("enabled");
    case Status::requiresApproval: return QStringLiteral("requiresApproval");
    case Status::notFound: break;
    }
    return QStringLiteral("notFound");
}

void LaunchAtLoginManager::apply(Status status)
{
    const bool enabled = status == Status::enabled;
    if (enabled != m_isEnabled) {
        qCDebug(lcLaunchAtLogin, "Launch at login status changed → %s [status=%s]", enabled ? "enabled" : "disabled",
                qPrintable(statusDescription(status)));
    }
    m_isEnabled = enabled;
    emit isEnabledChanged();
    emit refreshed();
}

void LaunchAtLoginManager::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    QString error;
    const bool done = enabled ? AutostartEntry::write(m_deps.entryPath,
                                                      AutostartEntry::contents(QStringLiteral("Ombrix"), m_deps.executable,
                                                                               {}, QStringLiteral("ombrix")),
                                                      &error)
                              : AutostartEntry::remove(m_deps.entryPath, &error);
    if (!done) {
        qCCritical(lcLaunchAtLogin, "Failed to %s launch at login: %s", enabled ? "enable" : "disable",
                   qPrintable(error));
        // A switch bound to the flag falls back to the unchanged value.
        emit isEnabledChanged();
        return;
    }
    m_isEnabled = enabled;
    ++m_changeCount;
    qCInfo(lcLaunchAtLogin, "Launch at login %s successfully", enabled ? "enabled" : "disabled");
    emit isEnabledChanged();
}
