/*
 * Looks up the newest yt-dlp release, downloads it beside the user copy, checks it and puts it in
 * place. Network reads go through start_get and read_body, which share one deadline per transfer;
 * fetch_text collects small answers in memory, while the program itself is streamed to a temporary
 * file and hashed on the way. A failure before the rename removes the temporary file if one was
 * made and leaves the installed copy as it was. A mutex keeps updates in this process from
 * overlapping, as they all use the same temporary name.
 */
#include "external/ytdlp_update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>

#include "base/json_limits.hpp"
#include "base/log.hpp"
#include "base/redaction.hpp"
#include "net/request.hpp"
#include "platform/installed_program.hpp"
#include "platform/program_search.hpp"
#include "platform/tool_runner.hpp"

namespace zelmo::external {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A version text is a line; anything past this is not one.
constexpr std::size_t kMostVersionBytes = 64 * 1024;
// The release answer and the digest list are a few KiB.
constexpr std::size_t kMostMetadataBytes = 1024 * 1024;
// The program is a few MiB; a body far larger is not it.
constexpr std::size_t kMostProgramBytes = 256 * 1024 * 1024;
constexpr std::size_t kReadPiece = 256 * 1024;
constexpr std::string_view kAssetName = "yt-dlp";
constexpr std::string_view kVerificationFailed = "Downloaded yt-dlp failed verification: ";

// Cuts blanks from both ends and keeps those inside: for " 1.2\n" first is 1 and last is 3, so 3
// characters from index 1 give "1.2". Text made only of blanks becomes an empty string.
std::string trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::string errno_text(int error) { return std::strerror(error); }

std::optional<std::string> path_text(const std::optional<fs::path>& path) {
  return path ? std::optional(path->string()) : std::nullopt;
}

using Sink = std::function<std::expected<void, std::string>(std::string_view)>;

// A GET whose head must come by `deadline`; the body is then held to the
// same time (`read_body`).
std::expected<std::shared_ptr<net::Transfer>, std::string> start_get(const YtDlpUpdateSetup& setup,
                                                                     const std::string& url,
                                                                     Clock::time_point deadline) {
  // Tested before the request is built, so a setup without an engine gives a plain error text.
  if (!setup.network.http) return std::unexpected(std::string("no HTTP engine"));
  return net::start(
      setup.network,
      net::Request{.url = url,
                   .user_agent = "zelmo",
                   .connect_timeout = setup.connect_timeout,
                   .head_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())});
}

// The whole body into `sink`, at most `most` bytes, before `deadline`.
std::expected<std::size_t, std::string> read_body(net::Transfer& transfer, Clock::time_point deadline, std::size_t most,
                                                  const Sink& sink) {
  // The deadline is a point in time, so whatever the head used up is gone: with a limit of 5
  // minutes and a head that took 1, the body has 4 left.
  transfer.set_deadline(deadline);
  std::optional<std::string> refused;
  auto read = net::read_body_into(
      transfer, most,
      [&sink, &refused](std::string_view piece) {
        // The callback can only answer with a verdict, so the sink's own error is kept in
        // `refused` and returned after the read has ended.
        auto taken = sink(piece);
        if (taken) return net::ChunkVerdict::more;
        refused = std::move(taken.error());
        return net::ChunkVerdict::stop;
      },
      kReadPiece);
  // Comes before the read result, because a stop asked for by the sink must be reported with the
  // sink's reason and not as a transfer failure.
  if (refused) return std::unexpected(std::move(*refused));
  if (read) return static_cast<std::size_t>(*read);
  if (read.error().kind == net::BodyFailure::Kind::too_large)
    return std::unexpected("the answer is larger than " + std::to_string(most) + " bytes");
  // Asked before the general reason is used, so that running out of time gets its own wording.
  if (transfer.deadline_fired()) return std::unexpected(std::string("the transfer took too long"));
  return std::unexpected(base::redact_secrets(read.error().reason));
}

