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

QImage scrollingPage(int k, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(235, 235, 235));
    QPainter p(&img);
    const int rowHeight = 12;
    const int split = width * 2 / 3;
    for (int row = 1; row * rowHeight + 6 < height; ++row) {
        const int text = ((row * 29) % 70 + 20) * (split - 20) / 100;
        p.fillRect(10, row * rowHeight, text, 6, QColor(40, 40, 90));
        // A line of "characters": blocks of a few shapes, placed by the line's
        // number, so that every line differs from its neighbours.
        const quint32 scrolled = quint32(row + k);
        quint32 seed = scrolled * 2654435761u + 12345u;
        for (int x = split + 6; x + 4 < width - 4; x += 5) {
            seed = seed * 1103515245u + 12345u;
            const int shape = int((seed >> 16) % 5);
            if (shape > 2)
                p.fillRect(x, row * rowHeight + (shape == 4 ? 2 : 0), 4, shape == 4 ? 4 : 6 + (shape % 2),
                           scrolled % 3 ? QColor(20, 20, 20) : QColor(150, 30, 30));
        }
    }
    return img;
}

int identifyScrolling(const QImage& decoded, int candidates)
{
    const QImage frame = decoded.convertToFormat(QImage::Format_RGB32);
    const int split = frame.width() * 2 / 3;
    int best = -1;
    double bestDistance = 12.0; // mean error per channel allowed
    for (int k = 0; k < candidates; ++k) {
        const QImage page = scrollingPage(k, frame.width(), frame.height());
        double sum = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = split; x < frame.width(); ++x) {
                const QRgb a = frame.pixel(x, y), b = page.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        const double d = sum / (3.0 * frame.height() * (frame.width() - split));
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

} // namespace FramePattern
