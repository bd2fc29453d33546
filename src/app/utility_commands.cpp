/*
 * Carries out the page's maintenance commands: applying and testing the stored proxy, gathering a
 * support bundle and checking the database. The proxy commands read the settings afresh through
 * stored_settings, and the test sends one request through the saved proxy and answers the address
 * the echo service saw. The bundle joins the ends of the logs, the player's arguments and chosen
 * settings, with redaction applied before they are placed in the answer. A missing log or store
 * leaves its part of the bundle null or empty instead of failing the command.
 */
#include "app/utility_commands.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "base/json_limits.hpp"
#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/support_redaction.hpp"
#include "config/app_config.hpp"
#include "config/test_endpoints.hpp"
#include "dvr/dvr_state.hpp"
#include "net/request.hpp"
#include "platform/folders.hpp"
#include "platform/http_client.hpp"
#include "platform/proxy_environment.hpp"
#include "platform/text_tail.hpp"
#include "player/mpv_core.hpp"
#include "player/mpv_sidecar.hpp"
#include "player/player_commands.hpp"
#include "store/db_health.hpp"
#include "store/settings_store.hpp"

namespace zelmo::app {

using commands::AppHandle;
using Json = nlohmann::json;

namespace {

constexpr auto kProxyTestLimit = std::chrono::seconds(8);
// An echo answer is a few dozen bytes; a server that sends more is not one.
constexpr std::size_t kMostEchoBytes = 1024 * 1024;
constexpr std::string_view kIpEchoBase = "https://api.ipify.org";

// Null stands alike for no store, no saved value and a failed read, so callers have one case to
// handle. The exception stops here, and the commands carry on as if no proxy were set.
Json stored_settings(AppHandle& app) {
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return nullptr;
  try {
    return store::read_setting(*stores, "settings").value_or(nullptr);
  } catch (const std::exception& error) {
    base::log_error(std::string("[Proxy] Cannot read the proxy settings: ") + error.what());
    return nullptr;
  }
}

Json update_proxy_settings(AppHandle& app) {
  base::log_info("[Proxy] update_proxy_settings command received");
  // The new proxy is applied before the engines are dropped, so that a playback starting in
  // between does not bring the old one back. The engines are reset even when no ActiveProxy is
  // managed.
  if (auto proxy = app.states().try_get<platform::ActiveProxy>()) proxy->apply(stored_settings(app));
  // The engines hold the old proxy: the next playback starts fresh ones.
  if (auto core = app.states().try_get<player::MpvCoreState>(); core && core->instance()) player::core_destroy(app);
  player::sidecar_reset(app);
  return nullptr;
}

std::expected<std::string, std::string> test_proxy_connection(AppHandle& app) {
  base::log_info("[Proxy] test_proxy_connection command received");
  // Taken before the settings are read, so that time and the wait for the head count too: a head
  // that arrives after 3 seconds leaves at most 5 for the body.
  const auto deadline = std::chrono::steady_clock::now() + kProxyTestLimit;
  // Built from the saved settings and not from the ActiveProxy in use, so the test covers what is
  // stored even if it has not been applied yet.
  platform::ProxyEnvironment proxy = platform::proxy_environment_from_settings(stored_settings(app));
  if (!proxy.proxy_url) return std::unexpected(std::string("Proxy is not enabled or proxy server field is empty"));
  net::Network network{app.states().try_get<platform::HttpClient>(), {}, net::address_policy(app)};
  if (!network.http) return std::unexpected(std::string("Failed to build HTTP client: no HTTP engine"));

  // Every request goes through the proxy, loopback included: it is the proxy under test.
  auto started =
      net::start(network, net::Request{.url = config::endpoint_for(kIpEchoService, kIpEchoBase) + "/?format=json",
                                       .user_agent = std::nullopt,
                                       .connect_timeout = kProxyTestLimit,
                                       .head_timeout = kProxyTestLimit,
                                       .proxy_override = *proxy.proxy_url});
  if (!started) return std::unexpected("Failed to build HTTP client: " + started.error());
  net::Transfer& transfer = **started;

  auto head = transfer.wait_head();
  if (!head) return std::unexpected("Proxy connection test failed: " + base::redact_secrets(head.error()));

  // The head had its own limit; the body gets what is left of the test's.
  transfer.set_deadline(deadline);
  auto body = net::read_whole_body(transfer, kMostEchoBytes);
  if (!body && body.error().kind == net::BodyFailure::Kind::too_large)
    return std::unexpected(std::string("Failed to parse response from test server: the response is too large"));
  // A body cut off by the deadline is also just a failed read; asking the transfer tells a timeout
  // from a broken connection. The size case is tested first because it has its own kind.
  if (!body && transfer.deadline_fired())
    return std::unexpected(std::string("Failed to parse response from test server: the response timed out"));
  if (!body) return std::unexpected("Failed to parse response from test server: " + body.error().reason);
  auto read = base::parse_json(*body, {.max_bytes = kMostEchoBytes});
  if (!read) return std::unexpected("Failed to parse response from test server: " + read.error().reason);
  const Json& parsed = *read;
  // An answer that is not an object, such as [] or 5, leaves the end iterator here, which must not
  // be dereferenced; the tests before is_string see to that. {"ip": 5} is refused by is_string
  // itself.
  auto ip = parsed.is_object() ? parsed.find("ip") : parsed.end();
  if (!parsed.is_object() || ip == parsed.end() || !ip->is_string())
    return std::unexpected(std::string("IP address not found in test response"));
  return ip->get<std::string>();
}

// ---- support bundle -------------------------------------------------------

constexpr std::array<std::string_view, 19> kBundleSettings = {
    "supportModeEnabled",     "debugLoggingEnabled",   "addonSubtitleTraceEnabled", "hardwareAcceleration",
    "mpvParams",              "mpvQuality",            "useEventBasedReconnect",    "stallDetectionEnabled",
    "streamWatchdogSeconds",  "streamMaxRetries",      "timeshiftEnabled",          "timeshiftCacheBytes",
    "globalLiveTvUserAgent",  "popoutHwdecEnabled",    "popoutMpvParamsEnabled",    "popoutMpvParams",
    "socks5ProxyEnabled",     "socks5ProxyServer",     "logRetentionDays"};

// Changes only the bytes A to Z, so the result does not depend on the locale and the bytes of
// other UTF-8 characters stay intact.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The newest zelmo*.log (any case) of the application log folder.
std::optional<std::filesystem::path> newest_app_log() {
  auto folder = platform::app_log_folder();
  if (!folder) return std::nullopt;
  std::error_code error;
  std::filesystem::directory_iterator it(*folder, error);
  if (error) return std::nullopt;
  std::optional<std::filesystem::path> newest;
  std::filesystem::file_time_type newest_time;
  // A listing error midway ends the walk, and the newest file found so far is still returned.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string name = lower_ascii(it->path().filename().string());
    // "ZELMO-old.LOG" passes; a numbered copy such as "zelmo.log.2" does not, as it ends in ".2".
    if (!name.starts_with("zelmo") || !name.ends_with(".log")) continue;
    std::error_code time_error;
    auto time = it->last_write_time(time_error);
    if (time_error) continue;
    // newest_time has no meaning until newest is set, so the empty case is tested first. Of two
    // files with equal times, the one listed first stays.
    if (!newest || time > newest_time) {
      newest = it->path();
      newest_time = time;
    }
  }
  return newest;
}

std::string resolve_mpv_log_path() {
  // Without a path from the sidecar, mpv.log in the temp folder is assumed. The path is answered
  // whether or not a file is there.
  auto path = player::sidecar_log_path();
  std::filesystem::path file = path ? *path : platform::temp_folder() / "mpv.log";
  (void)platform::ensure_private_folder(file.parent_path());
  return file.string();
}

Json settings_snapshot(AppHandle& app) {
  Json snapshot = Json::object();
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return snapshot;
  // Only the listed names are copied, so a new setting stays out of the bundle until it is added
  // to kBundleSettings.
  for (std::string_view key : kBundleSettings) {
    std::optional<Json> value;
    try {
      value = store::read_setting(*stores, key);
    } catch (const std::exception&) {
      // One failed read drops what was gathered so far: the bundle shows an empty object, not a
      // partial set that could pass for complete.
      return Json::object();
    }
    if (!value) continue;
    // Free text such as the proxy server or the player parameters could contain a login, so
    // strings are redacted.
    snapshot[std::string(key)] =
        value->is_string() ? Json(base::redact_sensitive_value(value->get_ref<const std::string&>())) : *value;
  }
  return snapshot;
}

Json get_support_bundle(std::optional<std::uint64_t> max_lines, AppHandle& app) {
  // The count applies to each of the three logs separately, so the largest bundle can hold 60,000
  // log lines.
  std::size_t lines = support_bundle_line_count(max_lines);
  Json bundle = Json::object();  // nlohmann's object keeps its members in name order
  bundle["app_version"] = config::build_app_config().version;
  bundle["os"] = "linux";
  auto app_log = newest_app_log();
  bundle["app_log_path"] = app_log ? Json(base::redact_sensitive_value(app_log->string())) : Json(nullptr);
  bundle["app_log"] = base::redact_sensitive_text(app_log ? platform::read_text_tail_lines(*app_log, lines) : "");
  // The two player log paths stay unredacted in these locals because the files are opened through
  // them; what goes into the bundle is a redacted copy.
  std::string mpv_log = resolve_mpv_log_path();
  std::string previous = previous_player_log_path(mpv_log);
  bundle["mpv_log_path"] = base::redact_sensitive_value(mpv_log);
  bundle["mpv_log"] = base::redact_sensitive_text(platform::read_text_tail_lines(mpv_log, lines));
  bundle["previous_mpv_log_path"] = base::redact_sensitive_value(previous);
  bundle["previous_mpv_log"] = base::redact_sensitive_text(platform::read_text_tail_lines(previous, lines));
  Json args = Json::array();
  if (auto sidecar = app.states().try_get<player::SidecarState>())
    for (const auto& arg : sidecar->spawn_arguments()) args.push_back(base::redact_sensitive_value(arg));
  bundle["spawn_args"] = std::move(args);
  bundle["settings"] = settings_snapshot(app);
  return bundle;
}

// ---- database health ------------------------------------------------------

std::uint64_t file_size_or_zero(const std::filesystem::path& file) {
  std::error_code error;
  auto size = std::filesystem::file_size(file, error);
  // On failure file_size returns the largest value of its type, which would show as an enormous
  // file if the error were not checked.
  return error ? 0 : size;
}

// The members in the order the data settings read and show them.
commands::AnswerJson db_health() {
  using Answer = commands::AnswerJson;
  auto folder = platform::app_data_folder();
  // Without a data folder nothing could be opened: saying it opens would
  // hide the fault from the data settings.
  if (!folder)
    return Answer{{"db_size", 0}, {"wal_size", 0}, {"opens_ok", false}, {"error", "Failed to resolve data directory"}};
  auto database = *folder / "zelmo.db";
  std::uint64_t db_size = file_size_or_zero(database);
  // SQLite keeps recent writes in the WAL until a checkpoint, so the main file's size alone can
  // understate the data. Both sizes are taken before the check, since opening a database can
  // change these files.
  std::uint64_t wal_size = file_size_or_zero(*folder / "zelmo.db-wal");
  std::error_code error;
  // Size 0 can mean a missing file or an empty one. A missing file is normal before the first use
  // and is answered as healthy; an empty one goes on to the real check.
  if (db_size == 0 && !std::filesystem::exists(database, error))
    return Answer{{"db_size", 0}, {"wal_size", 0}, {"opens_ok", true}, {"error", nullptr}};
  auto checked = store::check_database_health(database);
  return Answer{{"db_size", db_size},
              {"wal_size", wal_size},
              {"opens_ok", checked.has_value()},
              {"error", checked ? Answer(nullptr) : Answer(checked.error())}};
}

}  // namespace

