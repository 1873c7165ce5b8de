#pragma once

#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QVideoFrame>

#include <memory>
#include <QtQml/qqmlregistration.h>

class QVideoSink;
Q_MOC_INCLUDE(<QVideoSink>)

// Where a video frame of `frameSize` goes in an item's `bounds`: the part of
// the frame shown (`source`, in frame pixels) and where it is drawn
// (`target`, in item coordinates).
struct VideoPlacement {
    QRectF source;
    QRectF target;
};

// A media player's picture drawn by the scene graph itself, so that it shows
// on every Qt Quick back end, the software renderer included. A MediaPlayer
// draws into it through `player.videoOutput = item` (its `videoSink()`).
//
// Frames arrive on the player's thread: each is turned into an image there
// (while the item is shown) and only the newest one is handed to the GUI
// thread, which never makes the player wait. An empty frame (the player
// stopped or lost its source) clears the picture; a paused player's last
// frame stays. While the item is hidden, or its window is, it keeps no
// image and no texture, and shows the player's newest frame again when it
// is shown.
class VideoPictureItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoPicture)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
    // The frame's own area, (0, 0, width, height) in frame pixels; empty
    // while there is no frame.
    Q_PROPERTY(QRectF sourceRect READ sourceRect NOTIFY sourceRectChanged)

public:
    // The values of Qt's aspect ratio modes, as VideoOutput has them.
    enum FillMode { Stretch = Qt::IgnoreAspectRatio, PreserveAspectFit = Qt::KeepAspectRatio,
                    PreserveAspectCrop = Qt::KeepAspectRatioByExpanding };
    Q_ENUM(FillMode)

    explicit VideoPictureItem(QQuickItem* parent = nullptr);
    ~VideoPictureItem() override;

    Q_INVOKABLE QVideoSink* videoSink() const { return m_sink; }
    // Forgets the frame shown (for a player that was taken away).
    Q_INVOKABLE void clear();

    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);
    QRectF sourceRect() const { return m_sourceRect; }

    static VideoPlacement place(QSizeF frameSize, QRectF bounds, FillMode mode);
    // The frame as an RGB image, turned upright; null for an empty frame or a
    // layout that cannot be read.
    static QImage frameImage(const QVideoFrame& frame);

signals:
    void fillModeChanged();
    void sourceRectChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    struct Exchange;

    void takeFrame();
    void refreshShown();
    void showImage(const QImage& image);

    QVideoSink* m_sink = nullptr;
    std::shared_ptr<Exchange> m_exchange;
    QMetaObject::Connection m_windowVisibility;
    FillMode m_fillMode = PreserveAspectFit;
    QRectF m_sourceRect;
    // The image shown, and whether the scene graph has it as a texture yet.
    QImage m_image;
    bool m_textureStale = false;
    bool m_shown = false;
};
