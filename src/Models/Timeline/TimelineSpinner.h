#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <array>

// The look of the thinking spinner: a 3 × 3 grid of rounded pixels across
// which a glowing diagonal wave runs, with a fading trail, spill-over onto
// neighbours and a bloom on top. Lengths in points, colours sRGB 0…1.
struct TimelineSpinnerConfig {
    using Rgb = std::array<double, 3>;

    double cycleDuration = 1.5;
    double bandWidth = 0.5;
    double trailDecay = 0.94;
    double wavePower = 2.2;
    double amplify = 4.0;
    double threshold = 1.0;
    double blurTight = 0.5;
    double gainTight = 0.5;
    double neighborBoost = 0.8;
    double pixelSize = 8;
    double gap = 3;
    double cornerRadius = 2;
    double minOpacity = 0.03;
    Rgb colorDim{0.239, 0.102, 0.02};
    Rgb colorMid{0.878, 0.471, 0.188};
    Rgb colorHot{1.0, 0.624, 0.353};
    double initialOpacity = 0.04;

    static TimelineSpinnerConfig reference() { return {}; }
    // The configuration of both timeline status cards.
    static TimelineSpinnerConfig statusCard();

    double sideLength() const { return pixelSize * 3 + gap * 2; }
    // Every number to six decimals, joined by "|": equal keys animate alike.
    QString identityKey() const;
};

// The spinner's animation, computed once per configuration: for each of the
// nine pixels (row-major), its value at each of frames + 1 evenly spaced
// moments of one loop, and the colours of the pixel and of its bloom.
class TimelineSpinnerAnimation {
public:
    explicit TimelineSpinnerAnimation(const TimelineSpinnerConfig& config);

    int frameCount() const { return m_frames; }
    // frameCount() + 1 values per pixel.
    const QList<double>& values(int pixel) const { return m_values.at(pixel); }

    QColor pixelColor(int pixel, int keyframe) const;
    QColor bloomColor(int pixel, int keyframe) const;
    // The still frame shown when the spinner does not animate.
    QColor staticPixelColor(int pixel) const;
    QColor staticBloomColor(int pixel) const;

    // The colour of a value: dim to middle below 0.45, middle to hot above.
    static QColor color(double value, double alpha, const TimelineSpinnerConfig& config);
    static double bloomAlpha(double value, const TimelineSpinnerConfig& config);
    static double staticValue(int pixel);

private:
    TimelineSpinnerConfig m_config;
    int m_frames = 1;
    std::array<QList<double>, 9> m_values;
};
