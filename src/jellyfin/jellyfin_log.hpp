#pragma once
// jellyfin.log: the embedded client's console lines (sent by its hook in
// batches) and the desktop's own lines about the embed, apart from the
// application's logs, in the application's log folder. Nothing is written
// while debug logging is off. Above 10,485,760 bytes the file becomes
// jellyfin.log.bak before the next append. Every line goes through the one
// redactor, and one lock keeps the size check, rotation and write of one
// append from interleaving with another's. Callable from any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "jellyfin/jellyfin_embed_state.hpp"

namespace zelmo::jellyfin {

inline constexpr std::uintmax_t kJellyfinLogLimit = 10'485'760;
// What one batch of the hook may write: the hook keeps at most 500 lines,
// and a line past 8 KiB is cut.
inline constexpr std::size_t kMaxBatchLines = 500;
inline constexpr std::size_t kMaxLineBytes = 8 * 1024;

std::expected<std::filesystem::path, std::string> jellyfin_log_folder();

// Appends `text` (a line feed added when it does not end in one), with
// rotation; failures are dropped.
void append_jellyfin_log_lines(const JellyfinEmbedState& state, std::string_view text);

// "[2025-03-01 09:05:03.007] [BRIDGE] [INFO] message" in local time.
std::string bridge_line(std::string_view level, std::string_view message);
void format_jellyfin_log_line(const JellyfinEmbedState& state, std::string_view level, std::string_view message);

// The batch as one text, a line feed after each line: the last 500 lines,
// each cut to 8 KiB, with line breaks inside a line made blanks so that a
// page cannot write a line of the desktop's.
std::string join_log_batch(const std::vector<std::string>& lines);

// The commands' work.
std::expected<void, std::string> clear_jellyfin_log(const JellyfinEmbedState& state);
std::expected<void, std::string> open_jellyfin_log_file();
std::expected<void, std::string> open_jellyfin_log_folder();

}  // namespace zelmo::jellyfin
