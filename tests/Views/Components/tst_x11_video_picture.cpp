// The video picture on the window's default Qt Quick back end (OpenGL on a
// real X server): a real movie played into it shows inside the area its
// fill mode gives, over the background outside it.

#include "helpers/ColourBandsVideo.h"
#include "helpers/QmlHarness.h"

#include <QGuiApplication>
#include <QMediaPlayer>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QColor kBackground(0, 160, 0);
} // namespace

class VideoPictureDefaultBackEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_movie;

private slots:
    void initTestCase()
    {
        // The view harness draws with the software renderer unless a test
        // names another back end: this one is about OpenGL.
        qputenv("QSG_RHI_BACKEND", "opengl");
        QVERIFY(m_folder.isValid());
        m_movie = ColourBandsVideo::write(m_folder.path());
        QVERIFY(!m_movie.isEmpty());
    }

    void placesTheFrameByFillMode_data() { ColourBandsVideo::addFillModeRows(kBackground); }

    void placesTheFrameByFillMode()
    {
        QFETCH(ColourBandsVideo::FillModeCase, fillModeCase);
        QmlHarness qml;
        ColourBandsVideo::verifyFillMode(qml, m_movie, fillModeCase, kBackground, QSGRendererInterface::OpenGL);
        if (QTest::currentTestFailed())
            return;
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QGuiApplication app(argc, argv);
    VideoPictureDefaultBackEndTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_x11_video_picture.moc"
