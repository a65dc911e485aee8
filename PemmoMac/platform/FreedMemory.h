#pragma once
// What the program freed, handed back to the system. The C library keeps freed memory in its
// arenas for reuse; after a surface closes (its widgets, pictures and models freed, or a burst of
// work on other threads) that can be megabytes the program will not need again soon, and it stays
// resident until handed back.
//
// The same goes for the program's own file: start-up runs code and reads constant data spread over
// most of it, and those pages stay mapped, counted as the program's memory, though a resting
// program touches a small part of them. A pass also unmaps the program's read-only pages (its code
// and constant data, never a page it or the loader wrote); they stay in the system's file cache,
// and what is used again comes back at its first touch, a minor fault without any reading from
// disk. A range that holds a private copy of a page (a debugger's breakpoint, a probe) stays.
//
// Main thread only. `handBackFreedMemorySoon` hands the arenas' free pages back once,
// `kFreedMemoryDelay` after the last call: calls in between push it on, so a burst of closes costs
// one pass, and the pass does not run while a closing window still frees what it held.
#include <chrono>

namespace pemmo {

inline constexpr std::chrono::milliseconds kFreedMemoryDelay{5000};

// Two arenas for the process instead of one per thread beyond them: a dozen mostly idle queues
// and network threads would each keep an arena's free pages resident. Before the first thread.
void useFewMemoryArenas();
// Hands the free pages back now (malloc_trim), and the program's read-only pages.
void handBackFreedMemory();
// Unmaps the program's read-only pages (as a pass does).
void unmapProgramReadOnlyPages();
// Hands them back `kFreedMemoryDelay` after the last call.
void handBackFreedMemorySoon();

} // namespace pemmo
