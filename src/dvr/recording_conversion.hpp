#pragma once
// The recording converter: a finished recording remuxed ("-c copy", every
// stream) into an ".mp4" or ".mkv" file beside it, the row pointed at the
// new file, then the recorded file deleted.
//
// It never overwrites a file: the output takes the first free name of
// "<stem>.<ext>", "<stem>_1.<ext>", ... (free on disk and in the table),
// ffmpeg writes "<name>.part.<ext>", which is renamed only once ffmpeg has
// succeeded, and the recorded file goes only after the row names the new
// one. A recording still being written, and a recording already being
// converted, are refused.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dvr/dvr_statements.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/recording_manager.hpp"

namespace zelmo::dvr {

inline constexpr std::string_view kRecordingStillInProgress = "Recording is still in progress";
inline constexpr std::string_view kConversionAlreadyRunning = "Conversion already running";
inline constexpr std::string_view kRecordingBeingConverted =
    "The recording is being converted; try again when it is done.";

// The hold on one recording's file and row, taken by a conversion (which
// writes a new file and points the row at it) and by a delete, so that the
// two never run together and no converted file outlives its row. Held when
// true; a second claim of the same id is refused until the first ends.
class RecordingClaim {
 public:
  explicit RecordingClaim(std::int64_t recording_id);
  ~RecordingClaim();
  RecordingClaim(const RecordingClaim&) = delete;
  RecordingClaim& operator=(const RecordingClaim&) = delete;
  explicit operator bool() const { return held_; }

 private:
  std::int64_t id_;
  bool held_;
};

// The first free output of a conversion of `input` to `format`: neither the
// output nor its working name exists on disk (links count) and the table
// lists no recording at the output.
struct ConversionTarget {
  std::filesystem::path output;   // "<stem>[_n].<format>"
  std::filesystem::path working;  // "<stem>[_n].part.<format>"
};
ConversionTarget conversion_target(const DvrDatabase& database, const std::filesystem::path& input,
                                   std::string_view format);

// What the recorder's helpers (conversion, thumbnail, join) keep of a
// run's error output: its end, where ffmpeg says why it failed.
inline constexpr std::size_t kMediaToolErrorBytes = 64 * 1024;

// The last line of a tool's error output, or "" when it printed none.
std::string last_output_line(std::string_view text);

// `target_format` is lower-cased first ("MKV" converts to mkv). Errors are
// the texts the callers show, ffmpeg's line passed through URL redaction.
// Only a row's file in `folders` is converted (a row naming anything else
// answers as for a missing file), and the output lands beside it.
std::expected<void, std::string> convert_recording_file(const DvrDatabase& database, const RecordingsFolders& folders,
                                                        const FfmpegSearch& search, std::int64_t recording_id,
                                                        std::string_view target_format);

}  // namespace zelmo::dvr
