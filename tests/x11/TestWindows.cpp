// A program that opens top-level windows for the window-list tests:
//
//   pemmo-test-windows [--no-pid] TITLE WIDTHxHEIGHT CLASS [TITLE WIDTHxHEIGHT CLASS ...]
//
// Each window gets its title (_NET_WM_NAME and WM_NAME), size and class (WM_CLASS), and
// _NET_WM_PID unless --no-pid. Once all are mapped it prints their ids, one a line, then "ready",
// and keeps them open until its standard input closes. Tests run a copy named like a meeting
// application's executable, so the process table sees that application.
//
// Lines on standard input ask the window manager for changes, each answered with "ok":
//   iconify N        minimise the N-th window (from 0)
//   desktop N D      move the N-th window to desktop D
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

xcb_atom_t testWindowsAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char** argv) {
    bool withPid = true;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--no-pid") == 0) {
        withPid = false;
        first = 2;
    }
    if ((argc - first) % 3 != 0 || argc - first == 0) {
        std::fprintf(stderr, "usage: %s [--no-pid] TITLE WIDTHxHEIGHT CLASS ...\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    const xcb_atom_t netName = testWindowsAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = testWindowsAtom(c, "UTF8_STRING");
    const xcb_atom_t netPid = testWindowsAtom(c, "_NET_WM_PID");

    std::vector<xcb_window_t> windows;
    for (int i = first; i + 2 < argc; i += 3) {
        const std::string title = argv[i];
        unsigned width = 0, height = 0;
        if (std::sscanf(argv[i + 1], "%ux%u", &width, &height) != 2) return 2;
        const std::string windowClass = argv[i + 2];
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, static_cast<uint32_t>(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        // WM_CLASS: instance and class, each NUL-terminated.
        const std::string classes = windowClass + '\0' + windowClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(classes.size()), classes.data());
        if (withPid) {
            const uint32_t pid = static_cast<uint32_t>(::getpid());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        xcb_map_window(c, w);
        windows.push_back(w);
    }
    // A round trip: every request above has been handled when it returns.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    for (xcb_window_t w : windows) std::printf("%u\n", w);
    std::printf("ready\n");
    std::fflush(stdout);

    const xcb_atom_t changeState = testWindowsAtom(c, "WM_CHANGE_STATE");
    const xcb_atom_t netDesktop = testWindowsAtom(c, "_NET_WM_DESKTOP");
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned index = 0, desktop = 0;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        if (std::sscanf(line, "iconify %u", &index) == 1 && index < windows.size()) {
            message.type = changeState;
            message.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
        } else if (std::sscanf(line, "desktop %u %u", &index, &desktop) == 2 && index < windows.size()) {
            message.type = netDesktop;
            message.data.data32[0] = desktop;
            message.data.data32[1] = 1; // asked by an application
        } else {
            continue;
        }
        message.window = windows[index];
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        std::printf("ok\n");
        std::fflush(stdout);
    }
    xcb_disconnect(c);
    return 0;
}
