#include "platform/output_lines.hpp"

#include <algorithm>

namespace zelmo::platform {

OutputLines::OutputLines(LineEnd ends, std::function<void(std::string_view)> on_line, std::size_t max_line_bytes)
    : ends_(ends), on_line_(std::move(on_line)), max_line_bytes_(max_line_bytes) {}

void OutputLines::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto end = ends_ == LineEnd::return_or_line_feed ? bytes.find_first_of("\r\n") : bytes.find('\n');
    const auto part = bytes.substr(0, end);
    line_.append(part.substr(0, max_line_bytes_ - std::min(max_line_bytes_, line_.size())));
    if (end == std::string_view::npos) return;
    line_ended(true);
    bytes.remove_prefix(end + 1);
  }
}

void OutputLines::finish() { line_ended(false); }

void OutputLines::line_ended(bool by_break) {
  std::string_view line = line_;
  if (ends_ == LineEnd::line_feed && line.ends_with('\r')) line.remove_suffix(1);
  // Raw lines keep their empty ones; only a last line must hold something.
  const bool handed_on = ends_ == LineEnd::raw_line_feed ? by_break || !line.empty() : !line.empty();
  if (handed_on && on_line_) on_line_(line);
  line_.clear();
}

}  // namespace zelmo::platform
