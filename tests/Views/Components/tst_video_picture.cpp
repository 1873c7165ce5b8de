// The video picture on Qt Quick's software renderer: a real movie played
// into it shows inside the area its fill mode gives, over the background
// outside it; a stopped player leaves no picture, a paused one keeps its
// frame, also when the picture is hidden and shown again; a picture that
// goes away while its player plays leaves the player running.
// Screenshots in build/tests/screenshots/video_picture_*.png.

#include "Views/Components/VideoPictureItem.h"
#include "helpers/ColourBandsVideo.h"
#include "helpers/QmlHarness.h"

#include <QGuiApplication>
#include <QMediaPlayer>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

#include <atomic>

namespace {
constexpr int kWait = 60000;
const QColor kBackground(0, 160, 0);
} // namespace

class VideoPictureTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_movie;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_movie = ColourBandsVideo::write(m_folder.path());
        QVERIFY(!m_movie.isEmpty());
    }

    void placesTheFrameByFillMode_data() { ColourBandsVideo::addFillModeRows(kBackground); }

    void placesTheFrameByFillMode()
    {
        QFETCH(ColourBandsVideo::FillModeCase, fillModeCase);
        QmlHarness qml;
        ColourBandsVideo::verifyFillMode(qml, m_movie, fillModeCase, kBackground, QSGRendererInterface::Software,
                                         QStringLiteral("video_picture_") + fillModeCase.name);
        if (QTest::currentTestFailed())
            return;
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void stoppedPlayerLeavesNoPicture()
    {
        QmlHarness qml;
        QQuickItem* view = ColourBandsVideo::loadPlayer(qml, m_movie, VideoPictureItem::PreserveAspectCrop, kBackground);
        QVERIFY2(view, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QMediaPlayer& player = *ColourBandsVideo::mediaOf(view);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(qml.grab().pixelColor(100, 100) != kBackground, kWait);

        player.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!view->property("readyForDisplay").toBool(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(qml.grab().pixelColor(100, 100), kBackground, kWait);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void pausedFrameStaysAndComesBackAfterHiding()
    {
        QmlHarness qml;
        QQuickItem* view = ColourBandsVideo::loadPlayer(qml, m_movie, VideoPictureItem::PreserveAspectCrop, kBackground);
        QVERIFY2(view, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QMediaPlayer& player = *ColourBandsVideo::mediaOf(view);
        auto* picture = qml.find<VideoPictureItem>(QStringLiteral("videoPicture"));
        QVERIFY(picture);
        // What reached the picture, for a failure's message: the player's
        // frames arrive on its own thread.
        std::atomic<int> validFrames = 0;
        std::atomic<int> emptyFrames = 0;
        connect(
            picture->videoSink(), &QVideoSink::videoFrameChanged, picture->videoSink(),
            [&](const QVideoFrame& frame) { ++(frame.isValid() ? validFrames : emptyFrames); }, Qt::DirectConnection);
        QColor seen;
        const auto showsRed = [&] {
            seen = qml.grab().pixelColor(50, 100);
            return seen.red() > 200 && seen.green() < 60 && seen.blue() < 60;
        };
        const auto state = [&] {
            return QStringLiteral("seen %1; frames %2 valid, %3 empty; source %4×%5; player state %6, media %7, at %8 ms%9")
                .arg(seen.name())
                .arg(validFrames.load())
                .arg(emptyFrames.load())
                .arg(picture->sourceRect().width())
                .arg(picture->sourceRect().height())
                .arg(int(player.playbackState()))
                .arg(int(player.mediaStatus()))
                .arg(player.position())
                .arg(player.errorString().isEmpty() ? QString() : QStringLiteral(", ") + player.errorString());
        };
        player.play();
        QTRY_VERIFY2_WITH_TIMEOUT(showsRed(), qPrintable(state()), kWait);
        player.pause();
        QTRY_COMPARE_WITH_TIMEOUT(player.playbackState(), QMediaPlayer::PausedState, kWait);
        QTest::qWait(300);
        QVERIFY2(showsRed(), qPrintable(state()));

        picture->setVisible(false);
        QTRY_COMPARE_WITH_TIMEOUT(qml.grab().pixelColor(50, 100), kBackground, kWait);
        picture->setVisible(true);
        QTRY_VERIFY2_WITH_TIMEOUT(showsRed(), qPrintable(state()), kWait);
        QVERIFY(view->property("readyForDisplay").toBool());

        // A player taken away (as the welcome movies do) leaves nothing behind.
        player.setVideoOutput(static_cast<QObject*>(nullptr));
        picture->clear();
        QTRY_COMPARE_WITH_TIMEOUT(qml.grab().pixelColor(50, 100), kBackground, kWait);
        QVERIFY(!view->property("readyForDisplay").toBool());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void pictureDestroyedWhilePlayingLeavesThePlayerRunning()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(R"(
import QtQuick
import QtMultimedia
import Ombrix.Components
Item {
    property alias media: media
    MediaPlayer { id: media; loops: MediaPlayer.Infinite; videoOutput: picture }
    VideoPicture { id: picture; objectName: "picture"; anchors.fill: parent }
}
)",
                                        {}, QSize(200, 200));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        auto* picture = qml.find<VideoPictureItem>(QStringLiteral("picture"));
        QMediaPlayer* player = root->property("media").value<QMediaPlayer*>();
        QVERIFY(picture && player);
        player->setSource(QUrl::fromLocalFile(m_movie));
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(!picture->sourceRect().isEmpty(), kWait);

        delete picture;
        const qint64 position = player->position();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() != position, kWait);
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
        qml.grab();
        player->stop();
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    VideoPictureTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_video_picture.moc"
