// pemmo-phone-numbers: formats phone numbers with the number formatting library, for the
// application, which starts it with the first number it formats (PhoneNumberHelper.h says why it
// is a program of its own and what it speaks).
//
// Usage: pemmo-phone-numbers <idle milliseconds> — the channel to the application is file
// descriptor 3. Ends when the application's end closes, or once no number was asked for the idle
// time. Exits 2 without a channel.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <phonenumbers/asyoutypeformatter.h>
#include <phonenumbers/logger.h>
#include <phonenumbers/phonenumberutil.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int kChannel = 3;
// A request longer than this is no phone number: the channel is dropped.
constexpr std::size_t kLongestLine = 256;

using i18n::phonenumbers::AsYouTypeFormatter;
using i18n::phonenumbers::PhoneNumberUtil;

bool sendAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(kChannel, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

bool isRegion(std::string_view code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

bool isDialInput(std::string_view input) {
    if (input.empty() || input.size() > 40) return false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (!((c >= '0' && c <= '9') || (c == '+' && i == 0))) return false;
    }
    return true;
}

class Formatters {
public:
    // "<region>\t<input>" answered with the input as the region writes it; empty for a request
    // that is not one.
    std::string answer(std::string_view request) {
        const std::size_t tab = request.find('\t');
        if (tab == std::string_view::npos) return {};
        const std::string region(request.substr(0, tab));
        const std::string_view input = request.substr(tab + 1);
        if (!isRegion(region) || !isDialInput(input)) return {};
        std::unique_ptr<AsYouTypeFormatter>& formatter = byRegion_[region];
        if (!formatter) formatter.reset(PhoneNumberUtil::GetInstance()->GetAsYouTypeFormatter(region));
        formatter->Clear();
        std::string out;
        for (char c : input) formatter->InputDigit(c, &out);
        for (char& c : out)
            if (c == '\n' || c == '\r') c = ' ';
        return out;
    }

private:
    // A formatter is costly to make (it loads its region's patterns) and cheap to clear.
    std::map<std::string, std::unique_ptr<AsYouTypeFormatter>> byRegion_;
};

} // namespace

int main(int argc, char** argv) {
    if (::fcntl(kChannel, F_GETFD) < 0) {
        std::fprintf(stderr, "pemmo-phone-numbers: no channel on descriptor 3; the application starts this program\n");
        return 2;
    }
    const long idle = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    const int idleMs = idle > 0 && idle < 3'600'000 ? int(idle) : 10'000;
    // The application waits for this first process only; the one that serves is nobody's child to
    // wait for, and ends on its own.
    const pid_t server = ::fork();
    if (server < 0) return 1;
    if (server > 0) ::_exit(0);
    std::signal(SIGPIPE, SIG_IGN);
    // The library logs to standard output, which is the application's.
    PhoneNumberUtil::GetInstance()->SetLogger(new i18n::phonenumbers::NullLogger());
    if (!sendAll("ready " + std::to_string(::getpid()) + "\n")) return 0;

    Formatters formatters;
    std::string pending;
    char chunk[512];
    for (;;) {
        pollfd channel{kChannel, POLLIN, 0};
        const int ready = ::poll(&channel, 1, idleMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 0;
        const ssize_t n = ::read(kChannel, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        pending.append(chunk, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string reply = formatters.answer(std::string_view(pending).substr(0, end)) + '\n';
            pending.erase(0, end + 1);
            if (!sendAll(reply)) return 0;
        }
        if (pending.size() > kLongestLine) return 1;
    }
}
