#include "Views/Timeline/TimelineSpinnerModel.h"

TimelineSpinnerModel::TimelineSpinnerModel(QObject* parent)
    : QObject(parent), m_animation(std::make_unique<TimelineSpinnerAnimation>(m_config))
{
}

void TimelineSpinnerModel::setConfiguration(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    const TimelineSpinnerConfig config
        = name == QLatin1String("statusCard") ? TimelineSpinnerConfig::statusCard() : TimelineSpinnerConfig::reference();
    // Only a configuration that animates differently is computed again.
    if (config.identityKey() != m_config.identityKey()) {
        m_config = config;
        m_animation = std::make_unique<TimelineSpinnerAnimation>(m_config);
    }
    emit configurationChanged();
}

QList<QColor> TimelineSpinnerModel::pixelColors(int keyframe) const
{
    QList<QColor> colours;
    for (int i = 0; i < 9; ++i)
        colours.append(keyframe < 0 ? m_animation->staticPixelColor(i) : m_animation->pixelColor(i, keyframe));
    return colours;
}

QList<QColor> TimelineSpinnerModel::bloomColors(int keyframe) const
{
    QList<QColor> colours;
    for (int i = 0; i < 9; ++i)
        colours.append(keyframe < 0 ? m_animation->staticBloomColor(i) : m_animation->bloomColor(i, keyframe));
    return colours;
}
