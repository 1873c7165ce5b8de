#pragma once

#include <QDateTime>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The window's one expanded video: a card's timelapse that a thumbnail hands
// over so that the overlay over the whole window plays it, its video area
// growing out of the thumbnail's frame. The overlay draws nothing until the
// state is visible. Main thread only.
class VideoExpansionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY changed)
    Q_PROPERTY(QString videoURL READ videoURL NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasTitle READ hasTitle NOTIFY changed)
    Q_PROPERTY(QDateTime startTime READ startTime NOTIFY changed)
    Q_PROPERTY(QDateTime endTime READ endTime NOTIFY changed)
    Q_PROPERTY(QRectF thumbnailFrame READ thumbnailFrame NOTIFY changed)
    Q_PROPERTY(QSizeF containerSize READ containerSize NOTIFY changed)
    Q_PROPERTY(bool isHoveringVideo READ isHoveringVideo WRITE setHoveringVideo NOTIFY hoveringChanged)
    Q_PROPERTY(QString heroId READ heroId NOTIFY changed)
    Q_PROPERTY(AnimationPhase animationPhase READ animationPhase NOTIFY changed)
    // Derived for the overlay.
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY changed)
    Q_PROPERTY(QString heroIdentity READ heroIdentity NOTIFY changed)
    Q_PROPERTY(QUrl scrubberURL READ scrubberURL NOTIFY changed)
    Q_PROPERTY(bool showsHeader READ showsHeader NOTIFY changed)
    Q_PROPERTY(QString timeRange READ timeRange NOTIFY changed)
    Q_PROPERTY(double scrimOpacity READ scrimOpacity NOTIFY changed)
    Q_PROPERTY(double headerOpacity READ headerOpacity NOTIFY changed)
    Q_PROPERTY(double headerOffset READ headerOffset NOTIFY changed)
    Q_PROPERTY(double scrubberOpacity READ scrubberOpacity NOTIFY changed)
    Q_PROPERTY(double scrubberOffset READ scrubberOffset NOTIFY changed)
    Q_PROPERTY(QSizeF cardSize READ cardSize NOTIFY changed)

public:
    enum class AnimationPhase { collapsed, lifting, flying, expanded, collapsing };
    Q_ENUM(AnimationPhase)

    struct Appearance {
        double scrimOpacity;
        double headerOpacity;
        double headerOffset;
        double scrubberOpacity;
        double scrubberOffset;
    };
    static Appearance appearance(AnimationPhase phase);

    explicit VideoExpansionState(QObject* parent = nullptr);

    bool isExpanded() const { return m_isExpanded; }
    QString videoURL() const { return m_videoURL; }
    QString title() const { return m_title.value_or(QString()); }
    bool hasTitle() const { return m_title.has_value(); }
    QDateTime startTime() const { return m_startTime; }
    QDateTime endTime() const { return m_endTime; }
    QRectF thumbnailFrame() const { return m_thumbnailFrame; }
    QSizeF containerSize() const { return m_containerSize; }
    bool isHoveringVideo() const { return m_isHoveringVideo; }
    void setHoveringVideo(bool hovering);
    QString heroId() const { return m_heroId; }
    AnimationPhase animationPhase() const { return m_phase; }

    bool isVisible() const { return m_isExpanded || m_phase == AnimationPhase::collapsing; }
    // The video area's hero: the stored one, else the one of the video.
    QString heroIdentity() const;
    // "file://" + the path unless it already is one; invalid when it does not parse.
    QUrl scrubberURL() const;
    // A header needs a title or both ends of the span.
    bool showsHeader() const;
    // "9:05 AM to 9:20 AM", empty unless both ends are known.
    QString timeRange() const;
    double scrimOpacity() const { return appearance(m_phase).scrimOpacity; }
    double headerOpacity() const { return appearance(m_phase).headerOpacity; }
    double headerOffset() const { return appearance(m_phase).headerOffset; }
    double scrubberOpacity() const { return appearance(m_phase).scrubberOpacity; }
    double scrubberOffset() const { return appearance(m_phase).scrubberOffset; }
    // Nine tenths of the container each way.
    QSizeF cardSize() const { return m_containerSize * 0.9; }

    static QString heroIdentity(const QString& videoURL) { return QStringLiteral("heroVideo_") + videoURL; }

    // `title` empty means none. The overlay animates the change.
    void expand(const QString& videoURL, const std::optional<QString>& title, const QDateTime& startTime,
                const QDateTime& endTime, QRectF thumbnailFrame, QSizeF containerSize);
    Q_INVOKABLE void expand(const QString& videoURL, const QString& title, const QDateTime& startTime,
                            const QDateTime& endTime, QRectF thumbnailFrame, QSizeF containerSize);
    Q_INVOKABLE void collapse();

signals:
    void changed();
    void hoveringChanged();

private:
    bool m_isExpanded = false;
    QString m_videoURL;
    std::optional<QString> m_title;
    QDateTime m_startTime;
    QDateTime m_endTime;
    QRectF m_thumbnailFrame;
    QSizeF m_containerSize;
    bool m_isHoveringVideo = false;
    QString m_heroId;
    AnimationPhase m_phase = AnimationPhase::collapsed;
};
