#include "dvr/recording_task.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/log.hpp"
#include "base/try.hpp"
#include "base/url_log_form.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recorder_tools.hpp"
#include "dvr/recording_extras.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/recording_parts.hpp"
#include "dvr/scheduler.hpp"
#include "dvr/stream_probe.hpp"
#include "dvr/stream_url.hpp"
#include "net/network.hpp"
#include "platform/address_rules.hpp"
#include "platform/program_search.hpp"
#include "platform/proxy_environment.hpp"
#include "store/channel_names.hpp"
#include "store/settings_store.hpp"

extern char** environ;

namespace zelmo::dvr {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kUntilStoppedSeconds = 3'153'600'000;  // 100 years of 365 days

std::string flag(bool value) { return value ? "true" : "false"; }

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

bool is_http(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The last line of ffmpeg's error output ("\n" or "\r\n" ends a line).
std::string last_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return "unknown error";
  auto start = text.find_last_of('\n');
  return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

std::optional<std::int64_t> file_size(const std::string& path) {
  std::error_code error;
  auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

}  // namespace

std::string_view to_text(StopReason reason) {
  switch (reason) {
    case StopReason::completed:
      return "completed";
    case StopReason::stream_ended:
      return "stream_ended";
    case StopReason::stopped_by_user:
      return "stopped_by_user";
    case StopReason::ffmpeg_error:
      return "ffmpeg_error";
    case StopReason::start_failed:
      return "start_failed";
    case StopReason::started_late:
      return "started_late";
    case StopReason::interrupted:
      return "interrupted";
    case StopReason::stopped_by_shutdown:
      return "stopped_by_shutdown";
  }
  return "ffmpeg_error";
}

StoppedOutcome stopped_outcome(DvrStopCause cause) {
  if (cause == DvrStopCause::shutdown) return {kStoppedByShutdown, StopReason::stopped_by_shutdown};
  return {kCancelledByUser, StopReason::stopped_by_user};
}

bool is_late_start(const DvrSchedule& schedule, std::int64_t now) {
  if (now - schedule.scheduled_start <= kMissedStartGraceSeconds) return false;
  return schedule.scheduled_end != 0 && schedule.scheduled_end + schedule.end_padding_sec > now;
}

nlohmann::ordered_json DvrResolveUrlRequest::to_json() const {
  nlohmann::ordered_json json;
  json["schedule_id"] = schedule_id;
  json["channel_id"] = channel_id;
  json["source_id"] = source_id;
  return json;
}

bool is_recordable_stream_url(std::string_view url) {
  auto end = url.find("://");
  if (end == std::string_view::npos) return false;
  auto scheme = url.substr(0, end);
  for (std::string_view allowed : {"http", "https", "rtmp", "rtmps", "rtsp", "udp"})
    if (scheme == allowed) return true;
  return false;
}

std::vector<std::string> recorder_arguments(const RecorderCommand& command) {
  const bool http = is_http(command.url);
  std::vector<std::string> args = {"-stats"};
  if (http) {
    args.insert(args.end(), {"-user_agent", command.user_agent});
    auto reconnect = reconnect_flags(command.strategy, command.is_hls, command.catch_up);
    args.insert(args.end(), reconnect.begin(), reconnect.end());
  }
  args.insert(args.end(), command.extra_input.begin(), command.extra_input.end());
  if (command.is_hls && command.permissive_hls)
    args.insert(args.end(), {"-allowed_segment_extensions", "ALL", "-extension_picky", "0"});
  if (command.is_hls) {
    if (command.catch_up)
      args.insert(args.end(), {"-live_start_index", "0", "-http_persistent", "1"});
    else
      args.insert(args.end(), {"-live_start_index", "-1", "-http_persistent", "0"});
  }
  args.insert(args.end(), {http ? "-timeout" : "-rw_timeout", "30000000"});
  args.insert(args.end(), {"-i", command.url, "-c", "copy", "-fflags", "+flush_packets"});
  args.insert(args.end(), command.extra_output.begin(), command.extra_output.end());
  if (command.time_limit) args.insert(args.end(), {"-t", std::to_string(*command.time_limit)});
  args.insert(args.end(), {"-y", command.output_path});
  return args;
}

std::optional<std::int64_t> recording_time_limit(bool until_stopped, bool catch_up, std::int64_t duration,
                                                 std::int64_t deadline, std::int64_t now) {
  if (until_stopped) return std::nullopt;
  if (catch_up) return duration;
  return std::max<std::int64_t>(deadline - now, 0) + kEndSlackSeconds;
}

StopReason clean_exit_reason(bool catch_up, std::int64_t now, std::int64_t deadline) {
  return catch_up || now >= deadline - kEndSlackSeconds ? StopReason::completed : StopReason::stream_ended;
}

RecordingTaskEnv recording_task_env(commands::AppHandle& app) {
  RecordingTaskEnv env;
  commands::EventHub* events = &app.events();
  env.emit_resolve_url = [events](const DvrResolveUrlRequest& request) -> std::expected<void, std::string> {
    events->emit(kDvrResolveUrlNow, commands::Json(request.to_json()));
    return {};
  };
  if (auto state = app.states().try_get<DvrState>()) env.answers = state->stream_url_answers;
  commands::StateRegistry* states = &app.states();
  env.user_agent = [states](std::string_view source_id) {
    auto stores = states->try_get<store::StoreRegistry>();
    if (stores) return recorder_user_agent(*stores, source_id);
    // As when the store cannot be opened.
    return std::string(source_id.starts_with("stalker_") ? kSetTopBoxUserAgent : kDefaultRecorderUserAgent);
  };
  env.probe = [states](const std::string& url, const std::string& user_agent) {
    // The probe asks where the recording will read: through the user's
    // proxy, to the user's LAN sources only when the user allowed them.
    const net::Network network = net::NetworkSource(*states).current();
    StreamProbe probe{.url = url,
                      .user_agent = user_agent,
                      .proxy = network.proxy.proxy_url.value_or(""),
                      .no_proxy = network.proxy.no_proxy.value_or(""),
                      .addresses = network.addresses};
    const auto& http = network.http;
    if (!http) {
      return StreamKind{
          .evidence = "no HTTP client", .probe_ms = 0, .is_hls = false, .kind = StreamEvidence::probe_failed};
    }
    return probe_stream_kind(*http, probe);
  };
  env.child_environment = [states]() -> std::optional<std::vector<std::string>> {
    auto proxy = states->try_get<platform::ActiveProxy>();
    if (!proxy) return std::nullopt;
    return platform::child_environment(environ, proxy->current());
  };
  const char* path = std::getenv("PATH");
  env.search_path = path ? path : "";
  env.after_recording = after_recording_steps(app);
  return env;
}

std::expected<fs::path, std::string> recordings_dir_from_settings(const Recorder& manager) {
  auto settings = recorder_settings(manager.database(), manager.folder_record());
  if (!settings) return std::unexpected(settings.error().message);
  if (settings->storage_path.empty()) return manager.default_recordings_folder();
  fs::path folder = settings->storage_path;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  return folder;
}

std::expected<void, std::string> run_recording(Recorder& manager, const RecordingTaskEnv& env, DvrSchedule schedule) {
  const DvrDatabase& db = manager.database();
  const std::string sid = std::to_string(schedule.id);
  const Recorder::TaskMark running(manager, schedule.id);

  // ffmpeg. A bare name is only looked for in PATH, never in the working
  // folder (which is not where the program would be started from).
  {
    const fs::path& ffmpeg = manager.ffmpeg_path();
    std::error_code error;
    const bool present = ffmpeg.has_parent_path()
                             ? fs::exists(ffmpeg, error)
                             : platform::find_in_search_path(ffmpeg.string(), env.search_path).has_value();
    if (!present) return std::unexpected(std::string(kFfmpegNotAvailable));
  }

  // Links only the interface can turn into an address: portal links. The
  // interface answers nothing else, so asking for any other link (an HLS
  // one, say) would only hold its start back by the whole wait.
  std::optional<std::string> direct_url;
  {
    auto connection = db.get_connection();
    if (!connection) return std::unexpected(connection.error().message);
    auto statement = (*connection)->prepare("SELECT direct_url FROM channels WHERE stream_id = ?1");
    if (!statement) return std::unexpected(statement.error().message);
    if (auto bound = statement->bind_text(1, schedule.channel_id); !bound)
      return std::unexpected(bound.error().message);
    auto row = statement->step();
    if (!row) return std::unexpected(row.error().message);
    if (*row && !statement->column_is_null(0)) direct_url = statement->column_text(0);
  }
  const bool is_stalker = direct_url && direct_url->size() >= 8 && direct_url->starts_with("stalker_");
  const bool needs_resolution = is_stalker;
  base::log_info("[DVR Recorder] Channel " + schedule.channel_id + ": is_stalker=" + flag(is_stalker) +
                 ", needs_resolution=" + flag(needs_resolution));

  std::string url;
  if (needs_resolution) {
    base::log_info("[DVR Recorder] Stalker stream detected, requesting fresh URL from frontend");
    base::log_info("[DVR Recorder] Emitting dvr:resolve_url_now event for schedule " + sid);
    auto answer = env.answers->expect(schedule.id);
    std::expected<void, std::string> emitted =
        env.emit_resolve_url ? env.emit_resolve_url({schedule.id, schedule.channel_id, schedule.source_id})
                             : std::unexpected(std::string("no window to ask"));
    base::log_info("[DVR Recorder] Emit result: " + (emitted ? std::string("Ok") : "Err(" + emitted.error() + ")"));
    base::log_info("[DVR Recorder] Waiting up to " + std::to_string(env.answer_timeout.count()) +
                   " ms for frontend URL resolution...");
    if (emitted) answer->wait_for(env.answer_timeout);
    auto row = get_schedule(db, schedule.id);
    if (!row) return std::unexpected(row.error().message);
    if (!*row) return std::unexpected(std::string("Schedule disappeared"));
    if ((*row)->stream_url) {
      url = *(*row)->stream_url;
      base::log_info("[DVR Recorder] Got updated URL from frontend: " + base::url_log_form(url));
    } else {
      base::log_warn("[DVR Recorder] WARNING: Frontend didn't update URL, falling back to resolver");
      url = ZELMO_TRY(resolve_stream_url(schedule, db));
    }
  } else {
    base::log_info("[DVR Recorder] Non-Stalker stream, using normal resolution");
    url = ZELMO_TRY(resolve_stream_url(schedule, db));
  }

  base::log_info("[DVR Recorder] Recording '" + schedule.program_title + "' using URL: " + base::url_log_form(url));
  base::log_info("[DVR Recorder] Schedule ID: " + sid + ", Channel ID: " + schedule.channel_id);
  base::log_info("[DVR Recorder] Stored stream_url in schedule: " +
                 (schedule.stream_url ? base::url_log_form(*schedule.stream_url) : std::string("(none)")));
  base::log_debug("Resolved stream URL for " + schedule.program_title);
  if (!is_recordable_stream_url(url)) {
    base::log_error("[DVR Recorder] Refusing to record " + base::url_log_form(url) + ": " +
                    std::string(kUnsupportedScheme));
    return std::unexpected(std::string(kUnsupportedScheme));
  }

  const fs::path folder = ZELMO_TRY(recordings_dir_from_settings(manager));
  std::string display_name = schedule.channel_name;
  if (auto names = store::get_channel_names(db, schedule.channel_id); names && *names) display_name = (*names)->display_name();
  const auto [file_name, full] = recording_file_name(db, folder, schedule, display_name);
  const std::string full_path = full.string();

  const std::int64_t duration =
      schedule.scheduled_end + schedule.end_padding_sec - schedule.scheduled_start + schedule.start_padding_sec;
  const bool until_stopped = schedule.scheduled_end == 0;
  auto added = add_recording(db, {.schedule_id = schedule.id,
                                  .file_path = full_path,
                                  .filename = file_name,
                                  .channel_name = display_name,
                                  .program_title = schedule.program_title,
                                  .scheduled_start = schedule.scheduled_start,
                                  .scheduled_end = schedule.scheduled_end});
  if (!added) return std::unexpected(added.error().message);
  const std::int64_t recording_id = *added;
  const std::string rid = std::to_string(recording_id);
  base::log_info("Recording #" + rid + ": " + file_name + " (" + std::to_string(duration) + " seconds)");
  manager.send_event(dvr_event_started(schedule, recording_id));

  // Catch-up: the programme is over, so the link reads an archive.
  const std::int64_t now = unix_now();
  const bool late = is_late_start(schedule, now);
  if (late)
    base::log_info("Recording #" + rid + " starts " + std::to_string(now - schedule.scheduled_start) +
                   "s after its programme began; recording the rest");
  bool catch_up = false;
  if (!until_stopped && schedule.scheduled_end <= now) {
    catch_up = true;
  } else {
    for (std::string_view word : {"start=", "utc=", "replay", "timeshift"})
      if (url.find(word) != std::string::npos) {
        catch_up = true;
        break;
      }
  }

  const std::string user_agent =
      env.user_agent ? env.user_agent(schedule.source_id) : std::string(kDefaultRecorderUserAgent);
  base::log_info("[DVR Recorder] Using User-Agent for schedule #" + sid + " (source '" + schedule.source_id +
                 "'): " + user_agent);
  base::log_info("[DVR Recorder] Using User-Agent: " + user_agent);
  DvrSettings settings = get_settings(db).value_or(DvrSettings{});

  StreamKind kind;
  if (auto from_url = classify_stream_url(url))
    kind = *from_url;
  else if (env.probe)
    kind = env.probe(url, user_agent);
  else
    kind = {.evidence = "no probe", .probe_ms = 0, .is_hls = false, .kind = StreamEvidence::probe_failed};
  const ReconnectStrategy strategy = parse_reconnect_strategy(settings.reconnect_strategy);
  const std::string strategy_name(to_text(strategy));
  const bool http = is_http(url);
  const auto reconnect = http ? reconnect_flags(strategy, kind.is_hls, catch_up) : std::vector<std::string>{};
  const std::string described = describe_stream_kind(kind);

  base::log_info("[DVR Recorder] #" + rid + " (schedule #" + sid + ", '" + display_name + "') stream: " + described +
                 " | catchup: " + flag(catch_up) + " | reconnect: " + strategy_name + " [" + joined(reconnect) +
                 "] | url: " + base::url_log_form(url));
  if (kind.kind == StreamEvidence::probe_failed)
    base::log_warn("[DVR Recorder] #" + rid + " could not be classified (" + kind.evidence +
                   "); recording it as a continuous non-HLS stream. If it is empty, stops early, or fails with HTTP "
                   "errors, this guess is why: the reconnect and HLS flags for it were chosen for a direct stream.");
  base::log_info("[DVR Recorder] Stream type: " + std::string(kind.is_hls ? "HLS (playlist)" : "Direct") + " (" +
                 described + ")");
  base::log_info("[DVR Recorder] Reconnect strategy: " + strategy_name + " (hls=" + flag(kind.is_hls) +
                 ", catchup=" + flag(catch_up) + ", flags: " + joined(reconnect) + ")");
  if (auto stored = update_recording_stream_info(db, recording_id, kind.is_hls ? "hls" : "direct", strategy_name);
      !stored)
    base::log_error("[DVR Recorder] Could not store stream info for recording #" + rid + ": " + stored.error().message);

  // The scheduled end, ahead of the command line, whose "-t" follows it.
  // The row may have moved the end since the scheduler read it.
  std::int64_t deadline = now + duration;
  if (until_stopped) {
    deadline = now + kUntilStoppedSeconds;
  } else if (auto row = get_schedule(db, schedule.id); row && *row) {
    deadline = (*row)->scheduled_end + (*row)->end_padding_sec;
  }

  const RecorderCommand command{
      .url = url,
      .user_agent = user_agent,
      .is_hls = kind.is_hls,
      .catch_up = catch_up,
      .strategy = strategy,
      .extra_input = split_recorder_extra_args("extra_input_args", settings.extra_input_args),
      .extra_output = split_recorder_extra_args("extra_output_args", settings.extra_output_args),
      .permissive_hls = settings.allow_permissive_hls_extensions,
      .time_limit = std::nullopt,  // for each ffmpeg as it starts
      .output_path = full_path,
  };

  auto cells = std::make_shared<platform::ProgressCells>();
  const auto started = std::chrono::steady_clock::now();
  const PartsPlan plan{.schedule = schedule,
                       .recording_id = recording_id,
                       .command = command,
                       .until_stopped = until_stopped,
                       .duration = duration,
                       .restarts = !catch_up && strategy != ReconnectStrategy::off,
                       .child_environment = env.child_environment};
  auto parts = record_parts(manager, plan, deadline, started, cells);
  if (!parts) {
    base::log_error("[DVR Recorder] #" + rid + " failed to start FFmpeg (stream: " + described +
                    "; reconnect: " + strategy_name + "; url: " + base::url_log_form(url) + "): " + parts.error());
    (void)update_recording_status(db, recording_id, RecordingStatus::failed, 0, std::string("Failed to spawn FFmpeg"),
                                  std::string("start_failed"));
    return std::unexpected(std::string("Failed to spawn FFmpeg"));
  }

  std::optional<std::string> error;
  StopReason reason = StopReason::completed;
  if (auto* exited = std::get_if<RecordingExited>(&parts->end)) {
    const std::string& output = parts->error_output;
    if (exited->exit.code == 0) {
      reason = clean_exit_reason(catch_up, unix_now(), deadline);
    } else {
      if (exited->exit.code)
        base::log_error("[DVR Recorder] FFmpeg exited with code " + std::to_string(*exited->exit.code) +
                        " for recording #" + rid + "; full stderr:\n" + output);
      else
        base::log_error("[DVR Recorder] FFmpeg ended by signal " + std::to_string(exited->exit.signal.value_or(0)) +
                        " for recording #" + rid + "; full stderr:\n" + output);
      error =
          exited->exit.code
              ? "FFmpeg exited with code " + std::to_string(*exited->exit.code) + ": " + last_line(output)
              : "FFmpeg ended by signal " + std::to_string(exited->exit.signal.value_or(0)) + ": " + last_line(output);
      reason = StopReason::ffmpeg_error;
    }
  } else if (std::holds_alternative<RecordingCancelled>(parts->end)) {
    error = std::string(kCancelledByUser);
    reason = StopReason::stopped_by_user;
  }

  // A stream that stopped on the way left parts and a gap: the parts become
  // the recording's one file, and the gap is named.
  std::optional<std::string> gap;
  if (parts->interruptions > 0) {
    gap = interruption_text(parts->interruptions, parts->missing_seconds);
    base::log_warn("Recording #" + rid + " " + *gap);
    if (!parts->later_parts.empty()) {
      if (auto joined = join_parts(manager.ffmpeg_path(), full, recording_id, parts->later_parts); !joined) {
        base::log_error("Recording #" + rid + " could not join its parts: " + joined.error());
        std::string kept;
        for (const auto& part : parts->later_parts) kept += (kept.empty() ? "" : ", ") + part.filename().string();
        *gap += "; the parts could not be joined (" + joined.error() +
                "), so the file holds the first part only and "
                "the rest is kept beside it as " +
                kept;
      }
    }
  }

  // A recording the whole recorder stopped ends as that stop says, however
  // its ffmpeg went (its "q" may have come from the stop, an exit that reads
  // as the stream's end). Nothing follows it: the program is quitting, and a
  // conversion started now would hold up its exit.
  const std::optional<DvrStopCause> stopped = manager.stopping();
  if (stopped && reason != StopReason::start_failed) {
    const auto outcome = stopped_outcome(*stopped);
    error = std::string(outcome.text);
    reason = outcome.reason;
  }
  const auto after_recording = stopped ? decltype(env.after_recording){} : env.after_recording;

  // The outcome: the entry goes before the final row is written, and the
  // row before its event.
  manager.remove(schedule.id);
  const StopReason reported = reason == StopReason::stream_ended && catch_up ? StopReason::completed : reason;
  const std::string reported_text(to_text(reported));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  base::log_info("[DVR Recorder] #" + rid + " finished after " + std::to_string(seconds.count()) +
                 "s: " + reported_text + " (stream: " + described + "; reconnect: " + strategy_name +
                 "; catchup: " + flag(catch_up) + ")" + (error ? " \u2014 " + *error : std::string()));

  if (error) {
    base::log_error("Recording #" + rid + " failed: " + *error);
    const std::int64_t size = file_size(full_path).value_or(0);
    const RecordingStatus status = size > 0 ? RecordingStatus::partial : RecordingStatus::failed;
    if (auto written = update_recording_status(db, recording_id, status, size, *error, reported_text); !written)
      return std::unexpected(written.error().message);
    // A recording being deleted says nothing more and gets nothing made beside it.
    const bool discarded = manager.discarded(schedule.id);
    if (status == RecordingStatus::partial && !discarded) {
      const fs::path dir = ZELMO_TRY(recordings_dir_from_settings(manager));
      if (after_recording)
        after_recording({.file_path = full_path,
                         .folder = dir.string(),
                         .schedule = schedule,
                         .recording_id = recording_id,
                         .partial = true});
    }
    if (!discarded) manager.send_event(dvr_event_failed(schedule, *error));
    return std::unexpected(*error);
  }

  // A late start lacks the programme's beginning, an interrupted recording
  // its gaps: whole to its end, but not complete.
  const RecordingStatus status = late || gap ? RecordingStatus::partial : RecordingStatus::completed;
  std::string stored_reason = reported_text;
  if (reported == StopReason::completed && gap)
    stored_reason = to_text(StopReason::interrupted);
  else if (reported == StopReason::completed && late)
    stored_reason = to_text(StopReason::started_late);
  base::log_info("Recording #" + rid + " completed successfully (" + stored_reason + ")");
  if (auto written = update_recording_status(db, recording_id, status, file_size(full_path), gap, stored_reason);
      !written)
    return std::unexpected(written.error().message);
  // A cancel that came while ffmpeg finished stands.
  if (auto written = finish_schedule_if_recording(db, schedule.id, ScheduleStatus::completed); !written)
    return std::unexpected(written.error().message);
  // It may have ended by itself while its delete began.
  if (manager.discarded(schedule.id)) return {};
  const fs::path dir = ZELMO_TRY(recordings_dir_from_settings(manager));
  if (after_recording)
    after_recording({.file_path = full_path,
                     .folder = dir.string(),
                     .schedule = schedule,
                     .recording_id = recording_id,
                     .partial = false});
  manager.send_event(dvr_event_completed(schedule, recording_id));
  return {};
}

}  // namespace zelmo::dvr
