/*
 * Remuxes one recording into mp4 or mkv with ffmpeg and moves its database row over to the result.
 * convert_recording_file drives the work: it claims the id in a process-wide set, reads the row,
 * finds the file through the recordings folders, picks a free pair of names, runs ffmpeg into the
 * working name and renames that to the output. Then it updates the row and deletes the input, in
 * that order, so a failure before the update leaves the row on the recorded file, which is still
 * there. RecordingClaim releases the id on every way out.
 */
#include "dvr/recording_conversion.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "platform/program_search.hpp"
#include "platform/tool_runner.hpp"

namespace zelmo::dvr {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A remux reads and writes the whole file once; hours of HD video on a slow
// disk take a while, but a hung ffmpeg must not hold the id forever.
constexpr auto kConversionLimit = std::chrono::hours(6);

// The status is taken of the entry itself, so a link whose target is gone still counts as present.
// A lookup that fails for another reason than a missing entry counts as present too, and the
// search moves on to the next number.
bool exists_on_disk(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  return status.type() != fs::file_type::not_found || (error && error != std::errc::no_such_file_or_directory);
}

// The ids being converted in this process: one conversion per recording.
class ConversionClaims {
 public:
  bool claim(std::int64_t id) {
    std::lock_guard lock(mutex_);
    // Looking up and adding happen in one step under the lock, so of two threads claiming the same
    // id one gets true and the other false.
    return ids_.insert(id).second;
  }
  void release(std::int64_t id) {
    std::lock_guard lock(mutex_);
    ids_.erase(id);
  }

