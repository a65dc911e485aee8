// A program that opens top-level windows for the window-list tests:
//
//   pemmo-test-windows [--no-pid] TITLE WIDTHxHEIGHT CLASS [TITLE WIDTHxHEIGHT CLASS ...]
//
// Each window gets its title (_NET_WM_NAME and WM_NAME), size and class (WM_CLASS), and
// _NET_WM_PID unless --no-pid. Once all are mapped it prints their ids, one a line, then "ready",
// and keeps them open until its standard input closes. Tests run a copy named like a meeting
// application's executable, so the process table sees that application.
//
// Lines on standard input ask the window manager for changes, or change what a window shows,
// each answered with "ok":
//   iconify N        minimise the N-th window (from 0)
//   desktop N D      move the N-th window to desktop D
//   title N TEXT     retitle the N-th window (_NET_WM_NAME and WM_NAME; TEXT runs to the line's end)
//   scene N NAME     show a scene in the N-th window: "slide-a", "slide-b" (two slides of bars),
//                    "tiles" (a grid of video-like tiles that change five times a second),
//                    "red" (solid red, for covering windows) or "blank"; scenes are redrawn five times a second
//   hostile N KIND   give the N-th window properties a careless or hostile program might write:
//                    "empty" (zero-length WM_CLASS, WM_NAME, _NET_WM_NAME and _NET_WM_PID),
//                    "unterminated" (WM_CLASS "zoom" with no NUL, titles without one),
//                    "huge" (a WM_CLASS and titles of 256 KiB without a NUL),
//                    "wrongtype" (WM_CLASS as 32-bit CARDINALs, _NET_WM_PID as a 1-byte STRING,
//                    WM_NAME as ATOMs, _NET_WM_NAME as 16-bit INTEGERs of odd length)
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum class TestWindowsScene { blank, slideA, slideB, tiles, red };

void testWindowsFill(xcb_connection_t* c, xcb_window_t w, xcb_gcontext_t gc, uint32_t rgb, int x, int y, int width, int height) {
    const uint32_t value[] = {rgb};
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, value);
    const xcb_rectangle_t rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(width),
                               static_cast<uint16_t>(height)};
    xcb_poly_fill_rectangle(c, w, gc, 1, &rect);
}

