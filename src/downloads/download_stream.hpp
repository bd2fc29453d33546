#pragma once
// The transfer of one download into its working file. An HLS link goes to
// yt-dlp when it can be found, else to ffmpeg; every other link is fetched
// by HTTP (libcurl). Each engine sends a "downloading" event at most every
// 500 ms, stops at once on a pause or a cancel, and answers what it ended
// with. Only http and https links are fetched, and a user agent that could
// end a header line is refused, by every engine. An HTTP transfer that the
// network breaks off keeps the part written (a resumable failure); an ffmpeg
// pause keeps nothing a resume could go on from (its outcome is not
// resumable and reports no progress).
//
// `download_stream` blocks its thread until the transfer ends: run it on the
// runtime's pool (a child program dies with the thread that started it).

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "downloads/download_records.hpp"
#include "net/network.hpp"
#include "net/user_agent.hpp"

namespace zelmo::commands {
class AppHandle;
}

namespace zelmo::downloads {

inline constexpr std::string_view kDefaultDownloadUserAgent = net::kDefaultUserAgent;
inline constexpr std::chrono::milliseconds kDownloadEventInterval{500};
inline constexpr std::chrono::seconds kDownloadConnectTimeout{30};
// A body that brings less than a byte a second for this long has failed.
inline constexpr std::chrono::seconds kDownloadStallTimeout{60};
inline constexpr std::string_view kUnsupportedDownloadScheme = "Unsupported download URL scheme";

// The link names an HLS playlist (plain, case-sensitive substring tests);
// the working file of such a download saved as MKV is a ".temp.ts" file.
bool is_hls_link(std::string_view url);

// What the engines need from the application, apart so that tests can hand
// in their own.
struct DownloadSetup {
  // Sends one "downloading" event; a failure is the sender's to swallow.
  std::function<void(const DownloadProgress&)> emit;
  std::function<std::optional<std::filesystem::path>()> find_ytdlp;
  std::function<std::expected<std::filesystem::path, std::string>()> find_ffmpeg;
  // The HTTP engine's way out; its proxy is also the programs' environment.
  net::Network network;

  // The application's: events to every window on `download:event`, the
  // system's locators, the shared HTTP client, the proxy in force and the
  // user's local-network setting.
  static DownloadSetup of_app(const commands::AppHandle& app);
};

struct DownloadJob {
  std::string id;
  std::string title;
  std::string url;
  std::filesystem::path working_file;
  std::optional<std::string> user_agent;
  std::optional<std::uint64_t> duration_secs;
  bool resume = false;
};

DownloadOutcome download_stream(const DownloadSetup& setup, const DownloadJob& job, DownloadControlReceiver& control);

}  // namespace zelmo::downloads
