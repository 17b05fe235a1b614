#pragma once

// Asks the top-level X window to close as a window manager does when its
// close box is clicked: WM_PROTOCOLS with WM_DELETE_WINDOW, sent through a
// connection of its own to the display. False when it could not be sent.
bool sendDeleteWindow(unsigned long window);
