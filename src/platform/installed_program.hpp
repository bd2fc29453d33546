#pragma once
// Programs the desktop installs into its own data folder (today the
// downloader's update, bin/yt-dlp) run only while their bytes are the ones it
// installed. The installer records the SHA-256 it verified in
// "<program>.sha256" beside the program, in a folder the page cannot reach
// (fs_scope); the locator checks the file against that record before each
// run and passes over a copy that does not match. A program found elsewhere
// (PATH, a Debian package, beside the executable) is the user's or the
// package's own and is not checked.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelmo::platform {

// SHA-256 over bytes fed in pieces, as 64 lower-case hex digits.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  std::string hex();

 private:
  struct Context;
  Context* context_;
};

// The SHA-256 of the file's bytes; nothing when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& file);

// The record kept beside `program`.
std::filesystem::path installed_digest_path(const std::filesystem::path& program);

// Records `digest` (64 hex digits) as the installed copy's, through a synced
// temporary file and one rename.
std::expected<void, std::string> record_installed_digest(const std::filesystem::path& program,
                                                         std::string_view digest);

// Whether `program` is a regular file whose SHA-256 is the recorded one. A
// file seen unchanged since its last check (same inode, size and change
// time, for it and its record) is not read again.
bool installed_copy_intact(const std::filesystem::path& program);

}  // namespace zelmo::platform
