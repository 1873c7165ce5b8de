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

namespace {

// Lines of "text" in `area`, the first showing line `firstLine`: blocks of a
// few shapes placed by the line's number, so that every line differs from
// its neighbours; each line ends where its number says, blank after.
void drawTerminal(QPainter& p, const QRect& area, int firstLine, bool fullLines)
{
    const int rowHeight = 12;
    for (int row = 0; row * rowHeight + 6 < area.height(); ++row) {
        const quint32 line = quint32(row + firstLine);
        quint32 seed = line * 2654435761u + 12345u;
        const int end = fullLines ? area.left() + area.width() - 4 : area.left() + int((line * 7919u) % 100u) * area.width() / 100;
        const int y = area.top() + row * rowHeight;
        for (int x = area.left() + 6; x + 4 < end; x += 5) {
            seed = seed * 1103515245u + 12345u;
            const int shape = int((seed >> 16) % 5);
            if (shape > 2)
                p.fillRect(x, y + (shape == 4 ? 2 : 0), 4, shape == 4 ? 4 : 6 + (shape % 2),
                           line % 3 ? QColor(20, 20, 20) : QColor(150, 30, 30));
        }
    }
}

// The k among 0..candidates-1 whose `page` `decoded` shows (nearest over
// every pixel of `area`), or -1 when none is close.
template <typename Page>
int nearestPage(const QImage& decoded, int candidates, const QRect& area, Page page)
{
    const QImage frame = decoded.convertToFormat(QImage::Format_RGB32);
    int best = -1;
    double bestDistance = 12.0; // mean error per channel allowed
    for (int k = 0; k < candidates; ++k) {
        const QImage expected = page(k, frame.width(), frame.height());
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb a = frame.pixel(x, y), b = expected.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        const double d = sum / (3.0 * area.width() * area.height());
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

} // namespace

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
    }
    drawTerminal(p, QRect(split, rowHeight, width - split, height - rowHeight), k + 1, true);
    return img;
}

int identifyScrolling(const QImage& decoded, int candidates)
{
    const int split = decoded.width() * 2 / 3;
    return nearestPage(decoded, candidates, QRect(split, 0, decoded.width() - split, decoded.height()), scrollingPage);
}

QImage busyPage(int k, int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(245, 245, 245));
    QPainter p(&img);
    const int titleHeight = 14;
    for (int column = 0; column < 3; ++column) {
        const QRect terminal(column * width / 3, 0, width / 3, height);
        p.fillRect(terminal.left(), 0, terminal.width(), titleHeight, QColor(60, 90, 150));
        p.fillRect(terminal.left() + terminal.width() / 3, 4, terminal.width() / 3, 6, Qt::white);
        p.fillRect(terminal.right(), 0, 1, height, QColor(60, 90, 150));
        drawTerminal(p, terminal.adjusted(0, titleHeight + 2, -2, 0), 1000 * column + 97 * k, false);
    }
    return img;
}

int identifyBusy(const QImage& decoded, int candidates)
{
    return nearestPage(decoded, candidates, decoded.rect(), busyPage);
}

} // namespace FramePattern
