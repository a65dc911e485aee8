// A window to film for the meeting-video tests: colour bars, a block that moves and a frame counter
// drawn as binary cells, all redrawn every frame so that every frame differs.
//
//   pemmo-video-test-window [--title T] [--size WxH] [--fps N] [--class C]
//
// Prints the window's id, then "ready", once it is mapped. Lines on standard input:
//   title NEW TITLE   retitle the window (_NET_WM_NAME and WM_NAME)
//   wm-name TITLE     leave the window only a WM_NAME, written as UTF8_STRING (as some programs do)
//   unmap             hide the window
//   map               show it again
//   still             stop redrawing (the window no longer changes)
//   quit              close it and end
// each answered with "ok". The program also ends when standard input closes.
#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct VideoTestWindow {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    int width = 1280;
    int height = 720;
    unsigned frame = 0;
    xcb_atom_t netName = 0;
    xcb_atom_t utf8 = 0;
};

xcb_atom_t videoTestAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void videoTestFill(VideoTestWindow& w, uint32_t rgb, int x, int y, int width, int height) {
    const uint32_t value[] = {rgb};
    xcb_change_gc(w.c, w.gc, XCB_GC_FOREGROUND, value);
    const xcb_rectangle_t rect{int16_t(x), int16_t(y), uint16_t(width), uint16_t(height)};
    xcb_poly_fill_rectangle(w.c, w.window, w.gc, 1, &rect);
}

void videoTestDraw(VideoTestWindow& w) {
    static const uint32_t bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x202020};
    for (int i = 0; i < 8; ++i) videoTestFill(w, bars[i], i * w.width / 8, 0, w.width / 8 + 1, w.height);
    const int block = w.height / 8 > 8 ? w.height / 8 : 8;
    const int span = w.width - block > 1 ? w.width - block : 1;
    videoTestFill(w, 0x000000, int((w.frame * 7) % unsigned(span)), w.height / 2 - block / 2, block, block);
    const int cell = w.width / 32 > 4 ? w.width / 32 : 4;
    for (int bit = 0; bit < 16; ++bit)
        videoTestFill(w, (w.frame >> bit) & 1 ? 0xFFFFFF : 0x000000, bit * cell, w.height - cell, cell, cell);
    ++w.frame;
    xcb_flush(w.c);
}

void videoTestWmNameOnly(VideoTestWindow& w, const std::string& title) {
    xcb_delete_property(w.c, w.window, w.netName);
    xcb_change_property(w.c, XCB_PROP_MODE_REPLACE, w.window, XCB_ATOM_WM_NAME, w.utf8, 8, uint32_t(title.size()), title.data());
    xcb_flush(w.c);
}

void videoTestTitle(VideoTestWindow& w, const std::string& title) {
    xcb_change_property(w.c, XCB_PROP_MODE_REPLACE, w.window, w.netName, w.utf8, 8, uint32_t(title.size()), title.data());
    xcb_change_property(w.c, XCB_PROP_MODE_REPLACE, w.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()),
                        title.data());
    xcb_flush(w.c);
}

double videoTestNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    VideoTestWindow w;
    std::string title = "Zoom Meeting";
    std::string windowClass = "pemmo-video-test";
    double fps = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--title") title = argv[i + 1];
        else if (key == "--size") std::sscanf(argv[i + 1], "%dx%d", &w.width, &w.height);
        else if (key == "--fps") fps = std::atof(argv[i + 1]);
        else if (key == "--class") windowClass = argv[i + 1];
    }
    w.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(w.c)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(w.c)).data;
    w.window = xcb_generate_id(w.c);
    const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(w.c, XCB_COPY_FROM_PARENT, w.window, screen->root, 0, 0, uint16_t(w.width), uint16_t(w.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    w.netName = videoTestAtom(w.c, "_NET_WM_NAME");
    w.utf8 = videoTestAtom(w.c, "UTF8_STRING");
    const xcb_atom_t netPid = videoTestAtom(w.c, "_NET_WM_PID");
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(w.c, XCB_PROP_MODE_REPLACE, w.window, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::string classValue = windowClass + '\0' + windowClass + '\0';
    xcb_change_property(w.c, XCB_PROP_MODE_REPLACE, w.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(classValue.size()),
                        classValue.data());
    videoTestTitle(w, title);
    w.gc = xcb_generate_id(w.c);
    xcb_create_gc(w.c, w.gc, w.window, 0, nullptr);
    xcb_map_window(w.c, w.window);
    xcb_flush(w.c);
    // Mapped (and so filmable) once the server says so.
    for (;;) {
        xcb_generic_event_t* event = xcb_wait_for_event(w.c);
        if (!event) return 1;
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) break;
    }
    videoTestDraw(w);
    std::printf("%u\nready\n", w.window);
    std::fflush(stdout);

    bool drawing = true;
    const double period = 1.0 / (fps > 0 ? fps : 30);
    double next = videoTestNow() + period;
    std::string line;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(w.c), POLLIN, 0}};
        const int wait = drawing ? int(std::max(0.0, (next - videoTestNow()) * 1000)) : -1;
        poll(fds, 2, wait);
        while (xcb_generic_event_t* event = xcb_poll_for_event(w.c)) std::free(event);
        if (xcb_connection_has_error(w.c)) return 1;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) return 0;
            line.append(buffer, size_t(n));
            for (size_t end; (end = line.find('\n')) != std::string::npos;) {
                const std::string command = line.substr(0, end);
                line.erase(0, end + 1);
                if (command.rfind("title ", 0) == 0) videoTestTitle(w, command.substr(6));
                else if (command.rfind("wm-name ", 0) == 0) videoTestWmNameOnly(w, command.substr(8));
                else if (command == "unmap") xcb_unmap_window(w.c, w.window);
                else if (command == "map") xcb_map_window(w.c, w.window);
                else if (command == "still") drawing = false;
                else if (command == "quit") return 0;
                // A round trip: "ok" then means the server has carried out the command and every
                // drawing before it (so their change reports are on their way to other clients).
                std::free(xcb_get_input_focus_reply(w.c, xcb_get_input_focus(w.c), nullptr));
                std::printf("ok\n");
                std::fflush(stdout);
            }
        }
        if (drawing && videoTestNow() >= next) {
            videoTestDraw(w);
            next += period;
            if (next < videoTestNow()) next = videoTestNow() + period;
        }
    }
}
