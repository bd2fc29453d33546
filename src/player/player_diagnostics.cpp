/*
 * Answers diagnostic commands about the player: a filtered log, verbose logging, cache properties
 * and the option list the settings give. The log and verbose commands first ask is_sidecar_engine,
 * since the external engine logs to a file and takes IPC commands, while the embedded one is
 * reached through the shared MpvCoreState. Log lines from either source pass through
 * subtitle_log_lines and then redaction before they are returned. No state is kept here; the
 * commands work from the app handle they are given.
 */
#include "player/player_diagnostics.hpp"

#include <mpv/client.h>

#include <algorithm>
#include <array>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/redaction.hpp"
#include "base/support_redaction.hpp"
#include "platform/text_tail.hpp"
#include "player/mpv_core.hpp"
#include "platform/mpv_ipc.hpp"
#include "player/mpv_sidecar.hpp"
#include "player/player_commands.hpp"
#include "player/player_options.hpp"
#include "store/settings_store.hpp"

namespace zelmo::player {

using commands::AppHandle;
using Json = nlohmann::json;

namespace {

constexpr std::size_t kScanLines = 8000;
constexpr std::size_t kDefaultTail = 400;
constexpr std::size_t kMostSelected = 2000;
// Searched as plain substrings of a lower-cased line, so an entry with a capital letter would
// never match.
constexpr std::array<std::string_view, 11> kKeywords = {"sub", "sid",        "ass", "osd", "track",  "refresh",
                                                        "fontselect", "srt", "vtt", "subrip", "mov_text"};

// How many of the log's last lines are looked at for a tail of `tail`.
std::size_t scan_window(std::size_t tail) { return std::max(tail, kScanLines); }

// The last `count` lines of the player's log file, read from its end (the
// file reaches gigabytes); a byte that is not UTF-8 becomes U+FFFD.
std::vector<std::string> log_file_lines(const std::optional<std::filesystem::path>& path, std::size_t count) {
  std::vector<std::string> lines;
  if (!path) return lines;
  const std::string text = platform::read_text_tail_lines(*path, count);
  // Without this return, empty text would yield one empty line, because the loop stores a line
  // before it tests for the end.
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

Json get_log(std::optional<std::uint64_t> tail, AppHandle& app) {
  bool external = is_sidecar_engine(app) == PlayerEngine::Sidecar;
  std::vector<std::string> lines;
  std::string path = "libmpv (in-process)";
  if (external) {
    auto file = sidecar_log_path();
    // The tail can only widen the window: with none, or with 100, up to 8000 lines are read; with
    // 20000, up to 20000.
    lines = log_file_lines(file, scan_window(tail.value_or(kDefaultTail)));
    path = file ? file->string() : std::string();
  } else if (auto state = app.states().try_get<MpvCoreState>()) {
    lines = state->log()->lines();
  }
  // The support bundle's redaction, without the line feed it ends with.
  std::string log = base::redact_sensitive_text(subtitle_log_lines(lines, tail.value_or(kDefaultTail)));
  log.pop_back();
  return Json{{"log", std::move(log)},
              {"path", base::redact_sensitive_value(path)},
              {"filtered", true}};
}

std::expected<void, std::string> set_verbose_logging(bool enabled, AppHandle& app) {
  if (is_sidecar_engine(app) == PlayerEngine::Sidecar) {
    // The property takes module=level pairs, while the libmpv call below takes a bare level name.
    auto answer = sidecar_command(app, "set_property", Json::array({"msg-level", enabled ? "all=v" : "all=warn"}));
    if (!answer) return std::unexpected(answer.error());
    return {};
  }
  // With no core state or no instance yet, nothing changes and the command still succeeds.
  if (auto state = app.states().try_get<MpvCoreState>())
    if (auto instance = state->instance()) (void)mpv_request_log_messages(instance->get(), enabled ? "v" : "warn");
  return {};
}

Json cache_debug(AppHandle& app) {
  Json result = Json::object();
  for (const char* name : {"demuxer-max-back-bytes", "demuxer-max-bytes", "cache", "demuxer-cache-state"}) {
    auto value = get_player_property(app, name);
    // A property that cannot be read becomes null, so its key stays in the answer and the others
    // are still reported.
    result[name] = value ? *value : Json(nullptr);
  }
  base::log_debug("[MPV Debug] Cache settings: " + result.dump());
  return result;
}

Json params_debug(AppHandle& app) {
  // Stays empty without a store registry, or when the settings store cannot be opened.
  OptionList raw;
  if (auto stores = app.states().try_get<store::StoreRegistry>()) raw = build_mpv_args(*stores);
  // What an engine would start with: the rule of the page's options applied too.
  OptionList sanitized = engine_start_options(raw, {});
  Json result{{"raw_loaded", raw}, {"sanitized", sanitized}, {"dropped_count", raw.size() - sanitized.size()}};
  base::log_debug("[MPV Debug] Params debug: " + result.dump());
  return result;
}

}  // namespace

std::string subtitle_log_lines(const std::vector<std::string>& lines, std::size_t tail) {
  std::size_t window = scan_window(tail);
  // With 10000 lines and a tail of 400 the window is 8000, so the search starts at index 2000.
  std::size_t first = lines.size() > window ? lines.size() - window : 0;
  std::vector<const std::string*> selected;
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::string lower = base::ascii_lower(lines[i]);
    for (std::string_view keyword : kKeywords)
      if (lower.find(keyword) != std::string::npos) {
        selected.push_back(&lines[i]);
        // One keyword is enough; going on would add the same line again for each further match.
        break;
      }
  }
  // Drops the oldest matches: of 2500 selected lines the first 500 are skipped.
  std::size_t skip = selected.size() > kMostSelected ? selected.size() - kMostSelected : 0;
  std::string text;
  for (std::size_t i = skip; i < selected.size(); ++i) {
    // Separators stand only between lines, so the text does not gain a line feed at its end.
    if (i > skip) text += '\n';
    text += *selected[i];
  }
  return text;
}

void register_player_diagnostics(commands::CommandTable& table) {
  using commands::AppArg;
  using commands::Arg;
  constexpr auto kAsync = commands::CommandKind::Async;
  table.add("mpv_get_log", kAsync, get_log, Arg<std::optional<std::uint64_t>>{"tail"}, AppArg{});
  table.add("mpv_set_verbose_logging", kAsync, set_verbose_logging, Arg<bool>{"enabled"}, AppArg{});
  table.add("mpv_get_cache_debug", kAsync, cache_debug, AppArg{});
  table.add("mpv_get_params_debug", kAsync, params_debug, AppArg{});
}

}  // namespace zelmo::player
