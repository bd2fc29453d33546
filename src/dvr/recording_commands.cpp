/*
 * Implements the commands that cancel, list, delete, rename and convert recordings and that hand
 * out their thumbnails. The handlers registered at the end forward to the functions above them,
 * which combine three things: the database rows, the recorder's running tasks and the files in the
 * recordings folders. Cancelling writes the row first and then signals the task. Deleting builds
 * on cancelling: it claims the recording, stops and awaits its task, removes the row and only then
 * touches files. The recorder may be absent, in which case the database work still runs and
 * nothing is stopped.
 */
#include "dvr/recording_commands.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/try.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_conversion.hpp"
#include "dvr/recording_files.hpp"

namespace zelmo::dvr {

using namespace std::chrono_literals;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;

namespace {

// ffmpeg gets 5 seconds for "q" before it is killed; a task still running
// long after that is stuck, and its files stay.
constexpr auto kStopBeforeDelete = 30s;
constexpr std::string_view kRecordingNotStopped = "The recording could not be stopped; try again.";

// The text starts as "[", so a size above 1 means an id is already in it and a separator is due:
// "3" and "7" give "[3, 7]", an empty list gives "[]".
std::string joined_ids(const std::vector<std::string>& ids) {
  std::string text = "[";
  for (const auto& id : ids) text += (text.size() > 1 ? ", " : "") + id;
  return text + "]";
}

// Takes a schedule id, not a recording id. An id without a row succeeds and changes nothing. For a
// running recording the call returns only after stop_recording has, which can take several
// seconds.
std::expected<void, std::string> cancel_recording(const DvrState& state, std::int64_t id) {
  const auto& database = state.library->database;
  const std::string sid = std::to_string(id);
  base::log_debug("[DVR Command] cancel_recording called for schedule " + sid);
  // Read before the cancel is written: afterwards the row would say "canceled", and the check
  // below could no longer tell that a recording was running.
  const auto row = ZELMO_TRY_PREFIXED("Failed to get schedule: ", get_schedule(database, id));
  // The cancel is written before the recording hears it, so that the end of
  // the recording finds "canceled" and neither fails nor repeats the row.
  ZELMO_TRY_PREFIXED("Failed to cancel recording: ", cancel_schedule_if_active(database, id));
  if (row && row->status == ScheduleStatus::recording) {
    base::log_debug("[DVR Command] Recording is active, stopping FFmpeg process...");
    if (state.recorder) stop_recording(*state.recorder, id);
  }
  base::log_debug("[DVR Command] Recording " + sid + " canceled successfully");
  return {};
}

// Without a recorder the answer is an empty array, not an error.
commands::AnswerJson active_recordings(const DvrState& state) {
  commands::AnswerJson list = commands::AnswerJson::array();
  if (!state.recorder) return list;
  for (const auto& active : state.recorder->active()) list.push_back(active.to_json());
  return list;
}

// The recordings folders as the recorder uses them: its default folder is
// where recordings went while the settings named none.
RecordingsFolders recordings_folders(const DvrState& state) {
  const auto& database = state.library->database;
  const RecordingsFolderRecord* record = state.folder_record.get();
  if (state.recorder) return RecordingsFolders::of(database, state.recorder->default_recordings_folder(), record);
  return RecordingsFolders::of(database, record);
}

// Answers the image as an array of byte values. Only a failed query or an unknown id is an error;
// a recording without a thumbnail, or with one that cannot be opened or read, answers null.
std::expected<commands::AnswerJson, std::string> recording_thumbnail(const DvrState& state, std::int64_t id) {
  const auto row = ZELMO_TRY_PREFIXED("Failed to get recording: ", get_recording(state.library->database, id));
  if (!row) return std::unexpected(std::string("Recording not found"));
  if (!row->thumbnail_path) return commands::AnswerJson(nullptr);
  const std::string& path = *row->thumbnail_path;
  // A path that is not this recording's thumbnail answers as a missing
  // file does: the row may have been written by the page.
  auto file = recordings_folders(state).open_thumbnail(path, id);
  if (!file) {
    base::log_warn("[DVR] Thumbnail file not found or unreadable: " + path);
    return commands::AnswerJson(nullptr);
  }
  commands::AnswerJson answer = commands::AnswerJson::array();
  unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(file->fd.get(), buffer, sizeof buffer);
    // A signal interrupted the read before it delivered anything, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    // A failure midway drops the bytes collected so far, so that the caller gets null and not a
    // truncated image.
    if (n < 0) {
      base::log_warn("[DVR] Thumbnail file not found or unreadable: " + path + " - " + std::strerror(errno));
      return commands::AnswerJson(nullptr);
    }
    if (n == 0) break;
    // The buffer is unsigned so that each byte lands in 0 to 255: 0xFF is sent as 255, where a
    // signed char could give -1.
    for (ssize_t i = 0; i < n; ++i) answer.push_back(static_cast<int>(buffer[i]));
  }
  return answer;
}

// The error text is used only for a failed removal; the other outcomes ignore it.
void log_removal(FileRemoval removal, const std::string& path, const std::string& error) {
  switch (removal) {
    case FileRemoval::removed: base::log_info("Deleted recording file " + path); break;
    case FileRemoval::absent: base::log_warn("Recording file already missing (skipping): " + path); break;
    case FileRemoval::kept:
      base::log_warn("Failed to delete recording file " + path + ": not a recording's own file");
      break;
    case FileRemoval::failed: base::log_warn("Failed to delete recording file " + path + ": " + error); break;
  }
}

// A recording still being written is stopped as a cancel stops it, and its
// task is waited for: ffmpeg would go on writing into an unlinked file, and
// the task would finish and announce a row that is gone.
std::expected<void, std::string> stop_before_delete(const DvrState& state, std::int64_t id) {
  if (!state.recorder) return {};
  const auto row = ZELMO_TRY_PREFIXED("Failed to get recording: ", get_recording(state.library->database, id));
  // The recorder knows its tasks by schedule id, so a row without one has no task that could be
  // looked up here.
  if (!row || row->status != RecordingStatus::recording || !row->schedule_id) return {};
  const std::int64_t schedule_id = *row->schedule_id;
  Recorder& recorder = *state.recorder;
  // A row can still say "recording" although no task runs, for instance after a run that ended
  // early. There is nothing to wait for then, and the delete may go on.
  if (!recorder.task_running(schedule_id)) return {};
  base::log_info("[DVR Command] Recording " + std::to_string(id) + " is running; stopping it before deleting it");
  // Told to the recorder before the cancel, because the task may begin to end as soon as the
  // cancel is signalled.
  recorder.discard(schedule_id);
  if (auto canceled = cancel_recording(state, schedule_id); !canceled) return canceled;
  // On a timeout the delete gives up with the row and files untouched, but the schedule stays
  // canceled.
  if (!recorder.wait_task_end(schedule_id, kStopBeforeDelete))
    return std::unexpected(std::string(kRecordingNotStopped));
  return {};
}

// The order matters: the claim keeps a conversion of the same recording out and, being a local, is
// held until the function returns; the task must have ended before its row goes; and the row goes
// before the files, so a database error leaves the files in place. A file that cannot be removed
// is only logged, and the command still succeeds.
std::expected<void, std::string> delete_recording(const DvrState& state, std::int64_t id, bool delete_file) {
  RecordingClaim claim(id);
  if (!claim) return std::unexpected(std::string(kRecordingBeingConverted));
  if (auto stopped = stop_before_delete(state, id); !stopped) return stopped;
  const auto removed =
      ZELMO_TRY_PREFIXED("Failed to delete recording from database: ", remove_recording(state.library->database, id));
  // The removed row supplies the paths, which are stored nowhere else in this function. If there
  // was no row, no file is touched and the command succeeds.
  if (removed && delete_file) {
    const RecordingsFolders folders = recordings_folders(state);
    std::string error;
    const std::string& media = removed->file_path;
    log_removal(folders.remove_media_file(media, &error), media, error);
    if (const auto& thumbnail = removed->thumbnail_path)
      log_removal(folders.remove_thumbnail(*thumbnail, id, &error), *thumbnail, error);
  }
  base::log_debug("[DVR Command] Recording " + std::to_string(id) +
                  " deleted (delete_file=" + (delete_file ? "true" : "false") + ")");
  return {};
}

}  // namespace

