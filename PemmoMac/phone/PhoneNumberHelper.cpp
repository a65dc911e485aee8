#include "phone/PhoneNumberHelper.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/Module.h"

extern char** environ;

namespace pemmo {

namespace {

using Clock = std::chrono::steady_clock;

// After a helper that could not start, numbers stay as typed for a while rather than each one
// waiting for another start that fails.
constexpr std::chrono::seconds kRetryAfterFailure{30};

} // namespace

PhoneNumberHelper::PhoneNumberHelper(std::string program, std::chrono::milliseconds idle)
    : program_(std::move(program)), idle_(idle) {}

PhoneNumberHelper::~PhoneNumberHelper() {
    // The helper ends when it reads the end of its channel.
    if (channel_ >= 0) ::close(channel_);
}

std::string PhoneNumberHelper::program() {
    return findModuleFile("pemmo-phone-numbers", "PEMMO_PHONE_NUMBERS_HELPER", PEMMO_PHONE_NUMBERS_PROGRAM).toStdString();
}

PhoneNumberHelper& PhoneNumberHelper::shared() {
    static PhoneNumberHelper* const helper = new PhoneNumberHelper(program());
    return *helper;
}

pid_t PhoneNumberHelper::lastProcess() const {
    std::lock_guard lock(mutex_);
    return process_;
}

std::optional<std::string> PhoneNumberHelper::format(std::string_view regionCode, std::string_view input) {
    // A tab or a line end would be read as the conversation's own.
    for (std::string_view part : {regionCode, input})
        if (part.find_first_of("\t\r\n") != std::string_view::npos) return std::nullopt;
    std::string request;
    request.reserve(regionCode.size() + input.size() + 2);
    request.append(regionCode).append(1, '\t').append(input).append(1, '\n');

    std::lock_guard lock(mutex_);
    // A helper that ended on its own since the last number (it may do so at any moment) is started
    // again, twice at most; one that does not answer is given up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (channel_ < 0 && !start()) return std::nullopt;
        if (std::optional<std::string> reply = exchange(request, kAnswerWait)) {
            if (reply->empty()) return std::nullopt;
            return reply;
        }
        drop();
        if (silent_) break;
    }
    return std::nullopt;
}

bool PhoneNumberHelper::start() {
    if (Clock::now() < retryAfter_) return false;
    const auto failed = [&](const char* why) {
        pemmoWarning(logApp) << "the phone number helper did not start:" << Public(why) << "; numbers are shown as typed";
        retryAfter_ = Clock::now() + kRetryAfterFailure;
        drop();
        return false;
    };
    if (program_.empty()) return failed("no helper program found");

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return failed("no channel");
    int theirs = fds[1];
    // Their end becomes descriptor 3 across exec: a dup2 onto 3 clears close-on-exec, unless it
    // already is 3, which is moved out of the way first.
    if (theirs == 3) {
        theirs = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
        ::close(fds[1]);
        if (theirs < 0) {
            ::close(fds[0]);
            return failed("no channel");
        }
    }
    channel_ = fds[0];
    pending_.clear();

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    // Nothing else of ours (a descriptor some library opened without close-on-exec) goes with it.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    const std::string idle = std::to_string(idle_.count());
    char* argv[] = {const_cast<char*>("pemmo-phone-numbers"), const_cast<char*>(idle.c_str()), nullptr};
    pid_t first = 0;
    const int spawned = ::posix_spawn(&first, program_.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (spawned != 0) return failed("the program could not be run");
    // The first process only forks the one that serves, and exits.
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {}
    const std::optional<std::string> ready = readLine(kStartWait);
    if (!ready || !ready->starts_with("ready ")) return failed("it did not say it was ready");
    pid_t served = 0;
    const char* digits = ready->data() + 6;
    if (std::from_chars(digits, ready->data() + ready->size(), served).ec != std::errc() || served <= 0)
        return failed("it did not say which process serves");
    process_ = served;
    return true;
}

void PhoneNumberHelper::drop() {
    if (channel_ >= 0) ::close(channel_);
    channel_ = -1;
    pending_.clear();
}

std::optional<std::string> PhoneNumberHelper::exchange(const std::string& request, std::chrono::milliseconds wait) {
    std::string_view left(request);
    while (!left.empty()) {
        const ssize_t n = ::send(channel_, left.data(), left.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        left.remove_prefix(std::size_t(n));
    }
    std::optional<std::string> reply = readLine(wait);
    if (!reply && silent_ && process_ > 0) {
        // One that is alive and silent would never go: it is ended.
        pemmoWarning(logApp) << "the phone number helper did not answer; it is ended";
        ::kill(process_, SIGKILL);
    }
    return reply;
}

std::optional<std::string> PhoneNumberHelper::readLine(std::chrono::milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    silent_ = false;
    for (;;) {
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd channel{channel_, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&channel, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        silent_ = ready == 0;
        if (ready <= 0) return std::nullopt;
        char chunk[256];
        const ssize_t n = ::recv(channel_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        pending_.append(chunk, std::size_t(n));
    }
}

} // namespace pemmo
