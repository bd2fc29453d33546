// The last lines of a log: read from the end, line breaks as written by any
// tool, and a stray invalid byte costing one character only.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/text_tail.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::platform {
namespace {

std::filesystem::path write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

TEST(TextTail, Lines) {
  testing::TempFolder temp;
  struct Case {
    std::string bytes;
    std::size_t count;
    std::string expected;
  };
  const Case cases[] = {
      {"a\nb\nc\n", 100, "a\nb\nc"},
      {"a\nb\nc", 2, "b\nc"},
      {"a\r\nb\r\nc\r\n", 100, "a\nb\nc"},
      {"a\r\nb\r\n", 1, "b"},
      {"", 5, ""},
      {"\n", 5, ""},
      {"a\n\n", 5, "a\n"},
      {"one\ntwo\xFF\nthree\n", 100, "one\ntwo\xEF\xBF\xBD\nthree"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_text_tail_lines(write_file(temp.path() / "log", c.bytes), c.count), c.expected) << c.bytes;
  EXPECT_EQ(read_text_tail_lines(temp.path() / "missing.log", 10), "");
  EXPECT_EQ(read_text_tail_lines(temp.path(), 10), "");
}

TEST(TextTail, LinesAcrossBlocks) {
  testing::TempFolder temp;
  std::string bytes;
  for (int i = 0; i < 30000; ++i) bytes += "line " + std::to_string(i) + " of a longer player log\r\n";
  auto file = write_file(temp.path() / "mpv.log", bytes);
  std::string tail = read_text_tail_lines(file, 20000);
  EXPECT_TRUE(tail.starts_with("line 10000 of")) << tail.substr(0, 40);
  EXPECT_TRUE(tail.ends_with("line 29999 of a longer player log"));
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 19999);
  EXPECT_EQ(tail.find('\r'), std::string::npos);
}

// A gigabyte of log, nearly all a hole: only the end is read.
TEST(TextTail, HugeSparseLog) {
  testing::TempFolder temp;
  auto file = temp.path() / "mpv.log";
  {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::string lines = "\n";
    for (int i = 0; i < 2000; ++i) lines += "l" + std::to_string(i) + "\n";
    off_t start = (off_t{1} << 30) - static_cast<off_t>(lines.size());
    ASSERT_EQ(::pwrite(fd, lines.data(), lines.size(), start), static_cast<ssize_t>(lines.size()));
    ::close(fd);
  }
  std::string tail = read_text_tail_lines(file, 1200);
  EXPECT_TRUE(tail.starts_with("l800\n"));
  EXPECT_TRUE(tail.ends_with("\nl1999"));
}

}  // namespace
}  // namespace zelmo::platform
