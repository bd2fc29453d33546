#include "dvr/recording_task.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "base/log.hpp"
#include "base/stream_url.hpp"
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
#include "net/player_fetch.hpp"
#include "platform/address_lookup.hpp"
#include "platform/address_rules.hpp"
#include "platform/program_search.hpp"
#include "platform/proxy_environment.hpp"
#include "store/channel_names.hpp"
#include "store/record_json.hpp"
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
    case StopReason::storage_error:
      return "storage_error";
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

nlohmann::ordered_json DvrResolveUrlRequest::to_json() const { return store::to_record_json(*this); }

bool is_recordable_stream_url(std::string_view url) { return base::is_network_stream_url(url); }

std::vector<std::string> recorder_arguments(const RecorderCommand& command) {
  const bool http = is_http(command.url);
  std::vector<std::string> args = {"-stats"};
  if (http) {
    args.insert(args.end(), {"-user_agent", command.user_agent});
    auto reconnect = reconnect_flags(command.strategy, command.is_hls, command.catch_up, command.reconnect_delay_max);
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
    if (!network.http) {
      return StreamKind{
          .evidence = "no HTTP client", .probe_ms = 0, .is_hls = false, .kind = StreamEvidence::probe_failed};
    }
    return probe_stream_kind(network, StreamProbe{.url = url, .user_agent = user_agent});
  };
  // The link comes from the library, which the page's SQL writes: ffmpeg
  // reaches only what the desktop's own requests may.
  env.refuse_link = [states](const std::string& url) {
    return net::refuse_player_fetch(net::NetworkSource(*states).addresses(), url, platform::resolve_host);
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

namespace {

// The folder the settings name, created with its parents; the manager's
// default folder when they name none.
std::expected<fs::path, std::string> recordings_folder(const Recorder& manager, const DvrSettings& settings) {
  if (settings.storage_path.empty()) return manager.default_recordings_folder();
  fs::path folder = settings.storage_path;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  return folder;
}

}  // namespace

std::expected<fs::path, std::string> recordings_dir_from_settings(const Recorder& manager) {
  return recordings_folder(manager, ZELMO_TRY(recorder_settings(manager.database(), manager.folder_record())));
}

// ---- The recording's story, step by step: the link, the row, the input,
// ffmpeg's runs, the outcome. ----

namespace {

// A bare name is only looked for in PATH, never in the working folder
// (which is not where the program would be started from).
bool ffmpeg_present(const fs::path& ffmpeg, const std::string& search_path) {
  std::error_code error;
  return ffmpeg.has_parent_path() ? fs::exists(ffmpeg, error)
                                  : platform::find_in_search_path(ffmpeg.string(), search_path).has_value();
}

// A portal link, which only the interface can turn into an address: the
// task asks the page for a fresh one and reads it from the schedule's row,
// where the page's answer stores it. Without an answer in time, the usual
// resolution.
std::expected<std::string, std::string> link_from_page(const DvrDatabase& db, const RecordingTaskEnv& env,
                                                       const DvrSchedule& schedule,
                                                       const std::optional<std::string>& channel_link) {
  base::log_info("[DVR Recorder] Stalker stream detected, requesting fresh URL from frontend");
  base::log_info("[DVR Recorder] Emitting dvr:resolve_url_now event for schedule " + std::to_string(schedule.id));
  auto answer = env.answers->expect(schedule.id);
  std::expected<void, std::string> emitted =
      env.emit_resolve_url ? env.emit_resolve_url({schedule.id, schedule.channel_id, schedule.source_id})
                           : std::unexpected(std::string("no window to ask"));
  base::log_info("[DVR Recorder] Emit result: " + (emitted ? std::string("Ok") : "Err(" + emitted.error() + ")"));
  base::log_info("[DVR Recorder] Waiting up to " + std::to_string(env.answer_timeout.count()) +
                 " ms for frontend URL resolution...");
  if (emitted) answer->wait_for(env.answer_timeout);
  auto row = ZELMO_TRY(get_schedule(db, schedule.id));
  if (!row) return std::unexpected(std::string("Schedule disappeared"));
  if (row->stream_url) {
    base::log_info("[DVR Recorder] Got updated URL from frontend: " + base::url_log_form(*row->stream_url));
    return *row->stream_url;
  }
  base::log_warn("[DVR Recorder] WARNING: Frontend didn't update URL, falling back to resolver");
  return resolve_stream_url(schedule, db, channel_link);
}

// The link the recording reads, from one read of the channel's own link:
// ffmpeg must be there, and the link must be a network one.
std::expected<std::string, std::string> find_recording_link(const Recorder& manager, const RecordingTaskEnv& env,
                                                            const DvrSchedule& schedule) {
  const DvrDatabase& db = manager.database();
  if (!ffmpeg_present(manager.ffmpeg_path(), env.search_path)) return std::unexpected(std::string(kFfmpegNotAvailable));

  // Only portal links need the page. It answers nothing else, so asking for
  // any other link (an HLS one, say) would only hold its start back by the
  // whole wait.
  const std::optional<std::string> channel_link = ZELMO_TRY(channel_direct_url(db, schedule.channel_id));
  const bool is_stalker = channel_link && channel_link->size() >= 8 && channel_link->starts_with("stalker_");
  const bool needs_resolution = is_stalker;
  base::log_info("[DVR Recorder] Channel " + schedule.channel_id + ": is_stalker=" + flag(is_stalker) +
                 ", needs_resolution=" + flag(needs_resolution));
  std::string url;
  if (needs_resolution) {
    url = ZELMO_TRY(link_from_page(db, env, schedule, channel_link));
  } else {
    base::log_info("[DVR Recorder] Non-Stalker stream, using normal resolution");
    url = ZELMO_TRY(resolve_stream_url(schedule, db, channel_link));
  }

  base::log_info("[DVR Recorder] Recording '" + schedule.program_title + "' using URL: " + base::url_log_form(url));
  base::log_info("[DVR Recorder] Schedule ID: " + std::to_string(schedule.id) + ", Channel ID: " + schedule.channel_id);
  base::log_info("[DVR Recorder] Stored stream_url in schedule: " +
                 (schedule.stream_url ? base::url_log_form(*schedule.stream_url) : std::string("(none)")));
  base::log_debug("Resolved stream URL for " + schedule.program_title);
  if (!is_recordable_stream_url(url)) {
    base::log_error("[DVR Recorder] Refusing to record " + base::url_log_form(url) + ": " +
                    std::string(kUnsupportedScheme));
    return std::unexpected(std::string(kUnsupportedScheme));
  }
  if (auto refused = env.refuse_link ? env.refuse_link(url) : std::nullopt) {
    base::log_error("[DVR Recorder] Refusing to record " + base::url_log_form(url) + ": " + *refused);
    return std::unexpected(std::move(*refused));
  }
  return url;
}

// A recording with its row: what the later steps need of the start.
struct OpenedRecording {
  std::int64_t id = 0;
  std::string rid;  // the id as the log writes it
  std::string display_name;
  fs::path folder;
  fs::path file;
  DvrSettings settings;  // read once, for the whole recording
  bool until_stopped = false;
  std::int64_t duration = 0;  // the padded slot, in seconds
  // The row an earlier run of the program left unfinished, going on: the
  // crash is one interruption, lasting from its last write (Unix seconds)
  // to this run's first delivery.
  bool continued = false;
  std::int64_t left_at = 0;
  bool file_has_data = false;  // this run writes beside the file
};

// The row an unfinished run left for this schedule (the start after it
// reopened the schedule), when its file lies in a recordings folder: the
// rest of the slot goes on in it, "recording" again.
std::expected<bool, std::string> continue_left_recording(const Recorder& manager, const DvrSchedule& schedule,
                                                         OpenedRecording& opened) {
  const DvrDatabase& db = manager.database();
  const auto left = ZELMO_TRY(get_left_recording_of_schedule(db, schedule.id));
  if (!left) return false;
  const RecordingsFolders folders =
      RecordingsFolders::of(db, manager.default_recordings_folder(), manager.folder_record());
  if (!folders.holding(left->file_path)) return false;
  opened.id = left->id;
  opened.file = left->file_path;
  opened.folder = opened.file.parent_path();
  opened.display_name = left->channel_name;
  opened.continued = true;
  if (const auto file = folders.open_file(left->file_path); file && file->size > 0) {
    opened.file_has_data = true;
    struct stat info {};
    if (::fstat(file->fd.get(), &info) == 0) opened.left_at = info.st_mtim.tv_sec;
  }
  ZELMO_TRY(update_recording_status(db, opened.id, RecordingStatus::recording, std::nullopt, std::nullopt,
                                    std::nullopt));
  return true;
}

// The rest of a slot an unfinished run left could not start: the row that
// run left says why, and when it holds data its schedule did not fail.
void keep_left_recording(const DvrDatabase& db, const DvrSchedule& schedule, const std::string& error) {
  const auto left = get_left_recording_of_schedule(db, schedule.id);
  if (!left || !*left) return;
  const DvrRecording& row = **left;
  const std::string message = row.error_message.value_or(std::string(kLeftUnfinished)) +
                              "; the rest could not be recorded: " + error;
  if (auto written = update_recording_status(db, row.id, row.status, std::nullopt, message, std::nullopt); !written)
    base::log_error("Recording #" + std::to_string(row.id) + ": " + written.error().message);
  if (row.status == RecordingStatus::partial)
    (void)finish_schedule_if_recording(db, schedule.id, ScheduleStatus::completed);
}

// One read of the settings and one of the channel's names, then the file's
// name, the "recording" row and the "started" event.
std::expected<OpenedRecording, std::string> open_recording(Recorder& manager, const DvrSchedule& schedule) {
  const DvrDatabase& db = manager.database();
  OpenedRecording opened;
  opened.settings = ZELMO_TRY(recorder_settings(db, manager.folder_record()));
  opened.duration =
      schedule.scheduled_end + schedule.end_padding_sec - schedule.scheduled_start + schedule.start_padding_sec;
  opened.until_stopped = schedule.scheduled_end == 0;
  if (ZELMO_TRY(continue_left_recording(manager, schedule, opened))) {
    opened.rid = std::to_string(opened.id);
    base::log_info("Recording #" + opened.rid + " goes on after the run that left it unfinished: " +
                   opened.file.filename().string());
    manager.send_event(dvr_event_started(schedule, opened.id));
    return opened;
  }
  opened.folder = ZELMO_TRY(recordings_folder(manager, opened.settings));
  opened.display_name = schedule.channel_name;
  if (auto names = store::get_channel_names(db, schedule.channel_id); names && *names)
    opened.display_name = (*names)->display_name();
  const auto [file_name, full] = recording_file_name(db, opened.folder, schedule, opened.display_name);
  opened.file = full;
  opened.id = ZELMO_TRY(add_recording(db, {.schedule_id = schedule.id,
                                           .file_path = full.string(),
                                           .filename = file_name,
                                           .channel_name = opened.display_name,
                                           .program_title = schedule.program_title,
                                           .scheduled_start = schedule.scheduled_start,
                                           .scheduled_end = schedule.scheduled_end}));
  opened.rid = std::to_string(opened.id);
  base::log_info("Recording #" + opened.rid + ": " + file_name + " (" + std::to_string(opened.duration) +
                 " seconds)");
  manager.send_event(dvr_event_started(schedule, opened.id));
  return opened;
}

// Catch-up: the programme is over, or the link itself reads an archive.
bool reads_catch_up(const DvrSchedule& schedule, bool until_stopped, std::string_view url, std::int64_t now) {
  if (!until_stopped && schedule.scheduled_end <= now) return true;
  for (std::string_view word : {"start=", "utc=", "replay", "timeshift"})
    if (url.find(word) != std::string_view::npos) return true;
  return false;
}

StreamKind stream_kind_of(const RecordingTaskEnv& env, const std::string& url, const std::string& user_agent) {
  if (auto from_url = classify_stream_url(url)) return *from_url;
  if (env.probe) return env.probe(url, user_agent);
  return {.evidence = "no probe", .probe_ms = 0, .is_hls = false, .kind = StreamEvidence::probe_failed};
}

// How the input is read, as decided before ffmpeg's first start.
struct Capture {
  RecorderCommand command;
  bool late = false;
  bool catch_up = false;
  // The padded end in Unix seconds; the parts loop moves it with the row.
  std::int64_t deadline = 0;
  std::string described;      // the stream kind, for the log
  std::string strategy_name;  // the reconnect strategy, as stored
};

// The input: catch-up or live, the recorder's user agent, the stream's kind
// (from its link or the probe), the reconnect strategy, stored with the
// row; then the end ffmpeg's runs aim for and their command line.
Capture prepare_capture(const DvrDatabase& db, const RecordingTaskEnv& env, const DvrSchedule& schedule,
                        const std::string& url, const OpenedRecording& opened) {
  const std::string sid = std::to_string(schedule.id);
  const std::string& rid = opened.rid;
  Capture capture;
  const std::int64_t now = unix_now();
  capture.late = is_late_start(schedule, now);
  if (capture.late)
    base::log_info("Recording #" + rid + " starts " + std::to_string(now - schedule.scheduled_start) +
                   "s after its programme began; recording the rest");
  capture.catch_up = reads_catch_up(schedule, opened.until_stopped, url, now);
  const bool catch_up = capture.catch_up;

  const std::string user_agent =
      env.user_agent ? env.user_agent(schedule.source_id) : std::string(kDefaultRecorderUserAgent);
  base::log_info("[DVR Recorder] Using User-Agent for schedule #" + sid + " (source '" + schedule.source_id +
                 "'): " + user_agent);
  base::log_info("[DVR Recorder] Using User-Agent: " + user_agent);

  const StreamKind kind = stream_kind_of(env, url, user_agent);
  const ReconnectStrategy strategy = parse_reconnect_strategy(opened.settings.reconnect_strategy);
  capture.strategy_name = to_text(strategy);
  const auto reconnect = is_http(url) ? reconnect_flags(strategy, kind.is_hls, catch_up, env.reconnect_delay_max_seconds)
                                      : std::vector<std::string>{};
  capture.described = describe_stream_kind(kind);
  const std::string& strategy_name = capture.strategy_name;
  base::log_info("[DVR Recorder] #" + rid + " (schedule #" + sid + ", '" + opened.display_name +
                 "') stream: " + capture.described + " | catchup: " + flag(catch_up) + " | reconnect: " +
                 strategy_name + " [" + joined(reconnect) + "] | url: " + base::url_log_form(url));
  if (kind.kind == StreamEvidence::probe_failed)
    base::log_warn("[DVR Recorder] #" + rid + " could not be classified (" + kind.evidence +
                   "); recording it as a continuous non-HLS stream. If it is empty, stops early, or fails with HTTP "
                   "errors, this guess is why: the reconnect and HLS flags for it were chosen for a direct stream.");
  base::log_info("[DVR Recorder] Stream type: " + std::string(kind.is_hls ? "HLS (playlist)" : "Direct") + " (" +
                 capture.described + ")");
  base::log_info("[DVR Recorder] Reconnect strategy: " + strategy_name + " (hls=" + flag(kind.is_hls) +
                 ", catchup=" + flag(catch_up) + ", flags: " + joined(reconnect) + ")");
  if (auto stored = update_recording_stream_info(db, opened.id, kind.is_hls ? "hls" : "direct", strategy_name);
      !stored)
    base::log_error("[DVR Recorder] Could not store stream info for recording #" + rid + ": " + stored.error().message);

  // The scheduled end, ahead of the command line, whose "-t" follows it.
  // The row may have moved the end since the scheduler read it.
  capture.deadline = now + opened.duration;
  if (opened.until_stopped) {
    capture.deadline = now + kUntilStoppedSeconds;
  } else if (auto row = get_schedule(db, schedule.id); row && *row) {
    capture.deadline = (*row)->scheduled_end + (*row)->end_padding_sec;
  }

  capture.command = RecorderCommand{
      .url = url,
      .user_agent = user_agent,
      .is_hls = kind.is_hls,
      .catch_up = catch_up,
      .strategy = strategy,
      .extra_input = split_recorder_extra_args("extra_input_args", opened.settings.extra_input_args),
      .extra_output = split_recorder_extra_args("extra_output_args", opened.settings.extra_output_args),
      .permissive_hls = opened.settings.allow_permissive_hls_extensions,
      .time_limit = std::nullopt,  // for each ffmpeg as it starts
      .output_path = opened.file.string(),
      .reconnect_delay_max = env.reconnect_delay_max_seconds,
  };
  return capture;
}

// How the runs ended, before the recorder's own stop has its say.
struct Ending {
  StopReason reason = StopReason::completed;
  std::optional<std::string> error;
};

Ending ending_of(const PartsOutcome& parts, const Capture& capture, const std::string& rid) {
  if (std::holds_alternative<RecordingCancelled>(parts.end))
    return {StopReason::stopped_by_user, std::string(kCancelledByUser)};
  const auto* exited = std::get_if<RecordingExited>(&parts.end);
  if (!exited) return {};
  if (parts.storage) {
    base::log_error("[DVR Recorder] FFmpeg could not write recording #" + rid + "; full stderr:\n" +
                    parts.error_output);
    return {StopReason::storage_error, std::string(storage_fault_text(*parts.storage))};
  }
  if (exited->exit.code == 0) return {clean_exit_reason(capture.catch_up, unix_now(), capture.deadline), {}};
  const std::string& output = parts.error_output;
  const std::string how = exited->exit.code ? "exited with code " + std::to_string(*exited->exit.code)
                                            : "ended by signal " + std::to_string(exited->exit.signal.value_or(0));
  base::log_error("[DVR Recorder] FFmpeg " + how + " for recording #" + rid + "; full stderr:\n" + output);
  return {StopReason::ffmpeg_error, "FFmpeg " + how + ": " + last_line(output)};
}

// A stream that stopped on the way left parts and a gap: the parts become
// the recording's one file, and the gap is named (none without a gap).
std::optional<std::string> join_interrupted_parts(const Recorder& manager, const OpenedRecording& opened,
                                                  const PartsOutcome& parts) {
  if (parts.interruptions == 0) return std::nullopt;
  std::string gap = interruption_text(parts.interruptions, parts.missing_seconds);
  base::log_warn("Recording #" + opened.rid + " " + gap);
  if (parts.later_parts.empty()) return gap;
  if (auto joined = join_parts(manager.ffmpeg_path(), opened.file, opened.id, parts.later_parts); !joined) {
    base::log_error("Recording #" + opened.rid + " could not join its parts: " + joined.error());
    std::string kept;
    for (const auto& part : parts.later_parts) kept += (kept.empty() ? "" : ", ") + part.filename().string();
    gap += "; the parts could not be joined (" + joined.error() +
           "), so the file holds the first part only and the rest is kept beside it as " + kept;
  }
  return gap;
}

// A recording going on after an unfinished run was away from that run's
// last write to this run's first delivery (or its end, when the stream
// never came): one more interruption, and those seconds missing.
PartsOutcome with_earlier_run(const PartsOutcome& parts, const OpenedRecording& opened) {
  if (!opened.continued || !opened.file_has_data) return parts;
  PartsOutcome counted = parts;
  ++counted.interruptions;
  if (opened.left_at > 0) {
    const auto steady_now = std::chrono::steady_clock::now();
    const auto since_back =
        std::chrono::duration_cast<std::chrono::seconds>(steady_now - parts.first_delivery.value_or(steady_now));
    counted.missing_seconds += std::max<std::int64_t>(0, unix_now() - since_back.count() - opened.left_at);
  }
  return counted;
}

// What the final row and the events say.
struct Outcome {
  Ending ending;
  StopReason reported = StopReason::completed;  // as stored in `stop_reason`
  std::optional<std::string> gap;
  // The stream stopped on the way (else a gap only names a wait for a
  // connection at the start).
  bool interrupted = false;
  // The seconds of media the file holds, as ffmpeg reported them across its
  // parts; none when nothing was recorded.
  std::optional<std::int64_t> duration;
  // The thumbnail and conversion; none once the whole recorder stopped.
  std::function<void(const FinishedRecording&)> after_recording;
};

// The length goes with the final row, so that a page reading it on the
// row's event sees the whole of it; a failed write only costs the length.
void store_duration(const DvrDatabase& db, const OpenedRecording& opened, const Outcome& outcome) {
  if (!outcome.duration) return;
  if (auto written = update_recording_duration(db, opened.id, *outcome.duration); !written)
    base::log_error("[DVR Recorder] Could not store the length of recording #" + opened.rid + ": " +
                    written.error().message);
}

void run_after_steps(const Outcome& outcome, const DvrSchedule& schedule, const OpenedRecording& opened,
                     bool partial) {
  if (!outcome.after_recording) return;
  outcome.after_recording({.file_path = opened.file.string(),
                           .folder = opened.folder.string(),
                           .schedule = schedule,
                           .recording_id = opened.id,
                           .partial = partial});
}

// An error ends the row "partial" when the file holds data, else "failed".
std::expected<void, std::string> finish_failed(Recorder& manager, const DvrSchedule& schedule,
                                               const OpenedRecording& opened, const Outcome& outcome) {
  const std::string& error = *outcome.ending.error;
  base::log_error("Recording #" + opened.rid + " failed: " + error);
  const std::int64_t size = file_size(opened.file.string()).value_or(0);
  const RecordingStatus status = size > 0 ? RecordingStatus::partial : RecordingStatus::failed;
  if (status == RecordingStatus::partial) store_duration(manager.database(), opened, outcome);
  ZELMO_TRY(update_recording_status(manager.database(), opened.id, status, size, error,
                                    std::string(to_text(outcome.reported))));
  // Going on after an unfinished run, it holds that run's media at least:
  // its schedule did not fail (a cancel stands).
  if (status == RecordingStatus::partial && opened.continued)
    ZELMO_TRY(finish_schedule_if_recording(manager.database(), schedule.id, ScheduleStatus::completed));
  // A recording being deleted says nothing more and gets nothing made beside it.
  const bool discarded = manager.discarded(schedule.id);
  if (status == RecordingStatus::partial && !discarded) run_after_steps(outcome, schedule, opened, true);
  if (!discarded) manager.send_event(dvr_event_failed(schedule, error));
  return std::unexpected(error);
}

// A late start lacks the programme's beginning, an interrupted recording
// its gaps: whole to its end, but not complete.
std::expected<void, std::string> finish_completed(Recorder& manager, const DvrSchedule& schedule,
                                                  const OpenedRecording& opened, const Outcome& outcome,
                                                  bool late) {
  const DvrDatabase& db = manager.database();
  const auto& gap = outcome.gap;
  const RecordingStatus status = late || gap ? RecordingStatus::partial : RecordingStatus::completed;
  std::string stored_reason(to_text(outcome.reported));
  if (outcome.reported == StopReason::completed && gap)
    stored_reason = to_text(outcome.interrupted ? StopReason::interrupted : StopReason::started_late);
  else if (outcome.reported == StopReason::completed && late)
    stored_reason = to_text(StopReason::started_late);
  base::log_info("Recording #" + opened.rid + " completed successfully (" + stored_reason + ")");
  store_duration(db, opened, outcome);
  ZELMO_TRY(update_recording_status(db, opened.id, status, file_size(opened.file.string()), gap, stored_reason));
  // A cancel that came while ffmpeg finished stands.
  ZELMO_TRY(finish_schedule_if_recording(db, schedule.id, ScheduleStatus::completed));
  // It may have ended by itself while its delete began.
  if (manager.discarded(schedule.id)) return {};
  run_after_steps(outcome, schedule, opened, false);
  manager.send_event(dvr_event_completed(schedule, opened.id));
  return {};
}

// The outcome of ffmpeg's runs: the parts joined, the recorder's own stop
// applied, the entry removed, then the final row and its event.
std::expected<void, std::string> finish_recording(Recorder& manager, const RecordingTaskEnv& env,
                                                  const DvrSchedule& schedule, const OpenedRecording& opened,
                                                  const Capture& capture, const PartsOutcome& parts,
                                                  std::chrono::steady_clock::time_point started,
                                                  const platform::ProgressCells& cells) {
  Outcome outcome{.ending = ending_of(parts, capture, opened.rid)};
  if (const double recorded = cells.seconds.load(); recorded > 0.0) outcome.duration = std::llround(recorded);
  // Going on after an unfinished run, that run's end counts as a stop on the way.
  const PartsOutcome counted = with_earlier_run(parts, opened);
  outcome.gap = join_interrupted_parts(manager, opened, counted);
  outcome.interrupted = counted.interruptions > 0;
  // A start the provider refused until another recording of the source let
  // go of its connection lacks the slot's beginning.
  if (parts.connection_wait_seconds > 0) {
    const std::string waited =
        "waited " + std::to_string(parts.connection_wait_seconds) + " s for a free connection of the source";
    outcome.gap = outcome.gap ? waited + "; " + *outcome.gap : waited;
  }

  // A recording the whole recorder stopped ends as that stop says, however
  // its ffmpeg went (its "q" may have come from the stop, an exit that reads
  // as the stream's end). Nothing follows it: the program is quitting, and a
  // conversion started now would hold up its exit.
  const std::optional<DvrStopCause> stopped = manager.stopping();
  if (stopped && outcome.ending.reason != StopReason::start_failed) {
    const auto by_stop = stopped_outcome(*stopped);
    outcome.ending = {by_stop.reason, std::string(by_stop.text)};
  }
  // Nothing more is made in a folder that cannot take it (a thumbnail, a
  // converted copy).
  if (!stopped && !parts.storage) outcome.after_recording = env.after_recording;

  // The entry goes before the final row is written, and the row before its
  // event.
  manager.remove(schedule.id);
  const StopReason reason = outcome.ending.reason;
  outcome.reported = reason == StopReason::stream_ended && capture.catch_up ? StopReason::completed : reason;
  const auto& error = outcome.ending.error;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  base::log_info("[DVR Recorder] #" + opened.rid + " finished after " + std::to_string(seconds.count()) +
                 "s: " + std::string(to_text(outcome.reported)) + " (stream: " + capture.described +
                 "; reconnect: " + capture.strategy_name + "; catchup: " + flag(capture.catch_up) + ")" +
                 (error ? " \u2014 " + *error : std::string()));
  if (error) return finish_failed(manager, schedule, opened, outcome);
  return finish_completed(manager, schedule, opened, outcome, capture.late);
}

}  // namespace

std::expected<void, std::string> run_recording(Recorder& manager, const RecordingTaskEnv& env, DvrSchedule schedule) {
  const Recorder::TaskMark running(manager, schedule.id);
  auto link = find_recording_link(manager, env, schedule);
  if (!link) {
    keep_left_recording(manager.database(), schedule, link.error());
    return std::unexpected(std::move(link.error()));
  }
  const std::string url = std::move(*link);
  const OpenedRecording opened = ZELMO_TRY(open_recording(manager, schedule));
  Capture capture = prepare_capture(manager.database(), env, schedule, url, opened);

  // ffmpeg's runs, to the end of the slot, the stream, or a stop.
  auto cells = std::make_shared<platform::ProgressCells>();
  const auto started = std::chrono::steady_clock::now();
  const PartsPlan plan{.schedule = schedule,
                       .recording_id = opened.id,
                       .command = capture.command,
                       .until_stopped = opened.until_stopped,
                       .duration = opened.duration,
                       .restarts = !capture.catch_up && capture.command.strategy != ReconnectStrategy::off,
                       .continues = opened.file_has_data,
                       .restart_step = env.restart_step,
                       .child_environment = env.child_environment};
  auto parts = record_parts(manager, plan, capture.deadline, started, cells);
  if (!parts) {
    base::log_error("[DVR Recorder] #" + opened.rid + " failed to start FFmpeg (stream: " + capture.described +
                    "; reconnect: " + capture.strategy_name + "; url: " + base::url_log_form(url) +
                    "): " + parts.error());
    // A row going on after an unfinished run keeps what that run recorded.
    const std::int64_t size = opened.file_has_data ? file_size(opened.file.string()).value_or(0) : 0;
    (void)update_recording_status(manager.database(), opened.id,
                                  size > 0 ? RecordingStatus::partial : RecordingStatus::failed, size,
                                  std::string("Failed to spawn FFmpeg"), std::string("start_failed"));
    return std::unexpected(std::string("Failed to spawn FFmpeg"));
  }
  return finish_recording(manager, env, schedule, opened, capture, *parts, started, *cells);
}

}  // namespace zelmo::dvr
