// Measures a way of reading a frame's text that skips the engine's own page
// layout: a cheap pass of ours cuts the frame into regions at the gutters of
// background between them and at the rules (window borders, pane dividers),
// then the engine reads each region as one block of text (single-block
// segmentation, no table detection) on the one image set once. Every region
// that holds anything other than background is read, so the whole frame is
// still read once. `--whole` reads each frame as the program does today
// (automatic layout, table detection on), for the comparison.
//
//   ./build/benchmarks/bench_region_reading OUT.txt FRAME.png... [--whole] [--gutter X,Y] [--own-invert]
//
// OUT.txt is in bench_text_recognition --save's format ("== tile N", then the
// lines read), for benchmarks/compare-read-words.py.
// Prints the CPU time of the reading (this thread's, the frame's decoding
// left out) per frame and in all, and the regions' count. One thread, no
// spinning: OpenMP is held to the calling thread as in the program.
//
// --gutter X,Y: the narrowest gutter between columns and between rows, in
// pixels (default 40,20). --own-invert: regions on a dark background are
// inverted by us before reading and the engine's second, inverted reading of
// weak lines is turned off.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Cutting {
    int gutterX = 40; // narrowest gutter between columns
    int gutterY = 20; // narrowest gutter between rows
    int edge = 40;    // grey-level step that marks ink, on either polarity
    double rule = 0.85; // a line of ink over this share of a region is a rule
    int minHeight = 6;  // lower regions hold no readable text
};

// Ink: a step in grey level to the right or below, so light text on dark and
// dark text on light both count, and flat backgrounds of any colour do not.
class InkMap {
public:
    InkMap(const QImage& image, int edge) : m_width(image.width()), m_height(image.height())
    {
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        m_ink.assign(size_t(m_width) * m_height, 0);
        for (int y = 0; y < m_height; ++y) {
            const uchar* row = grey.constScanLine(y);
            const uchar* below = y + 1 < m_height ? grey.constScanLine(y + 1) : row;
            for (int x = 0; x < m_width; ++x) {
                const int right = x + 1 < m_width ? std::abs(row[x] - row[x + 1]) : 0;
                m_ink[size_t(y) * m_width + x] = right > edge || std::abs(row[x] - below[x]) > edge;
            }
        }
    }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool at(int x, int y) const { return m_ink[size_t(y) * m_width + x]; }

private:
    int m_width;
    int m_height;
    std::vector<uchar> m_ink;
};

// Recursive cut: split at gutters and rules across one axis, then each part
// across the other, until a region splits no more either way.
void cut(const InkMap& ink, const QRect& region, const Cutting& cutting, bool acrossX, int triesLeft, QList<QRect>& out)
{
    const int length = acrossX ? region.width() : region.height();
    const int extent = acrossX ? region.height() : region.width();
    std::vector<int> profile(size_t(length), 0);
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (ink.at(x, y))
                ++profile[size_t(acrossX ? x - region.left() : y - region.top())];

    const int minGap = acrossX ? cutting.gutterX : cutting.gutterY;
    QList<QRect> parts;
    int start = -1, lastUsed = -1;
    auto close = [&] {
        if (start < 0)
            return;
        parts << (acrossX ? QRect(region.left() + start, region.top(), lastUsed + 1 - start, region.height())
                          : QRect(region.left(), region.top() + start, region.width(), lastUsed + 1 - start));
        start = -1;
    };
    for (int i = 0; i < length; ++i) {
        if (profile[size_t(i)] >= cutting.rule * extent) { // a rule separates whatever its gap
            close();
            continue;
        }
        if (profile[size_t(i)] == 0)
            continue;
        if (start >= 0 && i - lastUsed - 1 >= minGap)
            close();
        if (start < 0)
            start = i;
        lastUsed = i;
    }
    close();
    if (parts.isEmpty())
        return; // background only
    if (parts.size() == 1 && parts.first() == region) {
        if (triesLeft == 0)
            out << region;
        else
            cut(ink, region, cutting, !acrossX, triesLeft - 1, out);
        return;
    }
    for (const QRect& part : parts)
        cut(ink, part, cutting, !acrossX, 1, out);
}

