// The built program on Qt Quick's software renderer with the X server's
// OpenGL support switched off, as the tray application runs its windows to
// keep its memory low: the welcome movies show their frames (the dark logo
// over the light backdrop), not just the window's background.

#include "helpers/AppSandbox.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

// Whether a grab of the screen shows a frame of either movie: the dark logo
// over the movies' tinted light backdrop. Without the movie, the window shows
// its plain white, or the onboarding's dark background with its grey title
// bar; the bare X screen around it is black.
bool showsMovieFrame(const QImage& screen)
{
    int logo = 0;
    int backdrop = 0;
    for (int y = 0; y < screen.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); x += 2) {
            const QRgb pixel = line[x];
            const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            if (low >= 20 && high <= 80)
                ++logo;
            else if (low >= 180 && high - low >= 10)
                ++backdrop;
        }
    }
    // A quarter of the pixels are sampled: the logo is about 100 × 100 px,
    // the backdrop most of the 1195 × 675 window.
    return logo > 1000 && backdrop > 50000;
}

} // namespace

class SoftwareRendererMoviesTest : public QObject {
    Q_OBJECT

private slots:
    void welcomeMoviesShowTheirFrames()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        sandbox.setVariable(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Grabs take a while: polled against the clock (the QTRY macros count
        // only their waits).
        QScreen* screen = QGuiApplication::primaryScreen();
        const QDeadlineTimer deadline(60000);
        bool shown = false;
        while (!(shown = showsMovieFrame(screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32)))
               && !deadline.hasExpired())
            QTest::qWait(100);
        QVERIFY2(shown, sandbox.output().right(4000).constData());
        QVERIFY(sandbox.isRunning());
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    SoftwareRendererMoviesTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_x11_software_renderer_movies.moc"
