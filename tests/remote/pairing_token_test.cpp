/*
 * Checks how a pairing token is made, kept in a data folder, read back and compared. The storage
 * tests prepare a temporary folder, ask PairingToken for its token and, where a file can exist,
 * hold the answer against what is on disk. Comparison is tested apart from storage, on plain
 * strings.
 */
#include "remote/pairing_token.hpp"

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace zelmo::remote {
namespace {

using testing::read_text;
using testing::TempFolder;

void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Matches 32 lowercase hex digits without dashes: 12 free ones, the version digit 4, 3 free ones,
// a variant digit from 8 to b, then 15 free ones.
bool is_uuid4_hex(const std::string& token) {
  return std::regex_match(token, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"));
}

TEST(PairingToken, NewTokenIsAVersion4UuidStoredPrivately) {
  TempFolder temp;
  auto folder = temp.path() / "data";
  PairingToken token(folder);
  const std::string& value = token.get();
  EXPECT_TRUE(is_uuid4_hex(value)) << value;
  auto file = folder / kPairingTokenFileName;
  EXPECT_EQ(read_text(file), value);
  struct stat info{};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Only the token file is left behind, no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  // Read once: a later change of the file does not change this run's token.
  write_file(file, "something else");
  EXPECT_EQ(token.get(), value);
  EXPECT_NE(make_pairing_token(), make_pairing_token());
}

TEST(PairingToken, StoredTokenIsTrimmedAndNotRewritten) {
  TempFolder temp;
  auto file = temp.path() / kPairingTokenFileName;
  // The 13th digit here is c, not 4, so is_uuid4_hex would reject it: a token on file is kept
  // without having the form of a new one.
  const std::string stored = "  0123456789abcdef4123a56789abcdef\n";
  write_file(file, stored);
  auto before = std::filesystem::last_write_time(file);
  PairingToken token(temp.path());
  EXPECT_EQ(token.get(), "0123456789abcdef4123a56789abcdef");
  EXPECT_EQ(read_text(file), stored);
  // Equal text alone would not reveal a rewrite with the same bytes; the unchanged write time
  // does.
  EXPECT_EQ(std::filesystem::last_write_time(file), before);
}

TEST(PairingToken, BlankOrBrokenFileIsReplaced) {
  // Whitespace only, no bytes at all, and bytes that are not valid UTF-8.
  for (std::string content : {std::string(" \n\t "), std::string(""), std::string("\xff\xfe bad", 6)}) {
    TempFolder temp;
    auto file = temp.path() / kPairingTokenFileName;
    write_file(file, content);
    PairingToken token(temp.path());
    EXPECT_TRUE(is_uuid4_hex(token.get()));
    EXPECT_EQ(read_text(file), token.get());
  }
}

TEST(PairingToken, WithoutADataFolderTheTokenStaysInMemory) {
  TempFolder temp;
  PairingToken token(std::nullopt);
  EXPECT_TRUE(is_uuid4_hex(token.get()));
  // An unwritable folder: the token is still made and used for the run.
  auto blocked = temp.path() / "file-in-the-way";
  // A regular file where a parent folder is needed makes creating the folder fail even for root,
  // which permission bits would not.
  write_file(blocked, "x");
  PairingToken unwritable(blocked / "data");
  EXPECT_TRUE(is_uuid4_hex(unwritable.get()));
}

TEST(PairingToken, ConcurrentFirstCallersGetOneToken) {
  TempFolder temp;
  PairingToken token(temp.path());
  // Sized before the threads start, so no reallocation moves the element a thread writes to; the
  // elements are read only after the joins.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (auto& s : seen) threads.emplace_back([&] { s = token.get(); });
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, seen.front());
  EXPECT_EQ(read_text(temp.path() / kPairingTokenFileName), seen.front());
}

TEST(PairingToken, ComparisonIsExact) {
  const std::string token = "0123456789abcdef4123a56789abcdef";
  struct Case {
    std::string presented;
    bool same;
  } cases[] = {
      {token, true},
      {"", false},
      {"0123456789ABCDEF4123A56789ABCDEF", false},
      {token + " ", false},
      {token.substr(0, 31), false},
      {"1123456789abcdef4123a56789abcdef", false},
      {"0123456789abcdef4123a56789abcdee", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_pairing_token(c.presented, token), c.same) << c.presented;
  // Equal texts, yet refused: two empty tokens do not count as a match.
  EXPECT_FALSE(same_pairing_token("", ""));
}

}  // namespace
}  // namespace zelmo::remote
