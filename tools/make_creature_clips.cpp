// Draws the focus overlay creature's clips: for each clip a strip of frames
// side by side (320 × 192 each, a quarter of the 1280 × 768 canvas), with
// alpha, written as <folder>/<clip name>.png. Our own simple artwork: a round
// green creature that slides in, waves, listens, burns, bathes and leaves.
//
//   build/tools/make_creature_clips resources/creature

#include "Core/Focus/FlowCreature.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr double scale = double(FlowCreature::frameWidth) / FlowCreature::canvasWidth;
const QColor ink(0x23, 0x30, 0x2C);
const QColor body(0x6C, 0xC2, 0xA8);

struct Pose {
    QPointF centre;        // of the body, canvas units
    double radius = 100;
    double armLeft = 200;  // arm angles in degrees, 0 pointing right, counter-clockwise
    double armRight = -20;
    double tilt = 0;       // the whole creature, degrees
    bool eyesOpen = true;
    bool upsideDown = false;
    QColor colour = body;
};

void drawArm(QPainter& p, double radius, double angle)
{
    const double a = angle * M_PI / 180;
    const QPointF from(std::cos(a) * radius * 0.85, -std::sin(a) * radius * 0.85);
    const QPointF to(std::cos(a) * radius * 1.45, -std::sin(a) * radius * 1.45);
    p.setPen(QPen(ink, 16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
}

void drawCreature(QPainter& p, const Pose& pose)
{
    p.save();
    p.translate(pose.centre);
    p.rotate(pose.tilt + (pose.upsideDown ? 180 : 0));
    const double r = pose.radius;
    drawArm(p, r, pose.armLeft);
    drawArm(p, r, pose.armRight);
    // Feet.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(-r * 0.4, r * 0.95), r * 0.22, r * 0.12);
    p.drawEllipse(QPointF(r * 0.4, r * 0.95), r * 0.22, r * 0.12);
    // Body, a little wider than tall.
    p.setPen(QPen(ink, 12));
    p.setBrush(pose.colour);
    p.drawEllipse(QPointF(0, 0), r * 1.05, r);
    // Face.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (pose.eyesOpen) {
        p.drawEllipse(QPointF(-r * 0.32, -r * 0.18), r * 0.1, r * 0.15);
        p.drawEllipse(QPointF(r * 0.32, -r * 0.18), r * 0.1, r * 0.15);
    } else {
        p.drawRect(QRectF(-r * 0.44, -r * 0.2, r * 0.24, r * 0.06));
        p.drawRect(QRectF(r * 0.2, -r * 0.2, r * 0.24, r * 0.06));
    }
    p.setBrush(QColor(0xF2, 0x9E, 0x9E));
    p.drawEllipse(QPointF(-r * 0.55, r * 0.1), r * 0.12, r * 0.07);
    p.drawEllipse(QPointF(r * 0.55, r * 0.1), r * 0.12, r * 0.07);
    p.setPen(QPen(ink, 9, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-r * 0.2, -r * 0.05, r * 0.4, r * 0.3), 200 * 16, 140 * 16);
    p.restore();
}

void drawFlames(QPainter& p, QPointF centre, double radius, double size, int frame)
{
    if (size <= 0)
        return;
    p.save();
    p.setPen(Qt::NoPen);
    const QColor colours[] = {QColor(0xF2, 0x6B, 0x3A), QColor(0xF9, 0xB2, 0x3C), QColor(0xFF, 0xE0, 0x6A)};
    for (int layer = 0; layer < 3; ++layer) {
        const double h = radius * (1.5 - layer * 0.4) * size;
        const double w = radius * (1.3 - layer * 0.35) * size;
        const double wobble = std::sin((frame + layer) * 1.7) * radius * 0.12 * size;
        QPainterPath flame;
        const QPointF base = centre + QPointF(0, -radius * 0.55);
        flame.moveTo(base + QPointF(-w, 0));
        flame.quadTo(base + QPointF(-w * 0.9, -h * 0.6), base + QPointF(-w * 0.3 + wobble, -h * 0.7));
        flame.quadTo(base + QPointF(-w * 0.1, -h * 0.4), base + QPointF(wobble, -h));
        flame.quadTo(base + QPointF(w * 0.2, -h * 0.5), base + QPointF(w * 0.4 - wobble, -h * 0.75));
        flame.quadTo(base + QPointF(w * 0.95, -h * 0.5), base + QPointF(w, 0));
        flame.closeSubpath();
        p.setBrush(colours[layer]);
        p.drawPath(flame);
    }
    p.restore();
}

void drawTub(QPainter& p, QPointF centre, int frame, double water)
{
    p.save();
    p.setPen(QPen(ink, 12));
    p.setBrush(QColor(0xF4, 0xF1, 0xEA));
    QPainterPath tub;
    tub.moveTo(centre + QPointF(-200, 0));
    tub.lineTo(centre + QPointF(200, 0));
    tub.quadTo(centre + QPointF(200, 140), centre + QPointF(0, 140));
    tub.quadTo(centre + QPointF(-200, 140), centre + QPointF(-200, 0));
    p.drawPath(tub);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9C, 0xC9, 0xE8));
    p.drawRect(QRectF(centre + QPointF(-190, -6), QSizeF(380, 16)));
    p.setBrush(QColor(255, 255, 255, 220));
    p.setPen(QPen(QColor(0x9C, 0xC9, 0xE8), 5));
    for (int bubble = 0; bubble < 5; ++bubble) {
        const double rise = std::fmod(frame * 14.0 + bubble * 37.0, 160.0) * water;
        p.drawEllipse(centre + QPointF(-150 + bubble * 75, -20 - rise), 18 + bubble % 2 * 8, 18 + bubble % 2 * 8);
    }
    p.restore();
}

