#pragma once
// After an HLS download saved as MKV: the transfer wrote "<name>.mkv.temp.ts";
// this step gathers subtitles (sidecar files lying beside it, or the subtitle
// streams of the source playlist, extracted by ffmpeg), moves sidecar cues by
// the stream's start where the .ts starts late, and remuxes everything into
// the MKV without re-encoding audio or video. It reports its work as
// "downloading" events between 98 and 99.5 percent.
//
// Every ffmpeg run is bounded: remote inputs get a read time-out, probes a
// cap of their own and the extraction a longer one (past it the download
// goes on without the extracted subtitles). A Cancel on the download's
// control channel stops the running ffmpeg at once. Blocking: run it on the
// download's own pool thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/download_records.hpp"
#include "downloads/download_stream.hpp"

namespace zelmo::downloads {

// ffmpeg's `-rw_timeout` for the remote playlist, in microseconds.
inline constexpr std::string_view kRemoteReadTimeout = "30000000";

struct PostProcessLimits {
  std::chrono::milliseconds probe = std::chrono::seconds(30);
  std::chrono::milliseconds extraction = std::chrono::minutes(10);
};

// One status line of ffmpeg's error output.
struct FfmpegProgressSample {
  std::optional<double> time;             // processed media time, seconds
  std::optional<double> speed;            // only when above 0
  std::optional<std::uint64_t> bitrate;   // output bytes per second
  bool operator==(const FfmpegProgressSample&) const = default;
};
FfmpegProgressSample parse_ffmpeg_postprocess_progress(std::string_view line);

// Lines of ffmpeg's "-i" report that name a subtitle stream.
std::size_t count_subtitle_streams(std::string_view text);

// The "start:" of the first "Duration:" line of ffmpeg's "-i" report.
std::optional<double> parse_ffmpeg_start_secs(std::string_view text);

// The start of the .ts as ffmpeg reads it; 0.0 when it cannot tell.
double probe_ts_video_start_secs(const std::filesystem::path& ffmpeg, const std::filesystem::path& input,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30));

// The language of a sidecar ("Show.mkv.temp.ts.en.vtt" of the input
// "Show.mkv.temp.ts" is "en"): the word after the input name, cut at its
// first "-", when it is 2 or 3 bytes long.
std::optional<std::string> subtitle_language_tag(std::string_view input_name, std::string_view sidecar_name);

// Sidecars of `input`: non-empty regular files beside it named after it and
// a ".", ending in vtt, srt or ass (any letter case), in byte order.
std::vector<std::filesystem::path> collect_subtitle_sidecars(const std::filesystem::path& input);

// Where the extraction writes the playlist's subtitles ("Show.mkv.temp.ts"
// gives "Show.mkv.temp.hls-subs.mkv").
std::filesystem::path subtitle_container_path(const std::filesystem::path& input);

struct RemuxPlan {
  std::filesystem::path input;
  std::filesystem::path output;
  std::vector<std::filesystem::path> sidecars;  // inputs only without a container
  std::optional<std::filesystem::path> container;
  std::optional<double> offset;  // seconds the sidecars are moved back by
};
// ffmpeg's arguments (after the program name) for the remux.
std::vector<std::string> remux_arguments(const RemuxPlan& plan);

struct PostProcessJob {
  std::string id;
  std::string title;
  std::filesystem::path input;   // the ".temp.ts" working file
  std::filesystem::path output;  // the requested ".mkv"
  std::optional<std::string> source_url;
  std::optional<std::string> user_agent;
  std::optional<std::uint64_t> duration_secs;
  std::optional<bool> extract_subtitles;  // only false skips the extraction
};

enum class PostProcessEnd { Completed, Canceled };

// Completed: the MKV is written and the intermediates are gone. Canceled:
// stopped by a Cancel; what it made is left for the caller to remove. An
// error leaves every file where it is.
std::expected<PostProcessEnd, std::string> post_process_download(const DownloadSetup& setup,
                                                                 const PostProcessJob& job,
                                                                 DownloadControlReceiver& control,
                                                                 const PostProcessLimits& limits = {});

}  // namespace zelmo::downloads
