#include "helpers/X11WindowManager.h"

#include <QDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool X11WindowManager::runs()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool running = false;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1) {
        XWindowAttributes attributes{};
        running = XGetWindowAttributes(dpy, *reinterpret_cast<Window*>(data), &attributes) != 0;
    }
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return running;
}

bool X11WindowManager::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const QString folder = m_home.filePath(QLatin1String(name));
        QDir().mkpath(folder);
        env.insert(QLatin1String(name), folder);
    }
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted())
        return false;
    for (int i = 0; i < 200 && !runs(); ++i)
        QTest::qWait(50);
    return runs();
}

X11WindowManager::~X11WindowManager()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
