#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The process's notification centre for the named events that cross
// subsystems. Posting is allowed from any thread; the signals are emitted on
// the main thread.
class AppNotifications : public QObject {
    Q_OBJECT

public:
    static AppNotifications& shared();

    // The names of the application notifications.
    static QString analyticsPreferenceChangedName() { return QStringLiteral("analyticsPreferenceChanged"); }
    static QString showWhatsNewName() { return QStringLiteral("showWhatsNew"); }
    static QString navigateToDailyName() { return QStringLiteral("navigateToDaily"); }
    static QString navigateToSupportName() { return QStringLiteral("navigateToSupport"); }
    static QString navigateToWeeklyName() { return QStringLiteral("navigateToWeekly"); }
    static QString timelineDataUpdatedName() { return QStringLiteral("timelineDataUpdated"); }
    static QString showTimelineFailureToastName() { return QStringLiteral("showTimelineFailureToast"); }
    static QString showScreenRecordingPermissionNoticeName() { return QStringLiteral("showScreenRecordingPermissionNotice"); }
    static QString showRecordingStorageNoticeName() { return QStringLiteral("showRecordingStorageNotice"); }
    static QString openProvidersSettingsName() { return QStringLiteral("openProvidersSettings"); }
    static QString openAccountSettingsName() { return QStringLiteral("openAccountSettings"); }
    static QString navigateToFlowName() { return QStringLiteral("navigateToFlow"); }
    // An outside agent changed or deleted a timeline card through the bridge.
    static QString timelineCardUpdatedExternallyName() { return QStringLiteral("timelineCardUpdatedExternally"); }

    // Emits the signal of that name (and `posted`) on the main thread.
    void post(const QString& name, const QVariantMap& userInfo = {});

signals:
    void posted(const QString& name, const QVariantMap& userInfo);
    void showTimelineFailureToast(const QVariantMap& userInfo);
    void timelineDataUpdated(const QVariantMap& userInfo);

private:
    AppNotifications() = default;
    void deliver(const QString& name, const QVariantMap& userInfo);
};
