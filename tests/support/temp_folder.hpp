#pragma once
// Scratch files of a test: a fresh folder under the system's temporary
// folder, removed with everything in it afterwards, and the whole text of a
// file the code under test wrote.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace zelmo::testing {

class TempFolder {
 public:
  // The path is canonical, so that it compares equal to the paths the code
  // under test resolves (scope checks, opened files).
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmo-test-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = std::filesystem::canonical(made);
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

// The file's bytes as they are on disk; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zelmo::testing