std::size_t support_bundle_line_count(std::optional<std::uint64_t> max_lines) {
  if (!max_lines) return 1200;
  // No value gives 1200 lines, 5 gives 100 and 1000000 gives 20000. Clamping comes before the
  // cast, so a huge request cannot be cut to an arbitrary number.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(*max_lines, 100, 20000));
}

std::string previous_player_log_path(std::string path) {
  // "mpv.log" becomes "mpv.1.log" and "mpv.log.old" does too, as everything from ".log" on is
  // replaced; "mpv.txt" has none and becomes "mpv.txt.1.log".
  auto at = path.find(".log");
  if (at == std::string::npos) return path + ".1.log";
  path.replace(at, std::string::npos, ".1.log");
  return path;
}

void register_utility_commands(commands::CommandTable& table) {
  using commands::AppArg;
  using commands::Arg;
  using commands::CommandKind;
  // Blocking, because reading the settings may load the store from its file and the keyring.
  table.add("update_proxy_settings", CommandKind::Blocking, update_proxy_settings, AppArg{});
  table.add("test_proxy_connection", commands::Transfer{commands::TransferLane{"proxy test", 1}}, test_proxy_connection,
            AppArg{});
  table.add("get_support_bundle", CommandKind::Blocking, get_support_bundle, Arg<std::optional<std::uint64_t>>{"maxLines"},
            AppArg{});
  table.add("db_health", CommandKind::Blocking, db_health);
  // The handler leaves its argument unused: the command is answered with an error while DvrState
  // is not managed, so reaching the body is itself the proof.
  table.add("health_check", CommandKind::Async,
            [](std::shared_ptr<dvr::DvrState>) {
              base::log_debug("[health_check] DVR state is active");
              return true;
            },
            commands::StateArg<dvr::DvrState>{});
}

}  // namespace zelmo::app
