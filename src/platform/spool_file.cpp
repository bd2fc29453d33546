/*
 * Spools bytes through a buffered stdio stream over a file without a name. A caller creates the
 * spool, appends, calls `rewind` once and then reads to the end; the stream has a single position,
 * so writing and reading cannot be mixed. The object owns the stream, and closing it frees the
 * disk space.
 */
#include "platform/spool_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/folders.hpp"

namespace zelmo::platform {
namespace {

// A nameless file in `folder`: O_TMPFILE where the file system has it,
// else a named one unlinked at once.
int nameless_file(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = (folder / "spool.XXXXXX").string();
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
  // The open descriptor keeps the data alive after the name is gone.
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

std::expected<SpoolFile, std::string> SpoolFile::create(const std::filesystem::path& folder) {
  std::error_code ignored;
  // A failure here needs no report: opening the file then fails too, and the temporary folder is
  // tried.
  std::filesystem::create_directories(folder, ignored);
  int fd = nameless_file(folder);
  if (fd < 0) fd = nameless_file(temp_folder());
  if (fd < 0) return std::unexpected("cannot make a temporary file: " + std::string(std::strerror(errno)));
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    // Saved first because `close` may overwrite `errno`. On success the stream owns the descriptor
    // instead.
    const int error = errno;
    ::close(fd);
    return std::unexpected("cannot make a temporary file: " + std::string(std::strerror(error)));
  }
  return SpoolFile(file);
}

std::expected<SpoolFile, std::string> SpoolFile::create() {
  auto cache = app_cache_folder();
  return create(cache ? *cache : temp_folder());
}

// The source is left with a null stream, which its destructor skips, so the file is closed once.
SpoolFile::SpoolFile(SpoolFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)), size_(other.size_) {}

SpoolFile::~SpoolFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::expected<void, std::string> SpoolFile::append(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    return std::unexpected("cannot write the temporary file: " + std::string(std::strerror(errno)));
  size_ += bytes.size();
  return {};
}

std::expected<void, std::string> SpoolFile::rewind() {
  // The flush brings out write errors still held in the buffer, such as a full disk, before
  // anything is read.
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
    return std::unexpected("cannot read the temporary file back: " + std::string(std::strerror(errno)));
  return {};
}

base::ReadResult SpoolFile::read(std::span<char> into) {
  const std::size_t n = std::fread(into.data(), 1, into.size(), file_);
  // An error after some bytes still returns those bytes; it is reported by a call that gets none.
  if (n == 0 && std::ferror(file_)) return {0, "cannot read the temporary file back: " + std::string(std::strerror(errno))};
  return {n, std::nullopt};
}

}  // namespace zelmo::platform
