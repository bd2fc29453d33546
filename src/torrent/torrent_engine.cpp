/*
 * Turns an info hash into a link that a TorrServer on this machine can stream. Preparing a stream
 * checks the hash, makes sure a server runs, adds the magnet, polls until the file list is known
 * and then picks a file. The slot tells a server started here from one found running, and only the
 * former is ever stopped. One mutex keeps starts apart, while a second guards the slot and the
 * child for short moments, so that a stop need not wait for a start to finish.
 */
#include "torrent/torrent_engine.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include "base/ascii_text.hpp"
#include "base/json_limits.hpp"
#include "base/log.hpp"
#include "config/test_endpoints.hpp"
#include "net/request.hpp"
#include "platform/listening_sockets.hpp"
#include "platform/program_search.hpp"

namespace zelmo::torrent {

namespace {

// Why the server started as `pid` must not be kept: its port listens on an
// address beyond this computer (or where it listens cannot be told).
std::optional<std::string> listens_beyond_loopback(pid_t pid, std::uint16_t port) {
  // Asked by pid, so only sockets of this process count, and of those only the ones on `port`.
  // When the list cannot be read the server is refused as well, since nothing then shows that it
  // stays on loopback.
  auto listening = platform::listening_tcp_addresses(pid);
  if (!listening)
    return std::string(kTorrServerUnchecked) + " (" + listening.error() + "); it was stopped";
  for (const auto& address : *listening)
    if (address.port == port && !address.loopback)
      return std::string(kTorrServerBeyondLoopback) + " (" + platform::endpoint_text(address) + "); it was stopped";
  return std::nullopt;
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A file list runs to a few thousand entries; anything far past that is not
// a TorrServer answer worth holding.
constexpr std::size_t kMaxAnswerBytes = 32 * 1024 * 1024;
// An echo is one short version text, so a stranger's long page on the port is given up early.
constexpr std::size_t kMaxEchoBytes = 4096;
constexpr std::array<std::string_view, 9> kVideoExtensions = {".mp4", ".mkv", ".avi", ".mov", ".m4v",
                                                              ".wmv", ".webm", ".ts",  ".m2ts"};

struct LocalAnswer {
  int status = 0;
  std::string body;
};

// One request to the local server, over in `limit` at the latest (connection,
// head and body together).
std::expected<LocalAnswer, std::string> exchange(platform::HttpClient& http, std::string method, std::string url,
                                                 std::optional<std::string> body, milliseconds limit,
                                                 std::size_t max_body = kMaxAnswerBytes) {
  // The callers pass what is left until a deadline, which may be zero or negative. That is
  // answered as a time-out without opening a connection.
  if (limit <= milliseconds(0)) return std::unexpected(std::string(platform::kHttpHeadTimedOut));
  // The server is on 127.0.0.1: no proxy, no redirects.
  const net::Network loopback = net::network_on(http, {}, platform::AddressPolicy{.allow_local_network = true});
  net::Request request{.method = std::move(method),
                       .url = std::move(url),
                       .user_agent = std::nullopt,
                       .connect_timeout = limit,
                       .head_timeout = limit,
                       .deadline = limit,
                       .max_redirections = 0};
  if (body) request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);
  auto started = net::start(loopback, std::move(request));
  if (!started) return std::unexpected(started.error());
  net::Transfer& transfer = **started;
  // A transfer cut off by its deadline fails with whatever error the read met. The flag tells that
  // case apart, so a time-out has the same text at whichever step it strikes.
  auto failure = [&](const std::string& reason) {
    return transfer.deadline_fired() ? std::string(platform::kHttpHeadTimedOut) : reason;
  };
  auto head = transfer.wait_head();
  if (!head) return std::unexpected(failure(head.error()));
  auto body_read = net::read_whole_body(transfer, max_body);
  if (body_read) return LocalAnswer{head->status, std::move(*body_read)};
  if (body_read.error().kind == net::BodyFailure::Kind::too_large)
    return std::unexpected("the answer is larger than " + std::to_string(max_body) + " bytes");
  return std::unexpected(failure(body_read.error().reason));
}

bool is_success(int status) { return status >= 200 && status <= 299; }

// The cast drops fractions: with 0.4 ms left this gives 0, which exchange() treats as already
// timed out. Past the deadline the result is negative.
milliseconds until(Clock::time_point deadline) {
  return std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
}

// A number the server left out or sent in another form counts as 0: -5, 1.5 and "12" all give 0.
// The sign is tested before the unsigned read, which would turn -5 into a huge value.
std::uint64_t unsigned_member(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return 0;
  if (!it->is_number_unsigned() && it->get<std::int64_t>() < 0) return 0;
  return it->get<std::uint64_t>();
}

TorrentFile file_of(const nlohmann::json& entry) {
  TorrentFile file;
  // An entry that is not an object still yields an empty file, so the list keeps its length and a
  // caller's file index keeps pointing at the same entry.
  if (!entry.is_object()) return file;
  auto text = entry.find("path");
  // "name" is read only when "path" is absent. A "path" that is not a string leaves the file
  // without a path.
  if (text == entry.end()) text = entry.find("name");
  if (text != entry.end() && text->is_string()) file.path = text->get<std::string>();
  file.length = unsigned_member(entry, "length");
  file.id = unsigned_member(entry, "id");
  return file;
}

std::optional<std::uint16_t> port_of_loopback_url(std::string_view url) {
  constexpr std::string_view kPrefix = "http://127.0.0.1:";
  if (!url.starts_with(kPrefix)) return std::nullopt;
  url.remove_prefix(kPrefix.size());
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(url.data(), url.data() + url.size(), port);
  if (error != std::errc() || end != url.data() + url.size() || port == 0) return std::nullopt;
  return port;
}

std::string magnet_body(std::string_view action, const std::string& hash) {
  nlohmann::ordered_json body;
  body["action"] = action;
  if (action == "add") {
    body["link"] = "magnet:?xt=urn:btih:" + hash;
    body["save_to_db"] = true;
  } else {
    body["hash"] = hash;
  }
  return body.dump();
}

}  // namespace

std::expected<std::string, std::string> normalize_info_hash(std::string_view info_hash) {
  auto all_of = [&](auto accepted) { return std::ranges::all_of(info_hash, accepted); };
  // Two spellings are taken: 40 hex digits, or 32 characters of base32, whose digits run from 2 to
  // 7. The result is only lower-cased, so a base32 hash stays base32. Both forms leave just
  // letters and digits, which lets the hash go into a magnet link and a query without escaping.
  bool hex = info_hash.size() == 40 && all_of([](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  bool base32 = info_hash.size() == 32 && all_of([](char c) {
                  char lower = base::ascii_lower(c);
                  return (lower >= 'a' && lower <= 'z') || (c >= '2' && c <= '7');
                });
  if (!hex && !base32) return std::unexpected(std::string(kInvalidInfoHash));
  return base::ascii_lower(info_hash);
}

bool is_video_file_name(std::string_view name) {
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return std::ranges::any_of(kVideoExtensions, [&](std::string_view extension) { return lower.ends_with(extension); });
}

std::string percent_encode_path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Works on bytes, so a UTF-8 "é" becomes "%C3%A9". The test against 0x80 keeps a locale whose
    // isalnum accepts high bytes from letting them through. A slash is escaped too, so the text
    // remains one segment.
    if (std::isalnum(byte) && byte < 0x80) {
      out += c;
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::optional<std::vector<TorrentFile>> file_list_of(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const nlohmann::json* list = nullptr;
  // Declared out here because `list` may point into it: it must live until the entries have been
  // copied below.
  nlohmann::json inner;
  // The list comes either directly as "file_stats" or inside "data", a string that itself holds
  // JSON. An array under "file_stats" wins even when it is empty, and "data" is then not looked
  // at. Text in "data" that does not parse counts as no list.
  if (auto stats = answer.find("file_stats"); stats != answer.end() && stats->is_array()) {
    list = &*stats;
  } else if (auto data = answer.find("data"); data != answer.end() && data->is_string()) {
    inner = base::parse_json(data->get_ref<const std::string&>(), {.max_bytes = kMaxAnswerBytes})
                .value_or(nlohmann::json());
    if (inner.is_object()) {
      auto server = inner.find("TorrServer");
      if (server != inner.end() && server->is_object()) {
        auto files = server->find("Files");
        if (files != server->end() && files->is_array()) list = &*files;
      }
    }
  }
  // An empty list means the same as none, so wait_for_files() goes on asking instead of handing on
  // a torrent without files.
  if (!list || list->empty()) return std::nullopt;
  std::vector<TorrentFile> files;
  files.reserve(list->size());
  for (const auto& entry : *list) files.push_back(file_of(entry));
  return files;
}

std::expected<ChosenFile, std::string> choose_file(const std::vector<TorrentFile>& files,
                                                   std::optional<std::uint64_t> file_index) {
  const TorrentFile* chosen = nullptr;
  std::uint64_t index = 0;
  if (file_index) {
    // The index is a position counted from 0: with three files, 2 is the last one accepted.
    if (*file_index >= files.size()) return std::unexpected(std::string(kFileIndexOutOfRange));
    chosen = &files[*file_index];
    index = *file_index;
  } else {
    // The largest video wins, and the later one on a tie: lengths 700, 1400 and 1400 choose the
    // third. A video without a length counts as 0 and can still be chosen when it is the only one.
    for (const TorrentFile& file : files)
      if (file.path && is_video_file_name(*file.path) && (!chosen || file.length >= chosen->length)) chosen = &file;
    if (!chosen) return std::unexpected(std::string(kNoVideoFile));
    index = chosen->id;
  }
  std::string name = "video.mp4";
  if (chosen->path) {
    // Only the last part is shown, split at either kind of slash: "Show/S01/e1.mkv" becomes
    // "e1.mkv".
    std::string_view path = *chosen->path;
    if (auto separator = path.find_last_of("/\\"); separator != std::string_view::npos)
      path.remove_prefix(separator + 1);
    name = path;
  }
  return ChosenFile{std::move(name), index};
}

std::string stream_url(std::string_view base_url, const ChosenFile& file, std::string_view info_hash) {
  // The name is escaped but the hash is not, so it must have passed normalize_info_hash() first.
  return std::string(base_url) + "/stream/" + percent_encode_path_segment(file.display_name) +
         "?link=" + std::string(info_hash) + "&index=" + std::to_string(file.index) + "&play";
}

bool is_torrserver_echo(std::string_view body) {
  // Its version text: "MatriX." and the release ("MatriX.135"), alone.
  constexpr std::string_view kFamily = "MatriX.";
  std::string_view version = base::trim_ascii_space(body);
  // The family name without a release is not enough, and the length limit together with the test
  // for blanks below refuses a longer text that merely begins the same way.
  if (!version.starts_with(kFamily) || version.size() == kFamily.size() || version.size() > 64) return false;
  return std::ranges::all_of(version, [](char c) { return c > ' ' && c < 0x7f; });
}

TorrentEngineSettings default_torrent_engine_settings() {
  TorrentEngineSettings settings;
  // An endpoint of any other form than a plain loopback address with a port is ignored, and the
  // port keeps its default.
  if (auto endpoint = config::test_endpoint(kTorrServerService))
    if (auto port = port_of_loopback_url(*endpoint)) settings.port = *port;
  const char* path = std::getenv("PATH");
  settings.search_path = path ? path : "";
  return settings;
}

TorrentEngine::TorrentEngine(TorrentEngineSettings settings) : settings_(std::move(settings)) {}

std::string TorrentEngine::base_url() const { return "http://127.0.0.1:" + std::to_string(settings_.port); }

std::optional<std::filesystem::path> TorrentEngine::locate_torrserver() const {
  // A shipped copy goes before one found in the search path.
  if (settings_.resource_folder) {
    for (std::string_view name : {"bin/TorrServer", "bin/torrserver"})
      if (auto path = *settings_.resource_folder / name; path_exists(path)) return path;
  }
  return platform::find_in_search_path("TorrServer", settings_.search_path);
}

bool TorrentEngine::answers_as_torrserver(platform::HttpClient& http) {
  auto echo = exchange(http, "GET", base_url() + "/echo", std::nullopt, settings_.request_timeout, kMaxEchoBytes);
  // A failed request, a status outside 2xx and a foreign text all mean no: the caller needs proof
  // that it is a TorrServer.
  return echo && is_success(echo->status) && is_torrserver_echo(echo->body);
}

std::expected<std::uint16_t, std::string> TorrentEngine::ensure_running(platform::HttpClient& http,
                                                                        const std::vector<std::string>& environment) {
  // Held for the whole start, including the wait for the port. A second caller then finds the
  // server owned and running instead of spawning another. stop() does not take this mutex, so it
  // can end a server that is still starting.
  std::lock_guard starting(start_mutex_);
  const std::uint16_t port = settings_.port;
  {
    std::lock_guard lock(slot_mutex_);
    // Only an owned server is taken as still there, because its child process can be asked. One
    // found running is probed again on each call, since its end would go unnoticed here.
    if (slot_ == Slot::Owned) {
      if (server_ && server_->running()) return port;
      // Ended by itself since: started again below.
      auto exit = server_ ? server_->wait_for(milliseconds(0)) : std::nullopt;
      base::log_warn("[engine] the torrent server started here has ended (" +
                     platform::describe_exit(exit.value_or(platform::ChildExit{})) + "); starting it again");
      server_.reset();
      slot_ = Slot::Unchecked;
    }
  }
  auto program = locate_torrserver();
  std::optional<HelperStart> start;
  if (program) start = HelperStart{*program, {"-p", std::to_string(port)}, std::nullopt, environment, port};
  // With a program at hand, a server left by an earlier run is ended first. Without one the port
  // is merely tested, so a TorrServer that already runs can be used even where none is installed.
  // The missing program becomes an error only once the port has proved free.
  if (!(start ? claim_helper_port(*start, settings_.stop_grace, settings_.say) : port_is_free(port))) {
    // Whatever listens must be a TorrServer before a torrent goes to it.
    bool torrserver = answers_as_torrserver(http);
    std::lock_guard lock(slot_mutex_);
    slot_ = torrserver ? Slot::External : Slot::Unchecked;
    if (!torrserver) return std::unexpected("port " + std::to_string(port) + " is used by another program");
    return port;
  }
  settings_.say("[engine] iniciando torrserver em " + (program ? program->string() : std::string("TorrServer")));
  if (!program) return std::unexpected("falha ao subir torrserver: " + std::generic_category().message(ENOENT));
  auto child = spawn_sidecar_process(*start, "torrserver");
  if (!child) return std::unexpected(child.error());
  {
    // Recorded before the server is ready, so that stop() can reach it during the wait below.
    std::lock_guard lock(slot_mutex_);
    slot_ = Slot::Owned;
    server_ = *child;
  }
  // Ready once it accepts a connection: bound is not yet listening, and a bind-test here could take the port from
  // the server in the moment it binds.
  for (int poll = 0; poll < settings_.start_polls; ++poll) {
    // A child that has already ended will never listen, so the remaining polls are not spent on
    // it.
    if (port_accepts(port) || !(*child)->running()) break;
    std::this_thread::sleep_for(settings_.start_poll_interval);
  }
  // Asked once more because the loop also ends when the child has died or the polls have run out,
  // and the server may have begun to listen during the last sleep.
  if (!port_accepts(port)) return std::unexpected("torrserver nao respondeu na " + std::to_string(port));
  // It is started with its port alone and may listen on every interface:
  // the desktop looks where it listens, and a server other devices could
  // reach is not kept.
  if (auto beyond = listens_beyond_loopback((*child)->pid(), port)) {
    settings_.say("[engine] " + *beyond);
    // Called with the slot mutex free, since stop() locks it itself.
    stop();
    return std::unexpected(*beyond);
  }
  return port;
}

std::expected<void, std::string> TorrentEngine::add(platform::HttpClient& http, const std::string& hash,
                                                    Clock::time_point deadline) {
  // Takes the shorter of the two limits: with 400 ms left until the deadline, a longer request
  // time-out is cut to 400 ms.
  auto answer = exchange(http, "POST", base_url() + "/torrents", magnet_body("add", hash),
                         std::min(settings_.request_timeout, until(deadline)));
  if (!answer) return std::unexpected("add: " + answer.error());
  if (!is_success(answer->status)) return std::unexpected("add: " + answer->body);
  return {};
}

std::expected<std::vector<TorrentFile>, std::string> TorrentEngine::wait_for_files(platform::HttpClient& http,
                                                                                   const std::string& hash) {
  const auto deadline = Clock::now() + settings_.metadata_deadline;
  int not_found = 0;
  while (Clock::now() < deadline) {
    auto answer = exchange(http, "POST", base_url() + "/torrents", magnet_body("get", hash),
                           std::min(settings_.request_timeout, until(deadline)));
    // A good answer without files means the metadata is still being fetched, so the loop goes on.
    // Requests that fail and other statuses are retried too. A good answer that is not JSON ends
    // the wait at once.
    if (answer && is_success(answer->status)) {
      auto decoded = base::parse_json(answer->body, {.max_bytes = kMaxAnswerBytes});
      if (!decoded) return std::unexpected(std::string(kDecodeErrorPrefix) + decoded.error().reason);
      if (auto files = file_list_of(*decoded)) return std::move(*files);
    } else if (answer && answer->status == 404 && ++not_found <= 3) {
      // The server does not know the torrent, so it is added again for the first three such
      // answers; from the fourth on the loop only waits. The outcome of the add is ignored because
      // the next round shows whether it helped.
      settings_.say("[engine] 404 no get -> re-add");
      (void)add(http, hash, deadline);
    }
    // Never sleeps past the deadline: with 300 ms left and a round of 1000 ms it sleeps 300. The
    // lower bound covers a deadline that passed during the request.
    std::this_thread::sleep_for(std::clamp(until(deadline), milliseconds(0), settings_.round_interval));
  }
  return std::unexpected(std::string(kMetadataTimedOut));
}

std::expected<PreparedTorrentStream, std::string> TorrentEngine::prepare(platform::HttpClient& http,
                                                                         const std::vector<std::string>& environment,
                                                                         std::string_view info_hash,
                                                                         std::optional<std::uint64_t> file_index) {
  // Checked first, so a malformed hash never causes a server to be started.
  auto hash = normalize_info_hash(info_hash);
  if (!hash) return std::unexpected(hash.error());
  if (auto running = ensure_running(http, environment); !running) return std::unexpected(running.error());
  // The add has its own request time-out; the wait's deadline starts after it.
  if (auto added = add(http, *hash, Clock::now() + settings_.request_timeout); !added)
    return std::unexpected(added.error());
  auto files = wait_for_files(http, *hash);
  if (!files) return std::unexpected(files.error());
  auto chosen = choose_file(*files, file_index);
  if (!chosen) return std::unexpected(chosen.error());
  return PreparedTorrentStream{stream_url(base_url(), *chosen, *hash), chosen->index};
}

void TorrentEngine::stop() {
  std::shared_ptr<platform::ChildProcess> server;
  {
    std::lock_guard lock(slot_mutex_);
    // The child is taken out under the lock but ended after it is released, because ending it may
    // last the whole grace time and would block everyone who needs the slot. A server found
    // running has no child here and is only forgotten.
    server = std::move(server_);
    server_.reset();
    slot_ = Slot::Unchecked;
  }
  if (server) stop_helper(*server, settings_.stop_grace);
}

}  // namespace zelmo::torrent
