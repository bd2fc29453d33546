/*
 * Ties a uniquely named directory to one object's lifetime; copying is deleted, so a single owner
 * removes the tree.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zelmo::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmo-test-XXXXXX").string();
    // mkdtemp fills in the X's inside pattern's own buffer; if it fails, path_ stays empty.
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zelmo::testing
