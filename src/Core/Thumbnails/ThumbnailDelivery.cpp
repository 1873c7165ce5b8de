#include "Core/Thumbnails/ThumbnailDelivery.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace ThumbnailDelivery {

void onMainThread(std::function<void()> work)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    else
        work();
}

double mainScreenScale()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->devicePixelRatio();
    return 2.0;
}

} // namespace ThumbnailDelivery
