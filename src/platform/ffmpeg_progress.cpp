/*
 * Turns ffmpeg's error output, fed in chunks of any size, into live progress figures, log lines
 * and a short tail. feed and finish note the time and pass the bytes to the line splitter, which
 * calls line_ended for each line. There the line is parsed, the shared cells are updated and the
 * text is logged and kept. continue_from sets the offsets added to the reports that follow it.
 */
#include "platform/ffmpeg_progress.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "base/utf8.hpp"

namespace zelmo::platform {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The white-space-free word after `key`, leading white space skipped.
std::optional<std::string_view> word_after(std::string_view line, std::string_view key) {
  // The key matches anywhere, so "size=" is also found in the "Lsize=" of ffmpeg's closing report.
  // The result is a view into the line, empty when nothing follows the key.
  auto at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  auto rest = line.substr(at + key.size());
  std::size_t start = 0;
  while (start < rest.size() && is_space(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !is_space(rest[end])) ++end;
  return rest.substr(start, end - start);
}

std::optional<double> parse_number(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters make the text no number, so ffmpeg's "N/A" gives nothing.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Invalid sequences become U+FFFD, so that the log and the tail hold text.
std::string as_utf8(std::string_view bytes) {
  if (base::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = base::utf8_sequence_length(p + i, bytes.size() - i);
    // Only one byte is skipped, so decoding picks up again at the next valid sequence and each bad
    // byte gets its own replacement.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::uint64_t clamp_rate(double rate) {
  // Written as a negation so that NaN also gives 0; the bound below keeps the cast in range, since
  // converting a larger double is undefined.
  if (!(rate > 0)) return 0;
  if (rate >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rate);
}

}  // namespace

FfmpegProgress parse_ffmpeg_progress(std::string_view line) {
  FfmpegProgress progress;
  if (auto time = word_after(line, "time=")) {
    std::string_view parts[3];
    std::size_t count = 0;
    std::string_view rest = *time;
    bool too_many = false;
    while (true) {
      auto colon = rest.find(':');
      // Checked before the store below, so a fourth part cannot be written past the array; such a
      // time is dropped whole.
      if (count == 3) {
        too_many = true;
        break;
      }
      parts[count++] = rest.substr(0, colon);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!too_many && count == 3) {
      auto h = parse_number(parts[0]), m = parse_number(parts[1]), s = parse_number(parts[2]);
      // "01:02:03.50" gives 3600 + 120 + 3.5 = 3723.5 seconds.
      if (h && m && s) progress.seconds = *h * 3600 + *m * 60 + *s;
    }
  }
  if (auto size = word_after(line, "size=")) {
    std::string digits = base::keep_ascii_digits(*size);
    std::uint64_t kib = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), kib);
    // "2048kB" becomes 2097152 bytes; a count whose product would overflow is left out.
    if (!digits.empty() && error == std::errc() && kib <= std::numeric_limits<std::uint64_t>::max() / 1024)
      progress.bytes = kib * 1024;
  }
  return progress;
}

// The last logged report is dated an hour back so that the first one is logged at once.
FfmpegStderrReader::FfmpegStderrReader(std::shared_ptr<ProgressCells> cells, std::int64_t recording_id,
                                       Clock::time_point now)
    : cells_(std::move(cells)),
      recording_id_(recording_id),
      lines_(LineEnd::return_or_line_feed, [this](std::string_view line) { line_ended(line); }, kTailBytes),
      now_(now),
      sampled_at_(now),
      logged_report_at_(now - std::chrono::hours(1)) {}

void FfmpegStderrReader::feed(std::string_view bytes, Clock::time_point now) {
  // Set before the splitter runs, because line_ended takes its time from here; all lines of one
  // chunk share it.
  now_ = now;
  lines_.feed(bytes);
}

void FfmpegStderrReader::finish(Clock::time_point now) {
  now_ = now;
  lines_.finish();
}

void FfmpegStderrReader::continue_from(double seconds, std::uint64_t bytes) {
  base_seconds_ = seconds;
  base_bytes_ = bytes;
  // Without this the first speed sample would count the earlier parts' bytes as just received.
  last_bytes_ = bytes;
  cells_->seconds.store(seconds);
  cells_->bytes.store(bytes);
}

void FfmpegStderrReader::line_ended(std::string_view raw) {
  const Clock::time_point now = now_;
  std::string line = as_utf8(raw);
  auto progress = parse_ffmpeg_progress(line);
  if (progress.seconds) {
    cells_->seconds.store(base_seconds_ + *progress.seconds);
    // Compared without the base, as ffmpeg itself counts; a repeated time leaves the span's end
    // where it was.
    if (*progress.seconds > last_seconds_) {
      if (!advance_) advance_ = Advance{.first = now, .last = now};
      advance_->last = now;
      last_seconds_ = *progress.seconds;
    }
  }
  if (progress.bytes) {
    // The addend is capped at the room left above the base, so the sum stops at the maximum
    // instead of wrapping.
    const std::uint64_t bytes = base_bytes_ + std::min(*progress.bytes, ~std::uint64_t{0} - base_bytes_);
    cells_->bytes.store(bytes);
    double elapsed = std::chrono::duration<double>(now - sampled_at_).count();
    // A sample needs half a second and some growth: 1 MiB in 0.5 s gives 2097152 bytes per second.
    // Without growth the last speed stands until five seconds have passed, then drops to 0.
    if (elapsed >= 0.5 && bytes > last_bytes_) {
      cells_->speed.store(clamp_rate(static_cast<double>(bytes - last_bytes_) / elapsed));
      last_bytes_ = bytes;
      sampled_at_ = now;
    } else if (elapsed >= 5.0) {
      cells_->speed.store(0);
      sampled_at_ = now;
    }
  }
  bool report = progress.seconds || progress.bytes;
  // A report comes every half second for hours: at debug level, and one in
  // each ten seconds is enough to follow a recording there.
  if (!report || now - logged_report_at_ >= std::chrono::seconds(10)) {
    std::string text = "[FFmpeg #" + std::to_string(recording_id_) + "] " + base::redact_urls_in_text(line);
    if (report) {
      base::log_debug(text);
      logged_report_at_ = now;
    } else {
      base::log_info(text);
    }
  }
  // Kept as read; tail() redacts what it gives out.
  tail_bytes_ += line.size() + 1;
  // The line's size is counted before this move, which may leave the string empty.
  tail_.push_back(std::move(line));
  // The byte bound spares the newest line, so the tail still holds something when that line alone
  // exceeds it.
  while (tail_.size() > kTailLines || (tail_bytes_ > kTailBytes && tail_.size() > 1)) {
    tail_bytes_ -= tail_.front().size() + 1;
    tail_.pop_front();
  }
}

std::string FfmpegStderrReader::tail() const {
  std::string text;
  text.reserve(tail_bytes_);
  for (const auto& line : tail_) text.append(line).append("\n");
  return base::redact_urls_in_text(text);
}

}  // namespace zelmo::platform
