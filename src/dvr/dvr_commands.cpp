/*
 * Answers the interface's DVR commands: scheduling a recording, asking for clashes, changing
 * paddings, handing in a stream link and reporting what is being watched. A schedule request is
 * checked against the clock and the source's connections, then stored, and is started at once when
 * its padded start has come. The same clash test serves the request and the separate question
 * about conflicts. It reads the playing stream that another command writes, so both sides take
 * that state's mutex. Failures travel back as text, mostly with a prefix naming the step.
 */
#include "dvr/dvr_commands.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/try.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/scheduler.hpp"
#include "dvr/recording_commands.hpp"
#include "dvr/stream_url.hpp"

namespace zelmo::dvr {

using commands::Arg;
using commands::CommandKind;
using commands::StateArg;

namespace {

// Text for the log, which keeps a missing value apart from an empty one: None against Some("").
std::string shown(const std::optional<std::string>& text) { return text ? "Some(\"" + *text + "\")" : "None"; }

// Takes the scheduler's clock when there is one, so that the checks here and the recordings it
// runs go by the same time. Before a scheduler exists the system's time serves.
std::int64_t now_of(const DvrState& state) { return state.scheduler ? state.scheduler->env().now() : unix_now(); }

// What the source's connections say about a padded window: the overlapping
// schedules, and the text of the clash when the limit is reached or the user
// watches the source.
struct ConflictCheck {
  // Filled even when there is no clash: with a limit of 2, one overlapping schedule is listed and
  // the message stays empty.
  std::vector<DvrSchedule> overlapping;
  std::optional<std::string> message;  // none: no clash
};

// Two separate tests make a clash: stored schedules that use up the source's connections, and the
// user watching the source on its only one. It stores nothing, and a database failure comes back
// as an error, not as "no clash".
std::expected<ConflictCheck, std::string> find_conflicts(const DvrState& state, const std::string& source_id,
                                                         std::int64_t start, std::int64_t end) {
  const auto& database = state.library->database;
  auto overlapping =
      ZELMO_TRY_PREFIXED("Failed to check conflicts: ", get_overlapping_schedules(database, source_id, start, end));
  // A source with no stored limit is taken to allow one connection.
  const std::int32_t limit = overlapping.max_connections.value_or(1);
  const auto count = static_cast<std::int64_t>(overlapping.schedules.size());
  // The window asked about is not in the count, so reaching the limit already leaves it no
  // connection. With a limit of 2, one overlapping schedule passes and two clash.
  const bool limit_reached = count >= limit;

  bool watching = false;
  const std::int64_t now = now_of(state);
  // What is watched now matters just for a window that is running or begins within five minutes.
  // With now at 1000, a start of 1300 counts and 1301 does not, and a window that ended at 1000 is
  // over.
  if (start <= now + 300 && end > now) {
    // A shared lock lets several checks read at once while update_playing_stream waits. The
    // reference below points into the guarded state, so it must not outlive the lock.
    std::shared_lock lock(state.playing->mutex);
    const auto& playing = state.playing->info;
    if (playing.is_playing && playing.source_id && *playing.source_id == source_id) {
      const auto stored =
          ZELMO_TRY_PREFIXED("Failed to check viewing conflict: ", get_max_connections(database, source_id));
      // With one connection, or no stored limit, the viewer already holds what the recording would
      // need. From 2 up, watching alone is no clash.
      watching = !stored || *stored < 2;
    }
  }

  ConflictCheck check{.overlapping = std::move(overlapping.schedules), .message = std::nullopt};
  if (!limit_reached && !watching) return check;
  std::string message;
  if (limit_reached)
    message = std::to_string(count) + " overlapping recording(s) reaches/exceeds connection limit (" +
              std::to_string(limit) + " max)";
  // Both reasons can hold at once and are then joined with a comma.
  if (watching) message += (message.empty() ? "" : ", ") + std::string("you are currently watching this source");
  check.message = std::move(message);
  return check;
}

// Takes start and end as given and adds no padding, unlike refuse_unrecordable. The list can hold
// schedules while has_conflict is false, so the flag, not the list's length, tells of a clash.
std::expected<commands::AnswerJson, std::string> check_schedule_conflicts(const DvrState& state,
                                                                          const std::string& source_id,
                                                                          const std::string& channel_id,
                                                                          std::int64_t start, std::int64_t end) {
  (void)channel_id;  // a source's connections are shared by all its channels
  const auto check = ZELMO_TRY(find_conflicts(state, source_id, start, end));
  commands::AnswerJson answer;
  answer["has_conflict"] = check.message.has_value();
  answer["conflicts"] = commands::AnswerJson::array();
  for (const auto& schedule : check.overlapping) answer["conflicts"].push_back(schedule.to_json());
  // The key is present either way, with null when there is no clash.
  if (check.message)
    answer["message"] = *check.message;
  else
    answer["message"] = nullptr;
  return answer;
}

// A programme that is over can only be fetched from the channel's archive:
// the page then hands the archive's own link, which is not the channel's
// live one.
std::expected<bool, std::string> is_archive_catch_up(const store::DvrDatabase& database,
                                                     const ScheduleRequest& request) {
  // Without a link of its own the request cannot be a catch-up, and the database need not be
  // asked.
  if (!request.stream_url || request.stream_url->empty()) return false;
  if (!ZELMO_TRY(channel_offers_archive(database, request.channel_id))) return false;
  const auto live = ZELMO_TRY(channel_direct_url(database, request.channel_id));
  return live != request.stream_url;
}

// `time` moved by `seconds`, held at the ends of the range: the page's times
// are any 64-bit numbers.
std::int64_t shifted(std::int64_t time, std::int64_t seconds) {
  std::int64_t moved = 0;
  // The builtin reports an overflow instead of running into undefined signed arithmetic. A sum can
  // leave the range only in the direction of `seconds`, so its sign picks the end: 60 added to the
  // maximum less 10 gives the maximum.
  if (!__builtin_add_overflow(time, seconds, &moved)) return moved;
  return seconds > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Refused before anything is stored: a slot that is over (but for an
// archive's catch-up), and a clash with the source's connections the user
// did not accept, which would make the provider refuse one recording.
std::expected<void, std::string> refuse_unrecordable(const DvrState& state, const ScheduleRequest& request,
                                                     bool record_anyway) {
  const auto& database = state.library->database;
  const std::int64_t now = now_of(state);
  // An end of 0 is open and never over. Otherwise the padding counts as part of the slot: an end
  // of 1000 with 60 seconds of padding is refused from 1060 on, but not at 1059.
  if (request.scheduled_end != 0 && shifted(request.scheduled_end, request.end_padding_sec) <= now) {
    const auto catch_up = ZELMO_TRY_PREFIXED("Failed to schedule recording: ", is_archive_catch_up(database, request));
    if (!catch_up) {
      base::log_info("[DVR Command] Refusing '" + request.program_title + "': its padded end has passed");
      return std::unexpected(std::string(kProgrammeEnded));
    }
  }
  // Accepting a clash waives only the connection test. It stands after the test for a finished
  // slot, which therefore holds either way.
  if (record_anyway) return {};
  // Made 64 bits wide before the minus, so that a narrower padding cannot overflow when negated.
  // Padding moves the start earlier: 1000 with 60 seconds gives 940.
  const std::int64_t start = shifted(request.scheduled_start, -std::int64_t{request.start_padding_sec});
  // An open-ended recording claims the source for all later time, so it is checked up to the
  // greatest value.
  const std::int64_t end = request.scheduled_end == 0 ? std::numeric_limits<std::int64_t>::max()
                                                      : shifted(request.scheduled_end, request.end_padding_sec);
  const auto check = ZELMO_TRY_PREFIXED("Failed to schedule recording: ",
                                        find_conflicts(state, request.source_id, start, end));
  if (!check.message) return {};
  base::log_info("[DVR Command] Refusing '" + request.program_title + "': " + *check.message);
  return std::unexpected(*check.message);
}

// Checks, stores, then starts if due, and answers with the new schedule's id. An error from the
// start comes after the row was stored and this function does not take it back, so a failure does
// not prove that nothing was scheduled.
std::expected<std::int64_t, std::string> schedule_recording(const DvrState& state, const ScheduleRequest& request,
                                                            bool record_anyway) {
  const auto& database = state.library->database;
  base::log_debug("[DVR Command] schedule_recording called: " + request.program_title);
  base::log_debug("[DVR Command]   source_id: " + request.source_id + ", channel_id: " + request.channel_id);
  base::log_debug("[DVR Command]   scheduled_start: " + std::to_string(request.scheduled_start) +
                  ", scheduled_end: " + std::to_string(request.scheduled_end));
  // An end before the start would record nothing and confuse every overlap
  // test; an end of 0 means "until stopped".
  if (request.scheduled_end != 0 && request.scheduled_end < request.scheduled_start)
    return std::unexpected(std::string("Failed to schedule recording: scheduled_end is before scheduled_start"));
  // Has to run before add_schedule: once stored, the new schedule could be counted as overlapping
  // itself.
  ZELMO_TRY(refuse_unrecordable(state, request, record_anyway));
  auto id = add_schedule(database, request);
  if (!id) {
    base::log_error("[DVR Command] ERROR: Failed to schedule: " + id.error().message);
    return std::unexpected("Failed to schedule recording: " + id.error().message);
  }
  base::log_debug("[DVR Command] Successfully scheduled with ID: " + std::to_string(*id));
  // The row is read back because start_recording takes a stored schedule, not the request. Should
  // it be gone by now, the id is still the answer and nothing is started.
  const auto stored = ZELMO_TRY(get_schedule(database, *id));
  if (!stored) return *id;
  const DvrSchedule& row = *stored;
  // With a start of 1000 and 60 seconds of padding, recording begins here from 940 on. Earlier
  // than that the id is returned and nothing is started.
  if (now_of(state) < row.scheduled_start - row.start_padding_sec) return *id;
  base::log_info("[DVR Command] Triggering instant recording for schedule " + std::to_string(*id));
  // The clock has a fallback without a scheduler, but a recording needs the scheduler's
  // environment.
  if (!state.scheduler) return std::unexpected(std::string("Failed to start instant recording: DVR not started"));
  auto started = start_recording(database, state.scheduler->env(), row);
  if (!started) {
    base::log_error("[DVR Command] Failed to start instant recording: " + started.error());
    return std::unexpected("Failed to start instant recording: " + started.error());
  }
  return *id;
}

}  // namespace

// The argument descriptions follow each handler's parameters by position. Neighbours of one type,
// such as the two paddings or start and end, must keep the same order in both places, since the
// compiler would not notice a swap.
void register_dvr_commands(commands::CommandTable& table) {
  // Waits for the set-up itself, so it takes no DVR state argument.
  table.add("init_dvr", CommandKind::Async, [](commands::AppHandle& app) { return init_dvr(app); },
            commands::AppArg{});

  // The interface's answer to `dvr:resolve_url_now`. The link itself never
  // reaches the log: a portal link carries the user's token.
  table.add(
      "update_dvr_stream_url", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t schedule_id,
         std::string stream_url) -> std::expected<void, std::string> {
        base::log_debug("[DVR Command] update_dvr_stream_url called for schedule " + std::to_string(schedule_id));
        ZELMO_TRY_PREFIXED("Failed to update stream URL: ",
                           update_schedule_stream_url(state->library->database, schedule_id, stream_url));
        // Only the id is passed on, so the link has to be in the database before this call. When
        // the update fails, the handler has already returned and no answer is announced.
        state->stream_url_answers->answered(schedule_id);
        base::log_debug("[DVR Command] Stream URL updated successfully for schedule " + std::to_string(schedule_id));
        return {};
      },
      StateArg<DvrState>{}, Arg<std::int64_t>{"scheduleId"}, Arg<std::string>{"streamUrl"});

  table.add(
      "schedule_recording", CommandKind::Async,
      // `recordAnyway`: the user was shown the clash with the source's
      // connections and chose to record all the same.
      [](std::shared_ptr<DvrState> state, ScheduleRequest request, std::optional<bool> record_anyway) {
        // A missing flag counts as false, so a clash is refused unless the page says otherwise.
        return schedule_recording(*state, request, record_anyway.value_or(false));
      },
      StateArg<DvrState>{}, Arg<ScheduleRequest>{"request"}, Arg<std::optional<bool>>{"recordAnyway"});

  table.add(
      "update_schedule_settings", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t id, std::int64_t start_padding, std::int64_t end_padding,
         std::optional<std::string> recurrence) -> std::expected<void, std::string> {
        base::log_debug("[DVR Command] Updating settings for schedule " + std::to_string(id) +
                        ": start=" + std::to_string(start_padding) + ", end=" + std::to_string(end_padding) +
                        ", recurrence=" + shown(recurrence));
        ZELMO_TRY_PREFIXED("Failed to update schedule settings: ",
                           update_schedule_padding(state->library->database, id, start_padding, end_padding, recurrence));
        return {};
      },
      StateArg<DvrState>{}, Arg<std::int64_t>{"id"}, Arg<std::int64_t>{"startPaddingSec"},
      Arg<std::int64_t>{"endPaddingSec"}, Arg<std::optional<std::string>>{"recurrence"});