// A small answer as text; any status outside 2xx is a failure.
std::expected<std::string, std::string> fetch_text(const YtDlpUpdateSetup& setup, const std::string& url) {
  // One limit covers both head and body, since the same deadline is passed to start_get and
  // read_body.
  auto deadline = Clock::now() + setup.query_limit;
  auto started = start_get(setup, url, deadline);
  if (!started) return std::unexpected(started.error());
  std::shared_ptr<net::Transfer> transfer = *started;
  auto head = transfer->wait_head();
  if (!head) return std::unexpected(base::redact_secrets(head.error()));
  if (head->status < 200 || head->status > 299) {
    // The body of a refused answer is of no use, so the transfer is ended here instead of being
    // read out.
    transfer->cancel();
    return std::unexpected("HTTP " + std::to_string(head->status) + " " + head->status_text);
  }
  std::string body;
  auto read = read_body(*transfer, deadline, kMostMetadataBytes, [&body](std::string_view piece) {
    body += piece;
    return std::expected<void, std::string>{};
  });
  if (!read) return std::unexpected(read.error());
  return body;
}

// Every failure is logged and becomes nullopt, not an error: update_ytdlp can go on without a tag,
// it only loses the chance to answer "upToDate".
std::optional<std::string> latest_tag(const YtDlpUpdateSetup& setup) {
  auto body = fetch_text(setup, setup.api_base + std::string(kReleasePath));
  if (!body) {
    base::log_info("[yt-dlp] Could not read the latest release: " + body.error());
    return std::nullopt;
  }
  auto read = base::parse_json(*body, {.max_bytes = kMostMetadataBytes});
  if (!read) {
    // Text that is not JSON is reported like an answer without a tag; a refusal of another kind
    // also gets its reason in the log.
    const bool bound = read.error().kind != base::JsonRefusal::Kind::malformed;
    base::log_info("[yt-dlp] The latest release names no tag" + (bound ? ": " + read.error().reason : ""));
    return std::nullopt;
  }
  const nlohmann::json& parsed = *read;
  // The order matters: contains is meaningful only on an object, and operator[] on a const json
  // must not be given a key that is absent.
  if (!parsed.is_object() || !parsed.contains("tag_name") || !parsed["tag_name"].is_string()) {
    base::log_info("[yt-dlp] The latest release names no tag");
    return std::nullopt;
  }
  return parsed["tag_name"].get<std::string>();
}

// The digest SHA2-256SUMS gives `name` ("<hex>  <name>", or "*<name>" for a
// binary-mode line), lower-cased.
std::optional<std::string> listed_digest(std::string_view sums, std::string_view name) {
  while (!sums.empty()) {
    auto end = sums.find('\n');
    // Without a newline `end` is npos and substr takes the whole rest, so a last line with no line
    // break is still read; `sums` then becomes empty and ends the loop.
    std::string line = trimmed(sums.substr(0, end));
    sums = end == std::string_view::npos ? std::string_view() : sums.substr(end + 1);
    auto space = line.find_first_of(" \t");
    if (space == std::string::npos) continue;
    std::string digest = line.substr(0, space);
    // Trimming what follows the first blank removes the second separator too, so "<hex>  yt-dlp"
    // and "<hex> *yt-dlp" both end up as "yt-dlp" once the star is gone.
    std::string listed = trimmed(std::string_view(line).substr(space));
    if (listed.starts_with('*')) listed.erase(0, 1);
    // The whole name has to match, so an entry such as "yt-dlp.exe" is passed over. A SHA-256
    // digest in hex has 64 characters; a line with another length is skipped and the search goes
    // on.
    if (listed != name || digest.size() != 64) continue;
    // Only A to F change, for example 'C' - 'A' + 'a' is 'c'; the caller compares digests as plain
    // strings.
    for (char& c : digest) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    return digest;
  }
  return std::nullopt;
}

// The error_code overload does not throw for a file system error, and the code is dropped so that
// the caller's own failure text is the one reported.
void remove_quietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// The rename is durable only once the folder's entry is on disk too.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// A static inside the function is built on first use, and the language makes that first use safe
// from several threads.
std::mutex& update_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// Missing values are written as null, so the three keys are present in every answer.
nlohmann::ordered_json YtDlpInfo::to_json() const {
  return {{"found", found}, {"path", path ? nlohmann::ordered_json(*path) : nullptr},
          {"version", version ? nlohmann::ordered_json(*version) : nullptr}};
}

