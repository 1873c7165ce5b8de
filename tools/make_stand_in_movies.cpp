// Renders the two short movies of the welcome: "OmbrixAnimation" (the launch
// animation at every start) and "OmbrixOnboarding" (the first step of the
// first-run flow). Each frame is drawn with QPainter in the light theme's
// colours, with the logo and the wordmark, and encoded to H.264 with the
// application's own video writer.
//
//   make_stand_in_movies <output folder>

#include "Platform/VideoCodec.h"
#include "Utilities/OmbrixTheme.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrameRate = 30;

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }
// 0 before `start`, 1 after `end`, eased in between.
double phase(double t, double start, double end)
{
    const double x = clamp01((t - start) / (end - start));
    return 1 - std::pow(1 - x, 3); // ease-out cubic
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(clamp01(alpha) * color.alphaF()));
    return color;
}

void drawBackdrop(QPainter& painter)
{
    // The light window's radial gradient, about a point low and right of centre.
    const QPointF centre(0.64 * kWidth, 1.0 * kHeight);
    QRadialGradient gradient(centre, lightWindowGradientEndRadius(kWidth, kHeight));
    for (const ThemeGradientStop& stop : lightWindowGradientStops())
        gradient.setColorAt(std::clamp(stop.location, 0.0, 1.0), stop.color);
    painter.fillRect(QRect(0, 0, kWidth, kHeight), gradient);
}

struct Fonts {
    QString serif = QStringLiteral("Instrument Serif");
    QString sans = QStringLiteral("Figtree");
};

Fonts loadFonts()
{
    Fonts fonts;
    const QDir dir(QStringLiteral(OMBRIX_SOURCE_DIR "/resources/fonts"));
    for (const QString& name : dir.entryList({QStringLiteral("*.ttf")})) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            continue;
        if (name == QLatin1String("InstrumentSerif-Regular.ttf"))
            fonts.serif = families.first();
        else if (name == QLatin1String("Figtree-Medium.ttf"))
            fonts.sans = families.first();
    }
    return fonts;
}

void drawLogo(QPainter& painter, QSvgRenderer& logo, QPointF centre, double size, double opacity)
{
    painter.save();
    painter.setOpacity(opacity);
    logo.render(&painter, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size));
    painter.restore();
}

void drawText(QPainter& painter, const QString& text, const QFont& font, QColor color, QPointF centre, double opacity,
              double rise = 0)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(withAlpha(color, opacity));
    const QRectF box(0, centre.y() - 200 + rise, kWidth, 400);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

QFont makeFont(const QString& family, int pixelSize, double letterSpacing = 0)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The launch animation, 3 s: the logo grows into place, the wordmark rises
// in beside it and both hold.
void drawLaunchFrame(QPainter& painter, double t, QSvgRenderer& logo, const Fonts& fonts)
{
    drawBackdrop(painter);
    const double grow = phase(t, 0.0, 0.9);
    const double slide = phase(t, 0.7, 1.6);
    const QPointF centre(kWidth / 2.0 - 150 * slide, kHeight / 2.0);
    drawLogo(painter, logo, centre, 150 * (0.6 + 0.4 * grow), grow);
    const QColor ink = OmbrixTheme::light().color(QStringLiteral("textPrimary"));
    QFont wordmark = makeFont(fonts.serif, 120, -3.6);
    painter.save();
    painter.setFont(wordmark);
    painter.setPen(withAlpha(ink, slide));
    const QRectF box(kWidth / 2.0 - 60, kHeight / 2.0 - 100 + 16 * (1 - slide), 520, 200);
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Ombrix"));
    painter.restore();
    const double tagline = phase(t, 1.6, 2.3);
    drawText(painter, QStringLiteral("Your day, remembered."), makeFont(fonts.sans, 30),
             OmbrixTheme::light().color(QStringLiteral("textSecondary")), QPointF(kWidth / 2.0, kHeight / 2.0 + 130),
             tagline, 10 * (1 - tagline));
}

// The welcome movie, 5 s: three short captions over the logo.
void drawOnboardingFrame(QPainter& painter, double t, QSvgRenderer& logo, const Fonts& fonts)
{
    drawBackdrop(painter);
    const double in = phase(t, 0.0, 0.8);
    drawLogo(painter, logo, QPointF(kWidth / 2.0, kHeight / 2.0 - 120), 120, in);
    const QColor title = QColor(QStringLiteral("#492304"));
    const QColor accent = OmbrixTheme::light().color(QStringLiteral("accent"));
    struct Caption {
        double start, end;
        QString text;
    };
    const Caption captions[] = {
        {0.3, 1.9, QStringLiteral("Welcome to Ombrix")},
        {1.8, 3.4, QStringLiteral("It keeps a private journal of your work")},
        {3.3, 5.0, QStringLiteral("Recorded and kept on this computer")},
    };
    for (const Caption& caption : captions) {
        const double fadeIn = phase(t, caption.start, caption.start + 0.5);
        const double fadeOut = caption.end >= 5.0 ? 0.0 : phase(t, caption.end - 0.4, caption.end);
        const double opacity = fadeIn * (1 - fadeOut);
        if (opacity <= 0)
            continue;
        drawText(painter, caption.text, makeFont(fonts.serif, 64, -1.8), title, QPointF(kWidth / 2.0, kHeight / 2.0 + 40),
                 opacity, 14 * (1 - fadeIn));
    }
    // A thin progress line along the bottom, in the accent colour.
    painter.fillRect(QRectF(0, kHeight - 6, kWidth * clamp01(t / 5.0), 6), accent);
}

bool writeMovie(const QString& path, double seconds, const std::function<void(QPainter&, double)>& draw)
{
    VideoWriterSettings settings;
    settings.codec = VideoWriterSettings::Codec::H264;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.quality = 0.6;
    settings.frameRate = kFrameRate;
    settings.maxKeyFrameInterval = kFrameRate;
    settings.crashSafe = false;
    settings.profile = QStringLiteral("high");
    QString error;
    const auto writer = VideoWriter::open(path, settings, &error);
    if (!writer) {
        QTextStream(stderr) << "Cannot write " << path << ": " << error << "\n";
        return false;
    }
    const int frames = int(std::lround(seconds * kFrameRate));
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    for (int index = 0; index < frames; ++index) {
        QPainter painter(&frame);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        draw(painter, double(index) / kFrameRate);
        painter.end();
        if (!writer->append(frame, index)) {
            QTextStream(stderr) << "Cannot encode " << path << ": " << writer->lastError() << "\n";
            return false;
        }
    }
    return writer->finish();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: make_stand_in_movies <output folder>\n";
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(QStringLiteral(".")))
        return 1;
    const Fonts fonts = loadFonts();
    QSvgRenderer logo(QStringLiteral(OMBRIX_SOURCE_DIR "/data/icons/ombrix.svg"));
    const bool launch = writeMovie(output.filePath(QStringLiteral("OmbrixAnimation.mp4")), 3.0,
                                   [&](QPainter& p, double t) { drawLaunchFrame(p, t, logo, fonts); });
    const bool intro = writeMovie(output.filePath(QStringLiteral("OmbrixOnboarding.mp4")), 5.0,
                                  [&](QPainter& p, double t) { drawOnboardingFrame(p, t, logo, fonts); });
    return launch && intro ? 0 : 1;
}
