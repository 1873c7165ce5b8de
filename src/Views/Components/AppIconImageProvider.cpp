#include "Views/Components/AppIconImageProvider.h"

#include "Platform/DesktopEntries.h"

#include <QFileInfo>
#include <QIcon>
#include <QUrl>

AppIconImageProvider::AppIconImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QPixmap AppIconImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    const int side = requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : 64;
    QIcon icon;
    const QString path = QUrl::fromPercentEncoding(id.toUtf8());
    if (!path.isEmpty()) {
        if (const std::optional<DesktopEntry> entry = DesktopEntries::readFile(path); entry && !entry->icon.isEmpty()) {
            icon = QFileInfo(entry->icon).isAbsolute() ? QIcon(entry->icon) : QIcon::fromTheme(entry->icon);
        }
    }
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(side, side);
    if (pixmap.isNull()) {
        // No icon theme at all: a plain rounded tile.
        pixmap = QPixmap(side, side);
        pixmap.fill(QColor(0, 0, 0, 30));
    }
    if (size)
        *size = pixmap.size();
    return pixmap;
}
