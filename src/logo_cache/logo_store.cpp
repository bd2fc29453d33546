/*
 * Keeps logos on disk as files named by URL hash, with one SQLite row per URL for size, type,
 * fetch time and failures. A lookup tries the file first, then the backoff rule, and only then
 * downloads, writing the file before its row. Pruning and the statistics work from the rows, while
 * clearing goes by the names in the folder. Helpers open their own short connections, so calls
 * must not overlap. Hashes and extensions read back from the database are checked before they
 * become part of a path.
 */
#include "logo_cache/logo_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "base/ascii_text.hpp"
#include "base/base64.hpp"
#include "base/log.hpp"
#include "base/siphash.hpp"
#include "base/try.hpp"
#include "base/utf8.hpp"
#include "store/sqlite.hpp"

namespace zelmo::logo_cache {

namespace {

namespace fs = std::filesystem;
using store::sqlite::Connection;

// Runs at the start of each lookup and stats call, and of a prune that finds a database. IF NOT
// EXISTS leaves an existing table as it is, so a column added here would not reach databases
// already made. A file_size of 0 means that no logo is stored, and last_fetched stays NULL until a
// download succeeds.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS logo_cache_meta (
  url_hash TEXT PRIMARY KEY,
  original_url TEXT NOT NULL,
  etag TEXT,
  last_modified TEXT,
  last_fetched INTEGER,
  fail_count INTEGER NOT NULL DEFAULT 0,
  last_failed_at INTEGER,
  file_ext TEXT NOT NULL,
  file_size INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_logo_cache_last_fetched ON logo_cache_meta(last_fetched);
CREATE INDEX IF NOT EXISTS idx_logo_cache_last_failed ON logo_cache_meta(last_failed_at);
)sql";

std::expected<Connection, std::string> open_connection(const fs::path& path) {
  auto connection = Connection::open(path, Connection::OpenMode::Create);
  if (!connection) return std::unexpected(std::string("Failed to open logo cache SQLite database"));
  (void)connection->exec("PRAGMA journal_mode = WAL;");
  (void)connection->exec("PRAGMA busy_timeout = 5000;");
  return std::move(*connection);
}

std::string data_url(std::string_view ext, std::string_view bytes) {
  return "data:" + std::string(logo_mime_type(ext)) + ";base64," + base::to_base64(bytes);
}

// No value means the file could not be opened or read; an empty file gives an empty string.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Written beside the target and renamed over it, so that a reader never sees
// half a logo and a link in the target's place is replaced, not followed.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::path partial = path;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    // A failed write costs only the copy on disk: get_cached_logo still answers from the bytes in
    // memory, and a later lookup that finds no file downloads again.
    if (!out) return;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      return;
    }
  }
  // The rename waits until the block above has closed the stream, since bytes still in its buffer
  // would be missing under the final name.
  std::error_code ec;
  fs::rename(partial, path, ec);
  if (ec) fs::remove(partial, ec);
}

// Joins the parts without checking them, so a hash or extension that comes from the database must
// pass safe_hash or safe_ext first.
fs::path logo_file(const fs::path& folder, std::string_view hash, std::string_view ext) {
  return folder / (std::string(hash) + "." + std::string(ext));
}

// A stored extension names a file in the folder only when it is a plain word.
bool safe_ext(std::string_view ext) {
  return !ext.empty() && std::ranges::all_of(ext, [](char c) { return base::ascii_alnum(c); });
}

