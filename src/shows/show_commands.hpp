#pragma once
// The show-tracking commands of the interface: searching TVmaze, tracking
// shows and their episodes, the TV calendar, a show's channel link and its
// watchlist automation, and the upcoming episodes handed to the watchlist.
// The database is the DVR state's; until it exists the commands that store
// answer the dispatcher's missing-state text.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.hpp"
#include "shows/show_storage.hpp"
#include "shows/tvmaze_records.hpp"

namespace zelmo::shows {

void register_show_commands(commands::CommandTable& table);

// Held by every writer that replaces a show's episodes after asking the
// service (a sync, a hand-out to the watchlist, a refresh pass), so that two
// of them never interleave their rewrites of the same rows.
std::mutex& episode_rewrites_lock();

// An ISO-8601 instant such as "2026-03-11T01:00:00+00:00" (also with
// fractions or "Z"); none for anything else.
std::optional<std::chrono::sys_seconds> parse_airstamp(std::string_view text);
// Exactly YYYY-MM-DD naming a real day; none for anything else.
std::optional<std::chrono::sys_days> parse_airdate(std::string_view text);

// Whether the episode is still to come at `now`: by its air stamp when that
// reads as an instant, else when its air date at 00:00 UTC is later than now
// (the air date alone is the network's local day, which says nothing of the
// hour).
bool is_upcoming(const TvMazeEpisode& episode, std::chrono::system_clock::time_point now);

// What the caller of `select_upcoming_episodes` chose for the show.
struct WatchlistChoice {
  std::int64_t tvmaze_id = 0;
  std::string show_name;
  std::optional<std::string> channel_id;
  bool reminder_enabled = true;
  std::int32_t reminder_minutes = 5;
  bool autoswitch_enabled = false;
  std::int32_t autoswitch_seconds = 30;
};

// Forgets what went to the watchlist for the show, then records and answers
// each upcoming episode of `episodes` in their order; the tracking writes
// never fail the call. Each episode kept is logged as "{log_prefix} Adding
// episode {id} for show {name}".
std::vector<WatchlistEpisode> select_upcoming_episodes(const DvrDatabase& database, const WatchlistChoice& choice,
                                                       const std::vector<TvMazeEpisode>& episodes,
                                                       std::chrono::system_clock::time_point now,
                                                       std::string_view log_prefix);

}  // namespace zelmo::shows
