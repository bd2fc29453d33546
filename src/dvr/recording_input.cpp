/*
 * Turns outside text into decisions for an ffmpeg run: whether a stream URL names a playlist or a
 * media file, which reconnect options a setting leads to, and which extra arguments a user may
 * add. The groups share no state and can be called in any order. Extra arguments pass two stages,
 * a split into words and then a check of each finished word, and one bad word refuses the whole
 * text.
 */
#include "dvr/recording_input.hpp"

#include <array>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"

namespace zelmo::dvr {

namespace {

// Tested in this order.
constexpr std::array<std::string_view, 15> kMediaExtensions = {
    ".ts", ".mp4", ".mkv", ".avi", ".mov", ".flv", ".mpg", ".mpeg",
    ".webm", ".m4v", ".m4s", ".aac", ".mp3", ".ogg", ".wav"};

// Options whose values the recorder sets itself.
constexpr std::array<std::string_view, 7> kManagedOptions = {"-i", "-y", "-n", "-t", "-to", "-stats", "-progress"};

// The option stays empty because such a refusal concerns the text as a whole, not one argument.
ExtraArgsRefusal malformed(std::string message) {
  return ExtraArgsRefusal{ExtraArgsRefusal::Kind::malformed, {}, std::move(message)};
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An argument that ffmpeg would take as an input or output of its own.
bool looks_like_path_or_link(std::string_view argument) {
  if (argument.starts_with("http://") || argument.starts_with("https://")) return true;
  if (argument.starts_with("/") || argument.starts_with("\\")) return true;
  if (argument.starts_with("./") || argument.starts_with("../") || argument.starts_with(".\\")) return true;
  // Three characters are needed before the indexes are read, so "C:" alone is no path. "C:/a.ts"
  // and "C:\a.ts" match, while a stream specifier such as "0:v" or "a:0" does not.
  return argument.size() >= 3 && ascii_letter(argument[0]) && argument[1] == ':' &&
         (argument[2] == '/' || argument[2] == '\\');
}

}  // namespace

std::string_view to_text(StreamEvidence evidence) {
  switch (evidence) {
    case StreamEvidence::url_extension: return "url-extension";
    case StreamEvidence::content_type: return "content-type";
    case StreamEvidence::playlist_header: return "playlist-header";
    case StreamEvidence::not_http: return "not-http";
    case StreamEvidence::probe_failed: return "probe-failed";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new one is left out.
  return "probe-failed";
}

std::optional<StreamKind> classify_stream_url(std::string_view url) {
  const std::string lowered = base::ascii_lower(url.substr(0, url.find_first_of("?#")));
  const std::string_view path = lowered;
  // Tested before the endings: "/live.m3u8/1.ts" counts as HLS although it ends in ".ts".
  if (path.find(".m3u8") != std::string_view::npos)
    return StreamKind{"path contains .m3u8", 0, true, StreamEvidence::url_extension};
  for (auto extension : kMediaExtensions)
    if (path.ends_with(extension))
      return StreamKind{"path ends with " + std::string(extension), 0, false, StreamEvidence::url_extension};
  return std::nullopt;
}

std::string describe_stream_kind(const StreamKind& kind) {
  std::string detail = kind.evidence;
  if (kind.probe_ms != 0) {
    if (!detail.empty()) detail += ", ";
    detail += std::to_string(kind.probe_ms) + "ms";
  }
  std::string line = std::string(kind.is_hls ? "hls" : "direct") + " via " + std::string(to_text(kind.kind));
  if (!detail.empty()) line += " (" + detail + ")";
  return line;
}

std::string_view to_text(ReconnectStrategy strategy) {
  switch (strategy) {
    case ReconnectStrategy::aggressive: return "aggressive";
    case ReconnectStrategy::off: return "off";
    case ReconnectStrategy::auto_: return "auto";
  }
  return "auto";
}

ReconnectStrategy parse_reconnect_strategy(std::string_view text) {
  const std::string word = base::ascii_lower(base::trim_unicode_space(text));
  if (word == "on" || word == "always" || word == "aggressive") return ReconnectStrategy::aggressive;
  if (word == "off" || word == "none" || word == "disabled") return ReconnectStrategy::off;
  return ReconnectStrategy::auto_;
}

std::vector<std::string> reconnect_flags(ReconnectStrategy strategy, bool is_hls, bool catch_up,
                                         int delay_max_seconds) {
  if (strategy == ReconnectStrategy::off) return {};
  std::vector<std::string> flags = {"-reconnect", "1", "-reconnect_delay_max", std::to_string(delay_max_seconds),
                                    "-reconnect_on_network_error", "1"};
  if (catch_up) return flags;
  flags.insert(flags.end(), {"-reconnect_streamed", "1"});
  // Only the pair auto and HLS goes without this option; aggressive adds it to HLS too. A live HLS
  // input under auto thus gets four options, eight strings in all.
  if (!(strategy == ReconnectStrategy::auto_ && is_hls)) flags.insert(flags.end(), {"-reconnect_at_eof", "1"});
  return flags;
}

std::string_view to_text(ExtraArgsRefusal::Kind kind) {
  switch (kind) {
    case ExtraArgsRefusal::Kind::rejected: return "rejected";
    case ExtraArgsRefusal::Kind::path_or_url: return "pathOrUrl";
    case ExtraArgsRefusal::Kind::malformed: return "malformed";
  }
  return "malformed";
}

std::expected<std::vector<std::string>, ExtraArgsRefusal> split_extra_args(std::string_view text) {
  text = base::trim_unicode_space(text);
  if (text.empty()) return std::vector<std::string>{};
  if (text.size() > kMaxExtraArgsBytes)
    return std::unexpected(malformed("more than " + std::to_string(kMaxExtraArgsBytes) + " characters"));

  std::vector<std::string> arguments;
  std::string current;
  char quote = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Tested before the quote state, so a line break inside quotes is refused as well.
    if (c == '\n' || c == '\r') return std::unexpected(malformed("line breaks are not allowed"));
    if (quote != 0) {
      if (c != quote) current += c;
      else quote = 0;
      ++i;
      continue;
    }
    // A quote mark does not start or end an argument, it only changes how blanks are read: a"b c"d
    // gives the one argument ab cd.
    if (c == '"' || c == '\'') {
      quote = c;
      ++i;
      continue;
    }
    if (std::size_t blank = base::unicode_space_length(bytes + i, text.size() - i)) {
      // An empty `current` is not stored, so a run of blanks adds no empty arguments. The clear is
      // needed because a moved-from string has unspecified content.
      if (!current.empty()) arguments.push_back(std::move(current));
      current.clear();
      i += blank;
      continue;
    }
    current += c;
    ++i;
  }
  if (quote != 0) return std::unexpected(malformed("unbalanced quote"));
  if (!current.empty()) arguments.push_back(std::move(current));
  if (arguments.size() > kMaxExtraArgs)
    return std::unexpected(malformed("more than " + std::to_string(kMaxExtraArgs) + " arguments"));

  for (const auto& argument : arguments) {
    // The name ends at the first "=", so "-T=60" is compared as "-t". The comparison takes the
    // whole name, which lets "-tune" through although it begins with "-t".
    const std::string name = base::ascii_lower(std::string_view(argument).substr(0, argument.find('=')));
    for (auto managed : kManagedOptions)
      if (name == managed)
        return std::unexpected(ExtraArgsRefusal{ExtraArgsRefusal::Kind::rejected, name, name + " is managed by the app"});
    if (looks_like_path_or_link(argument))
      return std::unexpected(ExtraArgsRefusal{
          ExtraArgsRefusal::Kind::path_or_url, argument,
          argument + " looks like a file or URL; quote it and pass it as the value of a flag"});
  }
  return arguments;
}

std::vector<std::string> split_recorder_extra_args(std::string_view setting, std::string_view text) {
  auto arguments = split_extra_args(text);
  if (arguments) return std::move(*arguments);
  base::log_error("[DVR Recorder] Ignoring " + std::string(setting) + " from settings: " + arguments.error().message);
  return {};
}

}  // namespace zelmo::dvr
