#pragma once
// Huge pages for large buffers that are filled right after they are made
// (the rows of a big playlist, the tables that key them). With ordinary
// pages every 4 KiB written first costs a page fault; a 130 MB buffer then
// spends more time in the kernel than in being filled, most of all on a
// virtual machine. With huge pages it is a few dozen faults.

#include <cstddef>

namespace zelmo::platform {

// A hint for the whole huge pages inside [data, data + bytes): no effect on
// what the buffer holds, ignored where the system does not offer them. Call
// it before the buffer is first written.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace zelmo::platform
