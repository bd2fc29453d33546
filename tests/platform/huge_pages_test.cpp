#include "platform/huge_pages.hpp"

#include <gtest/gtest.h>
#include <mimalloc.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace zelmo::platform {
namespace {

// Linking zelmo_core puts mimalloc ahead of libc: plain malloc and operator
// new of this process, as of the program, come from its heap. A link that
// loses the override falls back to glibc silently, with the peak memory of a
// large sync far higher.
TEST(Heap, MallocAndNewAreServedByMimalloc) {
  std::unique_ptr<void, decltype(&std::free)> block(std::malloc(64), &std::free);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(mi_is_in_heap_region(block.get()));
  auto text = std::make_unique<std::string>(100, 'x');
  EXPECT_TRUE(mi_is_in_heap_region(text->data()));
}

}  // namespace
}  // namespace zelmo::platform
