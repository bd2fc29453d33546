#include "platform/huge_pages.hpp"

#include <mimalloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace zelmo::platform {

void set_up_heap() { mi_option_set(mi_option_decommit_delay, 0); }

void advise_huge_pages(void* data, std::size_t bytes) {
  // The size of a huge page on x86-64 and on arm64 with 4 KiB pages; on
  // other sizes the advice covers fewer pages, never a byte outside.
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t end = begin + bytes;
  begin = (begin + kHugePage - 1) & ~(kHugePage - 1);
  end &= ~(kHugePage - 1);
  // Only a hint: a kernel without transparent huge pages answers an error
  // and the buffer works as before.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace zelmo::platform
