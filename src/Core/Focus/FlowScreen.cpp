#include "Core/Focus/FlowScreen.h"

#include "Core/Recording/RecordingPrivacy.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ScreenCapturer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace FlowScreen {

std::optional<QString> captureJPEG(ScreenCapturer& capturer, const SettingsStore& settings, const QString& path, int height,
                                   double quality)
{
    const std::optional<ShareableContent> content = capturer.shareableContent();
    if (!content)
        return QStringLiteral("Screen content unavailable");
    if (content->displays.isEmpty())
        return QStringLiteral("No display available for capture");
    CaptureDisplay display = content->displays.first();
    for (const CaptureDisplay& candidate : content->displays)
        if (candidate.isPrimary)
            display = candidate;
    QImage image = capturer.grabDisplay(display);
    if (image.isNull())
        return QStringLiteral("No display available for capture");
    // Blocked applications never reach the model.
    QSet<QString> blocked;
    for (const CaptureApplication& app : RecordingPrivacyPreferences::blockedScreenCaptureApplications(*content, settings))
        blocked.insert(app.identifier);
    if (!blocked.isEmpty()) {
        QPainter painter(&image);
        const double scale = double(image.width()) / std::max(display.frame.width(), 1);
        for (const CaptureWindow& window : content->windows)
            if (blocked.contains(window.application.identifier)) {
                const QRectF frame = window.frame.translated(-display.frame.topLeft());
                painter.fillRect(QRectF(frame.topLeft() * scale, frame.size() * scale), Qt::black);
            }
    }
    const int width = static_cast<int>(double(image.width()) / std::max(image.height(), 1) * height);
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100));
    if (!writer.write(scaled))
        return QStringLiteral("JPEG conversion failed");
    return std::nullopt;
}

std::optional<QString> iconDataURL(const QString& key, const QString& iconFile)
{
    if (const auto cached = FlowSessionTimeline::cachedIcon(key))
        return cached;
    const QImage icon(iconFile);
    if (icon.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG"))
        return std::nullopt;
    const QString url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    FlowSessionTimeline::cacheIcon(key, url);
    return url;
}

FlowSessionTimeline::FrontApp frontmostApp(ScreenCapturer& capturer)
{
    const std::optional<CaptureApplication> app = capturer.frontmostApplication();
    if (!app || (app->pid != 0 && app->pid == QCoreApplication::applicationPid())
        || app->identifier.compare(QStringLiteral("ombrix"), Qt::CaseInsensitive) == 0)
        return {};
    FlowSessionTimeline::FrontApp front;
    front.bundleId = app->identifier.isEmpty() ? std::nullopt : std::optional(app->identifier);
    front.name = app->name;
    static DesktopEntriesCache entries;
    if (const DesktopEntry* entry = entries.entries().matchWindowClass(app->identifier)) {
        const QString key = front.bundleId.value_or(front.name.value_or(QString()));
        front.iconURL = iconDataURL(key, DesktopEntries::iconFile(entry->icon));
    }
    return front;
}

} // namespace FlowScreen
