#include "App/OmbrixApp.h"

#include "Platform/Logging.h"
#include "App/MainWindowController.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/FreedMemory.h"
#include "Platform/PortalParentWindow.h"
#include "Views/Components/ComponentsInstall.h"
#include "Views/Components/ThemeSingleton.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A window closed for this long is given up; one opened again sooner is
// shown as it was.
constexpr auto releaseDelayAfterClose = 30s;
// What a closed window held is freed once it is gone (and its render
// thread, where there is one, is done with it).
constexpr auto memoryReturnDelayAfterClose = 2s;

} // namespace

OmbrixApp::OmbrixApp(QObject* parent) : QObject(parent), m_engine(std::make_unique<QQmlApplicationEngine>())
{
    installOmbrixQml(*m_engine);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(releaseDelayAfterClose);
    connect(&m_releaseTimer, &QTimer::timeout, this, &OmbrixApp::releaseHiddenWindow);
}

void OmbrixApp::followAppearance(QObject* scene, QObject* desktopAppearance)
{
    ThemeSingleton::instance().follow(scene);
    MotionSingleton::instance().follow(desktopAppearance);
}

OmbrixApp::~OmbrixApp() { unload(); }

QQuickWindow* OmbrixApp::mainWindow() const
{
    return m_window;
}

void OmbrixApp::setContextObject(const QString& name, QObject* object)
{
    m_engine->rootContext()->setContextProperty(name, object);
}

bool OmbrixApp::load()
{
    QElapsedTimer building;
    building.start();
    m_component = std::make_unique<QQmlComponent>(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Main/Main.qml")));
    if (!createWindow())
        return false;
    qCInfo(lcApp, "[OmbrixApp] Window loaded and built in %.0f ms", building.nsecsElapsed() / 1e6);
    MainWindowController::shared().registerOpenWindowAction([this] { showMainWindow(); });
    // A quit asked for while it was built (which cannot be cut short) leaves
    // it hidden: no frame is painted and no activation taken on the way out,
    // and there is less to take down.
    showMainWindow();
    return true;
}

QQuickWindow* OmbrixApp::createWindow()
{
    setCodeNeededByWindow(true);
    QObject* root = m_component->create();
    if (!root) {
        for (const QQmlError& error : m_component->errors())
            qCWarning(lcApp, "[OmbrixApp] %s", qPrintable(error.toString()));
        return nullptr;
    }
    m_window = qobject_cast<QQuickWindow*>(root);
    if (!m_window) {
        delete root;
        return nullptr;
    }
    // Closed to the tray, the window is given up whole: its items, the
    // pictures they painted, the scene graph and the backing store. The
    // views' state lives in the models, so the window built again when it
    // opens shows the same page.
    m_window->setPersistentSceneGraph(false);
    m_window->setPersistentGraphics(false);
    // The window drives the engine's asynchronous building: items made with
    // `asynchronous: true` (a week's cards) are built a few per frame
    // instead of all at once inside the change that asked for them.
    m_engine->setIncubationController(m_window->incubationController());
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            m_releaseTimer.stop();
        else
            m_releaseTimer.start();
    });
    // The desktop portal's dialogs (screen sharing) open over it while it shows.
    PortalParentWindow::follow(m_window);
    // By name: the close event's type is not public.
    connect(m_window, SIGNAL(closing(QQuickCloseEvent*)), this, SIGNAL(mainWindowClosed()));
    return m_window;
}

void OmbrixApp::releaseHiddenWindow()
{
    if (!m_window || m_window->isVisible())
        return;
    m_engine->setIncubationController(nullptr);
    deleteWindow();
    // The script objects only the window's items referred to. (The compiled
    // views stay: dropping them saved about 3 MiB and made the next opening
    // read and link them all again.)
    m_engine->collectGarbage();
    qCInfo(lcApp, "[OmbrixApp] The closed window was given up");
    setCodeNeededByWindow(false);
    // The code that drew the window goes back too: a person who keeps the
    // window closed while recording does not need it resident.
    QTimer::singleShot(memoryReturnDelayAfterClose, [] {
        QThreadPool::globalInstance()->start([] {
            returnFreedMemoryToSystem();
            returnUnsharedCodeToSystem();
        });
    });
}

void OmbrixApp::showMainWindow()
{
    // No window of an instance that quits shows on its way out (a launch
    // meanwhile waits for it to be gone and shows its own).
    if (ApplicationQuit::wasRequested())
        return;
    if (!m_window) {
        if (!m_component)
            return;
        QElapsedTimer building;
        building.start();
        if (!createWindow())
            return;
        const double builtMs = building.nsecsElapsed() / 1e6;
        // How long opening takes now that closing gives the window up.
        connect(
            m_window, &QQuickWindow::frameSwapped, this,
            [building, builtMs] {
                qCInfo(lcApp, "[OmbrixApp] Window built in %.0f ms, first frame after %.0f ms", builtMs,
                      building.nsecsElapsed() / 1e6);
            },
            Qt::SingleShotConnection);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void OmbrixApp::hideApplication()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        window->hide();
}

void OmbrixApp::unload()
{
    m_releaseTimer.stop();
    if (m_engine)
        m_engine->setIncubationController(nullptr);
    deleteWindow();
    m_component.reset();
    m_engine.reset();
}

void OmbrixApp::deleteWindow()
{
    // Each item of the window that goes tells the accessibility bridge it is
    // hidden; while a screen reader listens for such changes (Orca does), Qt
    // 6.4's AT-SPI bridge then reads the item and the items around it, half
    // destroyed by then, and the process crashes. The window goes whole: its
    // items' one by one hiding is nothing to tell.
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    delete m_window.data();
    QAccessible::installUpdateHandler(before);
}
