#pragma once
// The application's per-user folders, after the XDG base-directory rules.
//   data     $XDG_DATA_HOME/com.vantrel.player  (~/.local/share/...)
//   cache    $XDG_CACHE_HOME/com.vantrel.player (~/.cache/...)
//   runtime  $XDG_RUNTIME_DIR/com.vantrel.player, else /tmp/com.vantrel.player-<uid>

#include <expected>
#include <filesystem>
#include <string>

namespace zelmo::platform {

// Answers "unknown path" when neither the XDG variable nor HOME is usable.
std::expected<std::filesystem::path, std::string> app_data_folder();
std::expected<std::filesystem::path, std::string> app_cache_folder();
std::filesystem::path app_runtime_folder();

// Creates `folder` and its parents with mode 0700 for the new ones.
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder);

}  // namespace zelmo::platform