// A hash as logo_url_hash makes it: 16 lower-case hex digits. A stored hash
// of any other form (a "../" or a "/" in it) names no file of the cache.
bool safe_hash(std::string_view hash) {
  return hash.size() == 16 && std::ranges::all_of(hash, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A name the cache made itself: "<hash>.<ext>", or "<hash>.<ext>.part" left
// by a write that did not finish.
bool made_by_the_cache(std::string_view name) {
  // For "0123456789abcdef.png.part" the suffix goes first, then the first dot parts the 16 digits
  // from "png". "0123456789abcdef.part" is refused, as no dot is left, and
  // "0123456789abcdef.tar.gz" because "tar.gz" is no plain word.
  if (name.ends_with(".part")) name.remove_suffix(5);
  auto dot = name.find('.');
  return dot != std::string_view::npos && safe_hash(name.substr(0, dot)) && safe_ext(name.substr(dot + 1));
}

// Does nothing for a malformed hash or extension. Callers delete the row all the same, so such a
// row cannot come up at every prune.
void remove_file(const fs::path& folder, std::string_view hash, std::string_view ext) {
  if (!safe_hash(hash) || !safe_ext(ext)) return;
  std::error_code ignored;
  fs::remove(logo_file(folder, hash, ext), ignored);
}

void delete_row(const fs::path& database, std::string_view hash) {
  auto connection = open_connection(database);
  if (!connection) return;
  auto statement = connection->prepare("DELETE FROM logo_cache_meta WHERE url_hash = ?1");
  if (!statement || !statement->bind_text(1, hash)) return;
  (void)statement->run();
}

// Inserts the row or refreshes the one there. Setting fail_count back to 0 is what makes the count
// one of failures in a row.
void record_success(const fs::path& database, const std::string& hash, const std::string& url, std::int64_t now,
                    const std::string& ext, std::size_t size) {
  auto connection = open_connection(database);
  if (!connection) return;
  auto statement = connection->prepare(
      "INSERT INTO logo_cache_meta (url_hash, original_url, last_fetched, fail_count, last_failed_at, file_ext, "
      "file_size) VALUES (?1, ?2, ?3, 0, NULL, ?4, ?5) ON CONFLICT(url_hash) DO UPDATE SET "
      "last_fetched = excluded.last_fetched, fail_count = 0, last_failed_at = NULL, file_ext = excluded.file_ext, "
      "file_size = excluded.file_size");
  if (!statement) return;
  if (!statement->bind_text(1, hash) || !statement->bind_text(2, url) || !statement->bind_int64(3, now) ||
      !statement->bind_text(4, ext) || !statement->bind_int64(5, static_cast<std::int64_t>(size)))
    return;
  (void)statement->run();
}

// A first failure makes a row with count 1, size 0 and no fetch time, which the age rule of prune
// passes over. On an existing row only the count and the failure time change, so what it says
// about a stored file is kept.
void record_failure(const fs::path& database, const std::string& hash, const std::string& url, std::int64_t now,
                    const std::string& ext) {
  auto connection = open_connection(database);
  if (!connection) return;
  auto statement = connection->prepare(
      "INSERT INTO logo_cache_meta (url_hash, original_url, fail_count, last_failed_at, file_ext, file_size) "
      "VALUES (?1, ?2, 1, ?3, ?4, 0) ON CONFLICT(url_hash) DO UPDATE SET "
      "fail_count = logo_cache_meta.fail_count + 1, last_failed_at = excluded.last_failed_at");
  if (!statement) return;
  if (!statement->bind_text(1, hash) || !statement->bind_text(2, url) || !statement->bind_int64(3, now) ||
      !statement->bind_text(4, ext))
    return;
  (void)statement->run();
}

// One row as prune needs it; size stays 0 when the query selects only hash and extension.
struct StoredLogo {
  std::string hash;
  std::string ext;
  std::int64_t size = 0;
};

}  // namespace

std::string logo_url_hash(std::string_view url) {
  std::string bytes(url);
  // This byte is part of what is hashed. Leaving it out would change every hash, and lookups would
  // no longer find the rows and files already stored.
  bytes.push_back(static_cast<char>(0xff));
  std::array<char, 17> text{};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t value = base::siphash13(bytes);
  // Fills the digits from the right, lowest four bits first, and keeps leading zeros: 0x2a becomes
  // fourteen zeros and "2a". safe_hash relies on the fixed length of 16.
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xf];
    value >>= 4;
  }
  return std::string(text.data(), 16);
}

std::string logo_file_ext(std::string_view url) {
  // The first match in the order of these tests wins, wherever it stands in the URL:
  // "/logo.svg?alt=a.png" counts as "png". The downloaded bytes are not consulted.
  std::string lower = base::ascii_lower(url);
  if (lower.find(".png") != std::string::npos) return "png";
  if (lower.find(".jpg") != std::string::npos || lower.find(".jpeg") != std::string::npos) return "jpg";
  if (lower.find(".svg") != std::string::npos) return "svg";
  if (lower.find(".webp") != std::string::npos) return "webp";
  return "png";
}

// Any other extension is served as PNG, the same fallback that logo_file_ext uses.
std::string_view logo_mime_type(std::string_view ext) {
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "svg") return "image/svg+xml";
  return "image/png";
}

std::expected<void, std::string> LogoStore::init_schema() const {
  std::error_code ec;
  if (!fs::exists(folder_, ec)) {
    fs::create_directories(folder_, ec);
    if (ec) return std::unexpected(std::string("Failed to create logo cache directory"));
  }
  auto connection = ZELMO_TRY(open_connection(database_path()));
  if (!connection.exec(kSchema)) return std::unexpected(std::string("Failed to initialize logo cache SQLite schema"));
  return {};
}

