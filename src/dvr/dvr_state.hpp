#pragma once
// `DvrState`: the managed state of the DVR system. It shares the library
// database handle with every other desktop writer (see
// store/library_database.hpp); until the DVR set-up has registered the state,
// DVR commands answer the dispatcher's "state not managed" text.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "commands/app_handle.hpp"
#include "dvr/recording_manager.hpp"
#include "dvr/stream_url_answers.hpp"
#include "store/library_database.hpp"

namespace zelmo::dvr {

// What the user is watching now; replaced by `update_playing_stream`.
struct PlayingStreamInfo {
  std::optional<std::string> source_id;
  std::optional<std::string> channel_id;
  std::optional<std::string> channel_name;
  std::optional<std::string> stream_url;
  bool is_playing = false;
};

struct PlayingStream {
  mutable std::shared_mutex mutex;
  PlayingStreamInfo info;
};

struct DvrState {
  std::shared_ptr<store::LibraryDatabase> library;
  std::shared_ptr<PlayingStream> playing = std::make_shared<PlayingStream>();
  // Recording tasks waiting for the interface's fresh live link.
  std::shared_ptr<StreamUrlAnswers> stream_url_answers = std::make_shared<StreamUrlAnswers>();
  std::shared_ptr<Recorder> recorder;
};

// The database part of the DVR set-up: opens `zelmo.db` in `data_folder`
// with its desktop tables and registers `store::LibraryDatabase` and `DvrState`. Runs as a background
// task of the set-up routine; a failure is logged and leaves the state
// unregistered for the rest of the run.
std::expected<void, std::string> start_dvr_database(commands::AppHandle& app, const std::filesystem::path& data_folder,
                                                    store::DatabaseOptions options = {});

}  // namespace zelmo::dvr
