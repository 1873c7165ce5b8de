#pragma once

#include <QQuickImageProvider>

// "image://appicon/<desktop file path, percent-encoded>": the icon its
// desktop entry names (a theme icon or a file), or the generic application
// icon when there is no entry or no such icon.
class AppIconImageProvider : public QQuickImageProvider {
public:
    AppIconImageProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};
