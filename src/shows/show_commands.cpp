/*
 * Binds the interface's show commands to the TVmaze client and the show tables, and holds the date
 * logic that decides which episodes are still to come. The hand-out of one show and the sync of
 * the running ones share a path: fetch the list, let select_upcoming_episodes redo the watchlist
 * marks, then store the episodes and the sync stamp. Both do these writes under
 * episode_rewrites_lock, and both fetch a show before changing its rows, so a failed request
 * leaves them untouched.
 */
#include "shows/show_commands.hpp"

#include <charconv>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/try.hpp"
#include "base/log.hpp"
#include "shows/show_storage.hpp"
#include "store/channel_names.hpp"
#include "store/library_database.hpp"
#include "shows/tvmaze_client.hpp"

namespace zelmo::shows {

using commands::AnswerJson;
using commands::AppArg;
using commands::AppHandle;
using commands::Arg;
using commands::CommandKind;
using commands::StateArg;

namespace {

using Json = AnswerJson;
using LibraryPtr = std::shared_ptr<store::LibraryDatabase>;

// `count` decimal digits at `at`, or none.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  // Checked before the loop, so a short text gives none and no index runs past its end. Signs and
  // spaces fail as well, since only '0' to '9' pass.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Reads the date from the first ten characters and ignores what follows, which lets both parsers
// share it: parse_airdate checks the length itself and parse_airstamp goes on to read the time. A
// result therefore implies at least ten characters.
std::optional<std::chrono::sys_days> day_at_start(std::string_view text) {
  auto year = digits(text, 0, 4);
  auto month = digits(text, 5, 2);
  auto day = digits(text, 8, 2);
  if (!year || !month || !day || text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // Well-formed digits are not enough: 2026-02-30 passes the checks above and is refused here.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

// The record writers give JSON as text while a command answers a JSON value, so the text is read
// back in.
Json parsed(const std::string& text) { return Json::parse(text); }

// Used for log lines, where an absent value must look different from an empty one.
std::string shown(const std::optional<std::string>& value) { return value ? *value : "None"; }

// Answers one show's upcoming episodes for the watchlist. A failed read of the favorites or a
// failed fetch is an error. Missing or unreadable settings leave the WatchlistChoice defaults
// (reminder on at 5 minutes, autoswitch off), and an unreadable channel leaves none. Unlike the
// sync, it does not look at auto_add_to_watchlist.
std::expected<std::vector<WatchlistEpisode>, std::string> add_show_episodes(const DvrDatabase& db,
                                                                            const TvMazeAccess& tvmaze,
                                                                            std::int64_t tvmaze_id) {
  base::log_debug("[TVMaze Command] add_show_episodes_to_watchlist called for id=" + std::to_string(tvmaze_id));
  // The name the user tracked the show under, whatever its status; only a
  // show that is not tracked at all gets a made-up one.
  const std::vector<TrackedShow> favorites = ZELMO_TRY(get_favorites(db));
  WatchlistChoice choice;
  choice.tvmaze_id = tvmaze_id;
  choice.show_name = "Show " + std::to_string(tvmaze_id);
  for (const TrackedShow& show : favorites)
    if (show.tvmaze_id == tvmaze_id) choice.show_name = show.show_name;
  if (auto settings = get_watchlist_settings(db, tvmaze_id); settings && *settings) {
    choice.reminder_enabled = (*settings)->watchlist_reminder_enabled;
    choice.reminder_minutes = (*settings)->watchlist_reminder_minutes;
    choice.autoswitch_enabled = (*settings)->watchlist_autoswitch_enabled;
    choice.autoswitch_seconds = (*settings)->watchlist_autoswitch_seconds;
  }
  if (auto channel = get_show_channel_id(db, tvmaze_id)) choice.channel_id = *channel;

  auto episodes = fetch_show_episodes(tvmaze, tvmaze_id);
  if (!episodes) return std::unexpected(episodes.error());
  // Taken only after the network request, so a slow service does not hold up the other writers;
  // the changes to the rows all come below it.
  std::lock_guard rewrites(episode_rewrites_lock());
  // This clears the earlier marks, so it has to stay below the fetch check: a failed request then
  // returns with the marks intact.
  auto added = select_upcoming_episodes(db, choice, *episodes, tvmaze.timing->now(), "[Add Episodes]");
  (void)upsert_episodes(db, tvmaze_id, *episodes);
  (void)touch_favorite_synced(db, tvmaze_id);
  base::log_debug("[Add Episodes] Returning " + std::to_string(added.size()) + " episodes to add for show " +
                  choice.show_name);
  return added;
}

// Refreshes the running shows one by one and gathers watchlist entries for those with auto-add on.
// The lock is held for the whole run, requests and pauses included, so a refresh pass that starts
// meanwhile waits for the end. Only a failed read of the show list is answered as an error.
std::expected<TvMazeSyncResult, std::string> sync_running_shows(const DvrDatabase& db, const TvMazeAccess& tvmaze) {
  std::lock_guard rewrites(episode_rewrites_lock());
  const auto shows = ZELMO_TRY(get_running_shows(db));
  TvMazeSyncResult result;
  for (const RunningShow& show : shows) {
    auto settings = get_watchlist_settings(db, show.tvmaze_id);
    auto channel = get_show_channel_id(db, show.tvmaze_id);
    auto episodes = fetch_show_episodes(tvmaze, show.tvmaze_id);
    // A show whose fetch fails is passed over: its rows and marks stay and it is not counted. With
    // three running shows and one failed fetch, synced_count ends at 2.
    if (episodes) {
      // Unreadable or missing settings count as auto-add off: the episodes are still stored below,
      // but the show's watchlist marks are left alone.
      if (settings && *settings && (*settings)->auto_add_to_watchlist) {
        // Filled by position, so the order must follow the fields of WatchlistChoice; swapping two
        // values of the same type would still compile.
        WatchlistChoice choice{show.tvmaze_id,
                               show.show_name,
                               channel ? *channel : std::nullopt,
                               (*settings)->watchlist_reminder_enabled,
                               (*settings)->watchlist_reminder_minutes,
                               (*settings)->watchlist_autoswitch_enabled,
                               (*settings)->watchlist_autoswitch_seconds};
        for (WatchlistEpisode& episode :
             select_upcoming_episodes(db, choice, *episodes, tvmaze.timing->now(), "[Sync]")) {
          ++result.watchlist_added_count;
          result.episodes_to_add.push_back(std::move(episode));
        }
      }
      (void)upsert_episodes(db, show.tvmaze_id, *episodes);
      (void)touch_favorite_synced(db, show.tvmaze_id);
      // Counts the shows that were fetched, whatever the two writes above answered.
      ++result.synced_count;
    }
    // Stands outside the success branch, so failed requests are spaced too and a failing service
    // is not asked in a tight loop. The last show is also followed by a pause.
    tvmaze.timing->pause(tvmaze.timing->pacing);
  }
  return result;
}

}  // namespace

// One mutex for the whole process, created on first use. It is not recursive, and
// select_upcoming_episodes does not take it, so a caller locks once around both the selection and
// the storing.
std::mutex& episode_rewrites_lock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::chrono::sys_days> parse_airdate(std::string_view text) {
  // day_at_start accepts trailing text, so without this test a full air stamp would pass as a
  // plain date.
  if (text.size() != 10) return std::nullopt;
  return day_at_start(text);
}

// Works by fixed positions: the date at 0, the time at 11 to 18, then an optional fraction and a
// required zone. A stamp without a zone, such as "2026-03-11T01:00:00", gives none, because it
// does not name one instant.
std::optional<std::chrono::sys_seconds> parse_airstamp(std::string_view text) {
  auto day = day_at_start(text);
  // The length test comes before the separator tests, so positions 10, 13 and 16 exist when they
  // are read.
  if (!day || text.size() < 19 || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  auto hour = digits(text, 11, 2);
  auto minute = digits(text, 14, 2);
  auto second = digits(text, 17, 2);
  // A second of 60 is accepted as a leap second and rolls over in the sum below: 23:59:60Z becomes
  // 00:00:00 of the next day.
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::size_t at = 19;
  // The fraction is checked and skipped, not added, so 01:00:00.900Z gives the same instant as
  // 01:00:00Z. A dot with no digit after it is refused.
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return std::nullopt;
  }
  std::chrono::seconds offset{0};
  std::string_view zone = text.substr(at);
  // Z is UTC itself, so the offset stays zero and the branch has nothing to do.
  if (zone == "Z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    auto zone_hours = digits(zone, 1, 2);
    auto zone_minutes = digits(zone, 4, 2);
    if (!zone_hours || !zone_minutes || *zone_hours > 23 || *zone_minutes > 59) return std::nullopt;
    offset = std::chrono::hours(*zone_hours) + std::chrono::minutes(*zone_minutes);
    if (zone[0] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  // The offset says how far local time is ahead of UTC, so it is subtracted: 01:00 on 2026-03-11
  // at +02:00 is 23:00 UTC on 2026-03-10, and 21:00 on 2026-03-10 at -04:00 is 01:00 UTC on
  // 2026-03-11.
  return std::chrono::sys_seconds(*day) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second) - offset;
}

bool is_upcoming(const TvMazeEpisode& episode, std::chrono::system_clock::time_point now) {
  using std::chrono::milliseconds;
  auto now_ms = std::chrono::duration_cast<milliseconds>(now.time_since_epoch());
  // A clock set before 1970 is treated as standing at the epoch.
  if (now_ms.count() < 0) now_ms = milliseconds(0);
  // A readable stamp decides alone, even when it says the episode is over; the air date is used
  // only when the stamp is absent or unreadable.
  if (episode.airstamp)
    if (auto stamp = parse_airstamp(*episode.airstamp))
      return std::chrono::duration_cast<milliseconds>(stamp->time_since_epoch()) > now_ms;
  if (!episode.airdate) return false;
  auto day = parse_airdate(*episode.airdate);
  // The comparison is strict: an episode dated 2026-03-11 is upcoming at 23:59 UTC on the 10th and
  // no longer at 00:00 UTC on the 11th.
  return day && std::chrono::duration_cast<milliseconds>(day->time_since_epoch()) > now_ms;
}

// The marks are rebuilt from nothing on each call, so an episode that has aired since the last
// call is not marked again, and a list with nothing upcoming only clears them. The caller holds
// episode_rewrites_lock and passes a list it has already fetched.
std::vector<WatchlistEpisode> select_upcoming_episodes(const DvrDatabase& database, const WatchlistChoice& choice,
                                                       const std::vector<TvMazeEpisode>& episodes,
                                                       std::chrono::system_clock::time_point now,
                                                       std::string_view log_prefix) {
  (void)clear_watchlist_added(database, choice.tvmaze_id);
  std::vector<WatchlistEpisode> kept;
  for (const TvMazeEpisode& episode : episodes) {
    if (!is_upcoming(episode, now)) continue;
    (void)mark_episode_added(database, choice.tvmaze_id, episode.id);
    base::log_debug(std::string(log_prefix) + " Adding episode " + std::to_string(episode.id) + " for show " +
                    choice.show_name);
    kept.push_back(WatchlistEpisode{choice.tvmaze_id, episode.id, choice.show_name, episode.name, episode.season,
                                    episode.number, episode.airdate, episode.airtime, episode.airstamp,
                                    episode.runtime, choice.channel_id, choice.reminder_enabled,
                                    choice.reminder_minutes, choice.autoswitch_enabled, choice.autoswitch_seconds});
  }
  return kept;
}

// A handler's parameters and the descriptors after it must agree in order and type: AppArg and
// StateArg supply the leading ones, and an Arg gives the key under which the value arrives. Adding
// or moving a parameter means changing both places.
void register_show_commands(commands::CommandTable& table) {
  table.add(
      "search_tvmaze", CommandKind::Async,
      [](AppHandle& app, std::string query) -> std::expected<Json, std::string> {
        auto results = search_shows(tvmaze_access(app), query);
        if (!results) return std::unexpected(results.error());
        return parsed(search_results_json(*results));
      },
      AppArg{}, Arg<std::string>{"query"});

  table.add(
      "add_tv_favorite", CommandKind::Async,
      [](AppHandle& app, LibraryPtr state, std::int64_t tvmaze_id, std::string show_name,
         std::optional<std::string> show_image, std::optional<std::string> channel_name,
         std::optional<std::string> channel_id, std::optional<std::string> status) -> std::expected<void, std::string> {
        const DvrDatabase& db = state->database;
        base::log_debug("[TVMaze Command] add_tv_favorite called: id=" + std::to_string(tvmaze_id) +
                        ", name=" + show_name + ", channel=" + shown(channel_name) +
                        ", channel_id=" + shown(channel_id));
        // The favorite is written before the episodes are requested, and nothing below takes it
        // back: when a later step fails, the command answers an error while the show stays
        // tracked.
        if (auto added = add_favorite(db, NewTrackedShow{tvmaze_id, show_name, show_image, channel_name, channel_id,
                                                         status});
            !added) {
          base::log_error("[TVMaze Command] Failed to add favorite: " + added.error().message);
          return std::unexpected(added.error().message);
        }
        base::log_debug("[TVMaze Command] Favorite added to DB, fetching episodes...");
        auto episodes = fetch_show_episodes(tvmaze_access(app), tvmaze_id);
        if (!episodes) {
          base::log_warn("[TVMaze Command] Failed to fetch episodes: " + episodes.error());
          return std::unexpected(episodes.error());
        }
        base::log_debug("[TVMaze Command] Fetched " + std::to_string(episodes->size()) + " episodes");
        // Here a failed write fails the command, whereas the sync and the hand-out drop the
        // results of the same calls.
        if (auto stored = upsert_episodes(db, tvmaze_id, *episodes); !stored) {
          base::log_error("[TVMaze Command] Failed to upsert episodes: " + stored.error().message);
          return std::unexpected(stored.error().message);
        }
        ZELMO_TRY(touch_favorite_synced(db, tvmaze_id));
        base::log_info("[TVMaze Command] Successfully added show with " + std::to_string(episodes->size()) +
                       " episodes");
        return {};
      },
      AppArg{}, StateArg<store::LibraryDatabase>{}, Arg<std::int64_t>{"tvmazeId"}, Arg<std::string>{"showName"},
      Arg<std::optional<std::string>>{"showImage"}, Arg<std::optional<std::string>>{"channelName"},
      Arg<std::optional<std::string>>{"channelId"}, Arg<std::optional<std::string>>{"status"});

  table.add(
      "remove_tv_favorite", CommandKind::Async,
      [](LibraryPtr state, std::int64_t tvmaze_id) {
        return remove_favorite(state->database, tvmaze_id);
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::int64_t>{"tvmazeId"});

  table.add(
      "get_tracked_shows", CommandKind::Async,
      [](LibraryPtr state) -> std::expected<Json, std::string> {
        auto shows = ZELMO_TRY(get_favorites(state->database));
        return parsed(tracked_shows_json(shows));
      },
      StateArg<store::LibraryDatabase>{});

  // Reads the database alone, so the calendar shows what the last add, sync or refresh stored. The
  // month text goes to the query unchanged.
  table.add(
      "get_calendar_episodes", CommandKind::Async,
      [](LibraryPtr state, std::string month) -> std::expected<Json, std::string> {
        auto episodes = ZELMO_TRY(get_calendar_episodes(state->database, month));
        return parsed(calendar_episodes_json(episodes));
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::string>{"month"});

  table.add(
      "sync_tvmaze_shows", CommandKind::Async,
      [](AppHandle& app, LibraryPtr state) -> std::expected<Json, std::string> {
        // The answer comes only after the whole pass, with a pause for each show, so the time it
        // takes grows with the number of running shows.
        auto result = sync_running_shows(state->database, tvmaze_access(app));
        if (!result) return std::unexpected(result.error());
        return parsed(sync_result_json(*result));
      },
      AppArg{}, StateArg<store::LibraryDatabase>{});

  // Both parts come from the service and nothing is stored, so this also works for a show that is
  // not tracked and before the database state exists. If either request fails, no partial answer
  // is given.
  table.add(
      "get_show_details_with_episodes", CommandKind::Async,
      [](AppHandle& app, std::int64_t tvmaze_id) -> std::expected<Json, std::string> {
        base::log_debug("[TVMaze Command] get_show_details_with_episodes called for id=" + std::to_string(tvmaze_id));
        TvMazeAccess tvmaze = tvmaze_access(app);
        auto details = fetch_show_details(tvmaze, tvmaze_id);
        if (!details) return std::unexpected(details.error());
        auto episodes = fetch_episode_list(tvmaze, tvmaze_id);
        if (!episodes) return std::unexpected(episodes.error());
        return parsed(show_details_json(ShowDetailsWithEpisodes{std::move(*details), std::move(*episodes)}));
      },
      AppArg{}, Arg<std::int64_t>{"tvmazeId"});

  table.add(
      "set_show_channel", CommandKind::Async,
      [](LibraryPtr state, std::int64_t tvmaze_id,
         std::optional<std::string> channel_id) -> std::expected<void, std::string> {
        const DvrDatabase& db = state->database;
        base::log_debug("[TVMaze Command] set_show_channel called for id=" + std::to_string(tvmaze_id) +
                        ", channel_id=" + shown(channel_id));
        // The name is only a companion to the id: when the lookup fails or finds nothing, the link
        // is still stored with the id and no name. Without an id, both values are passed on as
        // none.
        std::optional<std::string> channel_name;
        if (channel_id) {
          auto channel = store::get_channel_names(db, *channel_id);
          if (!channel)
            base::log_error("[TVMaze Command] Error getting channel: " + channel.error().message);
          else if (!*channel)
            base::log_warn("[TVMaze Command] Channel not found: " + *channel_id);
          else
            channel_name = (*channel)->name;
        }
        return update_channel(db, tvmaze_id, channel_id, channel_name);
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::int64_t>{"tvmazeId"}, Arg<std::optional<std::string>>{"channelId"});

  table.add(
      "get_episode_details", CommandKind::Async,
      [](AppHandle& app, std::int64_t episode_id) -> std::expected<Json, std::string> {
        base::log_debug("[TVMaze Command] get_episode_details called for episode_id=" + std::to_string(episode_id));
        // The fetch already answers in a form the command can return, its error included, so there
        // is no detour through parsed().
        return fetch_episode_details(tvmaze_access(app), episode_id);
      },
      AppArg{}, Arg<std::int64_t>{"tvmazeEpisodeId"});

  table.add(
      "update_show_watchlist_settings", CommandKind::Async,
      [](LibraryPtr state, std::int64_t tvmaze_id, bool auto_add, bool reminder_enabled,
         std::int32_t reminder_minutes, bool autoswitch_enabled, std::int32_t autoswitch_seconds) {
        base::log_debug("[TVMaze Command] update_show_watchlist_settings called for id=" + std::to_string(tvmaze_id) +
                        ", auto_add=" + (auto_add ? "true" : "false"));
        // The five settings are filled by position, and the two numbers share a type: minutes must
        // come before seconds, or they would be stored swapped without a compile error.
        return update_watchlist_settings(
            state->database, tvmaze_id,
            WatchlistSettings{auto_add, reminder_enabled, reminder_minutes, autoswitch_enabled, autoswitch_seconds});
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::int64_t>{"tvmazeId"}, Arg<bool>{"autoAddToWatchlist"},
      Arg<bool>{"watchlistReminderEnabled"}, Arg<std::int32_t>{"watchlistReminderMinutes"},
      Arg<bool>{"watchlistAutoswitchEnabled"}, Arg<std::int32_t>{"watchlistAutoswitchSeconds"});

  table.add(
      "get_show_watchlist_settings", CommandKind::Async,
      [](LibraryPtr state, std::int64_t tvmaze_id) -> std::expected<Json, std::string> {
        base::log_debug("[TVMaze Command] get_show_watchlist_settings called for id=" + std::to_string(tvmaze_id));
        auto settings = ZELMO_TRY(get_watchlist_settings(state->database, tvmaze_id));
        // A show with no stored settings gets the WatchlistSettings defaults, so the answer holds
        // all five values either way. A failed read has already returned as an error and is not
        // covered up by defaults.
        WatchlistSettings values = settings.value_or(WatchlistSettings{});
        Json answer = Json::object();
        answer["auto_add_to_watchlist"] = values.auto_add_to_watchlist;
        answer["watchlist_reminder_enabled"] = values.watchlist_reminder_enabled;
        answer["watchlist_reminder_minutes"] = values.watchlist_reminder_minutes;
        answer["watchlist_autoswitch_enabled"] = values.watchlist_autoswitch_enabled;
        answer["watchlist_autoswitch_seconds"] = values.watchlist_autoswitch_seconds;
        return answer;
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::int64_t>{"tvmazeId"});

  table.add(
      "add_show_episodes_to_watchlist", CommandKind::Async,
      [](AppHandle& app, LibraryPtr state, std::int64_t tvmaze_id) -> std::expected<Json, std::string> {
        // The episodes are already marked as added when the answer goes out, whatever the
        // interface then does with them.
        auto added = add_show_episodes(state->database, tvmaze_access(app), tvmaze_id);
        if (!added) return std::unexpected(added.error());
        return parsed(watchlist_episodes_json(*added));
      },
      AppArg{}, StateArg<store::LibraryDatabase>{}, Arg<std::int64_t>{"tvmazeId"});

  table.add(
      "clear_show_watchlist_tracking", CommandKind::Async,
      [](LibraryPtr state, std::int64_t tvmaze_id) {
        base::log_debug("[TVMaze Command] clear_show_watchlist_tracking called for id=" + std::to_string(tvmaze_id));
        // The same clearing that select_upcoming_episodes starts with, but with no marking after
        // it: the show stays unmarked until the next hand-out or auto-add sync.
        return clear_watchlist_added(state->database, tvmaze_id);
      },
      StateArg<store::LibraryDatabase>{}, Arg<std::int64_t>{"tvmazeId"});
}

}  // namespace zelmo::shows
