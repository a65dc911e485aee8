// Pins the locale (and, built with PEMMO_TEST_PIN_UTC, the zone) of a test program whose dates,
// times and numbers follow the system's, before main and so before Qt reads them: the program
// gives the same results when a person runs it directly as under ctest.
#include <cstdlib>
#include <ctime>

namespace {

struct PinnedLocale {
    PinnedLocale() {
        setenv("LC_ALL", "en_US.UTF-8", 1);
        setenv("LANG", "en_US.UTF-8", 1);
#ifdef PEMMO_TEST_PIN_UTC
        setenv("TZ", "UTC", 1);
        tzset();
#endif
    }
};

const PinnedLocale pinnedLocaleOfThisProgram;

} // namespace
