#pragma once
// The ffmpeg runs of one recording. A live stream that drops (a network
// blip, a server restarting) makes ffmpeg give up and exit, often with code
// 0, long before the slot is over. While the slot has time left, the input
// is started again after a short back-off (1, 2, 4, then every 5 seconds)
// and the next part goes to a file of its own beside the recording's; at
// the end the parts are joined into the recording's one file with ffmpeg's
// concat demuxer ("-c copy"), which lays their timestamps end to end.
// Appending to the MPEG-TS file instead would leave every part's clock
// starting again at zero: players would seek wrongly and report the length
// of the last part only.
//
// A catch-up recording (an archive read to its end) and one whose reconnects
// are "off" keep a single run; so does a stream that never delivered, whose
// first failure is the recording's, and a recording whose folder could not
// be written (recording_storage.hpp). A first start the provider refused
// while another recording of the source holds its connection (a limit of
// one) waits for that one to end and starts then, while its slot lasts.
//
// A run that ends without its end (a kill -9, a crash, a power cut) leaves
// its parts beside the file; the next start joins them as the end would
// (recover_left_parts), and a slot still ahead goes on into further parts
// of the same recording (`PartsPlan::continues`).
//
// Blocking: record_parts runs on the recording task's worker for the whole
// slot; join_parts and recover_left_parts run ffmpeg and wait for it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ffmpeg_progress.hpp"
#include "dvr/recording_manager.hpp"
#include "dvr/recording_storage.hpp"
#include "dvr/recording_task.hpp"

namespace zelmo::dvr {

// The wait before the next start of the input, after `failed_starts` starts
// in a row that delivered nothing since the stream last worked: 1, 2, 4,
// then 5 steps (of a second each, as shipped).
std::chrono::milliseconds restart_delay(int failed_starts, std::chrono::milliseconds step = std::chrono::seconds(1));

// ".rec<id>.part<n><ext>" beside `file` (n from 2; the first part is the
// file itself). A recording's own name begins with its start's date (or
// "unknown"), never with ".", and the id is the recording's, so no part
// name meets another recording's file or parts.
std::filesystem::path part_path(const std::filesystem::path& file, std::int64_t recording_id, int number);

// The seconds of the slot the file lacks: from the first moment the stream
// delivered to `end`, the time no part was delivering (`spans`: each part's
// delivery, in order). Rounded to whole seconds; 0 without spans.
std::int64_t missing_seconds(const std::vector<platform::FfmpegStderrReader::Advance>& spans,
                             platform::FfmpegStderrReader::Clock::time_point end);

// "interrupted 1 time, 12 s missing", "interrupted 3 times, 21 s missing".
std::string interruption_text(int interruptions, std::int64_t missing);

struct PartsPlan {
  DvrSchedule schedule;
  std::int64_t recording_id = 0;
  // Its output path is the recording's file; "-t" is set for each part.
  RecorderCommand command;
  bool until_stopped = false;
  std::int64_t duration = 0;
  // The input may be started again: a live recording whose reconnects are
  // not "off".
  bool restarts = false;
  // The recording's file holds what an earlier run of the program recorded:
  // every part of this run goes beside it, and a stream that is not there
  // yet is waited for (with `restarts`) as after an outage, since the
  // recording already holds data.
  bool continues = false;
  std::chrono::milliseconds restart_step{1000};  // of restart_delay
  // ffmpeg's environment; none: ours.
  std::function<std::optional<std::vector<std::string>>()> child_environment;
};

struct PartsOutcome {
  // How the recording ended. A cancel or the scheduled end during a
  // back-off is that end: nothing runs then.
  RecordingEnd end;
  std::string error_output;  // the last ffmpeg's, when it exited by itself
  // The files of the parts after the first that hold data, in order.
  std::vector<std::filesystem::path> later_parts;
  int interruptions = 0;  // times the stream stopped after it had delivered
  std::int64_t missing_seconds = 0;
  // When this run's stream first delivered; none if it never did.
  std::optional<platform::FfmpegStderrReader::Clock::time_point> first_delivery;
  // ffmpeg could not write into the recordings folder: nothing was started
  // again there.
  std::optional<StorageFault> storage;
  // How long the recording waited, refused by the provider, for another
  // recording of its source to free a connection.
  std::int64_t connection_wait_seconds = 0;
};

// Runs the recording from its first ffmpeg (whose failure to start is the
// error) to its end, with its entry in the manager's table from the first
// start on; the caller removes the entry. `deadline` follows the schedule
// row as await_recording_end moves it.
std::expected<PartsOutcome, std::string> record_parts(Recorder& manager, const PartsPlan& plan,
                                                      std::int64_t& deadline,
                                                      std::chrono::steady_clock::time_point started,
                                                      const std::shared_ptr<platform::ProgressCells>& cells);

// Joins `file` and `later_parts` into `file` (through a working file that
// takes its name only once ffmpeg succeeded) and removes the parts. On an
// error `file` still holds the first part, the later parts stay beside it,
// and the error says why.
std::expected<void, std::string> join_parts(const std::filesystem::path& ffmpeg, const std::filesystem::path& file,
                                            std::int64_t recording_id,
                                            const std::vector<std::filesystem::path>& later_parts);

// What the start after an unfinished run made of a recording's parts.
struct PartsRecovery {
  int joined = 0;  // parts now in the file
  // Why parts with data stay beside the file, when some do.
  std::optional<std::string> kept;
};

// The parts a run that never reached its end left beside `file` (regular
// files ".rec<id>.part<n><ext>", in the order of n): the ones holding data
// are joined into it with join_parts and removed, the empty ones removed.
// A joined file keeps the time of the last write of its parts, which tells
// a later run how long the recording was away.
PartsRecovery recover_left_parts(const std::filesystem::path& ffmpeg, const std::filesystem::path& file,
                                 std::int64_t recording_id);

}  // namespace zelmo::dvr
