#pragma once
// The record of a recordings folder the desktop set, for tests whose
// library names one in `storage_path`.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "dvr/recording_files.hpp"

namespace zelmo::testing {

inline std::shared_ptr<const dvr::RecordingsFolderRecord> desktop_set_folder(const std::filesystem::path& folder) {
  return std::make_shared<const dvr::RecordingsFolderRecord>(
      [text = folder.string()]() -> std::optional<std::string> { return text; });
}

}  // namespace zelmo::testing
