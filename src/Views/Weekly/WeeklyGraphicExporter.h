#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QVariant>

#include <functional>

// Saves a weekly card's picture as a PNG where the person chooses. Nothing is
// written without that choice; a failure rings the bell and leaves no file
// (the write goes through a temporary file that only a complete PNG replaces).
class WeeklyGraphicExporter : public QObject {
    Q_OBJECT

public:
    struct Services {
        // The chosen path for a proposed file name; empty when cancelled.
        std::function<QString(const QString& proposedName)> chooseFile;
        std::function<void()> beep;
    };

    explicit WeeklyGraphicExporter(Services services, QObject* parent = nullptr);

    // Asks where to save `picture` (proposing `fileName`) and writes it there;
    // true when written. An empty picture rings the bell without asking.
    Q_INVOKABLE bool save(const QImage& picture, const QString& fileName);
    // What `window` (a window of the picture that is never shown) draws now,
    // as an image; nothing (undefined in QML) when it drew nothing.
    Q_INVOKABLE QVariant drawPicture(QObject* window) const;
    // The card could not be drawn: the bell, nothing asked, nothing written.
    Q_INVOKABLE void pictureFailed();
    // The watermark's top-left corner in a picture of `picture` points for a
    // mark of `mark` points in `corner` ("topLeading", "topTrailing",
    // "bottomLeading", "bottomTrailing"), 14 points in from both edges.
    Q_INVOKABLE QPointF watermarkPosition(const QString& corner, const QSizeF& picture, const QSizeF& mark) const;
    // "Download Weekly workflow as a full-resolution PNG".
    Q_INVOKABLE QString helpText(const QString& title) const;

signals:
    void saved(const QString& path);

private:
    Services m_services;
};
