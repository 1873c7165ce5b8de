#pragma once

// Shared pieces of the benchmark programs.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// CPU time of the whole process (all threads), in milliseconds.
inline double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A page of "text": rows of dark word-sized blocks on a light background,
// with a title bar and a side bar, like an editor or a browser.
inline void drawPage(QImage& image, quint32 seed)
{
    QRandomGenerator rng(seed);
    image.fill(QColor(248, 248, 246));
    QPainter p(&image);
    p.fillRect(0, 0, image.width(), 36, QColor(40, 44, 52));
    p.fillRect(0, 36, 260, image.height() - 36, QColor(236, 238, 241));
    for (int y = 60; y < image.height() - 20; y += 22) {
        int x = 290 + static_cast<int>(rng.bounded(40));
        while (x < image.width() - 120) {
            const int w = 12 + static_cast<int>(rng.bounded(70));
            p.fillRect(x, y, w, 11, QColor(50 + rng.bounded(40), 50 + rng.bounded(40), 60 + rng.bounded(60)));
            x += w + 7;
        }
    }
}

} // namespace bench
