#pragma once

#include "Core/Storage/Screenshot.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class SlideshowCaptureSource;

// The filmstrip under a player: as many tiles as cover its width, their
// images (captures of the slideshow, or frames of a video file), the play
// head's place, the time chip and the time a press seeks to. The strip is
// asked for again when the tile count changes.
class ScrubberModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Either the captures of the inspector's slideshow, or a video's path.
    Q_PROPERTY(QObject* captures READ captures WRITE setCaptures NOTIFY sourceChanged)
    Q_PROPERTY(QString videoPath READ videoPath WRITE setVideoPath NOTIFY sourceChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(QDateTime absoluteStart MEMBER m_start NOTIFY sourceChanged)
    Q_PROPERTY(QDateTime absoluteEnd MEMBER m_end NOTIFY sourceChanged)
    Q_PROPERTY(int tileCount READ tileCount NOTIFY layoutChanged)
    Q_PROPERTY(double innerWidth READ innerWidth NOTIFY layoutChanged)
    Q_PROPERTY(double tileWidth READ tileWidth CONSTANT)
    Q_PROPERTY(QVariantList images READ images NOTIFY imagesChanged)

public:
    explicit ScrubberModel(QObject* parent = nullptr);

    QObject* captures() const { return m_captures; }
    // An object that is no SlideshowCaptureSource gives no captures.
    void setCaptures(QObject* captures);
    QString videoPath() const { return m_videoPath; }
    void setVideoPath(const QString& path);
    double width() const { return m_width; }
    void setWidth(double width);
    int tileCount() const;
    double innerWidth() const;
    double tileWidth() const;
    QVariantList images() const { return m_images; }

    Q_INVOKABLE double playheadX(double time, double duration) const;
    Q_INVOKABLE double seekTime(double x, double duration) const;
    Q_INVOKABLE QString timeLabel(double time, double duration) const;

signals:
    void sourceChanged();
    void layoutChanged();
    void imagesChanged();

private:
    void generateIfNeeded();

    QPointer<QObject> m_captures;
    QString m_videoPath;
    double m_width = 0;
    QDateTime m_start;
    QDateTime m_end;
    int m_generatedCount = 0;
    QVariantList m_images;
};
