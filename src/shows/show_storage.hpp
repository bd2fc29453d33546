#pragma once
// Every statement the desktop runs on the show-tracking tables of the
// library database: `tv_favorites` (one row per tracked show),
// `tv_episodes` (each tracked show's episodes, replaced wholesale on every
// refresh) and `tv_watchlist_added_episodes` (which episodes the last
// watchlist hand-out covered). The tables themselves are made by the
// database set-up (store/desktop_tables.cpp).
//
// Each call takes its own pooled connection, runs synchronously and makes no
// retry on a busy database (the connections wait out a busy file by their
// time-out). Parameters are bound, never spliced. A call that runs more than
// one write runs them in one transaction, so a failure leaves the tables as
// they were. Failures are "Failed to get database connection" or the
// database's own error; progress goes to the log as "[TVMaze DB]" lines.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shows/tvmaze_records.hpp"
#include "store/dvr_database.hpp"
#include "store/record_description.hpp"

namespace zelmo::shows {

using store::DbResult;
using store::DvrDatabase;

// One `tv_favorites` row. The fall-backs of a NULL in the last five columns
// are the members' initializers, which are also the columns' defaults.
struct TrackedShow {
  std::int64_t tvmaze_id = 0;
  std::string show_name;
  std::optional<std::string> show_image;    // URL of the medium image
  std::optional<std::string> channel_name;  // display name of the linked channel
  std::optional<std::string> channel_id;    // stream_id of the linked channel
  std::optional<std::string> status;        // the show's status when it was added ("Running", ...)
  std::optional<std::string> last_synced;   // UTC, YYYY-MM-DD HH:MM:SS
  bool auto_add_to_watchlist = false;
  bool watchlist_reminder_enabled = true;
  std::int32_t watchlist_reminder_minutes = 5;
  bool watchlist_autoswitch_enabled = false;
  std::int32_t watchlist_autoswitch_seconds = 30;

  static constexpr auto record_description() {
    using R = TrackedShow;
    return describe<R>("TrackedShow", "tv_favorites", field<&R::tvmaze_id>("tvmaze_id").conflict_key(),
                       field<&R::show_name>("show_name"), field<&R::show_image>("show_image"),
                       field<&R::channel_name>("channel_name"), field<&R::channel_id>("channel_id"),
                       field<&R::status>("status"), field<&R::last_synced>("last_synced"),
                       field<&R::auto_add_to_watchlist>("auto_add_to_watchlist"),
                       field<&R::watchlist_reminder_enabled>("watchlist_reminder_enabled"),
                       field<&R::watchlist_reminder_minutes>("watchlist_reminder_minutes"),
                       field<&R::watchlist_autoswitch_enabled>("watchlist_autoswitch_enabled"),
                       field<&R::watchlist_autoswitch_seconds>("watchlist_autoswitch_seconds"));
  }
  bool operator==(const TrackedShow&) const = default;
};
using TvFavorite = TrackedShow;

// A tracked show whose status is "Running".
struct RunningShow {
  std::int64_t tvmaze_id = 0;
  std::string show_name;

  static constexpr auto record_description() {
    using R = RunningShow;
    return describe<R>("RunningShow", "tv_favorites", field<&R::tvmaze_id>("tvmaze_id").conflict_key(),
                       field<&R::show_name>("show_name"));
  }
  bool operator==(const RunningShow&) const = default;
};

// One episode of the calendar with the show it belongs to.
struct CalendarEpisode {
  std::optional<std::int64_t> tvmaze_episode_id;
  std::optional<std::string> airdate;
  std::optional<std::string> airtime;
  std::optional<std::string> airstamp;
  std::optional<std::string> episode_name;
  std::optional<std::int64_t> season;
  std::optional<std::int64_t> episode;
  std::string show_name;
  std::optional<std::string> channel_name;
  std::optional<std::string> show_image;

  static constexpr auto record_description() {
    using R = CalendarEpisode;
    return describe<R>("CalendarEpisode", nullptr,
                       field<&R::tvmaze_episode_id>("tvmaze_episode_id").column("e.tvmaze_episode_id"),
                       field<&R::airdate>("airdate").column("e.airdate"),
                       field<&R::airtime>("airtime").column("e.airtime"),
                       field<&R::airstamp>("airstamp").column("e.airstamp"),
                       field<&R::episode_name>("episode_name").column("e.episode_name"),
                       field<&R::season>("season").column("e.season"),
                       field<&R::episode>("episode").column("e.episode"),
                       field<&R::show_name>("show_name").column("f.show_name"),
                       field<&R::channel_name>("channel_name").column("f.channel_name"),
                       field<&R::show_image>("show_image").column("f.show_image"));
  }
  bool operator==(const CalendarEpisode&) const = default;
};

// The five watchlist columns of one show, read as in TrackedShow.
struct WatchlistSettings {
  bool auto_add_to_watchlist = false;
  bool watchlist_reminder_enabled = true;
  std::int32_t watchlist_reminder_minutes = 5;
  bool watchlist_autoswitch_enabled = false;
  std::int32_t watchlist_autoswitch_seconds = 30;

