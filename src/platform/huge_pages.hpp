#pragma once
// The program's heap. It is mimalloc (linked ahead of libc, so it serves
// every malloc of the process, GTK's included); set_up_heap() tunes it and
// advise_huge_pages() asks for huge pages where a single large buffer is
// filled right away. Nothing else in the program talks to the allocator.

#include <cstddef>

namespace zelmo::platform {

// Gives the memory of a released block back to the system at once rather
// than after mimalloc's delay. A sync or guide replace frees a buffer of
// hundreds of MB (the request text, the decoded records) just before it
// makes the next one; with any delay both are held and the process's peak
// grows by the first.
// Call it first thing in main; earlier allocations are not affected.
void set_up_heap();

// Huge pages for large buffers that are filled right after they are made
// (the rows of a big playlist, the tables that key them, decoded records).
// With ordinary pages every 4 KiB written first costs a page fault; a 130 MB
// buffer then spends more time in the kernel than in being filled, most of
// all on a virtual machine. With huge pages it is a few dozen faults.
//
// A hint for the whole huge pages inside [data, data + bytes): no effect on
// what the buffer holds, ignored where the system does not offer them. Call
// it before the buffer is first written.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace zelmo::platform
