#pragma once

#include "Models/Timeline/TimelineSpinner.h"

#include <QColor>
#include <QObject>

#include <memory>
#include <QtQml/qqmlregistration.h>

// The thinking spinner's animation for QML: the colours of the nine pixels
// and of their bloom at each keyframe of one loop, computed once per
// configuration. The status cards use the configuration "statusCard"; any
// other name gives the reference look.
class TimelineSpinnerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString configuration READ configuration WRITE setConfiguration NOTIFY configurationChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY configurationChanged)
    Q_PROPERTY(double cycleDuration READ cycleDuration NOTIFY configurationChanged)
    Q_PROPERTY(double pixelSize READ pixelSize NOTIFY configurationChanged)
    Q_PROPERTY(double gap READ gap NOTIFY configurationChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY configurationChanged)
    Q_PROPERTY(double sideLength READ sideLength NOTIFY configurationChanged)
    Q_PROPERTY(double blurRadius READ blurRadius NOTIFY configurationChanged)
    Q_PROPERTY(QString identityKey READ identityKey NOTIFY configurationChanged)
public:
    explicit TimelineSpinnerModel(QObject* parent = nullptr);

    QString configuration() const { return m_name; }
    void setConfiguration(const QString& name);
    int frameCount() const { return m_animation->frameCount(); }
    double cycleDuration() const { return m_config.cycleDuration; }
    double pixelSize() const { return m_config.pixelSize; }
    double gap() const { return m_config.gap; }
    double cornerRadius() const { return m_config.cornerRadius; }
    double sideLength() const { return m_config.sideLength(); }
    double blurRadius() const { return m_config.blurTight; }
    QString identityKey() const { return m_config.identityKey(); }

    // Nine colours, row-major, at a keyframe (0…frameCount); a negative
    // keyframe gives the still frame shown while the spinner does not animate.
    QList<QColor> pixelColors(int keyframe) const;
    QList<QColor> bloomColors(int keyframe) const;

signals:
    void configurationChanged();

private:
    QString m_name;
    TimelineSpinnerConfig m_config;
    std::unique_ptr<TimelineSpinnerAnimation> m_animation;
};
