// pemmo-test-tone: plays a sine tone through the sound server until it is terminated, as an
// application of its own. Tests start it to stand in for a meeting application (or any other
// program that plays sound). Like a real application it connects again when the sound server
// goes away and comes back.
//
//   pemmo-test-tone FREQUENCY [APPLICATION-NAME] [SINK]
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

static volatile std::sig_atomic_t stopRequested = 0;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FREQUENCY [APPLICATION-NAME] [SINK]\n", argv[0]);
        return 2;
    }
    const double frequency = std::atof(argv[1]);
    const char* name = argc > 2 ? argv[2] : "Pemmo test tone";
    const char* sink = argc > 3 ? argv[3] : nullptr;
    // A test that dies must not leave its players running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });

    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, 48000, 1};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    // A deep buffer: on a busy machine a player that is not scheduled for a while would otherwise
    // run dry, and the clicks of its gaps would count against the tone in what the tests record.
    // Stopping is still immediate: the server drops what a closed stream had buffered.
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(500 * 1000, &sampleFormat));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, name, PA_STREAM_PLAYBACK, sink, "tone", &sampleFormat, nullptr, &attr, &error);
    if (!s) {
        std::fprintf(stderr, "pemmo-test-tone: %s\n", pa_strerror(error));
        return 1;
    }
    std::vector<float> block(480); // 10 ms
    double phase = 0;
    const double step = 2 * M_PI * frequency / sampleFormat.rate;
    while (!stopRequested) {
        for (float& v : block) {
            v = float(0.5 * std::sin(phase));
            phase += step;
            if (phase > 2 * M_PI) phase -= 2 * M_PI;
        }
        if (pa_simple_write(s, block.data(), block.size() * sizeof(float), &error) >= 0) continue;
        // The server went away: connect again every 100 ms until it is back (or we are stopped).
        pa_simple_free(s);
        s = nullptr;
        while (!stopRequested && !s) {
            usleep(100 * 1000);
            s = pa_simple_new(nullptr, name, PA_STREAM_PLAYBACK, sink, "tone", &sampleFormat, nullptr, &attr, &error);
        }
        if (!s) return 0;
    }
    pa_simple_free(s);
    return 0;
}
