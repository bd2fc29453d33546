#pragma once
// Huge pages for large buffers that are filled right after they are made
// (the rows of a big playlist, the tables that key them). With ordinary
// pages every 4 KiB written first costs a page fault; a 130 MB buffer then
// spends more time in the kernel than in being filled, most of all on a
// virtual machine. With huge pages it is a few dozen faults.

#include <cstddef>
#include <optional>
#include <string>

namespace zelmo::platform {

// A hint for the whole huge pages inside [data, data + bytes): no effect on
// what the buffer holds, ignored where the system does not offer them. Call
// it before the buffer is first written.
void advise_huge_pages(void* data, std::size_t bytes);

// The heap as a whole: a library sync or a guide replace allocates a million
// small records and SQLite pages, and on ordinary pages their first touch
// costs more than the work itself (a 500,000-programme replace spends about
// a third of its time in page faults here). glibc can put its heap on huge
// pages, but only reads that setting from GLIBC_TUNABLES when a program
// starts, and only for its main arena, so the program is started once more
// with both settings (see restart_with_huge_page_heap).

// What GLIBC_TUNABLES holds for that start: ours first, then `current` (the
// user's own, which win where they name the same setting).
std::string huge_page_heap_tunables(const char* current);

// Restarts the program in place (same process id, same arguments) with the
// heap on huge pages, once; does nothing where the system offers no
// transparent huge pages, and returns if the restart fails. In the
// restarted program it puts GLIBC_TUNABLES back as it was, so programs it
// starts later (players, converters) run with the user's own settings.
// Call it first thing in main, before any other thread exists.
void restart_with_huge_page_heap(char** argv);

}  // namespace zelmo::platform
