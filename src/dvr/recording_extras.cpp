/*
 * Makes a still image of a finished recording with ffmpeg, stores its path in the row and, for a
 * complete recording, starts the conversion the settings ask for. after_recording_steps builds the
 * hook, which gathers database, ffmpeg search and event sender into an env and posts one of the
 * two finish functions to the task pool. Both call generate_thumbnail and log its failures instead
 * of passing them on, so a recording without an image is still converted. The image has to come
 * before the conversion, which deletes the file it is taken from.
 */
#include "dvr/recording_extras.hpp"

#include <boost/asio/post.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_conversion.hpp"
#include "dvr/recording_files.hpp"
#include "platform/program_search.hpp"
#include "platform/tool_runner.hpp"

namespace zelmo::dvr {

namespace fs = std::filesystem;

namespace {

// With all three flags false, ffmpeg ended cleanly but left no image, the one case in which
// generate_thumbnail tries again from the start of the video.
struct ThumbnailAttempt {
  bool timed_out = false;
  bool failed = false;  // logged already
  bool written = false;
};

// "-ss" stands before "-i" so that ffmpeg jumps within the input instead of decoding everything up
// to that second; "-vframes 1" ends the run after one picture.
ThumbnailAttempt thumbnail_at(const fs::path& ffmpeg, int seek, const std::string& video, const fs::path& thumbnail,
                              std::int64_t recording_id, std::chrono::milliseconds limit) {
  base::log_info("Generating thumbnail for recording " + std::to_string(recording_id) + " at " + std::to_string(seek) +
                 "s");
  auto run = platform::run_tool({.program = ffmpeg,
                                 .args = {"-ss", std::to_string(seek), "-i", video, "-vframes", "1", "-q:v", "2", "-y",
                                          thumbnail.string()},
                                 .kept_errors = platform::KeptBytes::last(kMediaToolErrorBytes)},
                                limit);
  if (!run) {
    base::log_error("Failed to execute FFmpeg for thumbnail: " + run.error().message);
    return {.failed = true};
  }
  // Asked before the exit status, so that a run stopped at the limit is reported as a time-out and
  // not as an ffmpeg failure.
  if (run->kind == platform::ToolEnd::Kind::timed_out) return {.timed_out = true};
  if (!run->exited_zero()) {
    base::log_error("FFmpeg failed to generate thumbnail: " + base::redact_urls_in_text(run->errors));
    return {.failed = true};
  }
  std::error_code error;
  // A clean exit does not prove that a picture was written, so the file itself decides. This holds
  // only because the caller removed any older image first.
  return {.written = fs::exists(thumbnail, error)};
}

// "<folder>/.thumbnails", made beneath the folder; a link there is refused.
std::expected<void, std::string> thumbnails_folder(const platform::ConfinedFolder& folder) {
  // The id 0 is a filler: only the folder part of the name is used, which keeps ".thumbnails"
  // spelled in one place.
  const std::string path = (folder.path() / thumbnail_name(0).parent_path()).string();
  auto failure = [](int error) {
    return std::unexpected("Failed to create thumbnails directory: " +
                           std::error_code(error, std::generic_category()).message());
  };
  auto entry = folder.entry(path);
  // A refused path has no system error of its own and is reported with the text of ELOOP, the
  // error for links.
  if (!entry) return failure(entry.error().forbidden ? ELOOP : entry.error().error);
  // EEXIST is the normal case from the second recording on. It also comes up when a file or a link
  // has the name, which the open below then finds out.
  if (::mkdirat(entry->folder.get(), entry->name.c_str(), 0777) != 0 && errno != EEXIST) return failure(errno);
  auto opened = folder.open(path, O_PATH | O_DIRECTORY);
  if (!opened) return failure(opened.error().forbidden ? ELOOP : opened.error().error);
  return {};
}

// `failure` is the start of the log line, which differs between complete and partial recordings.
// When the update fails the image stays on disk and the error goes no further.
void store_thumbnail(const DvrDatabase& database, std::int64_t recording_id, const fs::path& thumbnail,
                     std::string_view failure) {
  if (auto stored = update_recording_thumbnail(database, recording_id, thumbnail.string()); !stored)
    base::log_error(std::string(failure) + stored.error().message);
}

}  // namespace

fs::path thumbnail_path_of(const fs::path& recordings_folder, std::int64_t recording_id) {
  return recordings_folder / thumbnail_name(recording_id);
}

std::expected<std::optional<fs::path>, std::string> generate_thumbnail(const FfmpegSearch& search,
                                                                       const std::string& video_path,
                                                                       const std::string& recordings_folder,
                                                                       std::int64_t recording_id,
                                                                       std::chrono::milliseconds limit) {
  // The limit covers both attempts together, measured on a clock that changes of the system time
  // don't move.
  const auto started = std::chrono::steady_clock::now();
  // ffmpeg is handed only a regular file of the recordings folder, reached
  // with no link followed, and writes only into that folder's ".thumbnails".
  const RecordingsFolders folders({recordings_folder});
  auto file = folders.open_file(video_path);
  if (!file) {
    base::log_warn("Cannot generate thumbnail - video file not found: " + video_path);
    return std::nullopt;
  }
  // An empty file holds no frame, so ffmpeg is not started for it.
  if (file->size == 0) {
    base::log_warn("Cannot generate thumbnail - video file is empty");
    return std::nullopt;
  }
  const std::string video = file->path.string();
  // Closed before the run, as ffmpeg opens the video by its path.
  file->fd = {};
  // The set was built with this one folder and open_file has just found the video in it, so
  // holding() has a folder to return.
  const platform::ConfinedFolder& folder = *folders.holding(video);
  const fs::path thumbnail = folder.path() / thumbnail_name(recording_id);
  // Has to come before the run, since ffmpeg does not create missing folders for its output.
  if (auto made = thumbnails_folder(folder); !made) return std::unexpected(made.error());
  std::error_code error;
  auto ffmpeg = platform::find_ffmpeg(search);
  if (!ffmpeg) return std::unexpected(ffmpeg.error());

  // An older image of this id would pass for the new one when ffmpeg writes
  // none, and a link there would lead ffmpeg's write elsewhere: whatever
  // the name holds goes first.
  if (auto entry = folder.entry(thumbnail.string())) ::unlinkat(entry->folder.get(), entry->name.c_str(), 0);
  auto attempt = thumbnail_at(*ffmpeg, 5, video, thumbnail, recording_id, limit);
  // A file shorter than the seek gives no image and a clean exit: its first
  // frame then, in what is left of the time.
  if (!attempt.timed_out && !attempt.failed && !attempt.written) {
    // With a limit of 30 s and 12 s spent so far, the second attempt gets 18 s.
    const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    started);
    // Nothing left counts as a time-out without starting ffmpeg again.
    if (left <= std::chrono::milliseconds(0))
      attempt = {.timed_out = true};
    else
      attempt = thumbnail_at(*ffmpeg, 0, video, thumbnail, recording_id, left);
  }
  if (attempt.timed_out) {
    // A stopped ffmpeg may leave half a picture behind. The removal's own error is dropped, as
    // there may be no file at all.
    fs::remove(thumbnail, error);
    return std::unexpected(std::string("Thumbnail generation timed out"));
  }
  if (attempt.failed) return std::nullopt;
  if (!attempt.written) {
    base::log_error("FFmpeg reported success but thumbnail file not found");
    return std::nullopt;
  }
  // Opened the same way as the video, which confirms a regular file at the expected name and gives
  // its size for the log.
  auto written = folders.open_thumbnail(thumbnail.string(), recording_id);
  if (!written) return std::unexpected(std::string("Thumbnail file not readable"));
  base::log_info("Thumbnail generated successfully: " + thumbnail.string() + " (" + std::to_string(written->size) +
                 " bytes)");
  return thumbnail;
}