std::expected<std::string, std::string> LogoStore::get_cached_logo(const std::string& url, std::int64_t now,
                                                                   const LogoFetch& fetch) const {
  // Trimming serves only this test. The URL is hashed and fetched untrimmed, so the same address
  // with a leading space is a separate entry.
  if (base::trim_unicode_space(url).empty()) return std::unexpected(std::string("Empty URL provided"));
  ZELMO_TRY(init_schema());
  const std::string hash = logo_url_hash(url);
  const std::string ext = logo_file_ext(url);

  {
    // The block closes this connection before the download starts, so no statement stays open
    // during the network wait or while the record functions open their own connections.
    auto connection = ZELMO_TRY(open_connection(database_path()));
    auto statement = ZELMO_TRY(connection.prepare(
        "SELECT file_ext, file_size, fail_count, last_failed_at FROM logo_cache_meta WHERE url_hash = ?1"));
    ZELMO_TRY(statement.bind_text(1, hash));
    if (ZELMO_TRY(statement.step())) {
      const std::string stored_ext = statement.column_text(0);
      const std::int64_t size = statement.column_int64(1);
      const std::int64_t fails = statement.column_int64(2);
      const bool failed_before = !statement.column_is_null(3);
      const std::int64_t failed_at = failed_before ? statement.column_int64(3) : 0;
      // A stored file is served before the failure count is looked at and whatever its age; only
      // prune makes logos expire.
      if (size != 0 && safe_ext(stored_ext)) {
        std::error_code ec;
        const fs::path file = logo_file(folder_, hash, stored_ext);
        // symlink_status does not follow links, so a link under this name is not read. The lookup
        // goes on as if no file were there.
        if (fs::is_regular_file(fs::symlink_status(file, ec)))
          if (auto bytes = read_file(file)) return data_url(stored_ext, *bytes);
      }
      // With a third failure at second 1000, calls are refused up to second 605799. At 605800 one
      // download is tried again, and if it fails, the count is 4 and the window starts anew.
      if (fails >= kDeadAfterFailures && failed_before && now - failed_at < kDeadWindowSeconds)
        return std::unexpected(std::string("Logo URL is marked dead in negative cache backoff window"));
    }
  }

  auto body = fetch(url);
  if (!body) {
    record_failure(database_path(), hash, url, now, ext);
    return std::unexpected(std::string("Failed to download logo from network"));
  }
  // File first, row second: a stop between the two leaves a file without a fresh row, which clear
  // still recognises by its name.
  write_file(logo_file(folder_, hash, ext), *body);
  record_success(database_path(), hash, url, now, ext, body->size());
  return data_url(ext, *body);
}

std::expected<LogoCacheStats, std::string> LogoStore::stats() const {
  ZELMO_TRY(init_schema());
  auto connection = ZELMO_TRY(open_connection(database_path()));
  LogoCacheStats stats;
  // The totals are those the rows record, not a measurement of the folder. If this query fails,
  // the answer is zeros and not an error.
  auto statement =
      connection.prepare("SELECT COUNT(*), COALESCE(SUM(file_size), 0) FROM logo_cache_meta WHERE file_size > 0");
  if (statement) {
    auto row = statement->step();
    if (row && *row) {
      stats.total_files = static_cast<std::uint64_t>(std::max<std::int64_t>(0, statement->column_int64(0)));
      stats.total_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, statement->column_int64(1)));
    }
  }
  return stats;
}