  static constexpr auto record_description() {
    using R = WatchlistSettings;
    return describe<R>("WatchlistSettings", nullptr, field<&R::auto_add_to_watchlist>("auto_add_to_watchlist"),
                       field<&R::watchlist_reminder_enabled>("watchlist_reminder_enabled"),
                       field<&R::watchlist_reminder_minutes>("watchlist_reminder_minutes"),
                       field<&R::watchlist_autoswitch_enabled>("watchlist_autoswitch_enabled"),
                       field<&R::watchlist_autoswitch_seconds>("watchlist_autoswitch_seconds"));
  }
  bool operator==(const WatchlistSettings&) const = default;
};

// A show to track, as the interface names it.
struct NewTrackedShow {
  std::int64_t tvmaze_id = 0;
  std::string show_name;
  std::optional<std::string> show_image;
  std::optional<std::string> channel_name;
  std::optional<std::string> channel_id;
  std::optional<std::string> status;
};

// Tracks the show, stamped synced now; a show already tracked keeps its row
// untouched ("Insert affected 0 rows").
DbResult<void> add_favorite(const DvrDatabase& database, const NewTrackedShow& show);
// Every tracked show, by name in byte order.
DbResult<std::vector<TrackedShow>> get_favorites(const DvrDatabase& database);
// Links the show to a channel; none and none clear the link. A show that is
// not tracked: "Show not found in favorites".
DbResult<void> update_channel(const DvrDatabase& database, std::int64_t tvmaze_id,
                              const std::optional<std::string>& channel_id,
                              const std::optional<std::string>& channel_name);
// Deletes the show and its episodes together; what was handed to the
// watchlist stays recorded.
DbResult<void> remove_favorite(const DvrDatabase& database, std::int64_t tvmaze_id);
// Replaces the show's episodes by `episodes` (summaries are not stored), all
// or nothing: an episode id given twice, or one stored for another show,
// fails and the show keeps its previous episodes.
DbResult<void> upsert_episodes(const DvrDatabase& database, std::int64_t tvmaze_id,
                               std::span<const TvMazeEpisode> episodes);
// The linked channel's stream_id; none for a show without a link or not
// tracked.
DbResult<std::optional<std::string>> get_show_channel_id(const DvrDatabase& database, std::int64_t tvmaze_id);
// The tracked shows whose status is exactly "Running", in no set order.
DbResult<std::vector<RunningShow>> get_running_shows(const DvrDatabase& database);
// Stamps the show synced now.
DbResult<void> touch_favorite_synced(const DvrDatabase& database, std::int64_t tvmaze_id);
// The episodes of tracked shows airing in `month` ("YYYY-MM"), by air date
// and then air time as text (no time first). Any other text:
// "Invalid month: {text}".
DbResult<std::vector<CalendarEpisode>> get_calendar_episodes(const DvrDatabase& database, std::string_view month);
// None when the show is not tracked.
DbResult<std::optional<WatchlistSettings>> get_watchlist_settings(const DvrDatabase& database,
                                                                  std::int64_t tvmaze_id);
// Succeeds and changes nothing for a show that is not tracked.
DbResult<void> update_watchlist_settings(const DvrDatabase& database, std::int64_t tvmaze_id,
                                         const WatchlistSettings& settings);
// Forgets which of the show's episodes went to the watchlist; answers how many.
DbResult<std::int64_t> clear_watchlist_added(const DvrDatabase& database, std::int64_t tvmaze_id);
// Records that the episode went to the watchlist (once).
DbResult<void> mark_episode_added(const DvrDatabase& database, std::int64_t tvmaze_id, std::int64_t episode_id);

// The interface's JSON of the two lists.
std::string tracked_shows_json(const std::vector<TrackedShow>& shows);
std::string calendar_episodes_json(const std::vector<CalendarEpisode>& episodes);

// The calendar's statement, with the month's first day as ?1 and the next
// month's as ?2 (for checking its query plan).
const std::string& calendar_episodes_sql();

}  // namespace zelmo::shows
