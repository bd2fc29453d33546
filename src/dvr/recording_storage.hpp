#pragma once
// Why ffmpeg could not write a recording: the disk is full, the recordings
// folder is gone (a drive unplugged, the folder removed) or cannot be
// written. Such an end is no stream that dropped: starting ffmpeg again on
// the same folder fails the same way, so the recording ends at once and the
// user is told why.

#include <filesystem>
#include <optional>
#include <string_view>

namespace zelmo::dvr {

inline constexpr std::string_view kDiskFull = "The disk is full";
inline constexpr std::string_view kFolderGone = "The recording folder is gone";
inline constexpr std::string_view kFolderNotWritable = "The recording folder cannot be written";

enum class StorageFault { disk_full, folder_gone, not_writable };
std::string_view storage_fault_text(StorageFault fault);

// The fault that ended ffmpeg, from its error output (`errors`) and the
// folder as it stands now; none when the folder looks sound and ffmpeg named
// no write error of its own.
std::optional<StorageFault> storage_fault(const std::filesystem::path& folder, std::string_view errors);

}  // namespace zelmo::dvr
