#include <gtest/gtest.h>

#include <chrono>
#include <pulse/mainloop.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/audio/PulseInputBatching.h"

using namespace pemmo;
using namespace std::chrono_literals;

namespace {

// A plain loop with the batching interface over it and one socket watched through that
// interface, read the way a sound-server connection without a shared ring reads: one byte per
// wake-up. The interval is an hour, so anything held stays held for the whole test.
struct BatchedSocket : ::testing::Test {
    pa_mainloop* loop = pa_mainloop_new();
    std::unique_ptr<PulseInputBatching> batching;
    int fds[2] = {-1, -1};
    int reads = 0;

    void SetUp() override {
        batching = std::make_unique<PulseInputBatching>(pa_mainloop_get_api(loop), 1h);
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        pa_mainloop_api* api = batching->api();
        api->io_new(api, fds[0], PA_IO_EVENT_INPUT,
                    [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* u) {
                        char byte;
                        if (::read(fd, &byte, 1) == 1) ++static_cast<BatchedSocket*>(u)->reads;
                    },
                    this);
    }
    void TearDown() override {
        pa_mainloop_free(loop); // frees the watch, then the interface may go
        batching.reset();
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send(int bytes) {
        const std::string data(size_t(bytes), 'x');
        ASSERT_EQ(::write(fds[1], data.data(), data.size()), bytes);
    }
    // Runs the loop until `count` bytes were read, a minute at most.
    void readUntil(int count) {
        const auto deadline = std::chrono::steady_clock::now() + 1min;
        while (reads < count && std::chrono::steady_clock::now() < deadline) pa_mainloop_iterate(loop, 0, nullptr);
    }
    // One pass of the loop over everything ready now: what is not held is read in it.
    void onePass() { pa_mainloop_iterate(loop, 0, nullptr); }
};

} // namespace

TEST_F(BatchedSocket, InputLetThroughIsReadToTheEndThenTheNextWaitsForTheInterval) {
    send(50);
    readUntil(50);
    EXPECT_EQ(reads, 50) << "a batch that reads one piece per wake-up falls behind the server";

    send(1);
    for (int i = 0; i < 5; ++i) onePass();
    EXPECT_EQ(reads, 50) << "input after a batch waits for the interval's end";
}

TEST_F(BatchedSocket, HoldingSwitchedOffLetsHeldInputThroughAndHoldsNothingMore) {
    send(1);
    readUntil(1);
    send(3);
    onePass();
    ASSERT_EQ(reads, 1);

    batching->setHolding(false);
    readUntil(4);
    EXPECT_EQ(reads, 4);
    for (int round = 0; round < 3; ++round) {
        send(1);
        onePass();
        EXPECT_EQ(reads, 5 + round) << "nothing is held any more";
    }
}
