#include "dvr/recording_files.hpp"

#include <ctime>
#include <system_error>

#include "base/utf8.hpp"
#include "dvr/dvr_statements.hpp"

namespace zelmo::dvr {

namespace {

// 19 bytes of time stamp and at most 80 characters: with 4-byte characters a
// stem reaches 340 bytes. 180 leaves room for "_<n>" and ".ts" under 200.
constexpr std::size_t kMaxStemBytes = 180;

bool is_replaced(char32_t c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
  }
}

char32_t decode(const unsigned char* p, std::size_t n) {
  if (n == 1) return p[0];
  char32_t c = p[0] & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
  return c;
}

}  // namespace

std::string recording_time_stamp(std::int64_t unix_seconds) {
  std::tm parts{};
  auto seconds = static_cast<std::time_t>(unix_seconds);
  if (static_cast<std::int64_t>(seconds) != unix_seconds || !gmtime_r(&seconds, &parts)) return "unknown";
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &parts) == 0) return "unknown";
  return text;
}

std::string recording_name_part(std::string_view text, std::size_t max_chars) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < max_chars; ++chars) {
    std::size_t n = base::utf8_sequence_length(p + i, text.size() - i);
    if (n == 0 || is_replaced(decode(p + i, n))) {
      out += '_';
      i += n == 0 ? 1 : n;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

RecordingFileName recording_file_name(const store::DvrDatabase& database, const std::filesystem::path& folder,
                                      const DvrSchedule& schedule, std::string_view display_name) {
  std::string stem = recording_time_stamp(schedule.scheduled_start) + "_" + recording_name_part(display_name, 30) +
                     "_" + recording_name_part(schedule.program_title, 50);
  if (stem.size() > kMaxStemBytes) {
    std::size_t cut = kMaxStemBytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  for (std::uint64_t n = 0;; ++n) {
    std::string candidate = n == 0 ? stem + ".ts" : stem + "_" + std::to_string(n) + ".ts";
    auto full = folder / candidate;
    auto listed = recording_path_exists(database, full.string());
    if (listed && *listed) continue;
    std::error_code error;
    if (std::filesystem::symlink_status(full, error).type() != std::filesystem::file_type::not_found && !error)
      continue;
    return {candidate, full};
  }
}

}  // namespace zelmo::dvr
