// What blurring the Chat tab's welcome card costs the window's thread, per
// frame of its entrance, with the software renderer the windows use: a
// picture of the card (the scene graph drawing it into an image, on the
// window's thread), and that picture blurred at the half resolution kept for
// wide blurs and at full resolution for the narrow ones at the end. Then the
// entrance itself as the view plays it: the frames drawn in its 0.42 s and
// the longest step of the window's thread. Medians, with the fastest and
// slowest run.
//
//   ./build/benchmarks/bench_chat_welcome_views [--runs N]
//   (offscreen unless QT_QPA_PLATFORM names a platform)

#include "BenchmarkSupport.h"

#include "Platform/GraphicsBackend.h"
#include "Views/Components/BlurItems.h"
#include "Views/Components/ComponentsInstall.h"

#include <QGuiApplication>
#include <QMap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void line(const char* name, std::vector<double> samples, const char* unit = "ms")
{
    std::sort(samples.begin(), samples.end());
    std::printf("%-58s median %7.2f %-3s min %7.2f   max %7.2f   (%zu runs)\n", name, bench::median(samples), unit,
                samples.front(), samples.back(), samples.size());
    std::fflush(stdout);
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessChosen();
    GraphicsBackend::useSoftwareSceneGraph();
    QGuiApplication app(argc, argv);
    const int runs = bench::intOption(app.arguments(), QStringLiteral("--runs"), 25);

    QQmlEngine engine;
    installOmbrixQml(engine);
    // The card over the chat's page, with a stand-in for the chat's model.
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Ombrix.Chat\nimport Ombrix.Components\n"
                      "Rectangle {\n  color: Theme.isDark ? '#24253A' : '#FBF7F4'\n"
                      "  QtObject { id: chat; property bool didAnimateWelcome: true\n"
                      "    property var welcomePrompts: [{icon: 'doc.text', text: 'Generate standup notes for yesterday'},\n"
                      "      {icon: 'checkmark.seal', text: 'What did I get done last week?'},\n"
                      "      {icon: 'exclamationmark.bubble', text: 'When was I most focused this week'},\n"
                      "      {icon: 'sparkles', text: 'Compare this week to last week'}]\n"
                      "    function sendMessage(text) {} }\n"
                      "  ChatWelcomeView { objectName: 'welcome'; x: 20; y: 20; width: 820; chat: chat } }\n",
                      QUrl(QStringLiteral("qrc:/benchmarks/welcome.qml")));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) {
        std::printf("the welcome card did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(880, 560);
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(880, 560));
    window.show();
    bench::waitFor([&] { return window.isExposed(); });
    bench::waitFor([] { return false; }, 500);
    QQuickItem* welcome = findItem(root, QStringLiteral("welcome"));
    QQuickItem* card = findItem(root, QStringLiteral("chatWelcomeCard"));
    if (!welcome || !card) {
        std::printf("no welcome card\n");
        return 1;
    }
    const qreal dpr = window.effectiveDevicePixelRatio();
    const QSize cardPixels = (card->size() * dpr).toSize();
    std::printf("The card: %d x %d pixels; %s, %s scene graph\n\n", cardPixels.width(), cardPixels.height(),
                qPrintable(QGuiApplication::platformName()), qPrintable(QQuickWindow::sceneGraphBackend()));

    // A picture of the card: the window's thread from the request to the
    // picture (the frame it is drawn in included), at full and half size.
    QMap<qreal, QImage> taken;
    for (const qreal fraction : {1.0, 0.5}) {
        std::vector<double> cpu, wall;
        for (int i = 0; i < runs; ++i) {
            const double before = threadCpuMs();
            QElapsedTimer clock;
            clock.start();
            QSharedPointer<QQuickItemGrabResult> grab = card->grabToImage((QSizeF(cardPixels) * fraction).toSize());
            bool ready = false;
            QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
            bench::waitFor([&] { return ready; });
            cpu.push_back(threadCpuMs() - before);
            wall.push_back(clock.nsecsElapsed() / 1e6);
            taken[fraction] = grab->image();
        }
        line(qPrintable(QStringLiteral("picture of the card, %1 size: thread CPU").arg(fraction == 1 ? "full" : "half")), cpu);
        line(qPrintable(QStringLiteral("picture of the card, %1 size: until it came").arg(fraction == 1 ? "full" : "half")), wall);
    }

    // Its blur, as the item makes it: deviations along the entrance.
    std::printf("\n");
    for (const qreal deviation : {6.0, 4.0, 2.0, 1.0, 0.25}) {
        const qreal used = BlurredSnapshotItem::pictureFraction(deviation, 0.5, dpr);
        for (const qreal fraction : {0.5, 1.0}) {
            std::vector<double> samples;
            for (int i = 0; i < runs; ++i) {
                const double before = threadCpuMs();
                const QImage picture = BlurredSnapshotItem::blurredPicture(taken[fraction], dpr * fraction, 18, deviation, 1);
                samples.push_back(threadCpuMs() - before);
                if (picture.isNull())
                    return 1;
            }
            line(qPrintable(QStringLiteral("blur by %1 pt at %2 resolution%3")
                                .arg(deviation)
                                .arg(fraction == 1 ? "full" : "half")
                                .arg(qFuzzyCompare(used, fraction) ? " (used)" : "")),
                 samples);
        }
    }

    // The entrance as the view plays it: from the flag going down and the
    // card showing again to the end of its blur.
    std::printf("\n");
    std::vector<double> frames, longest, busy;
    QObject* chat = welcome->property("chat").value<QObject*>();
    for (int i = 0; i < std::max(3, runs / 3); ++i) {
        welcome->setVisible(false);
        chat->setProperty("didAnimateWelcome", false);
        int drawn = 0;
        const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++drawn; });
        const double before = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        welcome->setVisible(true);
        double step = 0;
        QElapsedTimer stepClock;
        while (clock.elapsed() < 2000 && (clock.elapsed() < 50 || welcome->property("blurRadius").toReal() > 0)) {
            stepClock.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            step = std::max(step, stepClock.nsecsElapsed() / 1e6);
        }
        const double spent = clock.nsecsElapsed() / 1e6;
        QObject::disconnect(counting);
        frames.push_back(drawn * 1000.0 / spent);
        longest.push_back(step);
        busy.push_back((threadCpuMs() - before) / std::max(1, drawn));
        bench::waitFor([] { return false; }, 200);
    }
    line("entrance: frames drawn per second", frames, "fps");
    line("entrance: longest step of the window's thread", longest);
    line("entrance: window's thread CPU per frame drawn", busy);
    return 0;
}
