#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>
#include <QtQml/qqmlregistration.h>

class SettingsStore;

// The time of one review player: the play head and length (changed on every
// display refresh, announced by `timeChanged` for the scrubber alone), the
// speed label and whether it plays. Main thread only.
class TimelineReviewPlaybackTimelineState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A player owns its state.")
    Q_PROPERTY(double currentTime READ currentTime NOTIFY timeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY timeChanged)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY speedLabelChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

public:
    using QObject::QObject;

    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds);
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    QString speedLabel() const { return m_speedLabel; }
    void setSpeedLabel(const QString& label);
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);

signals:
    void timeChanged();
    void speedLabelChanged();
    void isPlayingChanged();

private:
    double m_currentTime = 0;
    double m_duration = 1;
    QString m_speedLabel = QStringLiteral("60x");
    bool m_isPlaying = false;
};

// The frame the frame player shows now, published apart from the time.
class TimelineReviewPlaybackMediaState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A player owns its state.")
    Q_PROPERTY(QImage currentImage READ currentImage NOTIFY currentImageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY currentImageChanged)

public:
    using QObject::QObject;
    QImage currentImage() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    void setCurrentImage(const QImage& image);

signals:
    void currentImageChanged();

private:
    QImage m_image;
};

// The review players' shared speed: the multipliers 1, 2, 3 and 6 (shown as
// 20x, 40x, 60x and 120x), the last one chosen kept in the settings.
namespace TimelineReviewSpeed {
QString settingsKey();
const QList<double>& options();
// The saved multiplier when it is one of the options.
std::optional<double> loadSaved(const SettingsStore* settings);
double savedOrDefault(const SettingsStore* settings);
void save(SettingsStore* settings, double speed);
double next(double speed);
QString label(double speed);
} // namespace TimelineReviewSpeed
