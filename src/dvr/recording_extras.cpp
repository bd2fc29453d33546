#include "dvr/recording_extras.hpp"

#include <boost/asio/post.hpp>

#include <system_error>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_conversion.hpp"
#include "platform/program_search.hpp"

namespace zelmo::dvr {

namespace fs = std::filesystem;

namespace {

struct ThumbnailAttempt {
  bool timed_out = false;
  bool failed = false;  // logged already
  bool written = false;
};

ThumbnailAttempt thumbnail_at(const fs::path& ffmpeg, int seek, const std::string& video, const fs::path& thumbnail,
                              std::int64_t recording_id, std::chrono::milliseconds limit) {
  base::log_info("Generating thumbnail for recording " + std::to_string(recording_id) + " at " + std::to_string(seek) +
                 "s");
  auto run = run_media_tool(ffmpeg,
                            {"-ss", std::to_string(seek), "-i", video, "-vframes", "1", "-q:v", "2", "-y",
                             thumbnail.string()},
                            limit);
  if (!run) {
    base::log_error("Failed to execute FFmpeg for thumbnail: " + run.error());
    return {.failed = true};
  }
  if (!run->exit) return {.timed_out = true};
  if (run->exit->code != 0) {
    base::log_error("FFmpeg failed to generate thumbnail: " + base::redact_urls_in_text(run->error_output));
    return {.failed = true};
  }
  std::error_code error;
  return {.written = fs::exists(thumbnail, error)};
}

void store_thumbnail(const DvrDatabase& database, std::int64_t recording_id, const fs::path& thumbnail,
                     std::string_view failure) {
  if (auto stored = update_recording_thumbnail(database, recording_id, thumbnail.string()); !stored)
    base::log_error(std::string(failure) + stored.error().message);
}

}  // namespace

fs::path thumbnail_path_of(const fs::path& recordings_folder, std::int64_t recording_id) {
  return recordings_folder / ".thumbnails" / (std::to_string(recording_id) + ".jpg");
}

std::expected<std::optional<fs::path>, std::string> generate_thumbnail(const FfmpegSearch& search,
                                                                       const std::string& video_path,
                                                                       const std::string& recordings_folder,
                                                                       std::int64_t recording_id,
                                                                       std::chrono::milliseconds limit) {
  const auto started = std::chrono::steady_clock::now();
  std::error_code error;
  const auto status = fs::status(video_path, error);
  if (error || !fs::exists(status)) {
    base::log_warn("Cannot generate thumbnail - video file not found: " + video_path);
    return std::nullopt;
  }
  const auto size = fs::file_size(video_path, error);
  if (error) return std::unexpected(error.message());
  if (size == 0) {
    base::log_warn("Cannot generate thumbnail - video file is empty");
    return std::nullopt;
  }
  const fs::path thumbnail = thumbnail_path_of(recordings_folder, recording_id);
  if (fs::create_directories(thumbnail.parent_path(), error); error)
    return std::unexpected("Failed to create thumbnails directory: " + error.message());
  auto ffmpeg = platform::find_ffmpeg(search.executable_folder, search.resource_folder, search.path);
  if (!ffmpeg) return std::unexpected(ffmpeg.error());

  // An older image of this id would pass for the new one when ffmpeg writes
  // none: it goes first.
  fs::remove(thumbnail, error);
  auto attempt = thumbnail_at(*ffmpeg, 5, video_path, thumbnail, recording_id, limit);
  // A file shorter than the seek gives no image and a clean exit: its first
  // frame then, in what is left of the time.
  if (!attempt.timed_out && !attempt.failed && !attempt.written) {
    const auto left = limit - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    started);
    if (left <= std::chrono::milliseconds(0))
      attempt = {.timed_out = true};
    else
      attempt = thumbnail_at(*ffmpeg, 0, video_path, thumbnail, recording_id, left);
  }
  if (attempt.timed_out) {
    fs::remove(thumbnail, error);
    return std::unexpected(std::string("Thumbnail generation timed out"));
  }
  if (attempt.failed) return std::nullopt;
  if (!attempt.written) {
    base::log_error("FFmpeg reported success but thumbnail file not found");
    return std::nullopt;
  }
  const auto bytes = fs::file_size(thumbnail, error);
  if (error) return std::unexpected(error.message());
  base::log_info("Thumbnail generated successfully: " + thumbnail.string() + " (" + std::to_string(bytes) +
                 " bytes)");
  return thumbnail;
}

void finish_recording_extras(const RecordingExtrasEnv& env, const FinishedRecording& finished) {
  const std::string id = std::to_string(finished.recording_id);
  auto thumbnail =
      generate_thumbnail(env.search, finished.file_path, finished.folder, finished.recording_id, env.thumbnail_limit);
  if (!thumbnail)
    base::log_error("Thumbnail generation failed for recording " + id + ": " + thumbnail.error());
  else if (!*thumbnail)
    base::log_warn("Thumbnail generation returned None for recording " + id);
  else
    store_thumbnail(env.database, finished.recording_id, **thumbnail, "Failed to update thumbnail path in database: ");

  const DvrSettings settings = get_settings(env.database).value_or(DvrSettings{});
  const std::string format = base::ascii_lower(settings.auto_convert_format);
  if (format != "mp4" && format != "mkv") return;
  base::log_info("[DVR Recorder] Auto converting completed recording #" + id + " to " + format);
  if (auto converted = convert_recording_file(env.database, env.search, finished.recording_id, format); !converted) {
    base::log_error("[DVR Recorder] Auto conversion failed for recording #" + id + ": " + converted.error());
    return;
  }
  if (env.emit) (void)env.emit(dvr_event_completed(finished.schedule, finished.recording_id));
}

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
    boost::asio::post(*tasks, [env = std::move(env), finished] {
      if (finished.partial)
        finish_partial_recording(env, finished);
      else
        finish_recording_extras(env, finished);
    });
  };
}

}  // namespace zelmo::dvr
