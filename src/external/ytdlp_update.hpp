#pragma once
// Which yt-dlp the downloads use, and replacing it with the newest release.
// The update always installs the user copy in the data folder
// (platform::kUserYtdlpPath), which the one locator prefers; a system copy
// such as /usr/bin/yt-dlp is never touched. The release asset "yt-dlp" is a
// python3 program, so without python3 there is nothing to update to.
//
// A download is trusted only after its SHA-256 matches the release's
// SHA2-256SUMS and it answers "--version"; it then replaces the user copy by
// one rename(2) from a synced file in the same folder, so the old program
// stays whole until the new one is there. The digest it verified is recorded
// beside the copy (platform/installed_program.hpp); that copy runs, here and
// through the locator, only while its bytes still match.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "net/network.hpp"

namespace zelmo::external {

inline constexpr std::string_view kYtdlpApiService = "ytdlp_api";
inline constexpr std::string_view kYtdlpDownloadService = "ytdlp_download";
inline constexpr std::string_view kYtdlpApiBase = "https://api.github.com";
inline constexpr std::string_view kYtdlpDownloadBase = "https://github.com";
inline constexpr std::string_view kReleasePath = "/repos/yt-dlp/yt-dlp/releases/latest";
inline constexpr std::string_view kAssetPath = "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp";
inline constexpr std::string_view kDigestsPath = "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS";
inline constexpr std::string_view kFailedToRun = "Downloaded yt-dlp failed to run; keeping the current version";

struct YtDlpInfo {
  bool found = false;
  std::optional<std::string> path;
  std::optional<std::string> version;
  nlohmann::ordered_json to_json() const;
};

struct YtDlpUpdateStatus {
  std::string status;  // "upToDate", "updated" or "notSupported"
  std::optional<std::string> path;
  std::optional<std::string> version;
  std::optional<std::string> latest_version;
  std::optional<std::string> message;
  nlohmann::ordered_json to_json() const;
};

// What `program --version` prints on stdout, trimmed; nothing when it cannot
// start, exits other than 0, prints nothing, or runs longer than `limit`
// (it is killed then).
std::optional<std::string> probe_tool_version(const std::filesystem::path& program,
                                              std::chrono::milliseconds limit = std::chrono::seconds(15));

// The located program (platform::find_ytdlp_binary) and its version.
YtDlpInfo ytdlp_info(const std::optional<std::filesystem::path>& located);

struct YtDlpUpdateSetup {
  // The release site is on the internet; this machine is reached only where
  // the user allows sources here, as for any other address.
  net::Network network;
  // The application's data folder; none: the update has nowhere to go.
  std::optional<std::filesystem::path> data_folder;
  std::string api_base = std::string(kYtdlpApiBase);
  std::string download_base = std::string(kYtdlpDownloadBase);
  // Where python3 is looked for ($PATH).
  std::string search_path;
  // Reported with "notSupported": the program the downloads use meanwhile.
  std::optional<std::filesystem::path> located;
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(15);
  std::chrono::milliseconds query_limit = std::chrono::seconds(60);
  std::chrono::milliseconds download_limit = std::chrono::minutes(5);
  std::chrono::milliseconds probe_limit = std::chrono::seconds(15);
};

// Calls run one at a time (process-wide), so two never share the download.
std::expected<YtDlpUpdateStatus, std::string> update_ytdlp(const YtDlpUpdateSetup& setup);

}  // namespace zelmo::external
