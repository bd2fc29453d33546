#pragma once
// After the interface plays a Jellyfin item in our player it confirms the
// hand-off (`jellyfin_confirm_playback`), and from then on the desktop tells
// the Jellyfin server what a Jellyfin client playing it directly would: the
// start, progress every 8 s, pauses and resumes (driven by `mpv-status`) and
// the stop, at the end of the file or when the interface closes the player
// (`jellyfin_embed_notify_playback_ended`). The server, key and item come
// from the play URL alone, and only from an http(s) URL on the opened
// server's origin whose key can travel in a header.
//
// Reports are POSTs with an 8 s limit through the application's network (a
// server on this machine or the LAN needs "Allow LAN Sources"), sent on the
// task pool; no lock is held across a request or a script.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"
#include "jellyfin/jellyfin_embed_state.hpp"

namespace zelmo::jellyfin {

struct JellyfinPlayUrlParts {
  std::string server_url;
  std::string api_key;
  std::string item_id;
  std::optional<std::string> media_source_id;
  std::uint64_t start_time_ticks = 0;
};

// The server (scheme, host, a port that is not the default, the path before
// ".../Videos/<id>" or ".../Audio/<id>"), the key, the item and the start.
std::optional<JellyfinPlayUrlParts> parse_play_url(std::string_view url);

// Whether `key` can stand in a header and in the quoted Authorization value:
// visible ASCII and blanks, no double quote.
bool is_sendable_key(std::string_view key);

// MediaBrowser Client="Zelmo", Device="...", Version="...", Token="..."
std::string jellyfin_authorization_header(std::string_view token);

// The hand-off's clock and timers; tests drive their own.
class PlaybackClock {
 public:
  virtual ~PlaybackClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual std::chrono::system_clock::time_point wall() = 0;
  // Runs `then` on the task pool once `delay` has passed.
  virtual void after(commands::Runtime& runtime, std::chrono::milliseconds delay, std::function<void()> then) = 0;
};
std::shared_ptr<PlaybackClock> system_playback_clock();

// What the hand-off reaches besides its state.
struct PlaybackContext {
  commands::AppHandle& app;  // events, the embed, the network, the task pool
  std::shared_ptr<PlaybackClock> clock;
  // Makes the video fill the main window (the player's geometry 0, 0, 0, 0).
  std::function<void(commands::AppHandle&)> fill_video;
};

// The state is shared with the geometry re-apply that outlives the call.
void jellyfin_confirm_playback(const PlaybackContext& context, const std::shared_ptr<JellyfinEmbedState>& state,
                               const std::string& url);
void jellyfin_embed_notify_playback_ended(const PlaybackContext& context, JellyfinEmbedState& state,
                                          std::optional<std::uint64_t> position_ticks,
                                          const std::optional<std::string>& target_item_id);
void handle_mpv_status_for_jellyfin(const PlaybackContext& context, JellyfinEmbedState& state,
                                    const nlohmann::json& status);

// The call into the hook after playback, with the item to show or none.
std::string playback_ended_script(const std::optional<std::string>& item_id);

}  // namespace zelmo::jellyfin
