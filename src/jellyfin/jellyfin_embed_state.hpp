#pragma once
// The one shared state of the Jellyfin integration: created at set-up, kept
// until exit, shared by every Jellyfin command and handler. Each locked
// field has a lock of its own; the two flags are read without one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelmo::jellyfin {

// One playback of one item as it is reported to the Jellyfin server.
struct JellyfinPlaybackSession {
  std::string server_url;
  std::string api_key;
  std::string item_id;
  std::string play_session_id;
  std::optional<std::string> media_source_id;
  std::chrono::steady_clock::time_point last_report_at;
  std::uint64_t start_position_ticks = 0;
  std::uint64_t last_position_ticks = 0;
  bool stopped = false;
  bool last_playing = true;
};

struct JellyfinEmbedState {
  // Pieces of a play payload that came over the page title, by index.
  std::mutex title_chunks_lock;
  std::vector<std::string> title_chunks;
  // The origin of the server the embed was last opened on: play requests
  // and their reports go to that server only.
  mutable std::mutex server_origin_lock;
  std::string server_origin;
  // Counts confirmations and playback-ended notifications.
  std::mutex playback_generation_lock;
  std::uint64_t playback_generation = 0;
  std::mutex playback_confirmed_at_lock;
  std::optional<std::chrono::steady_clock::time_point> playback_confirmed_at;
  std::mutex playback_session_lock;
  std::optional<JellyfinPlaybackSession> playback_session;
  // The desktop's own listener for the player status is registered.
  std::atomic<bool> status_listener_registered{false};
  // Lines reach the Jellyfin log only while this is on.
  std::atomic<bool> debug_logging_enabled{false};
};

}  // namespace zelmo::jellyfin
