/*
 * Turns lines printed by yt-dlp and ffmpeg into optional numbers by searching for fixed markers.
 * Each call works on its own line and keeps no state. Fields of a yt-dlp line are looked up
 * independently, so one that does not parse leaves the others intact. Sizes and speeds go through
 * one unit parser, which ends in a clamp to 64 bits. ffmpeg's status lines are handed to the
 * platform's parser, while its duration line is split here.
 */
#include "downloads/progress_lines.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/ascii_text.hpp"
#include "platform/ffmpeg_progress.hpp"

namespace zelmo::downloads {

namespace {

// A finite decimal number filling all of `text`; JSON has no room for
// infinities or NaN, so yt-dlp's "inf%" counts as no number.
std::optional<double> decimal(std::string_view text) {
  double value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::uint64_t saturate(double value) {
  // Written as a negated test so that NaN gives 0 too, along with negative numbers.
  if (!(value > 0)) return 0;
  // The literal rounds to 2^64 as a double. Casting that or more to 64 bits is undefined, so it is
  // caught before the cast.
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

std::string_view first_word(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && base::ascii_space(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !base::ascii_space(text[end])) ++end;
  return text.substr(start, end - start);
}

// A word like "752.73KiB" (or "2.00MiB/s" with `suffix` "/s") in bytes.
std::optional<std::uint64_t> sized(std::string_view word, std::string_view suffix) {
  if (!word.ends_with(suffix)) return std::nullopt;
  word.remove_suffix(suffix.size());
  double factor = 1;
  // The longer units go first because all of them end in "B": "752.73KiB" taken as plain bytes
  // would leave "752.73Ki", which is no number. With its own factor it gives 752.73 * 1024 =
  // 770795.52, cut to 770795.
  if (word.ends_with("GiB")) {
    factor = 1073741824.0;
    word.remove_suffix(3);
  } else if (word.ends_with("MiB")) {
    factor = 1048576.0;
    word.remove_suffix(3);
  } else if (word.ends_with("KiB")) {
    factor = 1024.0;
    word.remove_suffix(3);
  } else if (word.ends_with("B")) {
    word.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  auto number = decimal(word);
  if (!number) return std::nullopt;
  return saturate(*number * factor);
}

}  // namespace

YtdlpProgress parse_ytdlp_progress_line(std::string_view line) {
  YtdlpProgress progress;
  auto marker = line.find("[download]");
  if (marker == std::string_view::npos) return progress;
  std::string_view text = line.substr(marker + std::string_view("[download]").size());

  if (auto percent = text.find('%'); percent != std::string_view::npos) {
    // The number is the last word before the percent sign, so other words may stand between the
    // marker and it.
    std::string_view before = base::trim_ascii_space(text.substr(0, percent));
    std::size_t space = before.size();
    while (space > 0 && !base::ascii_space(before[space - 1])) --space;
    progress.percent = decimal(before.substr(space));
  }

  if (auto of = text.find("of "); of != std::string_view::npos) {
    std::string_view rest = text.substr(of + 3);
    std::string_view word = first_word(rest);
    // The tilde of an estimated size may stand apart ("~ 10.00MiB") or touch the number
    // ("~10.00MiB"). A lone one is skipped here, a touching one is stripped below.
    if (word == "~") {
      std::string_view second = first_word(rest.substr(rest.find('~') + 1));
      if (!second.empty()) word = second;
    }
    while (word.starts_with('~')) word.remove_prefix(1);
    progress.total_bytes = sized(base::trim_ascii_space(word), "");
  }

  if (auto at = text.find("at "); at != std::string_view::npos)
    progress.speed_bytes = sized(first_word(text.substr(at + 3)), "/s");
  return progress;
}

FfmpegLineProgress parse_ffmpeg_progress_line(std::string_view line) {
  auto progress = platform::parse_ffmpeg_progress(line);
  return {progress.seconds, progress.bytes};
}

std::optional<double> parse_ffmpeg_duration_line(std::string_view line) {
  auto at = line.find("Duration: ");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view text = line.substr(at + std::string_view("Duration: ").size());
  // Without a comma, find gives npos and substr keeps the whole rest.
  text = base::trim_ascii_space(text.substr(0, text.find(',')));
  double parts[3];
  std::size_t count = 0;
  while (true) {
    auto colon = text.find(':');
    // Tested before the store, so a fourth field ends the parse instead of writing past the array.
    if (count == 3) return std::nullopt;
    auto number = decimal(text.substr(0, colon));
    if (!number) return std::nullopt;
    parts[count++] = *number;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (count != 3) return std::nullopt;
  // "00:01:30.50" gives 0 * 3600 + 1 * 60 + 30.5 = 90.5. A text such as "N/A" has already failed
  // in decimal.
  double seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
  if (!(seconds > 0)) return std::nullopt;
  return seconds;
}

}  // namespace zelmo::downloads