void drawPlane(QPainter& p, QPointF at)
{
    p.save();
    p.setPen(QPen(ink, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    QPolygonF wing{at + QPointF(-230, 40), at + QPointF(220, 0), at + QPointF(-120, 110)};
    p.drawPolygon(wing);
    p.restore();
}

void drawPropeller(QPainter& p, QPointF top, int frame)
{
    p.save();
    p.setPen(QPen(ink, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(top, top + QPointF(0, -50));
    p.setBrush(QColor(0xF2, 0x6B, 0x3A));
    const double span = 130 * std::abs(std::cos(frame * 0.9));
    p.drawEllipse(top + QPointF(0, -55), span + 12, 16);
    p.restore();
}

void drawString(QPainter& p, QPointF from, QPointF to)
{
    p.save();
    p.setPen(QPen(ink, 6));
    p.drawLine(from, to);
    p.restore();
}

double ease(double t) { return t * t * (3 - 2 * t); }

using Painter = std::function<void(QPainter&, int frame, int frames)>;

// Clip frames drawn around the anchor points the overlay uses.
const QPointF side(1110, 470);     // stands at the right edge, its arm held clear of it
const QPointF listen(990, 447);    // feet on the listening anchor
const QPointF drop(671, 367);      // feet on the dropping anchor
const QPointF peek(636, 170);      // hangs from the top edge
const QPointF bath(1040, 560);     // the tub

Painter sliding(QPointF from, QPointF to, double armFrom, double armTo)
{
    return [=](QPainter& p, int f, int n) {
        const double t = ease(double(f) / std::max(1, n - 1));
        Pose pose;
        pose.centre = from + (to - from) * t;
        pose.armLeft = armFrom + (armTo - armFrom) * t;
        drawCreature(p, pose);
    };
}

Painter waving(QPointF at, bool upsideDown, int blinkFrame)
{
    return [=](QPainter& p, int f, int n) {
        Pose pose;
        pose.centre = at;
        pose.upsideDown = upsideDown;
        pose.armLeft = 140 + 30 * std::sin(2 * M_PI * f / n);
        pose.eyesOpen = f != blinkFrame;
        drawCreature(p, pose);
    };
}

Painter listening(double tilt, int blinkFrame)
{
    return [=](QPainter& p, int f, int n) {
        Pose pose;
        pose.centre = listen;
        pose.tilt = tilt * std::sin(2 * M_PI * f / n);
        pose.armLeft = 230;
        pose.armRight = -50;
        pose.eyesOpen = f != blinkFrame;
        drawCreature(p, pose);
    };
}

Painter waveThenLeave(QPointF away, bool otherArm)
{
    return [=](QPainter& p, int f, int n) {
        const int half = n / 2;
        Pose pose;
        pose.centre = side;
        if (f < half) {
            const double swing = 30 * std::sin(2 * M_PI * f / half);
            (otherArm ? pose.armRight : pose.armLeft) = otherArm ? 40 + swing : 140 + swing;
        } else {
            pose.centre = side + (away - side) * ease(double(f - half + 1) / (n - half));
        }
        drawCreature(p, pose);
    };
}

Painter onFire(double from, double to, bool fallAway)
{
    return [=](QPainter& p, int f, int n) {
        const double t = double(f) / std::max(1, n - 1);
        Pose pose;
        pose.centre = listen;
        pose.colour = QColor(0xE8, 0x8F, 0x6A);
        pose.armLeft = 120 + 25 * std::sin(f * 1.9);
        pose.armRight = 60 - 25 * std::sin(f * 1.9);
        pose.eyesOpen = f % 3 != 2;
        if (fallAway && t > 0.5)
            pose.centre += QPointF(0, (t - 0.5) * 2 * 700);
        drawFlames(p, pose.centre, pose.radius, from + (to - from) * t, f);
        drawCreature(p, pose);
    };
}

Painter inTub(double fromDepth, double toDepth, bool leave)
{
    return [=](QPainter& p, int f, int n) {
        const double t = ease(double(f) / std::max(1, n - 1));
        Pose pose;
        pose.centre = bath + QPointF(0, -40 + (fromDepth + (toDepth - fromDepth) * t));
        pose.armLeft = 160 + 10 * std::sin(f * 0.8);
        pose.armRight = 20 - 10 * std::sin(f * 0.8);
        pose.eyesOpen = f % 6 != 5;
        drawCreature(p, pose);
        drawTub(p, bath, f, leave ? 1 - t : 1);
    };
}

struct ClipArt {
    FlowCreatureClip clip;
    int frames;
    Painter paint;
};

QList<ClipArt> catalogue()
{
    const QPointF offRight(1450, 470);
    return {
        {FlowCreatureClip::entrance, 10, sliding(offRight, side, 200, 150)},
        {FlowCreatureClip::waveLoop, 12, waving(side, false, 7)},
        {FlowCreatureClip::sideToFull, 8,
         [](QPainter& p, int f, int n) {
             Pose pose;
             pose.centre = side + (QPointF(980, 420) - side) * ease(double(f) / (n - 1));
             pose.radius = 100 + 40 * double(f) / (n - 1);
             drawCreature(p, pose);
         }},
        {FlowCreatureClip::exitWave1, 12, waveThenLeave(offRight, false)},
        {FlowCreatureClip::exitWave2, 12, waveThenLeave(offRight, true)},
        {FlowCreatureClip::exitMove1, 10, sliding(side, QPointF(side.x(), 950), 150, 220)},
        {FlowCreatureClip::exitMove2, 8,
         [](QPainter& p, int f, int n) {
             Pose pose;
             pose.centre = side + QPointF(320 * ease(double(f) / (n - 1)), 0);
             pose.tilt = -20 * double(f) / (n - 1);
             pose.armLeft = 170;
             pose.armRight = 170;
             drawCreature(p, pose);
         }},
        {FlowCreatureClip::listen1, 12, listening(6, 9)},
        {FlowCreatureClip::listen2, 12, listening(-10, 3)},
        {FlowCreatureClip::exitPlane, 12,
         [](QPainter& p, int f, int n) {
             const double t = ease(double(f) / (n - 1));
             const QPointF at = listen + QPointF(-1300 * t, -700 * t);
             Pose pose;
             pose.centre = at + QPointF(0, -60);
             pose.armLeft = 150;
             pose.armRight = 30;
             pose.tilt = -15 * t;
             drawCreature(p, pose);
             drawPlane(p, at + QPointF(0, 40));
         }},
        {FlowCreatureClip::fireBegin, 8, onFire(0, 1, false)},
        {FlowCreatureClip::fireLoop, 6, onFire(1, 1, false)},
        {FlowCreatureClip::fireEnd, 10, onFire(1, 0.2, true)},
        {FlowCreatureClip::dropFromTop, 10,
         [](QPainter& p, int f, int n) {
             const double t = ease(double(f) / (n - 1));
             Pose pose;
             pose.centre = QPointF(drop.x(), -150 + (drop.y() - 100 + 150) * t);
             pose.armLeft = 100;
             pose.armRight = 80;
             drawString(p, QPointF(drop.x(), 0), pose.centre + QPointF(0, -95));
             drawCreature(p, pose);
         }},
        {FlowCreatureClip::exitCopter, 12,
         [](QPainter& p, int f, int n) {
             const double t = double(f) / (n - 1);
             Pose pose;
             pose.centre = QPointF(drop.x(), drop.y() - 100 - 700 * t * t);
             pose.armLeft = 160;
             pose.armRight = 20;
             drawCreature(p, pose);
             drawPropeller(p, pose.centre + QPointF(0, -100), f);
         }},
        {FlowCreatureClip::peekEnter, 8, sliding(QPointF(636, -160), peek, 250, 140)},
        {FlowCreatureClip::peekWaveLoop, 12, waving(peek, true, 5)},
        {FlowCreatureClip::peekExit, 8, sliding(peek, QPointF(636, -160), 140, 250)},
        {FlowCreatureClip::bathBegin, 10, inTub(-260, 0, false)},
        {FlowCreatureClip::bathLoop, 12, inTub(0, 0, false)},
        {FlowCreatureClip::bathEnd, 10,
         [](QPainter& p, int f, int n) {
             const double t = ease(double(f) / (n - 1));
             Pose pose;
             pose.centre = bath + QPointF(600 * t, -40 - 300 * t);
             pose.armLeft = 150;
             pose.armRight = 30;
             drawCreature(p, pose);
             p.setOpacity(1 - t);
             drawTub(p, bath, f, 1);
         }},
    };
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_creature_clips <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    const QList<ClipArt> clips = catalogue();
    if (clips.size() != FlowCreature::clipCount) {
        std::fprintf(stderr, "the catalogue misses clips\n");
        return 1;
    }
    for (const ClipArt& art : clips) {
        QImage strip(FlowCreature::frameWidth * art.frames, FlowCreature::frameHeight, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        for (int frame = 0; frame < art.frames; ++frame) {
            QPainter painter(&strip);
            painter.setRenderHint(QPainter::Antialiasing);
            // A clear column at each side, so that a scaled frame never shows its neighbour's edge.
            painter.setClipRect(QRect(frame * FlowCreature::frameWidth + 1, 0, FlowCreature::frameWidth - 2,
                                      FlowCreature::frameHeight));
            painter.translate(frame * FlowCreature::frameWidth, 0);
            painter.scale(scale, scale);
            art.paint(painter, frame, art.frames);
        }
        const QString path = folder.filePath(FlowCreature::name(art.clip) + QStringLiteral(".png"));
        if (!strip.convertToFormat(QImage::Format_ARGB32).save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
