// Opens the CLAP plug-in's editor the way Linux CLAP hosts do: an X11 window of
// the host's, handed to the plug-in as the editor's parent, and the host's timer
// driving the editor. Runs for the given number of seconds (or until the window is
// closed); editor-test.sh photographs the screen meanwhile.
// Usage: clap_editor_host MODULE.clap PLUGIN-ID SECONDS
#include "ClapTestHost.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

using namespace morvane::test;

// Loads the module, makes one plug-in instance and takes its editor through a full life: create,
// size, parent, show, timer calls, hide, destroy. Each step needs the one before it, so a refusal
// ends the run with a message on stderr. The exit status is 2 for wrong arguments, 1 for a failure
// or a caught exception, and 0 once the editor has closed.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MODULE.clap PLUGIN-ID SECONDS\n", argv[0]);
        return 2;
    }
    try {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            std::fprintf(stderr, "no X display\n");
            return 1;
        }
        ClapModule module(argv[1]);
        ClapHost host;
        ClapInstance plugin(module, host, argv[2]);
        const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin.get()->get_extension(plugin.get(), CLAP_EXT_GUI));
        const auto* timer = static_cast<const clap_plugin_timer_support_t*>(
            plugin.get()->get_extension(plugin.get(), CLAP_EXT_TIMER_SUPPORT));
        // Both extensions are needed, since the loop below drives the editor through its timer
        // callbacks.
        if (gui == nullptr || timer == nullptr) {
            std::fprintf(stderr, "the plug-in offers no editor\n");
            return 1;
        }
        const char* api = nullptr;
        bool floating = true;
        // The checks short-circuit, so create runs only once an embedded X11 editor is known to be
        // on offer.
        if (!gui->get_preferred_api(plugin.get(), &api, &floating) || floating ||
            !gui->is_api_supported(plugin.get(), CLAP_WINDOW_API_X11, false) ||
            !gui->create(plugin.get(), CLAP_WINDOW_API_X11, false)) {
            std::fprintf(stderr, "the plug-in has no embedded X11 editor\n");
            return 1;
        }
        uint32_t width = 0, height = 0;
        gui->get_size(plugin.get(), &width, &height);
        std::printf("editor size %ux%u, resizable %d\n", width, height, gui->can_resize(plugin.get()) ? 1 : 0);

        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
        XStoreName(display, window, "Morvane Corlinde");
        XMapWindow(display, window);
        // Xlib buffers requests; without the flush, a plug-in with its own X connection could get
        // a window id the server does not know yet.
        XFlush(display);
        clap_window_t parent;
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window;
        if (!gui->set_parent(plugin.get(), &parent) || !gui->show(plugin.get())) {
            std::fprintf(stderr, "the editor did not open in the host's window\n");
            return 1;
        }
        std::printf("editor open\n");
        // Output to a pipe or file is buffered, so a waiting script would otherwise see this line
        // only at exit.
        std::fflush(stdout);

        // Text that is not a number counts as 0, which closes the editor at once.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[3]));
        while (std::chrono::steady_clock::now() < end) {
            // Every registered timer fires on each pass, roughly 16 ms apart, whatever period it
            // asked for.
            for (clap_id id : host.timers)
                timer->on_timer(plugin.get(), id);
            // XNextEvent blocks on an empty queue, hence XPending first; the events are discarded.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // The editor and then the plug-in go before the parent window and its display connection.
        gui->hide(plugin.get());
        gui->destroy(plugin.get());
        plugin.destroy();
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        std::printf("editor closed\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
