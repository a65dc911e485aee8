#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace pemmo {

void useFewMemoryArenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

namespace {

struct ReadOnlyRange {
    quintptr start = 0;
    quintptr end = 0;
};

// The main program's loaded segments that nothing writes: not writable, outside the range the
// loader relocates and then protects, and only when the code carries no relocations of its own.
std::vector<ReadOnlyRange> programReadOnlyRanges() {
    std::vector<ReadOnlyRange> ranges;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) -> int {
            // The first object listed is the program itself.
            auto& list = *static_cast<std::vector<ReadOnlyRange>*>(out);
            const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
            ReadOnlyRange relro;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                if (h.p_type == PT_GNU_RELRO) relro = {info->dlpi_addr + h.p_vaddr, info->dlpi_addr + h.p_vaddr + h.p_memsz};
                if (h.p_type == PT_DYNAMIC) {
                    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + h.p_vaddr); d->d_tag != DT_NULL; ++d)
                        if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return 1;
                }
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                if (h.p_type != PT_LOAD || (h.p_flags & PF_W)) continue;
                // Whole pages inside the segment: a page shared with a writable neighbour stays.
                ReadOnlyRange r{(info->dlpi_addr + h.p_vaddr + page - 1) & ~(page - 1),
                                (info->dlpi_addr + h.p_vaddr + h.p_filesz) & ~(page - 1)};
                if (relro.end > relro.start && r.start < relro.end && relro.start < r.end) continue;
                if (r.end > r.start) list.push_back(r);
            }
            return 1;
        },
        &ranges);
    return ranges;
}

// Some page of the range is a private copy (a debugger's breakpoint, a probe, code patched at
// run time): unmapping it would lose what was written. The kernel's page map says, page by page,
// whether a present page is the file's own.
bool holdsPrivateCopies(const ReadOnlyRange& range, int pagemap, quintptr page) {
    const size_t pages = (range.end - range.start) / page;
    std::vector<quint64> entries(pages);
    const off_t offset = off_t(range.start / page * sizeof(quint64));
    if (::pread(pagemap, entries.data(), pages * sizeof(quint64), offset) != ssize_t(pages * sizeof(quint64))) return true;
    constexpr quint64 present = quint64(1) << 63;
    constexpr quint64 swapped = quint64(1) << 62;
    constexpr quint64 fileOrShared = quint64(1) << 61;
    for (const quint64 entry : entries)
        if (((entry & present) && !(entry & fileOrShared)) || (entry & swapped)) return true;
    return false;
}

} // namespace

void unmapProgramReadOnlyPages() {
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return;
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    for (const ReadOnlyRange& r : programReadOnlyRanges())
        if (!holdsPrivateCopies(r, pagemap, page)) ::madvise(reinterpret_cast<void*>(r.start), r.end - r.start, MADV_DONTNEED);
    ::close(pagemap);
}

void handBackFreedMemory() {
    ::malloc_trim(0);
    unmapProgramReadOnlyPages();
}

void handBackFreedMemorySoon() {
    // One timer for the program, made on first use and owned by the application object.
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kFreedMemoryDelay);
        QObject::connect(timer, &QTimer::timeout, &handBackFreedMemory);
        QObject::connect(timer, &QObject::destroyed, [] { timer = nullptr; });
    }
    timer->start();
}

} // namespace pemmo
