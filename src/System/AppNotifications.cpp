#include "System/AppNotifications.h"

#include "System/MainQueue.h"

#include <QCoreApplication>

AppNotifications& AppNotifications::shared()
{
    static AppNotifications* centre = [] {
        auto* created = new AppNotifications;
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *centre;
}

void AppNotifications::post(const QString& name, const QVariantMap& userInfo)
{
    MainQueue::async([this, name, userInfo] { deliver(name, userInfo); });
}

void AppNotifications::deliver(const QString& name, const QVariantMap& userInfo)
{
    if (name == showTimelineFailureToastName())
        emit showTimelineFailureToast(userInfo);
    else if (name == timelineDataUpdatedName())
        emit timelineDataUpdated(userInfo);
    emit posted(name, userInfo);
}
