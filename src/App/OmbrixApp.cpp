#include "App/OmbrixApp.h"

#include "App/MainWindowController.h"
#include "Platform/FreedMemory.h"
#include "Views/Components/OmbrixQml.h"
#include "Views/Components/ThemeSingleton.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// The render thread releases the window's resources after it is hidden.
constexpr auto memoryReturnDelayAfterClose = 2s;

} // namespace

OmbrixApp::OmbrixApp(QObject* parent) : QObject(parent), m_engine(std::make_unique<QQmlApplicationEngine>())
{
    installOmbrixQml(*m_engine);
}

void OmbrixApp::followAppearance(QObject* scene, QObject* desktopAppearance)
{
    ThemeSingleton::instance().follow(scene);
    MotionSingleton::instance().follow(desktopAppearance);
}

OmbrixApp::~OmbrixApp() = default;

void OmbrixApp::setContextObject(const QString& name, QObject* object)
{
    m_engine->rootContext()->setContextProperty(name, object);
}

bool OmbrixApp::load()
{
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Main.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (!m_window)
        return false;
    // Closed to the tray, the window gives up its scene graph and graphics
    // context (the renderer's buffers, textures and glyph caches), and what
    // they freed goes back to the system; they are built again when it opens.
    m_window->setPersistentSceneGraph(false);
    m_window->setPersistentGraphics(false);
    connect(m_window, &QWindow::visibleChanged, this, [](bool visible) {
        if (!visible)
            QTimer::singleShot(memoryReturnDelayAfterClose, [] { returnFreedMemoryToSystem(); });
    });
    // By name: the close event's type is not public.
    connect(m_window, SIGNAL(closing(QQuickCloseEvent*)), this, SIGNAL(mainWindowClosed()));
    MainWindowController::shared().registerOpenWindowAction([this] { showMainWindow(); });
    showMainWindow();
    return true;
}

void OmbrixApp::showMainWindow()
{
    if (!m_window)
        return;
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
    m_window = nullptr;
    m_engine.reset();
}
