#include "helpers/FramePattern.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace FramePattern {

QColor colour(int k)
{
    return QColor((k * 53 + 40) % 256, (k * 97 + 80) % 256, (k * 151 + 120) % 256);
}

QImage image(int k, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour(k));
    QPainter p(&img);
    const int bars = 10;
    const int barWidth = width / bars;
    p.fillRect((k % bars) * barWidth, 0, barWidth, height / 4, Qt::white);
    return img;
}

namespace {
double distance(const QImage& a, const QImage& b)
{
    // Mean absolute difference over a coarse grid of sample points.
    double sum = 0;
    int n = 0;
    for (int y = 2; y < a.height(); y += std::max(1, a.height() / 16))
        for (int x = 2; x < a.width(); x += std::max(1, a.width() / 16)) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++n;
        }
    return n ? sum / (3.0 * n) : std::numeric_limits<double>::max();
}
} // namespace

int identify(const QImage& decoded, int candidates)
{
    int best = -1;
    double bestDistance = 12.0; // mean error per channel allowed
    for (int k = 0; k < candidates; ++k) {
        const double d = distance(decoded, image(k, decoded.width(), decoded.height()));
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

} // namespace FramePattern
