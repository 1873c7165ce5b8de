#include "Utilities/FaviconContrast.h"

#include <QCache>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace FaviconContrast {

namespace {
constexpr int kSide = 24;

double linearised(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
} // namespace

double luminance(double r, double g, double b)
{
    return 0.2126 * linearised(r) + 0.7152 * linearised(g) + 0.0722 * linearised(b);
}

double readableFraction(const QList<double>& luminances, double against)
{
    if (luminances.isEmpty())
        return 0;
    const auto readable = std::count_if(luminances.begin(), luminances.end(), [against](double l) {
        return (std::max(l, against) + 0.05) / (std::min(l, against) + 0.05) >= 3;
    });
    return double(readable) / double(luminances.size());
}

std::optional<PixelSamples> pixelSamples(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    // Images are shared values: their cache key names the pixels.
    static QMutex mutex;
    static QCache<qint64, PixelSamples> cache(512);
    {
        QMutexLocker lock(&mutex);
        if (const PixelSamples* stored = cache.object(image.cacheKey()))
            return *stored;
    }

    QImage bitmap(kSide, kSide, QImage::Format_ARGB32);
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, kSide, kSide), image);
    }

    PixelSamples samples;
    samples.isTransparentBlackSilhouette = true;
    int transparent = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const QColor pixel = QColor::fromRgba(bitmap.pixel(x, y));
            const double a = pixel.alphaF();
            if (a <= 0.05) {
                ++transparent;
                continue;
            }
            if (a < 0.5)
                continue;
            // Unpremultiplied components.
            const double r = pixel.redF(), g = pixel.greenF(), b = pixel.blueF();
            const double high = std::max({r, g, b});
            const double low = std::min({r, g, b});
            if (high > 0.25 || high - low > 0.04)
                samples.isTransparentBlackSilhouette = false;
            samples.luminances.append(luminance(r, g, b));
        }
    }
    if (samples.luminances.isEmpty() || double(transparent) / (kSide * kSide) < 0.2)
        samples.isTransparentBlackSilhouette = false;

    QMutexLocker lock(&mutex);
    cache.insert(image.cacheKey(), new PixelSamples(samples));
    return samples;
}

bool shouldTint(const QImage& image, const QColor& background, const QColor& base)
{
    const std::optional<PixelSamples> samples = pixelSamples(image);
    if (!samples || !samples->isTransparentBlackSilhouette || !background.isValid() || !base.isValid())
        return false;
    const QColor bg = background.toRgb();
    const QColor under = base.toRgb();
    const double alpha = bg.alphaF();
    const auto over = [alpha](double top, double bottom) { return alpha * top + (1 - alpha) * bottom; };
    const double composite = luminance(over(bg.redF(), under.redF()), over(bg.greenF(), under.greenF()),
                                       over(bg.blueF(), under.blueF()));
    return readableFraction(samples->luminances, composite) < 0.1;
}

bool isAlwaysSilhouette(const QString& assetName)
{
    return assetName == QLatin1String("ChatGPTLogo") || assetName == QLatin1String("GithubIcon");
}

} // namespace FaviconContrast