 private:
  std::mutex mutex_;
  std::set<std::int64_t> ids_;
};

ConversionClaims& claims() {
  // Built on first use, which the language makes thread-safe, and shared by every RecordingClaim
  // of the process.
  static ConversionClaims instance;
  return instance;
}

// Moves the finished file to its name in `folder` (a descriptor) unless
// something appeared there meanwhile; false then, and the working file stays.
std::expected<bool, std::string> rename_if_free(int folder, const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE has the kernel check and rename in one step; a plain rename would silently
  // replace a file that took the name after conversion_target looked.
  if (::renameat2(folder, from.filename().c_str(), folder, to.filename().c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return std::unexpected(std::string(std::strerror(errno)));
}

}  // namespace

RecordingClaim::RecordingClaim(std::int64_t recording_id) : id_(recording_id), held_(claims().claim(recording_id)) {}

RecordingClaim::~RecordingClaim() {
  // A refused claim must leave the id alone: erasing it here would free the recording while the
  // first holder is still working on it.
  if (held_) claims().release(id_);
}

// For "show.ts" and mp4 the first candidate is "show.mp4" with "show.part.mp4"; if either is
// taken, "show_1.mp4" with "show_1.part.mp4" follows. Nothing is created or reserved here, so the
// caller must still expect the output name to be taken by the time it renames.
ConversionTarget conversion_target(const DvrDatabase& database, const fs::path& input, std::string_view format) {
  const fs::path folder = input.parent_path();
  const std::string stem = input.stem().string();
  const std::string extension = "." + std::string(format);
  for (std::uint64_t n = 0;; ++n) {
    const std::string name = n == 0 ? stem : stem + "_" + std::to_string(n);
    // The working name keeps the format as its last extension because ffmpeg picks the container
    // from it.
    ConversionTarget target{folder / (name + extension), folder / (name + ".part" + extension)};
    auto listed = recording_path_exists(database, target.output.string());
    // A row may name a file that is gone from the disk; taking its name would leave two rows
    // pointing at one file.
    if (listed && *listed) continue;
    if (exists_on_disk(target.output) || exists_on_disk(target.working)) continue;
    return target;
  }
}

// Trailing line ends go first, so "a\nb\r\n" gives "b" rather than the empty text after the last
// line break.
std::string last_output_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  auto start = text.find_last_of('\n');
  std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

std::expected<void, std::string> convert_recording_file(const DvrDatabase& database, const RecordingsFolders& folders,
                                                        const FfmpegSearch& search, std::int64_t recording_id,
                                                        std::string_view target_format) {
  const std::string format = base::ascii_lower(target_format);
  if (format != "mp4" && format != "mkv") return std::unexpected("Unsupported conversion format: " + format);
  const std::string id = std::to_string(recording_id);

  // Claimed before the row is read, so that no other holder of the claim changes the row or the
  // file between this read and the update at the end.
  RecordingClaim claim(recording_id);
  if (!claim) return std::unexpected(std::string(kConversionAlreadyRunning));

  auto row = get_recording(database, recording_id);
  if (!row) return std::unexpected(row.error().message);
  // The outer result tells of a database error, the inner one of an id without a row.
  if (!*row) return std::unexpected(std::string("Recording not found"));
  if ((*row)->status == RecordingStatus::recording) return std::unexpected(std::string(kRecordingStillInProgress));

  // Only a regular file of a recordings folder, reached with no link
  // followed, is handed to ffmpeg; the row may name anything (the page can
  // write it), and anything else answers as a missing file.
  auto file = folders.open_file((*row)->file_path);
  if (!file) return std::unexpected("Recording file does not exist on disk: " + (*row)->file_path);
  // open_file builds this path from the holding folder and the part below it, which is why the
  // result of holding() is used further down without a null check.
  const fs::path input = file->path;
  // The open served as a check; ffmpeg is given the path and opens the file itself.
  file->fd = {};
  // Compared with the file's own extension: a row on "show.mkv" asked for "MKV" arrives here as
  // mkv and is refused.
  if (input.extension() == "." + format) return std::unexpected("Input and output formats are the same: " + format);
  // The output goes beside the input; its renames go through that folder's
  // descriptor, opened beneath the recordings folder.
  auto place = folders.holding(input.string())->entry(input.string());
  if (!place) return std::unexpected("Recording file does not exist on disk: " + (*row)->file_path);
  // A borrowed number: `place` owns the descriptor and has to live until the last rename and stat
  // below.
  const int folder = place->folder.get();
  auto remove_working = [folder](const fs::path& working) { ::unlinkat(folder, working.filename().c_str(), 0); };

  auto ffmpeg = platform::find_ffmpeg(search);
  if (!ffmpeg) return std::unexpected(ffmpeg.error());

  ConversionTarget target = conversion_target(database, input, format);
  base::log_info("[DVR Converter] Converting recording #" + id + " from .ts to ." + format + " (" +
                 target.output.string() + ")");
  // "-y" keeps ffmpeg from asking whether to overwrite, should a file turn up at the working name
  // after the search.
  auto run = platform::run_tool({.program = *ffmpeg,
                                 .args = {"-i", input.string(), "-c", "copy", "-map", "0", "-y", target.working.string()},
                                 .kept_errors = platform::KeptBytes::last(kMediaToolErrorBytes)},
                                kConversionLimit);
  if (!run) {
    base::log_error("[DVR Converter] Failed to spawn FFmpeg for recording #" + id + ": " + run.error().message);
    return std::unexpected(std::string("Failed to spawn FFmpeg for conversion"));
  }
  // Whatever ffmpeg wrote so far is removed; the row and the input have not been touched yet.
  if (!run->exited_zero()) {
    remove_working(target.working);
    std::string line = base::redact_urls_in_text(last_output_line(run->errors));
    if (line.empty()) line = "unknown error";
    base::log_error("[DVR Converter] FFmpeg failed for recording #" + id + ": " + line);
    return std::unexpected("FFmpeg conversion exited with error: " + line);
  }

  // Only now does the output take its name; a file that appeared there
  // meanwhile keeps its own and the output takes the next free one.
  while (true) {
    auto moved = rename_if_free(folder, target.working, target.output);
    if (!moved) {
      remove_working(target.working);
      return std::unexpected("Failed to rename converted file: " + moved.error());
    }
    if (*moved) break;
    // Kept because `target` is replaced next. If "show.mp4" appeared during the run, the finished
    // "show.part.mp4" moves to "show_1.part.mp4", and the next round tries to rename that to
    // "show_1.mp4".
    const fs::path working = target.working;
    target = conversion_target(database, input, format);
    if (::renameat(folder, working.filename().c_str(), folder, target.working.filename().c_str()) != 0) {
      const std::string reason = std::strerror(errno);
      remove_working(working);
      return std::unexpected("Failed to rename converted file: " + reason);
    }
  }

  struct stat output {};
  if (::fstatat(folder, target.output.filename().c_str(), &output, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(std::string("Failed to read converted file metadata"));
  const auto size = output.st_size;
  const std::string filename = target.output.filename().string();
  if (filename.empty()) return std::unexpected(std::string("Invalid filename"));
  // From here on the row names the new file. The deletion below has to stay behind this step, or a
  // failed update would leave the row without its file.
  if (auto stored = update_recording_file(database, recording_id, target.output.string(), filename,
                                          static_cast<std::int64_t>(size));
      !stored)
    return std::unexpected(stored.error().message);

  std::string reason;
  // The row is already right, so an input that can't be deleted is logged and the conversion still
  // counts as done.
  switch (folders.remove_media_file(input.string(), &reason)) {
    case FileRemoval::removed: base::log_info("[DVR Converter] Deleted original .ts file: " + input.string()); break;
    case FileRemoval::absent: break;
    case FileRemoval::kept:
      base::log_warn("[DVR Converter] Kept original file " + input.string() + ": not a video file of its own");
      break;
    case FileRemoval::failed:
      base::log_warn("[DVR Converter] Failed to delete original file " + input.string() + ": " + reason);
      break;
  }
  base::log_info("[DVR Converter] Recording #" + id + " successfully converted to ." + format);
  return {};
}

}  // namespace zelmo::dvr
