#include "helpers/ColourBandsVideo.h"

#include "Platform/VideoCodec.h"
#include "helpers/BoundedWait.h"
#include "helpers/QmlHarness.h"

#include <QDir>
#include <QMediaPlayer>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace ColourBandsVideo {

QString write(const QString& folder)
{
    QImage frame(frameSize, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(frame.rect(), Qt::yellow);
    painter.fillRect(64, 0, 96, 180, Qt::red);
    painter.fillRect(160, 0, 96, 180, Qt::blue);
    painter.end();

    VideoWriterSettings settings;
    settings.codec = VideoWriterSettings::Codec::H264;
    settings.width = frameSize.width();
    settings.height = frameSize.height();
    settings.quality = 0.9;
    settings.frameRate = 10;
    settings.crashSafe = false;
    const QString path = QDir(folder).filePath(QStringLiteral("colour-bands.mp4"));
    const auto writer = VideoWriter::open(path, settings);
    if (!writer)
        return {};
    for (int index = 0; index < 20; ++index) {
        if (!writer->append(frame, index))
            return {};
    }
    return writer->finish() ? path : QString();
}

QQuickItem* loadPlayer(QmlHarness& qml, const QString& movie, int fillMode, const QColor& background)
{
    const QByteArray scene = QByteArray("import QtQuick\nimport QtMultimedia\nimport \"")
        + QmlHarness::viewUrl(QStringLiteral("Playback")).toString().toUtf8() + QByteArray("\"\n")
        + QByteArray("WhiteBGVideoPlayer {\n"
                     "    readonly property MediaPlayer media: media\n"
                     "    player: media\n"
                     "    MediaPlayer { id: media; loops: MediaPlayer.Infinite }\n"
                     "}\n");
    QQuickItem* view = qml.loadText(
        scene, {{QStringLiteral("fillMode"), fillMode}, {QStringLiteral("color"), background}}, QSize(200, 200));
    if (view)
        mediaOf(view)->setSource(QUrl::fromLocalFile(movie));
    return view;
}

QMediaPlayer* mediaOf(QQuickItem* view) { return view->property("media").value<QMediaPlayer*>(); }

QList<FillModeCase> fillModeCases(const QColor& background)
{
    const QColor yellow(Qt::yellow), red(Qt::red), blue(Qt::blue);
    // Fitted: 200 × 112.5 in the middle, the background above and below.
    // Cropped: the middle 180 × 180 of the frame fills the view (no yellow).
    // Stretched: the whole frame fills the view.
    return {
        {QStringLiteral("fit"), Qt::KeepAspectRatio,
         {{{100, 20}, background}, {{100, 180}, background}, {{10, 100}, yellow}, {{60, 60}, red},
          {{140, 140}, blue}, {{195, 100}, yellow}}},
        {QStringLiteral("crop"), Qt::KeepAspectRatioByExpanding,
         {{{3, 3}, red}, {{50, 100}, red}, {{150, 100}, blue}, {{196, 196}, blue}}},
        {QStringLiteral("stretch"), Qt::IgnoreAspectRatio,
         {{{5, 5}, yellow}, {{195, 195}, yellow}, {{60, 100}, red}, {{140, 100}, blue}}},
    };
}

void addFillModeRows(const QColor& background)
{
    QTest::addColumn<FillModeCase>("fillModeCase");
    for (const FillModeCase& fillModeCase : fillModeCases(background))
        QTest::newRow(qPrintable(fillModeCase.name)) << fillModeCase;
}

void verifyFillMode(QmlHarness& qml, const QString& movie, const FillModeCase& fillModeCase, const QColor& background,
                    QSGRendererInterface::GraphicsApi graphicsApi, const QString& screenshot)
{
    constexpr int wait = 60000;
    QQuickItem* view = loadPlayer(qml, movie, fillModeCase.fillMode, background);
    QVERIFY2(view, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
    QCOMPARE(qml.window()->rendererInterface()->graphicsApi(), graphicsApi);
    mediaOf(view)->play();
    QTRY_VERIFY_WITH_TIMEOUT(view->property("readyForDisplay").toBool(), wait);
    QCOMPARE(view->property("sourceRect").toRectF(), QRectF(QPointF(0, 0), frameSize));
    QImage grab;
    BOUNDED_TRY_VERIFY2(mismatches(grab = qml.grab(), fillModeCase).isEmpty(),
                        qPrintable(mismatches(grab, fillModeCase)), wait);
    if (!screenshot.isEmpty())
        qml.saveScreenshot(screenshot);
    mediaOf(view)->stop();
}

QString mismatches(const QImage& grab, const FillModeCase& fillModeCase)
{
    QStringList wrong;
    for (const auto& [point, expected] : fillModeCase.samples) {
        const QColor seen = grab.pixelColor(point * grab.devicePixelRatio());
        const int distance = std::max({std::abs(seen.red() - expected.red()), std::abs(seen.green() - expected.green()),
                                       std::abs(seen.blue() - expected.blue())});
        if (distance > 60)
            wrong << QStringLiteral("(%1, %2) is %3, not %4")
                         .arg(point.x())
                         .arg(point.y())
                         .arg(seen.name(), expected.name());
    }
    return wrong.join(QStringLiteral("; "));
}

} // namespace ColourBandsVideo