std::expected<void, std::string> LogoStore::prune(std::uint64_t max_bytes, std::uint32_t ttl_days,
                                                  std::int64_t now) const {
  std::error_code ec;
  // Without a database there is nothing to prune, and returning here avoids creating one.
  if (!fs::exists(database_path(), ec)) return {};
  ZELMO_TRY(init_schema());

  // Collects all rows before returning, so its connection is closed when the loops below delete
  // rows through connections of their own.
  auto select_logos = [&](std::string_view sql, auto bind) -> std::expected<std::vector<StoredLogo>, std::string> {
    auto connection = ZELMO_TRY(open_connection(database_path()));
    auto statement = ZELMO_TRY(connection.prepare(sql));
    ZELMO_TRY(bind(statement));
    std::vector<StoredLogo> logos;
    while (ZELMO_TRY(statement.step()))
      logos.push_back(StoredLogo{statement.column_text(0), statement.column_text(1),
                                 statement.column_count() > 2 ? statement.column_int64(2) : 0});
    return logos;
  };

  if (ttl_days > 0) {
    // With 30 days and now at 2600000 the cutoff is 8000: a logo fetched at 7999 goes, one fetched
    // at 8000 stays. The cast comes before the multiplication because the product would overflow
    // 32 bits from 49711 days on.
    const std::int64_t cutoff = now - static_cast<std::int64_t>(ttl_days) * 86400;
    auto old = select_logos(
        "SELECT url_hash, file_ext FROM logo_cache_meta WHERE last_fetched IS NOT NULL AND last_fetched < ?1",
        [cutoff](auto& statement) { return statement.bind_int64(1, cutoff); });
    if (!old) return std::unexpected(old.error());
    for (const StoredLogo& logo : *old) {
      remove_file(folder_, logo.hash, logo.ext);
      delete_row(database_path(), logo.hash);
    }
  }

  // Forgetting a dead URL lets it start again from zero failures. The limit is longer than the
  // backoff window, so this never cuts a backoff short. Errors are passed over, and the size rule
  // still runs.
  if (auto connection = open_connection(database_path())) {
    if (auto statement = connection->prepare(
            "DELETE FROM logo_cache_meta WHERE fail_count >= ?1 AND last_failed_at IS NOT NULL AND last_failed_at < ?2")) {
      if (statement->bind_int64(1, kDeadAfterFailures) && statement->bind_int64(2, now - kForgetDeadAfterSeconds))
        (void)statement->run();
    }
  }

  if (max_bytes == 0) return {};
  // Summed after the age rule has run, so logos it removed do not count against the limit.
  std::uint64_t total = 0;
  {
    auto connection = open_connection(database_path());
    if (!connection) return std::unexpected(connection.error());
    auto statement = connection->prepare("SELECT COALESCE(SUM(file_size), 0) FROM logo_cache_meta WHERE file_size > 0");
    if (!statement) return {};
    auto row = statement->step();
    if (!row || !*row) return {};
    total = static_cast<std::uint64_t>(std::max<std::int64_t>(0, statement->column_int64(0)));
  }
  if (total <= max_bytes) return {};
  auto logos = select_logos(
      "SELECT url_hash, file_ext, file_size FROM logo_cache_meta WHERE file_size > 0 ORDER BY last_fetched ASC",
      [](auto&) { return store::DbResult<void>{}; });
  if (!logos) return std::unexpected(logos.error());
  for (const StoredLogo& logo : *logos) {
    // With a limit of 60 and sizes 30, 20 and 50 from the oldest download on, the total falls from
    // 100 to 70 to 50, and the newest logo stays.
    if (total <= max_bytes) break;
    remove_file(folder_, logo.hash, logo.ext);
    delete_row(database_path(), logo.hash);
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, logo.size));
    // Stops at 0, because an unsigned total would wrap to a huge number and the loop would go on
    // deleting.
    total = size > total ? 0 : total - size;
  }
  return {};
}

std::expected<void, std::string> LogoStore::clear() const {
  std::error_code ec;
  if (fs::exists(folder_, ec)) {
    fs::directory_iterator listing(folder_, ec);
    if (ec) return std::unexpected(ec.message());
    for (; listing != fs::directory_iterator(); listing.increment(ec)) {
      if (ec) break;
      // symlink_status: a link is never followed, whatever it points at.
      // Only what the cache made goes: its logo files and its database.
      std::error_code kind_error;
      const std::string name = listing->path().filename().string();
      // Matching the database by the start of its name also takes the "-wal" and "-shm" files that
      // SQLite keeps beside it in WAL mode.
      if (!fs::is_regular_file(listing->symlink_status(kind_error)) ||
          !(made_by_the_cache(name) || name.starts_with(database_path().filename().string())))
        continue;
      std::error_code ignored;
      fs::remove(listing->path(), ignored);
    }
  }
  // Reached with the database still there only if the loop did not remove it; its rows are then
  // emptied in place. The test also keeps open_connection from creating a new file.
  if (fs::exists(database_path(), ec)) {
    if (auto connection = open_connection(database_path())) {
      (void)connection->exec("DELETE FROM logo_cache_meta;");
      (void)connection->exec("VACUUM;");
    }
  }
  base::log_info("[LogoCache] Cleared logo cache files and SQLite metadata");
  return {};
}

}  // namespace zelmo::logo_cache
