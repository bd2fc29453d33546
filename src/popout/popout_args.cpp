/*
 * Turns free text of mpv options into the argument list of the pop-out player and names the socket
 * it is steered through. An open cuts the text with split_mpv_param_lines, passes the lines to
 * inject_popout_defaults and gives the result to popout_arguments, which puts the socket and fixed
 * options first. popout_params_debug takes the stored text through the same cutting and filtering,
 * but leaves the defaults out and starts nothing. The functions keep no state between calls.
 */
#include "popout/popout_args.hpp"

#include <algorithm>
#include <array>

#include "base/log.hpp"
#include "base/mpv_args.hpp"
#include "base/player_option_rule.hpp"

namespace zelmo::popout {

using Json = nlohmann::json;

namespace {

// The white space of Unicode beyond ASCII, as UTF-8, that a line pasted from
// a web page or a document may carry at its ends.
constexpr std::array<std::string_view, 18> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE3\x80\x80"};

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Takes blanks off one at a time and starts over until a full pass removes nothing, because ASCII
// and wide blanks may alternate: a tab, a no-break space and a blank before "--mute" go in three
// steps.
std::string_view trim(std::string_view text) {
  bool changed = true;
  while (changed && !text.empty()) {
    changed = false;
    if (ascii_space(text.front())) {
      text.remove_prefix(1);
      changed = true;
      continue;
    }
    if (ascii_space(text.back())) {
      text.remove_suffix(1);
      changed = true;
      continue;
    }
    for (std::string_view space : kWideSpaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        changed = true;
      } else if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        changed = true;
      }
    }
  }
  return text;
}

bool any_names(const OptionList& lines, std::string_view name) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return base::names_option(line, name); });
}

}  // namespace

OptionList split_mpv_param_lines(std::string_view text) {
  OptionList lines;
  while (true) {
    auto end = text.find('\n');
    // After the last line feed `end` is npos and substr takes the rest, so a final line without a
    // break counts too: "--a\r\n\n#b\n--c" gives "--a" and "--c".
    std::string_view line = trim(text.substr(0, end));
    if (!line.empty() && !line.starts_with('#')) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool popout_hwdec_enabled(const std::optional<Json>& stored) {
  // A missing setting, null, 0 or the text "false" all leave decoding on.
  return !(stored && stored->is_boolean() && !stored->get<bool>());
}

OptionList inject_popout_defaults(OptionList lines, bool hwdec_enabled) {
  bool explicit_hwdec = any_names(lines, "hwdec");
  bool explicit_vo = any_names(lines, "vo");
  if (explicit_hwdec) {
    base::log_debug("[Popout MPV] User custom parameters contain explicit hwdec flag; skipping auto-injection");
  } else if (hwdec_enabled) {
    base::log_debug("[Popout MPV] Auto-injecting default --hwdec=auto");
    lines.insert(lines.begin(), "--hwdec=auto");
  } else {
    base::log_debug("[Popout MPV] Auto-injecting --hwdec=no (disabled in settings)");
    lines.insert(lines.begin(), "--hwdec=no");
  }
  // Inserted last and so first in line: an empty list becomes "--vo=gpu", "--hwdec=auto". A user's
  // own hwdec does not hold this back, but decoding switched off in the settings does.
  if (!explicit_vo && hwdec_enabled) {
    base::log_debug("[Popout MPV] Auto-injecting default --vo=gpu");
    lines.insert(lines.begin(), "--vo=gpu");
  }
  return base::filter_mpv_args(std::move(lines));
}

OptionList popout_arguments(const std::filesystem::path& socket, bool always_on_top, const OptionList& user) {
  OptionList list = {"--input-ipc-server=" + socket.string()};
  // Idle mode keeps mpv alive with no file on its command line; the forced window gives
  // popout_open something to find before a stream is loaded.
  for (const char* fixed : {"--title=ZELMO_POPOUT", "--force-window=immediate", "--idle=yes", "--keep-open=yes",
                            "--cache=yes", "--volume=100", "--mute=no", "--no-border"})
    list.emplace_back(fixed);
  if (always_on_top) list.emplace_back("--ontop");
  list.insert(list.end(), user.begin(), user.end());
  return list;
}

std::filesystem::path popout_socket_path(const std::filesystem::path& folder, long pid,
                                         std::chrono::system_clock::time_point now) {
  // Held at 0 or above, so that a clock set before 1970 puts no minus sign into the name; pid 4242
  // at 1500 ms gives "mpv-popout-4242-1500.sock".
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return folder / ("mpv-popout-" + std::to_string(pid) + "-" + std::to_string(std::max<long long>(ms, 0)) + ".sock");
}

Json popout_params_debug(const std::optional<Json>& settings) {
  bool enabled = false;
  std::string text;
  if (settings && settings->is_object()) {
    if (auto found = settings->find("popoutMpvParamsEnabled"); found != settings->end() && found->is_boolean())
      enabled = found->get<bool>();
    if (auto found = settings->find("popoutMpvParams"); found != settings->end() && found->is_string())
      text = found->get<std::string>();
  }
  OptionList raw = split_mpv_param_lines(text);
  // The lines as the open takes them: a line the page may not set refuses
  // the open, and is shown as dropped.
  OptionList sanitized =
      enabled ? base::keep_page_allowed_entries(base::filter_mpv_args(raw), "[Popout Debug]") : OptionList{};
  // Sizes are unsigned, so the subtraction runs only when lines were dropped: 5 raw and 3 kept
  // give 2. While disabled the count is 0, though the raw lines are still listed.
  std::size_t dropped = enabled && raw.size() > sanitized.size() ? raw.size() - sanitized.size() : 0;
  Json result{{"enabled", enabled}, {"raw_loaded", raw}, {"sanitized", sanitized}, {"dropped_count", dropped}};
  base::log_debug("[Popout Debug] Params debug: " + result.dump());
  return result;
}

}  // namespace zelmo::popout
