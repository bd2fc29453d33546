#pragma once
// The embedded engine: one libmpv instance inside the process, its event pump
// (libmpv's events every 100 ms) and its status poller (the player's state
// four times a second), both on the runtime's timers. Events go out through
// the event hub, whose sinks hand them to their own threads; nothing here
// touches the window.

#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"
#include "net/player_proxy.hpp"
#include "player/player_options.hpp"

struct mpv_handle;

namespace zelmo::player {

// One libmpv handle; terminated and destroyed when the last holder lets go.
class MpvInstance {
 public:
  explicit MpvInstance(mpv_handle* handle) : handle_(handle) {}
  ~MpvInstance();
  MpvInstance(const MpvInstance&) = delete;
  MpvInstance& operator=(const MpvInstance&) = delete;
  mpv_handle* get() const { return handle_; }

 private:
  mpv_handle* handle_;
};

// The engine's log, newest last, at most `kCapacity` lines.
class PlayerLog {
 public:
  static constexpr std::size_t kCapacity = 8000;
  void append(std::string line);
  std::vector<std::string> lines() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

// Where the video sits in the window, in physical pixels of its client area.
struct VideoRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const VideoRect&) const = default;
};

class VideoOutput;

// When the output draws the instance's frames. The last frame of a file
// stays in libmpv's render context (and on the surface) after the file is
// gone, so the frames go off the moment a stop or a load is asked and when a
// file ends, and come back at the first playback start after a file started:
// a start or seek of the file being left, reported late, brings nothing back.
class PictureGate {
 public:
  // Turns the output's frames off: a new instance has shown nothing yet.
  explicit PictureGate(std::shared_ptr<VideoOutput> output);
  // A stop or a load was asked, or a file ended.
  void hide();
  // libmpv began a file (its start-file event).
  void file_started();
  // libmpv's playback (re)started: the frames come back after a file start;
  // true when this start is the one that showed them.
  bool playback_started();

 private:
  enum class Phase { Hidden, FileStarted, Shown };
  std::mutex mutex_;
  std::shared_ptr<VideoOutput> output_;
  Phase phase_ = Phase::Hidden;
};

// Managed state of the embedded engine, created empty at start-up.
class MpvCoreState {
 public:
  std::shared_ptr<MpvInstance> instance() const;
  std::shared_ptr<PlayerLog> log() const { return log_; }
  // The last rectangle that was not a fill, to place the video again.
  std::optional<VideoRect> geometry() const;

 private:
  friend std::expected<void, std::string> core_init(commands::AppHandle&, const OptionList&);
  friend void core_destroy(commands::AppHandle&);
  friend std::expected<void, std::string> core_sync_window(commands::AppHandle&, VideoRect);
  friend void core_hide_picture(commands::AppHandle&);

  mutable std::mutex mutex_;
  std::shared_ptr<MpvInstance> mpv_;
  std::shared_ptr<PictureGate> picture_;
  std::shared_ptr<std::atomic<bool>> shutting_down_;
  std::shared_ptr<PlayerLog> log_ = std::make_shared<PlayerLog>();
  std::optional<VideoRect> geometry_;
};

// The text of a libmpv refusal: "Raw(<code>)".
std::string libmpv_failure(int code);

// Tears down a running instance, then starts one with `options` and the
// output's fixed options; emits `mpv-ready`.
std::expected<void, std::string> core_init(commands::AppHandle& app, const OptionList& options);
using net::player_http_proxy;

// Places the video (both sizes 0: fill the window) and remembers a rectangle
// that is not a fill; without a window there is nothing to place.
std::expected<void, std::string> core_sync_window(commands::AppHandle& app, VideoRect rect);
// Never fails; emits `mpv-ready` false whether or not an instance ran.
void core_destroy(commands::AppHandle& app);
// A stop or a load is asked: the video area shows no frame until the next
// file plays. Nothing without an instance.
void core_hide_picture(commands::AppHandle& app);

// Reads the property through libmpv's node form, so flags stay booleans and
// texts stay texts; null without an instance or when unreadable.
nlohmann::json core_get_property(commands::AppHandle& app, const std::string& name);
// Writes the value in the libmpv format of its JSON kind; fails with the
// libmpv failure text alone ("Raw(-8)", "Null").
std::expected<void, std::string> core_write_property(commands::AppHandle& app, const std::string& name,
                                                     const nlohmann::json& value);
// The same, its failure worded "set_property <name> error: <libmpv failure>".
std::expected<void, std::string> core_set_property(commands::AppHandle& app, const std::string& name,
                                                   const nlohmann::json& value);
nlohmann::json core_get_track_list(commands::AppHandle& app);
// A command in libmpv's argument-array form: no word is read as syntax.
// Succeeds without effect when no instance runs.
std::expected<void, std::string> core_command(commands::AppHandle& app, const std::vector<std::string>& words);

}  // namespace zelmo::player
