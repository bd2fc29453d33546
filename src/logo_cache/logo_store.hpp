#pragma once
// The desktop's copy of channel logos: image files named by the hash of
// their URL in one folder, with `logo_cache.db` beside them remembering when
// each URL was fetched and how often it failed, so that a URL that keeps
// failing is left alone for a week. The page gets logos back as data URLs
// and never touches the files.
//
// Every call opens the connections it needs and closes them again; callers
// run one call at a time (the commands serialise on the state's strand).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zelmo::logo_cache {

// Failures in a row after which a URL is not asked for again for a while.
inline constexpr std::int64_t kDeadAfterFailures = 3;
// How long a dead URL is left alone, counted from its last failure.
inline constexpr std::int64_t kDeadWindowSeconds = 604800;
// Dead rows whose last failure is older than this are forgotten by a prune.
inline constexpr std::int64_t kForgetDeadAfterSeconds = 2592000;
// The largest logo body kept; a larger answer counts as a failed download.
inline constexpr std::size_t kMaxLogoBytes = 5 * 1024 * 1024;

// SipHash-1-3 with a zero key over the URL's bytes and one 0xFF byte, as 16
// lower-case hex digits; the URL is hashed exactly as given.
std::string logo_url_hash(std::string_view url);
// The image type the URL names anywhere in it ("png" when none).
std::string logo_file_ext(std::string_view url);
std::string_view logo_mime_type(std::string_view ext);

struct LogoCacheStats {
  std::uint64_t total_files = 0;
  std::uint64_t total_bytes = 0;
};

// Downloads a logo body; any error (refused, status outside 2xx, too large,
// too slow) counts the same.
using LogoFetch = std::function<std::expected<std::string, std::string>(const std::string& url)>;

class LogoStore {
 public:
  explicit LogoStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path database_path() const { return folder_ / "logo_cache.db"; }

  // The logo as "data:<mime>;base64,...", from disk or freshly downloaded.
  std::expected<std::string, std::string> get_cached_logo(const std::string& url, std::int64_t now,
                                                          const LogoFetch& fetch) const;
  std::expected<LogoCacheStats, std::string> stats() const;
  // `max_bytes` 0: no size limit; `ttl_days` 0: no age limit. A row whose
  // hash or extension is not of the form the cache writes is forgotten
  // without touching any file.
  std::expected<void, std::string> prune(std::uint64_t max_bytes, std::uint32_t ttl_days, std::int64_t now) const;
  // Removes what the cache made in its folder: the logo files (regular files
  // named "<hash>.<ext>") and its database, never following a link or
  // entering a subfolder; anything else there stays.
  std::expected<void, std::string> clear() const;

 private:
  std::expected<void, std::string> init_schema() const;

  std::filesystem::path folder_;
};

}  // namespace zelmo::logo_cache