void finish_recording_extras(const RecordingExtrasEnv& env, const FinishedRecording& finished) {
  const std::string id = std::to_string(finished.recording_id);
  auto thumbnail =
      generate_thumbnail(env.search, finished.file_path, finished.folder, finished.recording_id, env.thumbnail_limit);
  // Three outcomes: an error, no image for a reason logged earlier, or a path to store. None of
  // them ends the function.
  if (!thumbnail)
    base::log_error("Thumbnail generation failed for recording " + id + ": " + thumbnail.error());
  else if (!*thumbnail)
    base::log_warn("Thumbnail generation returned None for recording " + id);
  else
    store_thumbnail(env.database, finished.recording_id, **thumbnail, "Failed to update thumbnail path in database: ");

  // Read after the thumbnail is done, so a change made during the recording counts. A failed read
  // falls back to the defaults.
  const DvrSettings settings = get_settings(env.database).value_or(DvrSettings{});
  const std::string format = base::ascii_lower(settings.auto_convert_format);
  // Any other value, the empty one included, means no conversion and no second event.
  if (format != "mp4" && format != "mkv") return;
  base::log_info("[DVR Recorder] Auto converting completed recording #" + id + " to " + format);
  // The recording just made lies in its folder; the row may have been
  // changed meanwhile, and nothing outside that folder is converted.
  const RecordingsFolders folders({finished.folder});
  if (auto converted = convert_recording_file(env.database, folders, env.search, finished.recording_id, format);
      !converted) {
    base::log_error("[DVR Recorder] Auto conversion failed for recording #" + id + ": " + converted.error());
    return;
  }
  // Sent only after the conversion succeeded, when the row already names the new file.
  if (env.emit) (void)env.emit(dvr_event_completed(finished.schedule, finished.recording_id));
}

// Neither reads the settings nor sends an event: the recorded file stays in its format.
void finish_partial_recording(const RecordingExtrasEnv& env, const FinishedRecording& finished) {
  const std::string id = std::to_string(finished.recording_id);
  auto thumbnail =
      generate_thumbnail(env.search, finished.file_path, finished.folder, finished.recording_id, env.thumbnail_limit);
  if (!thumbnail)
    base::log_error("Thumbnail generation failed for partial recording " + id + ": " + thumbnail.error());
  else if (!*thumbnail)
    base::log_warn("Thumbnail generation returned None for partial recording " + id);
  else
    store_thumbnail(env.database, finished.recording_id, **thumbnail,
                    "Failed to update thumbnail path for partial recording: ");
}

std::function<void(const FinishedRecording&)> after_recording_steps(commands::AppHandle& app) {
  // The hook keeps plain pointers into the application, so the registry, the event hub and the
  // pool must outlive it.
  commands::StateRegistry* states = &app.states();
  commands::EventHub* events = &app.events();
  boost::asio::thread_pool* tasks = &app.runtime().tasks();
  return [states, events, tasks](const FinishedRecording& finished) {
    // Looked up now: the hook is made before the DVR state is registered.
    auto state = states->try_get<DvrState>();
    if (!state || !state->library) return;
    RecordingExtrasEnv env{.database = state->library->database,
                           .search = FfmpegSearch::current(),
                           .emit = emit_dvr_event(*events)};
    // Posted because the ffmpeg runs can take long and would hold up the caller. `finished` is
    // captured by copy, since the reference may be gone by the time the task starts.
    boost::asio::post(*tasks, [env = std::move(env), finished] {
      if (finished.partial)
        finish_partial_recording(env, finished);
      else
        finish_recording_extras(env, finished);
    });
  };
}

}  // namespace zelmo::dvr