QList<QRect> textRegions(const QImage& image, const Cutting& cutting)
{
    const InkMap ink(image, cutting.edge);
    QList<QRect> regions;
    cut(ink, QRect(0, 0, ink.width(), ink.height()), cutting, true, 1, regions);
    QList<QRect> readable;
    for (const QRect& region : regions)
        if (region.height() >= cutting.minHeight)
            readable << region;
    return readable;
}

void invertDarkRegions(QImage& rgb, const QList<QRect>& regions)
{
    for (const QRect& region : regions) {
        qint64 sum = 0;
        for (int y = region.top(); y <= region.bottom(); ++y) {
            const uchar* row = rgb.constScanLine(y) + 3 * region.left();
            for (int x = 0; x < 3 * region.width(); ++x)
                sum += row[x];
        }
        if (sum / (3LL * region.width() * region.height()) >= 110)
            continue;
        for (int y = region.top(); y <= region.bottom(); ++y) {
            uchar* row = rgb.scanLine(y) + 3 * region.left();
            for (int x = 0; x < 3 * region.width(); ++x)
                row[x] = uchar(255 - row[x]);
        }
    }
}

void writeLines(tesseract::TessBaseAPI& api, FILE* out)
{
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return;
    do {
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!text)
            continue;
        const QString line = QString::fromUtf8(text.get()).trimmed();
        if (!line.isEmpty())
            std::fprintf(out, "%s\n", line.toUtf8().constData());
    } while (it->Next(tesseract::RIL_TEXTLINE));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_region_reading OUT.txt FRAME.png... [--whole] [--gutter X,Y] [--own-invert]\n");
        return 2;
    }
    omp_set_max_active_levels(0);
    bool whole = false, ownInvert = false;
    Cutting cutting;
    QStringList frames;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--whole")) {
            whole = true;
        } else if (arg == QLatin1String("--own-invert")) {
            ownInvert = true;
        } else if (arg == QLatin1String("--gutter") && i + 1 < argc) {
            const QStringList xy = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
            cutting.gutterX = xy.value(0).toInt();
            cutting.gutterY = xy.value(1).toInt();
        } else {
            frames << arg;
        }
    }

    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        std::fprintf(stderr, "Tesseract could not start\n");
        return 1;
    }
    api.SetPageSegMode(whole ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
    api.SetVariable("thresholding_method", "1");
    api.SetVariable("debug_file", "/dev/null");
    if (ownInvert && !whole)
        api.SetVariable("tessedit_do_invert", "0");

    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    double total = 0;
    int tile = 0;
    for (const QString& path : frames) {
        QImage rgb = QImage(path).convertToFormat(QImage::Format_RGB888);
        if (rgb.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        std::fprintf(out, "== tile %d\n", ++tile);
        const double start = threadCpuSeconds();
        QList<QRect> regions;
        if (whole) {
            regions << rgb.rect();
        } else {
            regions = textRegions(rgb, cutting);
            if (ownInvert)
                invertDarkRegions(rgb, regions);
        }
        api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        api.SetSourceResolution(96);
        for (const QRect& region : regions) {
            // A few pixels of the gutter around the region: the engine reads
            // text that touches its rectangle's edge poorly.
            const QRect padded = region.adjusted(-3, -3, 3, 3).intersected(rgb.rect());
            if (!whole)
                api.SetRectangle(padded.x(), padded.y(), padded.width(), padded.height());
            if (api.Recognize(nullptr) == 0)
                writeLines(api, out);
        }
        api.Clear();
        const double seconds = threadCpuSeconds() - start;
        total += seconds;
        std::printf("%s: %.2f s, %d regions\n", qPrintable(path), seconds, int(regions.size()));
    }
    std::fclose(out);
    std::printf("CPU of the reading: %.1f s for %d frames\n", total, tile);
    return 0;
}
