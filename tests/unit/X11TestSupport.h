#pragma once

// Lets tests put real windows on the desktop under a bare Xvfb. JUCE looks up several
// window-manager atoms with "only if exists" and passes the missing ones (0) to
// XChangeProperty, which a server without a window manager answers with BadAtom, and
// Xlib's default handler ends the process. Interning those atoms first avoids that.
// The connection that interns them stays open so that the server keeps them.

#include <dlfcn.h>

namespace x11test
{
inline void internWindowManagerAtoms()
{
    static const bool done = []
    {
        auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (lib == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (lib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (lib, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (dlsym (lib, "XFlush"));
        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
            return false;

        auto* display = openDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                  "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE",
                                  "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_CLOSE" })
            internAtom (display, name, 0);

        flush (display);
        return true; // the display stays open on purpose
    }();

    (void) done;
}

// Before main, so before JUCE opens its own connection and looks the atoms up.
inline const bool windowManagerAtomsInterned = (internWindowManagerAtoms(), true);
} // namespace x11test
