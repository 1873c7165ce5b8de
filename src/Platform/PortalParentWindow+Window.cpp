// How the application's window is named to the portal: on Qt's X11 platform
// by its X window, on Qt's Wayland platform by the handle the compositor
// gives for it once exported (xdg-foreign: its second version, or the first
// where the compositor offers only that, as GNOME 43 does), over Qt's own
// connection; and whether it has the focus.

#include "Platform/PortalParentWindow.h"

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcParentWindow, "ombrix.screencast.parent")

namespace {

// The compositor's exporter of top-level windows, bound on a registry of
// Qt's connection. Its objects are on Qt's default queue, which Qt
// dispatches on the GUI thread: their events come there as Qt reads them,
// nothing waits for them.
class WaylandExporter {
public:
    static WaylandExporter* of(wl_display* display)
    {
        // Qt's one connection lives as long as the application; so does this.
        static WaylandExporter* exporter = display ? new WaylandExporter(display) : nullptr;
        return exporter;
    }

    // Whether the compositor's globals have been read (before that, no
    // exporter is no answer yet).
    bool known() const { return m_known; }
    bool exports() const { return m_exporter || m_exporterV1; }
    zxdg_exporter_v2* exporter() const { return m_exporter; }
    zxdg_exporter_v1* exporterV1() const { return m_exporterV1; }
    // Called once the globals are known.
    void whenKnown(std::function<void()> then) { m_waiting.push_back(std::move(then)); }
    void flush() { wl_display_flush(m_display); }

private:
    explicit WaylandExporter(wl_display* display) : m_display(display)
    {
        m_registry = wl_display_get_registry(display);
        wl_registry_add_listener(m_registry, &kRegistryListener, this);
        // The registry's globals come before the answer to this.
        m_sync = wl_display_sync(display);
        wl_callback_add_listener(m_sync, &kSyncListener, this);
        flush();
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<WaylandExporter*>(data);
        if (!self->m_exporter && std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0)
            self->m_exporter = static_cast<zxdg_exporter_v2*>(
                wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
        else if (!self->m_exporterV1 && std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0)
            self->m_exporterV1 = static_cast<zxdg_exporter_v1*>(
                wl_registry_bind(registry, name, &zxdg_exporter_v1_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}
    static void synced(void* data, wl_callback* callback, uint32_t)
    {
        auto* self = static_cast<WaylandExporter*>(data);
        wl_callback_destroy(callback);
        self->m_sync = nullptr;
        self->m_known = true;
        if (!self->exports())
            qCInfo(lcParentWindow, "[ScreenCast] The compositor exports no windows: the desktop's dialogs open on their own");
        for (const std::function<void()>& then : std::exchange(self->m_waiting, {}))
            then();
    }

    static constexpr wl_registry_listener kRegistryListener{&WaylandExporter::global, &WaylandExporter::globalRemove};
    static constexpr wl_callback_listener kSyncListener{&WaylandExporter::synced};

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_callback* m_sync = nullptr;
    zxdg_exporter_v2* m_exporter = nullptr;
    zxdg_exporter_v1* m_exporterV1 = nullptr;
    bool m_known = false;
    std::vector<std::function<void()>> m_waiting;
};

// Follows one window: a name for it from its first exposure after it shows
// until it hides or its surface goes.
class WindowFollower : public QObject {
public:
    explicit WindowFollower(QWindow* window) : QObject(window), m_window(window)
    {
        const QString platform = QGuiApplication::platformName();
        m_x11 = platform == QLatin1String("xcb");
        if (platform.startsWith(QLatin1String("wayland")))
            m_exporter = WaylandExporter::of(waylandDisplay());
        window->installEventFilter(this);
        // Emitted before the platform window shows or hides: on the way
        // down, before Qt takes the surface the export names.
        connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible) {
                PortalParentWindow::shared().expectWindow();
            } else {
                unexport();
                PortalParentWindow::shared().clear();
            }
        });
        // Whether the person has it in front of them: a minimized window,
        // or one on another workspace, has not the focus.
        connect(window, &QWindow::activeChanged, this,
                [this] { PortalParentWindow::shared().setFocused(m_window->isActive()); });
        if (window->isVisible())
            PortalParentWindow::shared().expectWindow();
        if (window->isActive())
            PortalParentWindow::shared().setFocused(true);
        if (window->isExposed())
            name();
    }

    ~WindowFollower() override { unexport(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Expose && m_window->isExposed() && m_window->isVisible()) {
            name();
        } else if (event->type() == QEvent::PlatformSurface
                   && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                       == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            unexport();
            PortalParentWindow::shared().clear();
        }
        return false;
    }

private:
    static wl_display* waylandDisplay()
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    }

    // Exposed and shown: a top-level the portal can be told of.
    void name()
    {
        if (m_x11) {
            PortalParentWindow::shared().set(QStringLiteral("x11:") + QString::number(m_window->winId(), 16));
            return;
        }
        if (!m_exporter) {
            PortalParentWindow::shared().set(QString());
            return;
        }
        if (m_exported || m_exportedV1)
            return; // exported while it shows
        if (!m_exporter->known()) {
            if (!std::exchange(m_waitingForGlobals, true))
                m_exporter->whenKnown([self = QPointer<WindowFollower>(this)] {
                    if (!self)
                        return;
                    self->m_waitingForGlobals = false;
                    if (self->m_window->isVisible() && self->m_window->isExposed())
                        self->name();
                });
            return;
        }
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        auto* surface = native ? static_cast<wl_surface*>(native->nativeResourceForWindow("surface", m_window)) : nullptr;
        if (!m_exporter->exports() || !surface) {
            PortalParentWindow::shared().set(QString());
            return;
        }
        if (m_exporter->exporter()) {
            m_exported = zxdg_exporter_v2_export_toplevel(m_exporter->exporter(), surface);
            zxdg_exported_v2_add_listener(m_exported, &kExportedListener, this);
        } else {
            m_exportedV1 = zxdg_exporter_v1_export(m_exporter->exporterV1(), surface);
            zxdg_exported_v1_add_listener(m_exportedV1, &kExportedV1Listener, this);
        }
        m_exporter->flush();
    }

    void unexport()
    {
        if (m_exported)
            zxdg_exported_v2_destroy(std::exchange(m_exported, nullptr));
        else if (m_exportedV1)
            zxdg_exported_v1_destroy(std::exchange(m_exportedV1, nullptr));
        else
            return;
        m_exporter->flush();
    }

    static void exported(const char* handle)
    {
        qCInfo(lcParentWindow, "[ScreenCast] The window is exported for the desktop's dialogs");
        PortalParentWindow::shared().set(QStringLiteral("wayland:") + QString::fromUtf8(handle));
    }
    static void exportedV2(void*, zxdg_exported_v2*, const char* handle) { exported(handle); }
    static void exportedV1(void*, zxdg_exported_v1*, const char* handle) { exported(handle); }

    static constexpr zxdg_exported_v2_listener kExportedListener{&WindowFollower::exportedV2};
    static constexpr zxdg_exported_v1_listener kExportedV1Listener{&WindowFollower::exportedV1};

    QWindow* m_window;
    bool m_x11 = false;
    WaylandExporter* m_exporter = nullptr;
    zxdg_exported_v2* m_exported = nullptr;
    zxdg_exported_v1* m_exportedV1 = nullptr;
    bool m_waitingForGlobals = false;
};

} // namespace

void PortalParentWindow::follow(QWindow* window)
{
    if (window)
        new WindowFollower(window);
}