// Signals the task first and kills the process only if it is still registered shortly afterwards.
// Blocks the caller for 100 ms and, when it has to kill, for up to 5 seconds more. With no active
// recording for the schedule it returns at once.
void stop_recording(Recorder& manager, std::int64_t schedule_id) {
  const std::string sid = std::to_string(schedule_id);
  base::log_info("Stopping recording for schedule " + sid);
  base::log_debug("[DVR Recorder] Active recordings: " + joined_ids(manager.active_recordings()));
  auto sender = manager.cancel_sender(schedule_id);
  if (!sender) {
    base::log_info("No active recording found for schedule " + sid);
    return;
  }
  base::log_info("Sending cancellation signal for schedule " + sid);
  sender->cancel();
  std::this_thread::sleep_for(100ms);
  // Looked up only after the pause, which gives the task time to take the process and end it
  // itself. If the task has done so, nothing is found here and the kill is skipped.
  auto process = manager.process_of(schedule_id);
  if (!process) {
    base::log_debug("[DVR Recorder] Process already taken (likely already stopped)");
    return;
  }
  base::log_debug("[DVR Recorder] Killing FFmpeg process directly");
  (*process)->kill();
  (*process)->wait_for(5s);
  base::log_info("Killed FFmpeg process for schedule " + sid);
}

