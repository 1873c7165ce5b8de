#include "Models/Timeline/TimelineSpinner.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kStaticValues[9] = {0.06, 0.12, 0.2, 0.12, 0.2, 0.36, 0.2, 0.36, 0.58};
} // namespace

TimelineSpinnerConfig TimelineSpinnerConfig::statusCard()
{
    TimelineSpinnerConfig config;
    config.gap = 1.0;
    config.colorDim = {0.263, 0.365, 0.592};
    config.colorMid = {0.722, 0.518, 0.737};
    config.colorHot = {0.965, 0.745, 0.455};
    return config;
}

QString TimelineSpinnerConfig::identityKey() const
{
    QList<double> numbers{cycleDuration, bandWidth, trailDecay, wavePower, amplify, threshold, blurTight, gainTight,
                          neighborBoost, pixelSize, gap, cornerRadius, minOpacity};
    for (const Rgb* colour : {&colorDim, &colorMid, &colorHot})
        numbers.append({(*colour)[0], (*colour)[1], (*colour)[2]});
    numbers.append(initialOpacity);
    QStringList parts;
    for (const double number : numbers)
        parts.append(QString::asprintf("%.6f", number));
    return parts.join(QLatin1Char('|'));
}

TimelineSpinnerAnimation::TimelineSpinnerAnimation(const TimelineSpinnerConfig& config) : m_config(config)
{
    m_frames = std::max(1, int(std::round(config.cycleDuration * 60)));
    double phase[9];
    QList<int> neighbours[9];
    for (int i = 0; i < 9; ++i) {
        const int row = i / 3, column = i % 3;
        phase[i] = (row + column) * 0.25;
        if (column > 0)
            neighbours[i].append(i - 1);
        if (column < 2)
            neighbours[i].append(i + 1);
        if (row > 0)
            neighbours[i].append(i - 3);
        if (row < 2)
            neighbours[i].append(i + 3);
    }
    const double decay = std::pow(config.trailDecay, config.cycleDuration / m_frames * 1000 / 16);
    double energy[9] = {};
    double value[9];
    std::fill(std::begin(value), std::end(value), config.initialOpacity);

    auto step = [&](int frame) {
        const double t = double(frame) / m_frames;
        for (int i = 0; i < 9; ++i) {
            double d = std::abs(phase[i] - t);
            if (d > 0.5)
                d = 1 - d;
            const double wave = std::pow(std::max(1 - d / config.bandWidth, 0.0), config.wavePower);
            energy[i] = std::max(wave, decay * energy[i]);
        }
        for (int i = 0; i < 9; ++i) {
            double sum = 0;
            for (const int n : neighbours[i])
                sum += energy[n];
            const double mean = sum / neighbours[i].size();
            value[i] = std::max(std::min(1.0, energy[i] + config.neighborBoost * std::sqrt(energy[i] * mean)), config.minOpacity);
        }
    };

    for (int loop = 0; loop < 3; ++loop) {
        for (int frame = 0; frame < m_frames; ++frame)
            step(frame);
    }
    for (QList<double>& list : m_values)
        list.reserve(m_frames + 1);
    for (int k = 0; k <= m_frames; ++k) {
        step(k % m_frames);
        for (int i = 0; i < 9; ++i)
            m_values[i].append(value[i]);
    }
}

QColor TimelineSpinnerAnimation::color(double value, double alpha, const TimelineSpinnerConfig& config)
{
    const TimelineSpinnerConfig::Rgb* from = &config.colorDim;
    const TimelineSpinnerConfig::Rgb* to = &config.colorMid;
    double u = value / 0.45;
    if (value >= 0.45) {
        from = &config.colorMid;
        to = &config.colorHot;
        u = (value - 0.45) / 0.55;
    }
    auto mix = [&](int c) { return float(std::clamp((*from)[c] + ((*to)[c] - (*from)[c]) * u, 0.0, 1.0)); };
    return QColor::fromRgbF(mix(0), mix(1), mix(2), float(std::clamp(alpha, 0.0, 1.0)));
}

double TimelineSpinnerAnimation::bloomAlpha(double value, const TimelineSpinnerConfig& config)
{
    const double b = value * config.amplify - config.threshold;
    return b > 0 ? std::min(b * config.gainTight, 1.0) : 0.0;
}

double TimelineSpinnerAnimation::staticValue(int pixel)
{
    return kStaticValues[std::clamp(pixel, 0, 8)];
}

QColor TimelineSpinnerAnimation::pixelColor(int pixel, int keyframe) const
{
    const double v = m_values.at(pixel).at(std::clamp(keyframe, 0, m_frames));
    return color(v, v, m_config);
}

QColor TimelineSpinnerAnimation::bloomColor(int pixel, int keyframe) const
{
    const double v = m_values.at(pixel).at(std::clamp(keyframe, 0, m_frames));
    return color(v, bloomAlpha(v, m_config), m_config);
}

QColor TimelineSpinnerAnimation::staticPixelColor(int pixel) const
{
    const double v = staticValue(pixel);
    return color(v, v, m_config);
}

QColor TimelineSpinnerAnimation::staticBloomColor(int pixel) const
{
    const double v = staticValue(pixel);
    return color(v, bloomAlpha(v, m_config), m_config);
}
