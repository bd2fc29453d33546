#pragma once
// The last lines of a log file. Player logs reach gigabytes, so the file is
// read backwards in 64 KiB blocks only until enough lines are in hand, and a
// stray invalid byte costs one character (U+FFFD), not the whole tail.

#include <cstddef>
#include <filesystem>
#include <string>

namespace zelmo::platform {

// The last `count` lines of the file joined with "\n", without a final line
// feed. A line ends at "\n" (a "\r" right before it belongs to the break); a
// final line feed starts no further line. A missing or unreadable file gives
// "".
std::string read_text_tail_lines(const std::filesystem::path& file, std::size_t count);

}  // namespace zelmo::platform