// The text in each Arg is the argument name the caller uses, so changing one breaks its callers.
// Each handler holds a shared pointer to the state, which keeps it alive while the command runs.
void register_recording_commands(commands::CommandTable& table) {
  // This "id" is a schedule's, whereas the "id" of delete_recording and update_recording_title is
  // a recording's.
  table.add(
      "cancel_recording", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t id) { return cancel_recording(*state, id); },
      StateArg<DvrState>{}, Arg<std::int64_t>{"id"});

  table.add(
      "get_active_recordings", CommandKind::Async,
      [](std::shared_ptr<DvrState> state) { return active_recordings(*state); }, StateArg<DvrState>{});

  table.add(
      "get_recording_thumbnail", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t id) { return recording_thumbnail(*state, id); },
      StateArg<DvrState>{}, Arg<std::int64_t>{"recordingId"});

  table.add(
      "delete_recording", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t id, bool delete_file) {
        return delete_recording(*state, id, delete_file);
      },
      StateArg<DvrState>{}, Arg<std::int64_t>{"id"}, Arg<bool>{"deleteFile"});

  // The title is stored as given, even when empty, and an id without a row still succeeds.
  table.add(
      "update_recording_title", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t id, std::string title) -> std::expected<void, std::string> {
        ZELMO_TRY_PREFIXED("Failed to update recording title: ",
                           set_recording_title(state->library->database, id, title));
        return {};
      },
      StateArg<DvrState>{}, Arg<std::int64_t>{"id"}, Arg<std::string>{"programTitle"});

  table.add(
      "convert_recording", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t id, std::string format) -> std::expected<void, std::string> {
        const std::string sid = std::to_string(id);
        base::log_info("[DVR Command] convert_recording called: id=" + sid + ", format=" + format);
        // The folders and the ffmpeg search are built anew for each conversion, and the format is
        // passed on unchecked, so a refusal of it comes back as this call's error.
        auto converted = convert_recording_file(state->library->database, recordings_folders(*state),
                                                FfmpegSearch::current(), id, format);
        if (!converted) return std::unexpected("Failed to convert recording: " + converted.error());
        base::log_info("[DVR Command] convert_recording completed: id=" + sid);
        return {};
      },
      StateArg<DvrState>{}, Arg<std::int64_t>{"recordingId"}, Arg<std::string>{"targetFormat"});
}

}  // namespace zelmo::dvr
