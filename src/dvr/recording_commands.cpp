#include "dvr/recording_commands.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_conversion.hpp"
#include "dvr/storage_cleanup.hpp"

namespace zelmo::dvr {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;

namespace {

std::string joined_ids(const std::vector<std::string>& ids) {
  std::string text = "[";
  for (const auto& id : ids) text += (text.size() > 1 ? ", " : "") + id;
  return text + "]";
}

std::expected<void, std::string> cancel_recording(const DvrState& state, std::int64_t id) {
  const auto& database = state.library->database;
  const std::string sid = std::to_string(id);
  base::log_debug("[DVR Command] cancel_recording called for schedule " + sid);
  auto row = get_schedule(database, id);
  if (!row) return std::unexpected("Failed to get schedule: " + row.error().message);
  // The cancel is written before the recording hears it, so that the end of
  // the recording finds "canceled" and neither fails nor repeats the row.
  auto canceled = cancel_schedule_if_active(database, id);
  if (!canceled) return std::unexpected("Failed to cancel recording: " + canceled.error().message);
  if (*row && (*row)->status == ScheduleStatus::recording) {
    base::log_debug("[DVR Command] Recording is active, stopping FFmpeg process...");
    if (state.recorder) stop_recording(*state.recorder, id);
  }
  base::log_debug("[DVR Command] Recording " + sid + " canceled successfully");
  return {};
}

commands::AnswerJson active_recordings(const DvrState& state) {
  commands::AnswerJson list = commands::AnswerJson::array();
  if (!state.recorder) return list;
  for (const auto& active : state.recorder->active()) list.push_back(active.to_json());
  return list;
}

std::expected<commands::AnswerJson, std::string> recording_thumbnail(const DvrState& state, std::int64_t id) {
  auto row = get_recording(state.library->database, id);
  if (!row) return std::unexpected("Failed to get recording: " + row.error().message);
  if (!*row) return std::unexpected(std::string("Recording not found"));
  if (!(*row)->thumbnail_path) return commands::AnswerJson(nullptr);
  const std::string& path = *(*row)->thumbnail_path;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    base::log_warn("[DVR] Thumbnail file not found or unreadable: " + path + " - " + std::strerror(errno));
    return commands::AnswerJson(nullptr);
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) {
    base::log_warn("[DVR] Thumbnail file not found or unreadable: " + path + " - read failed");
    return commands::AnswerJson(nullptr);
  }
  commands::AnswerJson answer = commands::AnswerJson::array();
  for (char byte : bytes) answer.push_back(static_cast<int>(static_cast<unsigned char>(byte)));
  return answer;
}

// The folders whose ".thumbnails" may hold this row's image.
std::vector<fs::path> thumbnail_folders(const DvrState& state, const fs::path& media) {
  std::vector<fs::path> folders{media.parent_path()};
  if (auto settings = get_settings(state.library->database); settings && !settings->storage_path.empty())
    folders.emplace_back(settings->storage_path);
  else if (state.recorder)
    folders.push_back(state.recorder->default_recordings_folder());
  return folders;
}

void remove_file(const fs::path& path, bool allowed) {
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::not_found) {
    base::log_warn("Recording file already missing (skipping): " + path.string());
    return;
  }
  if (!allowed) {
    base::log_warn("Failed to delete recording file " + path.string() + ": not a recording's own file");
    return;
  }
  if (fs::remove(path, error); error)
    base::log_warn("Failed to delete recording file " + path.string() + ": " + error.message());
  else
    base::log_info("Deleted recording file " + path.string());
}

std::expected<void, std::string> delete_recording(const DvrState& state, std::int64_t id, bool delete_file) {
  auto removed = remove_recording(state.library->database, id);
  if (!removed) return std::unexpected("Failed to delete recording from database: " + removed.error().message);
  if (*removed && delete_file) {
    const fs::path media = (*removed)->file_path;
    remove_file(media, may_delete_media_file(media));
    if ((*removed)->thumbnail_path) {
      const fs::path thumbnail = *(*removed)->thumbnail_path;
      remove_file(thumbnail, may_delete_thumbnail(thumbnail, thumbnail_folders(state, media)));
    }
  }
  base::log_debug("[DVR Command] Recording " + std::to_string(id) +
                  " deleted (delete_file=" + (delete_file ? "true" : "false") + ")");
  return {};
}

}  // namespace

bool may_delete_media_file(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular && has_video_extension(path);
}

bool may_delete_thumbnail(const fs::path& path, const std::vector<fs::path>& folders) {
  std::error_code error;
  if (fs::symlink_status(path, error).type() != fs::file_type::regular) return false;
  const fs::path parent = path.lexically_normal().parent_path();
  for (const auto& folder : folders)
    if (!folder.empty() && parent == (folder / ".thumbnails").lexically_normal()) return true;
  return false;
}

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

void register_recording_commands(commands::CommandTable& table) {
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

  table.add(
      "update_recording_title", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t id, std::string title) -> std::expected<void, std::string> {
        auto stored = set_recording_title(state->library->database, id, title);
        if (!stored) return std::unexpected("Failed to update recording title: " + stored.error().message);
        return {};
      },
      StateArg<DvrState>{}, Arg<std::int64_t>{"id"}, Arg<std::string>{"programTitle"});

  table.add(
      "convert_recording", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t id, std::string format) -> std::expected<void, std::string> {
        const std::string sid = std::to_string(id);
        base::log_info("[DVR Command] convert_recording called: id=" + sid + ", format=" + format);
        auto converted = convert_recording_file(state->library->database, FfmpegSearch::current(), id, format);
        if (!converted) return std::unexpected("Failed to convert recording: " + converted.error());
        base::log_info("[DVR Command] convert_recording completed: id=" + sid);
        return {};
      },
      StateArg<DvrState>{}, Arg<std::int64_t>{"recordingId"}, Arg<std::string>{"targetFormat"});
}

}  // namespace zelmo::dvr
