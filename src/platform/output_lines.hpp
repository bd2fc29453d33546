#pragma once
// Lines cut out of a program's output as its bytes arrive. A program may
// print one endless line without a line end, so no line is held whole: the
// first `max_line_bytes` bytes of a longer line are kept, the rest up to its
// end is dropped, and the line is handed on, cut, when its end comes (or at
// `finish`).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zelmo::platform {

enum class LineEnd {
  // "\n" ends a line; each is handed on as it came ("\r" and empty lines too).
  raw_line_feed,
  // "\n" ends a line and a "\r" before it belongs to the break; empty lines
  // are passed over.
  line_feed,
  // "\r" or "\n" ends a line (ffmpeg ends its progress lines with a carriage
  // return); empty lines are passed over.
  return_or_line_feed,
};

class OutputLines {
 public:
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;

  OutputLines(LineEnd ends, std::function<void(std::string_view line)> on_line,
              std::size_t max_line_bytes = kMaxLineBytes);

  void feed(std::string_view bytes);
  // Hands on a last line that had no line end.
  void finish();

 private:
  void line_ended(bool by_break);

  LineEnd ends_;
  std::function<void(std::string_view)> on_line_;
  std::size_t max_line_bytes_;
  std::string line_;
};

}  // namespace zelmo::platform
