#pragma once
// The torrent engine: a torrent named by its info hash (and optionally a
// file position) becomes a plain HTTP URL on the local TorrServer. The engine
// makes sure a TorrServer listens on 127.0.0.1 (starting one when the port is
// free), adds the magnet link, waits for the file list, picks the file and
// builds the server's streaming URL. It downloads nothing itself.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.hpp"
#include "platform/http_client.hpp"
#include "torrent/helper_process.hpp"

namespace zelmo::torrent {

inline constexpr std::uint16_t kTorrServerPort = 8090;
// The name of the torrent server in ZELMO_TEST_ENDPOINTS; only the port of
// its address is used, the host is always 127.0.0.1.
inline constexpr std::string_view kTorrServerService = "torrserver";

inline constexpr std::string_view kInvalidInfoHash = "invalid info hash";
inline constexpr std::string_view kMetadataTimedOut = "metadata do torrent nao chegou em tempo";
inline constexpr std::string_view kNoVideoFile = "torrent sem arquivo de video";
inline constexpr std::string_view kFileIndexOutOfRange = "file index out of range";
inline constexpr std::string_view kDecodeErrorPrefix = "error decoding response body: ";
// A server started here that listens where other devices reach it is stopped
// at once, with the address it listened on.
inline constexpr std::string_view kTorrServerBeyondLoopback =
    "The torrent server listened on the network, not only on this computer";
inline constexpr std::string_view kTorrServerUnchecked = "Where the torrent server listens could not be checked";

// The answer of `torrent_engine_prepare`.
struct PreparedTorrentStream {
  std::string url;
  std::uint64_t file_index = 0;
  nlohmann::ordered_json to_json() const { return {{"url", url}, {"file_index", file_index}}; }
};

// One element of the server's file list, as far as it is read.
struct TorrentFile {
  std::optional<std::string> path;  // `path`, else `name`, when text
  std::uint64_t length = 0;
  std::uint64_t id = 0;
};

// The info hash as the magnet link and the URL carry it: 40 hexadecimal or
// 32 base32 characters, lower-cased; anything else is refused, since it goes
// into a query string unencoded.
std::expected<std::string, std::string> normalize_info_hash(std::string_view info_hash);

// True when `name`, lower-cased in full Unicode, ends with a video extension.
bool is_video_file_name(std::string_view name);

// Letters, digits and "-._~" stay; every other byte becomes "%XX".
std::string percent_encode_path_segment(std::string_view text);

// The file list of a get answer: `file_stats` when an array (empty: none
// yet), else the `TorrServer` -> `Files` array inside the JSON text `data`.
// Nothing while the server does not know the list.
std::optional<std::vector<TorrentFile>> file_list_of(const nlohmann::json& answer);

struct ChosenFile {
  std::string display_name;  // after the last "/" or "\"; "video.mp4" without a name
  std::uint64_t index = 0;
};
// `file_index` when given (its entry must exist); else the largest video
// file, the later one on a tie, indexed by its `id`.
std::expected<ChosenFile, std::string> choose_file(const std::vector<TorrentFile>& files,
                                                   std::optional<std::uint64_t> file_index);

std::string stream_url(std::string_view base_url, const ChosenFile& file, std::string_view info_hash);

// Whether an answer to GET /echo is TorrServer's own: its version text
// ("MatriX.<release>", blanks around it aside), not any server's page.
bool is_torrserver_echo(std::string_view body);

struct TorrentEngineSettings {
  std::uint16_t port = kTorrServerPort;
  std::optional<std::filesystem::path> resource_folder = torrent::resource_folder();
  std::string search_path;  // PATH, where a bare "TorrServer" is looked for
  LineSink say = print_line;
  int start_polls = 40;
  std::chrono::milliseconds start_poll_interval{250};
  // Each add, get and echo request; a request never outlives the deadline.
  std::chrono::milliseconds request_timeout{10000};
  std::chrono::milliseconds metadata_deadline{90000};
  std::chrono::milliseconds round_interval{2000};
  std::chrono::milliseconds stop_grace = kHelperStopGrace;
};

// The process's settings: port 8090 (or the test endpoint's port), this
// executable's folder and the process's PATH.
TorrentEngineSettings default_torrent_engine_settings();

// The engine and its `torrserver_slot`: nothing known, a server found on the
// port that answers as TorrServer (External), or one started here (Owned).
class TorrentEngine {
 public:
  explicit TorrentEngine(TorrentEngineSettings settings = default_torrent_engine_settings());
  ~TorrentEngine() { stop(); }

  std::string base_url() const;
  std::uint16_t port() const { return settings_.port; }

  // Answers the port once a TorrServer listens on it. `environment` is the
  // started server's.
  std::expected<std::uint16_t, std::string> ensure_running(platform::HttpClient& http,
                                                           const std::vector<std::string>& environment);
  std::expected<PreparedTorrentStream, std::string> prepare(platform::HttpClient& http,
                                                            const std::vector<std::string>& environment,
                                                            std::string_view info_hash,
                                                            std::optional<std::uint64_t> file_index);
  // Ends a server started here (SIGTERM, SIGKILL after the grace) and forgets
  // what was known; a server found running is left alone.
  void stop();

  // Where the server program is: bin/TorrServer or bin/torrserver in the
  // resource folder, else TorrServer in PATH; nothing when none exists.
  std::optional<std::filesystem::path> locate_torrserver() const;

 private:
  enum class Slot { Unchecked, External, Owned };
  bool answers_as_torrserver(platform::HttpClient& http);
  std::expected<void, std::string> add(platform::HttpClient& http, const std::string& hash,
                                       std::chrono::steady_clock::time_point deadline);
  std::expected<std::vector<TorrentFile>, std::string> wait_for_files(platform::HttpClient& http,
                                                                      const std::string& hash);

  TorrentEngineSettings settings_;
  // One start at a time: two first calls would both find the port free and
  // both start a server, and the slot could keep only one of them.
  std::mutex start_mutex_;
  std::mutex slot_mutex_;  // held only while the slot is read or written
  Slot slot_ = Slot::Unchecked;
  std::shared_ptr<platform::ChildProcess> server_;
};

}  // namespace zelmo::torrent
