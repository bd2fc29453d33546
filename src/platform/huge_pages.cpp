#include "platform/huge_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace zelmo::platform {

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

namespace {

constexpr const char* kTunablesVariable = "GLIBC_TUNABLES";
// Set only between the restart and the restarted program's first step:
// "unset", or "=" and the user's own GLIBC_TUNABLES.
constexpr const char* kRestartedVariable = "ZELMO_HEAP_RESTARTED";
// Huge pages where the heap grows; one arena, because glibc gives them only
// to its main arena (a thread's own arena stays on ordinary pages).
constexpr const char* kHeapTunables = "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1";

// "always" or "madvise" is selected: the advice glibc gives is taken.
bool system_offers_huge_pages() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(mode, text);
  return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

void put_back_user_tunables(const char* saved) {
  if (std::string_view(saved).starts_with('='))
    ::setenv(kTunablesVariable, saved + 1, 1);
  else
    ::unsetenv(kTunablesVariable);
  ::unsetenv(kRestartedVariable);
}

}  // namespace

std::string huge_page_heap_tunables(const char* current) {
  std::string tunables = kHeapTunables;
  if (current && *current) tunables += std::string(":") + current;
  return tunables;
}

void restart_with_huge_page_heap(char** argv) {
  if (const char* saved = std::getenv(kRestartedVariable)) {
    put_back_user_tunables(saved);
    return;
  }
  if (!system_offers_huge_pages()) return;
  const char* current = std::getenv(kTunablesVariable);
  const std::string saved = current ? std::string("=") + current : std::string("unset");
  const std::string tunables = huge_page_heap_tunables(current);
  ::setenv(kRestartedVariable, saved.c_str(), 1);
  ::setenv(kTunablesVariable, tunables.c_str(), 1);
  ::execv("/proc/self/exe", argv);
  // Still here: the restart failed; go on as started.
  put_back_user_tunables(saved.c_str());
}

}  // namespace zelmo::platform