nlohmann::ordered_json YtDlpUpdateStatus::to_json() const {
  auto text = [](const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  return {{"status", status},
          {"path", text(path)},
          {"version", text(version)},
          {"latestVersion", text(latest_version)},
          {"message", text(message)}};
}

// Returns nullopt for every kind of failure; only the timeout is logged, since it would otherwise
// look like an ordinary refusal after a long wait.
std::optional<std::string> probe_tool_version(const fs::path& program, std::chrono::milliseconds limit) {
  auto run = platform::run_tool({.program = program,
                                 .args = {"--version"},
                                 .kept_output = platform::KeptBytes::first(kMostVersionBytes),
                                 .die_with_parent = false},
                                limit);
  if (!run) return std::nullopt;
  if (run->kind == platform::ToolEnd::Kind::timed_out) {
    base::log_warn("[yt-dlp] " + program.string() + " --version gave no answer in time; killed");
    return std::nullopt;
  }
  if (!run->exited_zero()) return std::nullopt;
  std::string text = trimmed(run->output);
  if (text.empty()) return std::nullopt;
  return text;
}

// `found` tells only that a program was located: it stays true with an empty version when the
// probe gets no answer. This waits for the program to run, up to the default limit of the probe.
YtDlpInfo ytdlp_info(const std::optional<fs::path>& located) {
  if (!located) return YtDlpInfo{};
  return YtDlpInfo{true, located->string(), probe_tool_version(*located)};
}

std::expected<YtDlpUpdateStatus, std::string> update_ytdlp(const YtDlpUpdateSetup& setup) {
  // Held for the whole update, downloads included, so a second caller waits here until the first
  // has finished.
  std::lock_guard serial(update_mutex());
  // Checked before any network use. This is a normal status and not an error, and it names the
  // located program that remains in use.
  if (!platform::find_in_search_path("python3", setup.search_path))
    return YtDlpUpdateStatus{"notSupported", path_text(setup.located), std::nullopt, std::nullopt,
                             "yt-dlp needs python3, which is not installed"};
  if (!setup.data_folder) return std::unexpected(std::string("Failed to resolve app directory"));
  const fs::path target = *setup.data_folder / platform::kUserYtdlpPath;
  const fs::path folder = target.parent_path();
  // In the same folder as the target, hence on the same file system, which rename needs to swap
  // the file in one step.
  const fs::path temp = folder / "yt-dlp.tmp";

  std::optional<std::string> latest = latest_tag(setup);
  std::error_code ec;
  // A copy that is not the one installed is not run, not even to ask its
  // version: it is replaced.
  std::optional<std::string> current =
      platform::installed_copy_intact(target) ? probe_tool_version(target, setup.probe_limit) : std::nullopt;
  // Both versions must be known to skip the download. With no tag, or with no intact copy that
  // answers, the update goes ahead.
  if (latest && current && trimmed(*latest) == trimmed(*current))
    return YtDlpUpdateStatus{"upToDate", target.string(), current, latest, std::nullopt};

  const std::string asset_url = setup.download_base + std::string(kAssetPath);
  base::log_info("[yt-dlp] Downloading latest release from " + asset_url);
  if (!setup.network.http) return std::unexpected(std::string("Failed to build HTTP client: no HTTP engine"));
  // Starts a fresh limit for the program alone; the tag query before it and the digest list after
  // it each run under query_limit.
  auto deadline = Clock::now() + setup.download_limit;
  auto started = start_get(setup, asset_url, deadline);
  if (!started) return std::unexpected("Failed to download yt-dlp: " + started.error());
  std::shared_ptr<net::Transfer> transfer = *started;
  auto head = transfer->wait_head();
  if (!head) return std::unexpected("Failed to download yt-dlp: " + base::redact_secrets(head.error()));
  if (head->status < 200 || head->status > 299) {
    transfer->cancel();
    return std::unexpected("Download failed with HTTP " + std::to_string(head->status) + " " + head->status_text);
  }

  // Done only after a good head, so a request that fails does not create the folder.
  fs::create_directories(folder, ec);
  if (ec) {
    transfer->cancel();
    return std::unexpected("Failed to write update: " + ec.message());
  }
  // A leftover from an interrupted run would make the O_EXCL open below fail. With O_EXCL the file
  // is newly created here, and mode 0755 lets it be run for the version probe.
  remove_quietly(temp);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0755);
  if (fd < 0) {
    // errno is saved first, because cancel may change it.
    int error = errno;
    transfer->cancel();
    return std::unexpected("Failed to write update: " + errno_text(error));
  }
  platform::Sha256 sha;
  std::optional<std::string> write_failure;
  auto written = read_body(*transfer, deadline, kMostProgramBytes, [fd, &sha, &write_failure](std::string_view piece) {
    // Hashing each piece as it arrives gives the digest of the complete body without reading the
    // file again.
    sha.update(piece);
    // write may take less than it was given: if 100 KiB of a 256 KiB piece are taken, the loop
    // goes round with the other 156. An interrupted call is simply repeated.
    while (!piece.empty()) {
      ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Kept apart from the read error so that the text below can tell a disk failure from a
        // network failure.
        write_failure = errno_text(errno);
        return std::expected<void, std::string>(std::unexpected(*write_failure));
      }
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
    return std::expected<void, std::string>{};
  });
  // Synced only when the whole body arrived, and before the rename, so the new name does not point
  // to data that is not on disk yet. errno is copied before close can overwrite it.
  int synced = written ? ::fsync(fd) : 0;
  int sync_error = errno;
  ::close(fd);
  if (!written) {
    remove_quietly(temp);
    if (write_failure) return std::unexpected("Failed to write update: " + *write_failure);
    return std::unexpected("Failed to read download: " + written.error());
  }
  // An empty body counts as a successful read, so it needs its own test.
  if (*written == 0) {
    remove_quietly(temp);
    return std::unexpected(std::string("Downloaded file is empty"));
  }
  if (synced != 0) {
    remove_quietly(temp);
    return std::unexpected("Failed to write update: " + errno_text(sync_error));
  }

  // Checked before it ever runs: an error page or a tampered file is not
  // started at all.
  auto sums = fetch_text(setup, setup.download_base + std::string(kDigestsPath));
  if (!sums) {
    remove_quietly(temp);
    return std::unexpected(std::string(kVerificationFailed) + "the release's SHA2-256SUMS could not be read (" +
                           sums.error() + ")");
  }
  auto expected_digest = listed_digest(*sums, kAssetName);
  if (!expected_digest) {
    remove_quietly(temp);
    return std::unexpected(std::string(kVerificationFailed) + "the release's SHA2-256SUMS lists no yt-dlp");
  }
  const std::string digest = sha.hex();
  if (digest != *expected_digest) {
    remove_quietly(temp);
    return std::unexpected(std::string(kVerificationFailed) +
                           "its SHA-256 digest does not match the release's SHA2-256SUMS");
  }
  // The first time the download is run, after its digest has matched. The descriptor must be
  // closed by now, as Linux refuses to execute a file that is open for writing.
  auto version = probe_tool_version(temp, setup.probe_limit);
  if (!version) {
    remove_quietly(temp);
    return std::unexpected(std::string(kFailedToRun));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    remove_quietly(temp);
    return std::unexpected("Failed to install yt-dlp: " + errno_text(error));
  }
  if (auto recorded = platform::record_installed_digest(target, digest); !recorded)
    return std::unexpected("Failed to install yt-dlp: " + recorded.error());
  sync_folder(folder);
  base::log_info("[yt-dlp] Updated to " + *version);
  // The version is what the new program printed, and the latest version is the release tag, which
  // is empty if that query failed.
  return YtDlpUpdateStatus{"updated", target.string(), version, latest, std::nullopt};
}

}  // namespace zelmo::external
