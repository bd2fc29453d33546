#include "player/player_commands.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/stream_url.hpp"
#include "base/url_log_form.hpp"
#include "net/network.hpp"
#include "net/player_fetch.hpp"
#include "player/audio_capture.hpp"
#include "player/mpv_core.hpp"
#include "player/mpv_sidecar.hpp"
#include "player/player_diagnostics.hpp"
#include "base/mpv_args.hpp"
#include "base/player_option_rule.hpp"
#include "player/player_options.hpp"
#include "player/player_window.hpp"
#include "player/subtitle_files.hpp"
#include "player/video_output.hpp"
#include "platform/folders.hpp"
#include "store/settings_store.hpp"

namespace zelmo::player {

using commands::AppArg;
using commands::AppHandle;
using commands::Arg;
using commands::CommandKind;
using Json = nlohmann::json;
using Result = std::expected<void, std::string>;

namespace {

// What every command of the external engine answers while its process and
// socket are not there.
constexpr std::string_view kNotConnected = "IPC not connected";
constexpr std::string_view kLocalFileRefusal =
    "refused stream address: a file of this computer is played only from a folder of the video library";
constexpr std::string_view kAppendingRefusal =
    "refused stream address: a growing file is played only from a recordings folder";
constexpr std::string_view kAppendingScheme = "appending://";

std::string_view engine_name(PlayerEngine engine) { return engine == PlayerEngine::LibMpv ? "LibMpv" : "Sidecar"; }

// One command to the external engine, which starts it again when it died.
std::expected<Json, std::string> sidecar(AppHandle& app, const std::string& name, Json args) {
  auto state = app.states().try_get<SidecarState>();
  if (!state) return std::unexpected(std::string(kNotConnected));
  return state->command(app, name, args);
}

Result sidecar_void(AppHandle& app, const std::string& name, Json args) {
  if (auto answer = sidecar(app, name, std::move(args)); !answer) return std::unexpected(answer.error());
  return {};
}


// A property of whichever engine is in use, its failure worded by the engine.
Result write_property(AppHandle& app, PlayerEngine engine, const std::string& name, const Json& value) {
  if (auto refused = base::refuse_page_player_property(name, value)) return std::unexpected(*refused);
  if (auto refused = net::refuse_header_property(name, value)) return std::unexpected(std::move(*refused));
  if (engine == PlayerEngine::Sidecar) return sidecar_void(app, "set_property", Json::array({name, value}));
  return core_set_property(app, name, value);
}

Result with_prefix(std::string_view prefix, Result result) {
  if (!result) return std::unexpected(std::string(prefix) + result.error());
  return {};
}

std::optional<Json> setting(AppHandle& app, std::string_view key) {
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return std::nullopt;
  return store::read_setting(*stores, key);
}

OptionList settings_options(AppHandle& app) {
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) {
    base::log_error("[MPV] Failed to open settings store: no settings store");
    return {};
  }
  return build_mpv_args(*stores);
}

// The picture-quality profile as live properties, before every load; a
// failed write is no reason to refuse the load.
void apply_quality_preset(AppHandle& app, PlayerEngine engine) {
  auto profile = setting(app, "mpvQuality");
  std::string name = profile && profile->is_string() ? profile->get<std::string>() : "balanced";
  auto table = live_quality_table(name);
  if (table.empty()) return;
  base::log_info("[MPV] Applying picture quality profile '" + name + "' (" + std::to_string(table.size()) +
                 " propert(ies)) before load");
  for (const auto& [property, value] : table) (void)write_property(app, engine, property, value);
}

Result init_mpv(std::vector<std::string> args, AppHandle& app) {
  base::log_debug("[MPV] init_mpv called with " + std::to_string(args.size()) + " args");
  for (std::size_t i = 0; i < args.size(); ++i)
    base::log_debug("[MPV]   Arg[" + std::to_string(i) + "]: " + args[i]);
  if (auto refused = base::refuse_page_player_entries(args)) {
    base::log_warn("[MPV] init_mpv refused: " + *refused);
    return std::unexpected(*refused);
  }
  OptionList final_list = engine_start_options(settings_options(app), args);
  base::log_debug("[MPV] Final params for MPV:");
  for (std::size_t i = 0; i < final_list.size(); ++i)
    base::log_debug("[MPV]   [" + std::to_string(i) + "]: " + final_list[i]);
  PlayerEngine engine = is_sidecar_engine(app);
  base::log_info("[MPV] init_mpv engine selected: " + std::string(engine_name(engine)));
  if (engine == PlayerEngine::LibMpv) {
    sidecar_reset(app);
    return core_init(app, final_list);
  }
  if (auto state = app.states().try_get<MpvCoreState>(); state && state->instance()) core_destroy(app);
  auto state = app.states().try_get<SidecarState>();
  if (!state) return std::unexpected(std::string(kNotConnected));
  return state->start(app, final_list);
}

// The user agent comes with the load, so that the stream's first request
// already sends it without the page waiting for a property write first; a
// refused write leaves the agent that was set and is no reason to refuse the load.
void set_user_agent(AppHandle& app, PlayerEngine engine, const std::optional<std::string>& user_agent) {
  if (!user_agent) return;
  if (auto written = write_property(app, engine, "user-agent", *user_agent); !written)
    base::log_warn("[MPV] setting the user agent failed: " + written.error());
}

// The player opens what the page names itself: a stream only at an address
// the desktop's own requests may reach, its agent a single header line.
std::optional<std::string> refuse_page_load(AppHandle& app, std::string_view url,
                                            const std::optional<std::string>& user_agent,
                                            const platform::PlayableFolders* recordings) {
  if (auto refused = refuse_stream_address(url, platform::app_fs_scope(), recordings)) return refused;
  if (auto refused = net::refuse_page_stream_fetch(app, url)) return refused;
  if (user_agent) return net::refuse_header_text("user agent", *user_agent);
  return std::nullopt;
}

Result mpv_load(std::string url, std::optional<std::string> user_agent, AppHandle& app) {
  PlayerEngine engine = is_sidecar_engine(app);
  // Stream links carry the account in their path (also in forms without a
  // /live/ segment) and tokens in their query: the log gets the link's log form.
  base::log_info("[MPV] mpv_load engine selected: " + std::string(engine_name(engine)) +
                 ", url: " + base::url_log_form(url));
  const auto recordings = app.states().try_get<platform::PlayableFolders>();
  if (auto refused = refuse_page_load(app, url, user_agent, recordings.get())) {
    base::log_warn("[MPV] " + *refused);
    return std::unexpected(*refused);
  }
  if (engine == PlayerEngine::Sidecar) {
    if (!app.states().try_get<SidecarState>()) return std::unexpected(std::string(kNotConnected));
    apply_quality_preset(app, engine);
    (void)write_property(app, engine, "audio-delay", 0.0);
    set_user_agent(app, engine, user_agent);
    return sidecar_void(app, "loadfile", Json::array({url}));
  }
  // The channel being left keeps no picture while the next one loads.
  core_hide_picture(app);
  apply_quality_preset(app, engine);
  (void)core_set_property(app, "audio-delay", 0.0);
  auto state = app.states().try_get<MpvCoreState>();
  if (!state || !state->instance()) {
    base::log_info("[zelmo::mpv_core] MPV not initialized on load_file, auto-initializing with stored settings...");
    sidecar_reset(app);
    if (auto started = core_init(app, engine_start_options(settings_options(app), {})); !started) return started;
    if (!state || !state->instance()) return std::unexpected(std::string("Failed to auto-initialize MPV"));
  }
  set_user_agent(app, engine, user_agent);
  return with_prefix("loadfile error: ", core_command(app, {"loadfile", url}));
}

// A control command: on the external engine `name` and `args` as they travel
// (mpv's own failure text, unprefixed); on the embedded one the words in
// argument-array form.
Result control(AppHandle& app, std::string_view prefix, std::vector<std::string> words, Json args = nullptr) {
  if (is_sidecar_engine(app) == PlayerEngine::Sidecar)
    return sidecar_void(app, words[0],
                        args.is_null() ? Json(std::vector<std::string>(words.begin() + 1, words.end())) : args);
  return with_prefix(prefix, core_command(app, words));
}

// A property write whose failure the command words with its own prefix
// ("set pause error: " and the libmpv failure text).
Result set_with_prefix(AppHandle& app, std::string_view prefix, const std::string& name, const Json& value) {
  if (is_sidecar_engine(app) == PlayerEngine::Sidecar) return sidecar_void(app, "set_property", Json::array({name, value}));
  return with_prefix(prefix, core_write_property(app, name, value));
}

Result set_pause(AppHandle& app, bool paused) { return set_with_prefix(app, "set pause error: ", "pause", paused); }

Json track_id(std::int64_t id) { return id == 0 ? Json("no") : Json(id); }


// Every pair is written, in the page's order: a later pair may undo an
// earlier one (mpv knows some properties by two names), and one the player
// refuses must not keep the others from it. The refusals come back
// together, each naming its property.
Result set_properties(Json properties, AppHandle& app) {
  auto refuse = [](std::string reason) {
    return std::unexpected(commands::detail::invalid_args("properties", "mpv_set_properties", reason));
  };
  if (!properties.is_array()) return refuse("invalid type: expected a sequence of [name, value] pairs");
  for (const auto& pair : properties) {
    if (!pair.is_array() || pair.size() != 2)
      return refuse("invalid element: expected a [name, value] pair, found " + pair.dump());
    if (!pair[0].is_string()) return refuse("invalid type: " + pair[0].dump() + ", expected a string");
  }
  PlayerEngine engine = is_sidecar_engine(app);
  std::string failures;
  for (const auto& pair : properties) {
    const auto& name = pair[0].get_ref<const std::string&>();
    auto written = write_property(app, engine, name, pair[1]);
    if (written) continue;
    // No external engine: no pair can be written, and the page knows this answer.
    if (written.error() == kNotConnected) return written;
    if (!failures.empty()) failures += "; ";
    // The embedded engine's text and the refusal name the property already.
    bool named = engine != PlayerEngine::Sidecar || base::refuse_page_player_property(name, pair[1]) ||
                 net::refuse_header_property(name, pair[1]);
    failures += named ? written.error() : "set_property " + name + " error: " + written.error();
  }
  if (!failures.empty()) return std::unexpected(failures);
  return {};
}

// mpv reads a track it switches to again from a second before the position
// (its demuxer's refresh seek). In a file's first second that aims before
// the start, and a file over HTTP could then wait on its cache for good. An
// exact seek to the position itself, never below 0, takes that refresh's
// place; later in the file the refresh lands inside it and is left alone.
constexpr double kRefreshLead = 1.0;

Result set_audio_track(std::int64_t id, AppHandle& app) {
  if (auto set = set_with_prefix(app, "set aid error: ", "aid", track_id(id)); !set || id == 0) return set;
  auto at = get_player_property(app, "time-pos");
  if (!at || !at->is_number() || at->get<double>() >= kRefreshLead) return {};
  const double from = std::max(at->get<double>(), 0.0);
  if (auto sought = control(app, "seek error: ", {"seek", plain_number(from), "absolute+exact"},
                            Json::array({from, "absolute+exact"}));
      !sought)
    base::log_warn("[MPV] The seek after the audio track switch failed: " + sought.error());
  return {};
}

// The optional texts of "sub-add" as mpv takes them, by position: the
// title when it holds more than white space, the language only after one.
std::vector<std::string> subtitle_labels(const std::optional<std::string>& title,
                                         const std::optional<std::string>& lang, bool drop_nul) {
  std::vector<std::string> labels;
  auto usable = [&](const std::optional<std::string>& text) {
    if (!text) return std::string();
    std::string trimmed(base::trim_ascii_space(*text));
    return drop_nul && trimmed.find('\0') != std::string::npos ? std::string() : trimmed;
  };
  if (std::string named = usable(title); !named.empty()) {
    labels.push_back(named);
    if (std::string language = usable(lang); !language.empty()) labels.push_back(language);
  }
  return labels;
}

std::optional<std::string> nul_refusal(const std::string& text) {
  if (auto at = text.find('\0'); at != std::string::npos)
    return "nul byte found in provided data at position: " + std::to_string(at);
  return std::nullopt;
}

// libmpv's refusal ("Raw(-5)") as the code alone.
std::string libmpv_code(const std::string& failure) {
  if (failure.starts_with("Raw(") && failure.ends_with(')')) return failure.substr(4, failure.size() - 5);
  return failure;
}

constexpr std::array<std::string_view, 8> kSubtitleExtensions = {".srt", ".ass", ".ssa", ".vtt", ".sub", ".idx", ".sup", ".smi"};

// A subtitle file of this computer mpv may read: one the user picked in a
// dialog in this run, a private copy of this program, or one of the
// interface's subtitle cache (`subtitles/` of the data folder, where what it
// fetched through the desktop is kept), named as a subtitle file. mpv reads
// whatever it is handed and a track's text comes back through the player's
// properties, so any other file, a folder, or a source such as "edl://" or
// "lavfi://" stays out.
bool may_read_subtitle_file(const std::string& path) {
  const std::string lower = base::ascii_lower(path);
  const bool named_as_subtitle =
      std::any_of(kSubtitleExtensions.begin(), kSubtitleExtensions.end(), [&](std::string_view ext) { return lower.ends_with(ext); });
  if (!path.starts_with('/') || !named_as_subtitle) return false;
  struct stat info {};
  const bool regular = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  if (regular && is_downloaded_subtitle(path)) return true;
  const std::filesystem::path file(path);
  if (auto data = platform::app_data_folder(); regular && data && file.parent_path() == *data / "subtitles") return true;
  auto opened = platform::app_fs_scope().open_picked(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  return opened && ::fstat(opened->get(), &info) == 0 && S_ISREG(info.st_mode);
}

// What mpv may read as a subtitle track: a network address, as a stream may
// be, or a subtitle file of `may_read_subtitle_file`.
std::optional<std::string> refuse_subtitle_address(AppHandle& app, const std::string& path) {
  if (path.find("://") != std::string::npos) {
    if (auto refused = refuse_stream_address(path)) return refused;
    return net::refuse_page_stream_fetch(app, path);
  }
  if (may_read_subtitle_file(path)) return std::nullopt;
  return "Refusing subtitle: not a subtitle file picked in the dialog, one of the subtitle cache or a network address: " + path;
}

std::expected<Json, std::string> add_subtitle(std::string file_path, std::optional<std::string> flag,
                                              std::optional<std::string> title, std::optional<std::string> lang,
                                              AppHandle& app) {
  const auto refuse = [](const std::string& refused) -> std::expected<Json, std::string> {
    base::log_warn("[MPV] " + base::redact_urls_in_text(refused));
    return std::unexpected(refused);
  };
  // The page's text is judged before the copy is fetched, and the copy's own
  // path again after it.
  if (auto refused = refuse_subtitle_address(app, file_path)) return refuse(*refused);
  // The copy comes first, engine or not: the page keeps the path it is given.
  auto copied = download_subtitle_to_temp(net::network_of(app), file_path);
  if (!copied) return refuse(copied.error());
  std::string path = std::move(*copied);
  if (path != file_path)
    if (auto refused = refuse_subtitle_address(app, path)) return refuse(*refused);
  if (is_sidecar_engine(app) == PlayerEngine::Sidecar) {
    std::string mode = flag && !flag->empty() ? *flag : "select";
    Json args = Json::array({path, mode});
    for (auto& label : subtitle_labels(title, lang, false)) args.push_back(label);
    auto added = sidecar(app, "sub-add", args);
    if (!added && title) added = sidecar(app, "sub-add", Json::array({path, mode}));
    if (!added) return std::unexpected(added.error());
    return Json(path);
  }
  std::string mode = flag ? *flag : "select";
  for (const std::string* text : {&path, &mode})
    if (auto refused = nul_refusal(*text)) return std::unexpected(*refused);
  auto state = app.states().try_get<MpvCoreState>();
  if (!state || !state->instance()) return Json(path);
  auto labels = subtitle_labels(title, lang, true);
  std::vector<std::string> words = {"sub-add", path, mode};
  words.insert(words.end(), labels.begin(), labels.end());
  auto added = core_command(app, words);
  if (!added && !labels.empty()) added = core_command(app, {"sub-add", path, mode});
  if (!added) return std::unexpected("sub-add error: " + libmpv_code(added.error()));
  return Json(path);
}

std::expected<Json, std::string> remove_subtitle(std::string file_path, AppHandle& app) {
  const bool external = is_sidecar_engine(app) == PlayerEngine::Sidecar;
  auto tracks = get_player_property(app, "track-list");
  if (!tracks) return std::unexpected(tracks.error());
  if (!tracks->is_array()) return Json(nullptr);
  std::optional<std::int64_t> id;
  for (const auto& track : *tracks) {
    if (!track.is_object() || track.value("type", Json()) != "sub" || track.value("external", Json()) != true ||
        track.value("external-filename", Json()) != file_path)
      continue;
    const Json& number = track.value("id", Json());
    if (!number.is_number_integer() || (external && number.get<std::int64_t>() < 1)) continue;
    id = number.get<std::int64_t>();
    break;
  }
  if (!id) return Json(nullptr);
  if (external) {
    if (auto removed = sidecar(app, "sub-remove", Json::array({*id})); !removed) return std::unexpected(removed.error());
  } else {
    auto state = app.states().try_get<MpvCoreState>();
    if (!state || !state->instance()) return Json(nullptr);
    if (auto removed = core_command(app, {"sub-remove", std::to_string(*id)}); !removed)
      return std::unexpected("sub-remove error: " + removed.error());
  }
  // Only a copy this program made is deleted; a file the user picked stays.
  if (is_downloaded_subtitle(file_path)) ::unlink(file_path.c_str());
  return Json(nullptr);
}

}  // namespace

void sidecar_reset(AppHandle& app) {
  // The capture follows the engine: no process, nothing of ours to record.
  stop_audio_capture(app);
  if (auto state = app.states().try_get<SidecarState>()) state->reset();
  if (auto surface = app.states().try_get<ExternalVideoWindow>()) surface->close();
}

std::expected<Json, std::string> get_player_property(AppHandle& app, const std::string& name) {
  if (is_sidecar_engine(app) == PlayerEngine::Sidecar) return sidecar(app, "get_property", Json::array({name}));
  return core_get_property(app, name);
}

std::expected<void, std::string> apply_player_geometry(AppHandle& app, int x, int y, int width, int height) {
  bool fill = width == 0 && height == 0;
  if (is_sidecar_engine(app) == PlayerEngine::Sidecar) {
    if (auto state = app.states().try_get<SidecarState>())
      state->set_geometry(fill ? std::nullopt : std::optional<std::array<int, 4>>({x, y, width, height}));
    if (auto surface = app.states().try_get<ExternalVideoWindow>()) return surface->place(x, y, width, height);
    return {};
  }
  return core_sync_window(app, VideoRect{x, y, width, height});
}

std::expected<Json, std::string> sidecar_command(AppHandle& app, const std::string& name, Json args) {
  return sidecar(app, name, std::move(args));
}

PlayerEngine engine_from_setting(const std::optional<Json>& value) {
  if (!value) return PlayerEngine::LibMpv;  // the Linux default, as the interface's
  if (value->is_string() && base::ascii_lower(value->get<std::string>()) == "libmpv")
    return PlayerEngine::LibMpv;
  return PlayerEngine::Sidecar;
}

PlayerEngine is_sidecar_engine(AppHandle& app) { return engine_from_setting(setting(app, "playerEngine")); }

std::optional<std::string> refuse_stream_address(std::string_view url, const platform::FsScope& scope,
                                                 const platform::PlayableFolders* recordings) {
  auto network_refusal = base::refuse_network_stream_url(url);
  if (!network_refusal) return std::nullopt;
  const auto in_recordings = [&](std::string_view path) {
    return recordings != nullptr && path.starts_with('/') && recordings->holds_regular_file(path);
  };
  // The scheme exactly as mpv takes it: only what follows is the path.
  if (url.starts_with(kAppendingScheme)) {
    if (in_recordings(url.substr(kAppendingScheme.size()))) return std::nullopt;
    return std::string(kAppendingRefusal);
  }
  if (url.starts_with('/')) {
    if (in_recordings(url)) return std::nullopt;
    // Judged on what the path leads to, opened through the library folder.
    auto opened = scope.open_in_library(url, O_PATH);
    struct stat info {};
    if (opened && ::fstat(opened->get(), &info) == 0 && S_ISREG(info.st_mode)) return std::nullopt;
    return std::string(kLocalFileRefusal);
  }
  return network_refusal;
}

void register_player_commands(commands::CommandTable& table) {
  register_player_diagnostics(table);
  register_player_window_commands(table);
  table.add("init_mpv", CommandKind::Async, init_mpv, Arg<std::vector<std::string>>{"args"}, AppArg{});
  table.add("mpv_load", CommandKind::Async, mpv_load, Arg<std::string>{"url"},
            Arg<std::optional<std::string>>{"userAgent"}, AppArg{});
  table.add("mpv_play", CommandKind::Async, [](AppHandle& app) { return set_pause(app, false); }, AppArg{});
  table.add("mpv_resume", CommandKind::Async, [](AppHandle& app) { return set_pause(app, false); }, AppArg{});
  table.add("mpv_pause", CommandKind::Async, [](AppHandle& app) { return set_pause(app, true); }, AppArg{});
  table.add("mpv_stop", CommandKind::Async,
            [](AppHandle& app) {
              core_hide_picture(app);
              return control(app, "stop error: ", {"stop"});
            },
            AppArg{});
  table.add("mpv_kill", CommandKind::Async,
            [](AppHandle& app) {
              sidecar_reset(app);
              core_destroy(app);
            },
            AppArg{});

  table.add("mpv_set_volume", CommandKind::Async,
            [](double volume, AppHandle& app) { return set_with_prefix(app, "set volume error: ", "volume", volume); },
            Arg<double>{"volume"}, AppArg{});
  table.add("mpv_seek", CommandKind::Async,
            [](double seconds, AppHandle& app) {
              return control(app, "seek error: ", {"seek", plain_number(seconds), "absolute"},
                             Json::array({seconds, "absolute"}));
            },
            Arg<double>{"seconds"}, AppArg{});
  table.add("mpv_cycle_audio", CommandKind::Async,
            [](AppHandle& app) { return control(app, "cycle audio error: ", {"cycle", "audio"}); }, AppArg{});
  table.add("mpv_cycle_sub", CommandKind::Async,
            [](AppHandle& app) { return control(app, "cycle sub error: ", {"cycle", "sub"}); }, AppArg{});
  table.add("mpv_toggle_mute", CommandKind::Async,
            [](AppHandle& app) { return control(app, "toggle mute error: ", {"cycle", "mute"}); }, AppArg{});
  table.add("mpv_toggle_stats", CommandKind::Async,
            [](AppHandle& app) -> Result {
              if (is_sidecar_engine(app) == PlayerEngine::Sidecar)
                return sidecar_void(app, "script-binding", Json::array({"stats/display-stats-toggle"}));
              (void)core_command(app, {"script-binding", "stats/display-stats-toggle"});
              return {};
            },
            AppArg{});
  table.add("mpv_get_track_list", CommandKind::Async,
            [](AppHandle& app) -> std::expected<Json, std::string> {
              if (is_sidecar_engine(app) == PlayerEngine::Sidecar) return sidecar(app, "get_property", Json::array({"track-list"}));
              return core_get_track_list(app);
            },
            AppArg{});
  table.add("mpv_set_audio", CommandKind::Async, set_audio_track, Arg<std::int64_t>{"id"}, AppArg{});
  table.add("mpv_set_subtitle", CommandKind::Async,
            [](std::int64_t id, AppHandle& app) { return set_with_prefix(app, "set sid error: ", "sid", track_id(id)); },
            Arg<std::int64_t>{"id"}, AppArg{});

  table.add("mpv_set_property", CommandKind::Async,
            [](std::string name, Json value, AppHandle& app) -> Result {
              return write_property(app, is_sidecar_engine(app), name, value);
            },
            Arg<std::string>{"name"}, Arg<Json>{"value"}, AppArg{});
  table.add("mpv_set_properties", CommandKind::Async, set_properties, Arg<Json>{"properties"}, AppArg{});
  table.add("mpv_set_geometry", CommandKind::Async,
            [](std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, AppHandle& app) {
              return apply_player_geometry(app, x, y, static_cast<int>(width), static_cast<int>(height));
            },
            Arg<std::int32_t>{"x"}, Arg<std::int32_t>{"y"}, Arg<std::uint32_t>{"width"}, Arg<std::uint32_t>{"height"},
            AppArg{});
  table.add("mpv_add_subtitle", CommandKind::Async, add_subtitle, Arg<std::string>{"filePath"},
            Arg<std::optional<std::string>>{"flag"}, Arg<std::optional<std::string>>{"title"},
            Arg<std::optional<std::string>>{"lang"}, AppArg{});
  table.add("mpv_remove_subtitle", CommandKind::Async, remove_subtitle, Arg<std::string>{"filePath"}, AppArg{});
  table.add("mpv_get_property", CommandKind::Async,
            [](std::string name, AppHandle& app) { return get_player_property(app, name); }, Arg<std::string>{"name"},
            AppArg{});
}

}  // namespace zelmo::player
