#include "helpers/X11Resolution.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

bool X11Resolution::set(const QSize& size)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window root = DefaultRootWindow(dpy);
    XRRScreenResources* resources = XRRGetScreenResources(dpy, root);
    bool ok = false;
    if (resources && resources->ncrtc > 0 && resources->noutput > 0) {
        RRMode mode = 0;
        for (int i = 0; i < resources->nmode; ++i)
            if (int(resources->modes[i].width) == size.width() && int(resources->modes[i].height) == size.height())
                mode = resources->modes[i].id;
        if (!mode) {
            QByteArray name = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            XRRModeInfo info;
            std::memset(&info, 0, sizeof info);
            info.width = unsigned(size.width());
            info.height = unsigned(size.height());
            info.hTotal = info.width;
            info.vTotal = info.height;
            info.dotClock = 60ul * info.width * info.height;
            info.name = name.data();
            info.nameLength = unsigned(name.size());
            mode = XRRCreateMode(dpy, root, &info);
            XRRAddOutputMode(dpy, resources->outputs[0], mode);
        }
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources, resources->crtcs[0])) {
            // The screen holds the old and the new mode while the output changes.
            const int w = std::max(int(crtc->width), size.width()), h = std::max(int(crtc->height), size.height());
            XRRSetScreenSize(dpy, root, w, h, w * 254 / 960, h * 254 / 960);
            ok = XRRSetCrtcConfig(dpy, resources, resources->crtcs[0], CurrentTime, 0, 0, mode, crtc->rotation,
                                  crtc->outputs, crtc->noutput)
                == RRSetConfigSuccess;
            XRRSetScreenSize(dpy, root, size.width(), size.height(), size.width() * 254 / 960,
                             size.height() * 254 / 960);
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (resources)
        XRRFreeScreenResources(resources);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return ok;
}


