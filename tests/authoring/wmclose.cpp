#include "wmclose.h"

// Xlib's macros (Bool, None, Button5...) stay in this file, away from Qt's names.
#include <X11/Xlib.h>

bool sendDeleteWindow(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(window);
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, e.xclient.window, False, NoEventMask, &e) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}
