#pragma once

#include "Views/Review/TimelineReviewLegacyPlayerModel.h"
#include "Views/Review/TimelineReviewPlayerModel.h"
#include "Models/Timeline/TimelineActivity.h"
#include "Views/Review/TimelineReviewServices.h"
#include "Utilities/TextTrimming.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// One card of the review: the activity it shows with its texts, its still,
// and the two players (frames, or the saved timelapse when timelapses are
// kept and the card has one). Only the current card plays and takes input.
// Main thread only.
class TimelineReviewCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The review overlay makes its cards.")
    Q_PROPERTY(QString activityId READ activityId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString summaryText READ summaryText CONSTANT)
    Q_PROPERTY(QString category READ category CONSTANT)
    Q_PROPERTY(QColor categoryColor READ categoryColor CONSTANT)
    Q_PROPERTY(QString timeRangeText READ timeRangeText CONSTANT)
    Q_PROPERTY(QDateTime startTime READ startTime CONSTANT)
    Q_PROPERTY(QDateTime endTime READ endTime CONSTANT)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool usingVideoPlayer READ usingVideoPlayer NOTIFY playbackModeChanged)
    Q_PROPERTY(QImage previewImage READ previewImage NOTIFY previewImageChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewImageChanged)
    Q_PROPERTY(QObject* player READ playerObject CONSTANT)
    Q_PROPERTY(QObject* legacyPlayer READ legacyPlayerObject CONSTANT)
    Q_PROPERTY(QObject* activeTimeline READ activeTimeline NOTIFY playbackModeChanged)

public:
    TimelineReviewCardModel(const TimelineActivity& activity, QColor categoryColor, const TimelineReviewServices& services,
                            double scale, QObject* parent = nullptr);

    const TimelineActivity& activity() const { return m_activity; }
    QString activityId() const { return m_activity.id; }
    // As laid out: a stored text may be of any length.
    QString title() const { return elidedTitle(m_activity.title); }
    QString summaryText() const { return elidedBody(m_activity.summary.trimmed()); }
    QString category() const { return elidedTitle(m_activity.category); }
    QColor categoryColor() const { return m_categoryColor; }
    QString timeRangeText() const;
    QDateTime startTime() const { return m_activity.startTime; }
    QDateTime endTime() const { return m_activity.endTime; }
    QString progressText() const { return m_progressText; }
    void setProgressText(const QString& text);
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    bool usesSavedTimelapse() const;
    bool usingVideoPlayer() const { return usesSavedTimelapse() && m_legacy.hasPlayer(); }
    QImage previewImage() const { return m_preview; }
    bool hasPreview() const { return !m_preview.isNull(); }
    TimelineReviewPlayerModel& player() { return m_player; }
    TimelineReviewLegacyPlayerModel& legacyPlayer() { return m_legacy; }
    QObject* playerObject() { return &m_player; }
    QObject* legacyPlayerObject() { return &m_legacy; }
    QObject* activeTimeline();

    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void cycleSpeed();
    Q_INVOKABLE void beginScrub();
    Q_INVOKABLE void updateScrub(double progress);
    Q_INVOKABLE void endScrub();

    // Chooses frames or the timelapse and starts or stops playing.
    void syncPlaybackMode();
    static QSizeF previewSize() { return {340, 220}; }

signals:
    void progressTextChanged();
    void isActiveChanged();
    void playbackModeChanged();
    void previewImageChanged();

private:
    void loadPreviewIfNeeded();
    void setPreview(const QImage& image);
    ReviewPlaybackSpan span() const;

    TimelineActivity m_activity;
    QColor m_categoryColor;
    TimelineReviewServices m_services;
    TimelineReviewScreenshotSource m_source;
    TimelineReviewPlayerModel m_player;
    TimelineReviewLegacyPlayerModel m_legacy;
    QString m_progressText;
    bool m_isActive = false;
    bool m_savedTimelapses = false;
    QImage m_preview;
    int m_previewRequestId = 0;
    bool m_wasPlayingBeforeScrub = false;
};
