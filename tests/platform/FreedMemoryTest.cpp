// Handing memory back: the program's own read-only pages leave its resident memory, and
// everything written (relocated tables, the dispatch of virtual calls, a private copy of a code
// page) stays as it was.
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/FreedMemory.h"

namespace pemmo {
namespace {

// Resident kilobytes of this program's file mappings, by permissions ("r-xp": its code).
qint64 programResident(const QByteArray& permissions) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return -1;
    const QByteArray exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toUtf8();
    qint64 kb = 0;
    bool ours = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !line.endsWith(':')) {
            ours = fields.size() >= 6 && fields[5] == exe && fields[1] == permissions;
        } else if (ours && line.startsWith("Rss:")) {
            kb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return kb;
}

struct Speaker {
    virtual ~Speaker() = default;
    virtual QString say() const = 0;
};
struct Greeter final : Speaker {
    QString say() const override { return QStringLiteral("hello"); }
};

// The kernel's page map entry of the page holding `address`: present, and the file's own page
// (not a private copy).
struct PageState {
    bool present = false;
    bool filePage = false;
};
PageState pageState(const void* address) {
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    quint64 entry = 0;
    if (map >= 0) {
        if (::pread(map, &entry, sizeof entry, off_t(quintptr(address) / page * sizeof entry)) != ssize_t(sizeof entry)) entry = 0;
        ::close(map);
    }
    return {bool(entry >> 63 & 1), bool(entry >> 61 & 1)};
}

[[gnu::noinline]] int patchedLater(int x) {
    return x + 1;
}

bool tracedNow() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    return !status.readAll().contains("TracerPid:\t0");
}

TEST(FreedMemory, ThePassUnmapsTheProgramsCodeAndItRunsOnAsBefore) {
    if (tracedNow()) GTEST_SKIP() << "a debugger's breakpoints keep the code pages";
    const qint64 before = programResident("r-xp");
    ASSERT_GT(before, 256) << "the test program's code that ran so far";
    handBackFreedMemory();
    const qint64 after = programResident("r-xp");
    EXPECT_LT(after, before / 2) << before << " kB before, " << after << " kB after";
    // What the loader wrote is kept: virtual calls, functions held by value, relocated strings.
    std::unique_ptr<Speaker> speaker = std::make_unique<Greeter>();
    EXPECT_EQ(speaker->say(), QStringLiteral("hello"));
    std::function<int(int)> twice = [](int x) { return 2 * x; };
    EXPECT_EQ(twice(21), 42);
    EXPECT_STREQ(typeid(*speaker).name(), typeid(Greeter).name());
    // Running it again is harmless.
    handBackFreedMemory();
    EXPECT_EQ(speaker->say(), QStringLiteral("hello"));

    // A private copy of a code page (as a debugger's breakpoint or a probe makes one) keeps its
    // range mapped: unmapping it would lose what was written.
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    auto* code = reinterpret_cast<volatile unsigned char*>(reinterpret_cast<quintptr>(&patchedLater) & ~(page - 1));
    ASSERT_EQ(::mprotect(const_cast<unsigned char*>(code), page, PROT_READ | PROT_WRITE | PROT_EXEC), 0);
    code[0] = code[0];
    ASSERT_EQ(::mprotect(const_cast<unsigned char*>(code), page, PROT_READ | PROT_EXEC), 0);
    ASSERT_TRUE(pageState(const_cast<unsigned char*>(code)).present);
    ASSERT_FALSE(pageState(const_cast<unsigned char*>(code)).filePage);
    handBackFreedMemory();
    EXPECT_TRUE(pageState(const_cast<unsigned char*>(code)).present) << "the copy stays";
    EXPECT_FALSE(pageState(const_cast<unsigned char*>(code)).filePage);
    EXPECT_EQ(patchedLater(41), 42);
}

} // namespace
} // namespace pemmo
