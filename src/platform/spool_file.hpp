#pragma once
// A temporary file that holds a body while it arrives, so that a large or
// endless answer costs disk rather than memory, and is read back from its
// start once whole. The file has no name (it is unlinked at once), so it is
// gone with its handle, or with the process, whatever happens.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_reader.hpp"

namespace zelmo::platform {

class SpoolFile final : public base::ByteReader {
 public:
  // In `folder` (made when missing); failing that, in the temporary folder.
  static std::expected<SpoolFile, std::string> create(const std::filesystem::path& folder);
  // In the application's cache folder.
  static std::expected<SpoolFile, std::string> create();

  SpoolFile(SpoolFile&& other) noexcept;
  SpoolFile& operator=(SpoolFile&&) = delete;
  SpoolFile(const SpoolFile&) = delete;
  ~SpoolFile() override;

  std::expected<void, std::string> append(std::string_view bytes);
  std::uint64_t size() const { return size_; }
  // Reads from the start from here on; `append` no longer.
  std::expected<void, std::string> rewind();
  base::ReadResult read(std::span<char> into) override;

 private:
  explicit SpoolFile(std::FILE* file) : file_(file) {}
  std::FILE* file_;
  std::uint64_t size_ = 0;
};

}  // namespace zelmo::platform
