#pragma once
// The recording task: one due schedule becomes one recorded file. It finds
// the live link (asking the interface for a fresh one where only the
// interface can make it), names the file, creates the `dvr_recordings` row,
// builds ffmpeg's command line, runs and watches ffmpeg until the stream
// ends, the user cancels or the scheduled end comes, stops it with "q", and
// writes the outcome and its `dvr:event`. A live stream that drops is
// started again while the slot lasts (recording_parts.hpp).
//
// Blocking: runs on a worker of the task pool for the whole recording. ffmpeg
// is started with die_with_parent, so the calling thread must live as long as
// the program (any pool worker does).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"
#include "dvr/recording_input.hpp"
#include "dvr/recording_manager.hpp"
#include "dvr/stream_url_answers.hpp"
#include "store/record_description.hpp"

namespace zelmo::dvr {

inline constexpr std::string_view kDvrResolveUrlNow = "dvr:resolve_url_now";
inline constexpr std::string_view kFfmpegNotAvailable =
    "FFmpeg is not available. Please install FFmpeg to use recording functionality.";
inline constexpr std::string_view kUnsupportedScheme = "Unsupported stream URL scheme";
inline constexpr std::string_view kCancelledByUser = "Recording cancelled by user";
inline constexpr std::string_view kStoppedByShutdown = "The application was shut down during the recording";
// A recording a run left unfinished (killed, crashed), as the next start
// stores it.
inline constexpr std::string_view kLeftUnfinished = "The application ended during the recording";

// Why a recording ended, as stored in `stop_reason`.
// "interrupted": the stream stopped on the way and was started again; the
// row is "partial" and its error message names the gap ("interrupted 2
// times, 14 s missing").
enum class StopReason {
  completed,
  stream_ended,
  stopped_by_user,
  ffmpeg_error,
  start_failed,
  started_late,
  interrupted,
  stopped_by_shutdown,
  // ffmpeg could not write the file: the disk is full, the folder is gone
  // or cannot be written; the row's error message says which.
  storage_error
};
std::string_view to_text(StopReason reason);

// The error text and reason of a recording the whole recorder stopped.
struct StoppedOutcome {
  std::string_view text;
  StopReason reason;
};
StoppedOutcome stopped_outcome(DvrStopCause cause);

// A recording that starts after the missed-start grace past its programme's
// start, while its padded end is still ahead: the program was
// not running when the programme began, and only its rest is recorded. Such
// a recording is never "completed": it ends "partial", "started_late" when
// it reached its end.
bool is_late_start(const DvrSchedule& schedule, std::int64_t now);

// The payload of `dvr:resolve_url_now`.
struct DvrResolveUrlRequest {
  std::int64_t schedule_id = 0;
  std::string channel_id;
  std::string source_id;

  static constexpr auto record_description() {
    using R = DvrResolveUrlRequest;
    using store::field;
    return store::describe<R>("DvrResolveUrlRequest", nullptr, field<&R::schedule_id>("schedule_id"),
                              field<&R::channel_id>("channel_id"), field<&R::source_id>("source_id"));
  }
  nlohmann::ordered_json to_json() const;
};

// A recording reads only from the network: http, https, rtmp, rtmps, rtsp
// and udp links. Anything else (a file, "lavfi", "concat:", a bare path)
// would let a stored link make ffmpeg read this machine.
bool is_recordable_stream_url(std::string_view url);

// What ffmpeg's arguments are made of.
struct RecorderCommand {
  std::string url;
  std::string user_agent;
  bool is_hls = false;
  bool catch_up = false;
  ReconnectStrategy strategy = ReconnectStrategy::auto_;
  std::vector<std::string> extra_input;
  std::vector<std::string> extra_output;
  bool permissive_hls = false;
  std::optional<std::int64_t> time_limit;  // "-t"; none: until stopped
  std::string output_path;
  int reconnect_delay_max = kReconnectDelayMaxSeconds;  // of ffmpeg's own reconnects
};

// The argument list after the program name. http(s) inputs get the user
// agent, the reconnect arguments and "-timeout" (an I/O timeout there);
// other network inputs "-rw_timeout", since "-timeout" makes ffmpeg's rtmp
// listen instead of connect and a file input refuses it.
std::vector<std::string> recorder_arguments(const RecorderCommand& command);

// ffmpeg's own "-t": none until stopped; the full padded duration for a
// catch-up recording (a finished programme read from the archive); for a
// live one the time to the scheduled end plus 30 seconds, so that the end
// watch (which follows a changed end padding) stops it, and ffmpeg's limit
// only catches a watch that could not.
std::optional<std::int64_t> recording_time_limit(bool until_stopped, bool catch_up, std::int64_t duration,
                                                 std::int64_t deadline, std::int64_t now);

inline constexpr std::int64_t kEndSlackSeconds = 30;

// Why ffmpeg stopped when it ended by itself with exit code 0: a catch-up
// recording has read its programme; a live one that ends within the slack
// before its end (ffmpeg's "-t", or a watch that looks at the row only every
// few seconds) has reached it; earlier, the stream ended.
StopReason clean_exit_reason(bool catch_up, std::int64_t now, std::int64_t deadline);

// A finished recording handed to the after-recording steps (thumbnail,
// automatic conversion).
struct FinishedRecording {
  std::string file_path;
  std::string folder;
  DvrSchedule schedule;
  std::int64_t recording_id = 0;
  bool partial = false;  // ended with an error but holds data
};

// What the task needs of the application; `recording_task_env` fills it in
// production, tests bring their own.
struct RecordingTaskEnv {
  // Emits `dvr:resolve_url_now` to every window.
  std::function<std::expected<void, std::string>(const DvrResolveUrlRequest&)> emit_resolve_url;
  std::shared_ptr<StreamUrlAnswers> answers = std::make_shared<StreamUrlAnswers>();
  // How long the task waits for the interface's fresh link.
  std::chrono::milliseconds answer_timeout{10'000};
  // The waits on a stream that dropped: ffmpeg's own reconnects, then the
  // unit of the back-off before the input is started again (see
  // restart_delay). Tests that drop a server set them short.
  int reconnect_delay_max_seconds = kReconnectDelayMaxSeconds;
  std::chrono::milliseconds restart_step{1000};
  // `recorder_user_agent` of the source.
  std::function<std::string(std::string_view source_id)> user_agent;
  // The stream probe, for a link whose URL does not tell.
  std::function<StreamKind(const std::string& url, const std::string& user_agent)> probe;
  // Why ffmpeg may not fetch the link (the address rules of the desktop's
  // own requests), or nothing; none: every network link may be read.
  std::function<std::optional<std::string>(const std::string& url)> refuse_link;
  // ffmpeg's environment (the user's proxy); none: ours.
  std::function<std::optional<std::vector<std::string>>()> child_environment;
  // Where a bare ffmpeg name is looked for (as in $PATH).
  std::string search_path;
  // Called after the final row was written; must not block (it starts its
  // own task). None: nothing follows.
  std::function<void(const FinishedRecording&)> after_recording;
};

RecordingTaskEnv recording_task_env(commands::AppHandle& app);

// The user's recordings folder, created with its parents; the manager's
// default folder (left as it is) when the setting is empty.
std::expected<std::filesystem::path, std::string> recordings_dir_from_settings(const Recorder& manager);

// Returns when the recording's row is final, or with the reason it could not
// start. The scheduler marks the schedule failed on an error.
std::expected<void, std::string> run_recording(Recorder& manager, const RecordingTaskEnv& env, DvrSchedule schedule);

}  // namespace zelmo::dvr
