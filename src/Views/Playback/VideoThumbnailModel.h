#pragma once

#include <QImage>
#include <QObject>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <QtQml/qqmlregistration.h>

// The still of a card's timelapse that its thumbnail shows, made by the video
// thumbnail service at the thumbnail's size: asked for when the thumbnail
// appears, when the video changes (the old still goes at once) and when its
// width changes (not its height). Only the newest request's result is
// shown, whatever order results come back in. Main thread only.
class VideoThumbnailModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString videoURL READ videoURL WRITE setVideoURL NOTIFY videoURLChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY sizeChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY sizeChanged)
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    using Completion = std::function<void(std::optional<QImage>)>;
    using Fetcher = std::function<void(const QString& videoURL, QSizeF targetSize, Completion)>;

    explicit VideoThumbnailModel(QObject* parent = nullptr);
    // The service's shared instance unless a test sets another.
    static void setDefaultFetcher(Fetcher fetcher);
    void setFetcher(Fetcher fetcher) { m_fetch = std::move(fetcher); }

    QString videoURL() const { return m_videoURL; }
    void setVideoURL(const QString& url);
    double width() const { return m_size.width(); }
    void setWidth(double width);
    double height() const { return m_size.height(); }
    void setHeight(double height);
    QImage image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    int requestCount() const { return m_requestId; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void videoURLChanged();
    void sizeChanged();
    void imageChanged();

private:
    void fetch();

    Fetcher m_fetch;
    QString m_videoURL;
    QSizeF m_size;
    QImage m_image;
    int m_requestId = 0;
    bool m_complete = false;
};
