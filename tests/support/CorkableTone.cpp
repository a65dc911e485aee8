// pemmo-test-corkable-tone: plays a sine tone as an application of its own and pauses (corks) or
// resumes its stream on demand, which no command-line player can do. Commands come on standard
// input, one a line: "cork" or "uncork"; each is answered on standard output, once the server has
// done it, with "corked" or "uncorked". "ready" is printed once the stream plays. It ends at the
// end of its input, or when terminated.
//
//   pemmo-test-corkable-tone FREQUENCY [APPLICATION-NAME] [SINK]
//
// The server is the default one (PULSE_SERVER honoured).
#include <pulse/pulseaudio.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Player {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    const char* sink = nullptr;
    double phase = 0;
    double step = 0;
    std::string input;
};

constexpr pa_sample_spec kFormat{PA_SAMPLE_FLOAT32LE, 48000, 1};

void answer(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void onWritable(pa_stream* s, size_t bytes, void* userdata) {
    auto* p = static_cast<Player*>(userdata);
    std::vector<float> block(bytes / sizeof(float));
    for (float& v : block) {
        v = float(0.5 * std::sin(p->phase));
        p->phase += p->step;
        if (p->phase > 2 * M_PI) p->phase -= 2 * M_PI;
    }
    pa_stream_write(s, block.data(), block.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

void onCorked(pa_stream*, int success, void* userdata) {
    answer(!success ? "failed" : userdata ? "corked" : "uncorked");
}

void onStreamState(pa_stream* s, void* userdata) {
    auto* p = static_cast<Player*>(userdata);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        answer("ready");
        break;
    case PA_STREAM_FAILED:
        std::fprintf(stderr, "pemmo-test-corkable-tone: %s\n", pa_strerror(pa_context_errno(p->context)));
        pa_mainloop_quit(p->loop, 1);
        break;
    default:
        break;
    }
}

void onContextState(pa_context* c, void* userdata) {
    auto* p = static_cast<Player*>(userdata);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
        p->stream = pa_stream_new(c, "tone", &kFormat, nullptr);
        pa_stream_set_state_callback(p->stream, onStreamState, p);
        pa_stream_set_write_callback(p->stream, onWritable, p);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        // A deep buffer, as the other tone player's: a player that is not scheduled for a while on
        // a busy machine must not run dry.
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(500 * 1000, &kFormat));
        attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
        pa_stream_connect_playback(p->stream, p->sink, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr);
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        std::fprintf(stderr, "pemmo-test-corkable-tone: %s\n", pa_strerror(pa_context_errno(c)));
        pa_mainloop_quit(p->loop, 1);
        break;
    default:
        break;
    }
}

void onInput(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* userdata) {
    auto* p = static_cast<Player*>(userdata);
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        pa_mainloop_quit(p->loop, 0);
        return;
    }
    p->input.append(buffer, std::size_t(n));
    for (std::size_t end; (end = p->input.find('\n')) != std::string::npos;) {
        const std::string command = p->input.substr(0, end);
        p->input.erase(0, end + 1);
        const bool cork = command == "cork";
        if (!p->stream || pa_stream_get_state(p->stream) != PA_STREAM_READY || (!cork && command != "uncork")) {
            answer("failed");
            continue;
        }
        pa_operation* op = pa_stream_cork(p->stream, cork ? 1 : 0, onCorked, cork ? p : nullptr);
        if (op) pa_operation_unref(op);
        else answer("failed");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FREQUENCY [APPLICATION-NAME] [SINK]\n", argv[0]);
        return 2;
    }
    // A test that dies must not leave its players running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    Player p;
    p.step = 2 * M_PI * std::atof(argv[1]) / kFormat.rate;
    const char* name = argc > 2 ? argv[2] : "Pemmo corkable tone";
    p.sink = argc > 3 && argv[3][0] ? argv[3] : nullptr;
    p.loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(p.loop);
    pa_signal_init(api);
    pa_signal_new(SIGTERM, [](pa_mainloop_api* a, pa_signal_event*, int, void*) { a->quit(a, 0); }, nullptr);
    pa_signal_new(SIGINT, [](pa_mainloop_api* a, pa_signal_event*, int, void*) { a->quit(a, 0); }, nullptr);
    api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, onInput, &p);
    p.context = pa_context_new(api, name);
    pa_context_set_state_callback(p.context, onContextState, &p);
    if (pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        std::fprintf(stderr, "pemmo-test-corkable-tone: %s\n", pa_strerror(pa_context_errno(p.context)));
        return 1;
    }
    int result = 0;
    pa_mainloop_run(p.loop, &result);
    if (p.stream) {
        pa_stream_set_state_callback(p.stream, nullptr, nullptr);
        pa_stream_disconnect(p.stream);
    }
    pa_context_set_state_callback(p.context, nullptr, nullptr);
    pa_context_disconnect(p.context);
    return result;
}
