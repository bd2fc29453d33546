#pragma once
// The database-health check: opens the library file on a connection of its
// own (outside the pool, so it tells whether the file opens at all) and runs
// one query. Runs on a detached thread; the caller waits at most 4 seconds.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zelmo::store {

// The check itself, blocking: success, or the error text.
std::expected<void, std::string> db_health_connection_check(const std::filesystem::path& database_file);

// Runs the check on a detached thread and waits for it at most `limit`;
// "Timed out opening database (large WAL recovery?)" when it takes longer
// (the thread finishes on its own and its late result is dropped).
std::expected<void, std::string> check_database_health(const std::filesystem::path& database_file,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(4));

// Whether the library file is there but damaged (its header overwritten, cut
// short, pages zeroed): SQLite's reason, or nothing for a sound file, a
// missing one, or one that cannot be checked now (locked, not readable).
// Reads the whole file, on a read-only connection of its own that changes
// nothing in it; for a file that already failed to open as the library.
std::optional<std::string> library_damage(const std::filesystem::path& database_file);

}  // namespace zelmo::store