// Draws a scene in percent of the window's size; `frame` moves the tiles. Colours are 24-bit RGB
// (the test display's TrueColor visual).
void testWindowsDraw(xcb_connection_t* c, xcb_window_t w, xcb_gcontext_t gc, TestWindowsScene scene, int width,
                     int height, unsigned frame) {
    const auto px = [width](double p) { return int(p * width / 100.0); };
    const auto py = [height](double p) { return int(p * height / 100.0); };
    switch (scene) {
    case TestWindowsScene::blank: testWindowsFill(c, w, gc, 0xFFFFFF, 0, 0, width, height); break;
    case TestWindowsScene::red: testWindowsFill(c, w, gc, 0xFF0000, 0, 0, width, height); break;
    case TestWindowsScene::slideA:
    case TestWindowsScene::slideB: {
        const bool a = scene == TestWindowsScene::slideA;
        testWindowsFill(c, w, gc, 0xFFFFFF, 0, 0, width, height);
        testWindowsFill(c, w, gc, a ? 0x142878 : 0x8C141E, px(8), py(8), px(a ? 70 : 40), py(10));
        for (int line = 0; line < 6; ++line) {
            const double length = a ? 30 + (line * 17) % 50 : 75 - (line * 23) % 40;
            const double x = a ? 8 : 50 - length / 3;
            testWindowsFill(c, w, gc, 0x000000, px(x), py(28 + line * 11), px(length), py(5));
        }
        if (!a) {
            testWindowsFill(c, w, gc, 0x1E8C3C, px(60), py(20), px(35), py(70));
            for (int column = 0; column < 4; ++column)
                testWindowsFill(c, w, gc, 0xC87814, px(5 + column * 12), py(88), px(6), py(8));
        }
        break;
    }
    case TestWindowsScene::tiles: {
        // Blocks of grey whose levels mirror on every frame, as busy video tiles.
        const int block = width / 64 > 4 ? width / 64 : 4;
        uint32_t seed = 17;
        for (int y = 0; y < height; y += block)
            for (int x = 0; x < width; x += block) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t level = (seed >> 16) % 101;
                const uint32_t shown = frame % 2 ? 255 - level : level;
                testWindowsFill(c, w, gc, (shown << 16) | (shown << 8) | shown, x, y, block, block);
            }
        break;
    }
    }
}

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
    std::vector<TestWindowsScene> scenes;
    std::vector<std::pair<int, int>> sizes;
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
        scenes.push_back(TestWindowsScene::blank);
        sizes.emplace_back(int(width), int(height));
    }
    // A round trip: every request above has been handled when it returns.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    for (xcb_window_t w : windows) std::printf("%u\n", w);
    std::printf("ready\n");
    std::fflush(stdout);

    const xcb_atom_t changeState = testWindowsAtom(c, "WM_CHANGE_STATE");
    const xcb_atom_t netDesktop = testWindowsAtom(c, "_NET_WM_DESKTOP");
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    unsigned frame = 0;
    const auto redraw = [&] {
        ++frame;
        for (size_t i = 0; i < windows.size(); ++i)
            if (scenes[i] != TestWindowsScene::blank)
                testWindowsDraw(c, windows[i], gc, scenes[i], sizes[i].first, sizes[i].second, frame);
        xcb_flush(c);
    };
    char line[256];
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 200) == 0) {
            redraw();
            continue;
        }
        if (!std::fgets(line, sizeof line, stdin)) break;
        unsigned index = 0, desktop = 0;
        char name[32] = {};
        if (std::sscanf(line, "scene %u %31s", &index, name) == 2 && index < windows.size()) {
            const std::string scene = name;
            scenes[index] = scene == "slide-a"  ? TestWindowsScene::slideA
                            : scene == "slide-b" ? TestWindowsScene::slideB
                            : scene == "tiles"   ? TestWindowsScene::tiles
                            : scene == "red"     ? TestWindowsScene::red
                                                 : TestWindowsScene::blank;
            if (scenes[index] == TestWindowsScene::blank)
                testWindowsDraw(c, windows[index], gc, TestWindowsScene::blank, sizes[index].first, sizes[index].second, 0);
            redraw();
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::printf("ok\n");
            std::fflush(stdout);
            continue;
        }
        if (std::sscanf(line, "hostile %u %31s", &index, name) == 2 && index < windows.size()) {
            const xcb_window_t w = windows[index];
            const std::string kind = name;
            const auto set = [&](xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count, const void* data) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
            };
            if (kind == "empty") {
                set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 0, "");
                set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
                set(netName, utf8, 8, 0, "");
                set(netPid, XCB_ATOM_CARDINAL, 32, 0, "");
            } else if (kind == "unterminated") {
                set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 4, "zoom");
                set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 5, "Hello");
                set(netName, utf8, 8, 5, "Hello");
            } else if (kind == "huge") {
                const std::string big(256 * 1024, 'x');
                set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(big.size()), big.data());
                set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(big.size()), big.data());
                set(netName, utf8, 8, uint32_t(big.size()), big.data());
            } else if (kind == "wrongtype") {
                const uint32_t words[3] = {0x6d6f6f7a, 0, 7};
                set(XCB_ATOM_WM_CLASS, XCB_ATOM_CARDINAL, 32, 3, words);
                set(netPid, XCB_ATOM_STRING, 8, 1, "7");
                set(XCB_ATOM_WM_NAME, XCB_ATOM_ATOM, 32, 3, words);
                const uint16_t halves[3] = {1, 2, 3};
                set(netName, XCB_ATOM_INTEGER, 16, 3, halves);
            }
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::printf("ok\n");
            std::fflush(stdout);
            continue;
        }
        int titleAt = 0;
        if (std::sscanf(line, "title %u %n", &index, &titleAt) == 1 && titleAt > 0 && index < windows.size()) {
            std::string title = line + titleAt;
            while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[index], netName, utf8, 8,
                                static_cast<uint32_t>(title.size()), title.data());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, windows[index], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                static_cast<uint32_t>(title.size()), title.data());
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::printf("ok\n");
            std::fflush(stdout);
            continue;
        }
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
