#!/usr/bin/python3
# Times a switch in the running program by what reaches the screen, with no
# accessibility call while it runs (an accessibility bus that listens makes
# the program announce each renamed card, which costs it time a person
# without a screen reader does not pay):
#
#   screen_switch.py CLICK_X CLICK_Y REGION [REGION...]
#   screen_switch.py --run COMMAND REGION [REGION...]
#
# REGION is "x,y,width,height" in screen pixels. It reads each region from
# the X server (DISPLAY), clicks the left button at CLICK_X,CLICK_Y through
# the XTEST extension as a mouse would, and reads the regions again and
# again. It prints, in ms from the click: when the first region first
# differed from before the click, and when the last change of any region
# came (before a second passed with none). Exits 1 when nothing changed
# within 10 s. With --run it starts COMMAND (a shell command line) instead of
# clicking, and times from its start: a second launch of the program that
# brings its window back, say.
import ctypes
import subprocess
import sys
import time

ZPIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    command = sys.argv[2] if sys.argv[1] == "--run" else None
    click = None if command else (int(sys.argv[1]), int(sys.argv[2]))
    regions = [tuple(int(v) for v in arg.split(",")) for arg in sys.argv[3:]]
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    root = x11.XDefaultRootWindow(display)

    def read(region):
        x, y, w, h = region
        image = x11.XGetImage(display, root, x, y, w, h, ALL_PLANES, ZPIXMAP)
        if not image:
            return b""
        pixels = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        x11.XFree(image.contents.data)
        x11.XFree(image)
        return pixels

    # The pointer goes to the button first, and what that changes (a hover)
    # settles before the regions are read.
    if click:
        xtst.XTestFakeMotionEvent(display, -1, click[0], click[1], 0)
        x11.XFlush(display)
        time.sleep(0.5)
    before = [read(region) for region in regions]
    start = time.monotonic()
    if command:
        launched = subprocess.Popen(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        x11.XFlush(display)
    shown = list(before)
    first = None
    last = None
    while True:
        now = time.monotonic()
        if now - start > 10 or (last is not None and now - last > 1.0):
            break
        for i, region in enumerate(regions):
            pixels = read(region)
            if pixels != shown[i]:
                shown[i] = pixels
                seen = time.monotonic()
                last = seen
                if i == 0 and first is None:
                    first = seen
    if command:
        launched.wait()
    if first is None or last is None:
        print("nothing changed on the screen", file=sys.stderr)
        return 1
    print("%.0f %.0f" % ((first - start) * 1000, (last - start) * 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main())
