#pragma once
// The number formatting library runs in a helper program of its own, pemmo-phone-numbers. Loaded
// into the application, it and what it pulls in (a protocol buffers runtime, absl, and the
// metadata of every region, built at its first use in a process-wide instance it never frees)
// stayed for the rest of the run, about five megabytes: the library carries unique symbols, so the
// C library never unloads it. Only the phone's surfaces format numbers, so the helper is started
// with the first number asked and ends on its own once none was asked for `idle` (10 s by
// default); the next number starts it again, at the cost of a few tens of milliseconds.
//
// The conversation is one line each way over a socket that is the helper's descriptor 3: after
// the helper's "ready <pid>", each "<region>\t<input>" is answered with the input as the region
// writes it, or an empty line for one it refuses.
//
// Threads: any; calls are served one at a time. A call blocks until the helper answers (well
// under a millisecond once it runs), at most kAnswerWait, or kStartWait when it has to start.
// Lifetimes: the helper is nobody's child to wait for (it forks once more at its start); it ends
// when idle, or when our end of its socket closes, with this object or with the process.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace pemmo {

class PhoneNumberHelper {
public:
    static constexpr std::chrono::milliseconds kIdle{10'000};
    static constexpr std::chrono::milliseconds kStartWait{10'000};
    static constexpr std::chrono::milliseconds kAnswerWait{5'000};

    // `program` is the helper's path.
    explicit PhoneNumberHelper(std::string program, std::chrono::milliseconds idle = kIdle);
    ~PhoneNumberHelper();
    PhoneNumberHelper(const PhoneNumberHelper&) = delete;
    PhoneNumberHelper& operator=(const PhoneNumberHelper&) = delete;

    // The helper program, looked for as modules are (platform/Module.h; PEMMO_PHONE_NUMBERS_HELPER
    // names it); empty when there is none.
    static std::string program();
    // The application's helper, made with the first call and never destroyed.
    static PhoneNumberHelper& shared();

    // `input` (ASCII digits, a leading "+" allowed) typed from scratch, as the region `regionCode`
    // ("US"; "ZZ" for none) writes it. Nothing when the helper cannot be started, does not answer
    // or refuses the input; a helper that has ended meanwhile is started again.
    std::optional<std::string> format(std::string_view regionCode, std::string_view input);

    // The serving helper's process as it said when it last started, 0 before; it may have ended
    // since (the benchmarks look for it).
    pid_t lastProcess() const;

private:
    bool start();
    void drop();
    std::optional<std::string> exchange(const std::string& request, std::chrono::milliseconds wait);
    std::optional<std::string> readLine(std::chrono::milliseconds wait);

    const std::string program_;
    const std::chrono::milliseconds idle_;
    mutable std::mutex mutex_;
    int channel_ = -1;
    pid_t process_ = 0;
    std::string pending_;
    // The last read ended for want of an answer, not with the helper's end.
    bool silent_ = false;
    std::chrono::steady_clock::time_point retryAfter_;
};

} // namespace pemmo