  table.add(
      "check_schedule_conflicts", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::string source_id, std::string channel_id, std::int64_t start,
         std::int64_t end) { return check_schedule_conflicts(*state, source_id, channel_id, start, end); },
      StateArg<DvrState>{}, Arg<std::string>{"sourceId"}, Arg<std::string>{"channelId"}, Arg<std::int64_t>{"start"},
      Arg<std::int64_t>{"end"});

  table.add(
      "update_playing_stream", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::optional<std::string> source_id, std::optional<std::string> channel_id,
         std::optional<std::string> channel_name, std::optional<std::string> stream_url, bool is_playing) {
        // The exclusive lock and the replacement of the whole record keep find_conflicts from
        // seeing a new source beside an old is_playing.
        std::unique_lock lock(state->playing->mutex);
        state->playing->info = PlayingStreamInfo{std::move(source_id), std::move(channel_id), std::move(channel_name),
                                                 std::move(stream_url), is_playing};
      },
      StateArg<DvrState>{}, Arg<std::optional<std::string>>{"sourceId"}, Arg<std::optional<std::string>>{"channelId"},
      Arg<std::optional<std::string>>{"channelName"}, Arg<std::optional<std::string>>{"streamUrl"},
      Arg<bool>{"isPlaying"});

  // Adds the recording commands to the same table, so one call from outside registers both groups.
  register_recording_commands(table);
}

}  // namespace zelmo::dvr
