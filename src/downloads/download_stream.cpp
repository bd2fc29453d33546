/*
 * Fetches one stream into its working file and gives back how that ended. The link decides the
 * engine: links that are not HLS go over HTTP, the others to yt-dlp when it is found and to ffmpeg
 * otherwise. Callbacks of the program or the transfer post items into an inbox, the control
 * channel raises a flag in the same inbox, and the engine's loop on the calling thread takes them
 * one at a time. That loop alone keeps the counters, sends the events and writes the HTTP body, so
 * these need no lock. A Pause or Cancel kills the program or cancels the transfer before the
 * outcome is returned.
 */
#include "downloads/download_stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <boost/beast/http/status.hpp>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "commands/app_handle.hpp"
#include "commands/events.hpp"
#include "downloads/progress_lines.hpp"
#include "net/request.hpp"
#include "platform/program_search.hpp"
#include "platform/tool_runner.hpp"

namespace zelmo::downloads {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// More than the client ever holds: each answer takes all that has arrived.
constexpr std::size_t kReceiveBuffer = 1024 * 1024;
constexpr std::size_t kBodyChunk = 2 * platform::kMaxBufferedBody;
// The callers put a prefix before it that names the engine which would have received the agent.
constexpr std::string_view kUserAgentRefused = "invalid value for header User-Agent";

std::string error_text(int error) { return std::system_category().message(error); }

// A value that could end a command-line option's header or a request line.
bool is_header_safe(std::string_view value) {
  // The length 3 is spelled out because a plain literal would end at its NUL, and the NUL would
  // not be searched for.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The scheme is compared in any letter case. `download_stream` asks this first, so a local path or
// another scheme reaches neither the programs nor the HTTP client.
bool is_http_link(std::string_view url) {
  return base::starts_with_nocase(url, "http://") || base::starts_with_nocase(url, "https://");
}

// The programs get the default for a missing or blank agent; HTTP sends
// what it was given.
std::string program_user_agent(const std::optional<std::string>& user_agent) {
  // Trimming serves the blank test alone: an agent with other text in it is passed on with its
  // spaces.
  if (user_agent && !base::trim_ascii_space(*user_agent).empty()) return *user_agent;
  return std::string(kDefaultDownloadUserAgent);
}

// yt-dlp reads "-o" as an output template, where "%" starts a field.
std::string output_template(const fs::path& file) {
  // Doubling gives a literal percent sign: "50% off.ts" goes out as "50%% off.ts" and yt-dlp
  // writes "50% off.ts".
  std::string out;
  for (char c : file.string()) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

// Spaces out the progress events. It starts at the engine's start, so the first event comes no
// sooner than one interval later. The caller must call `restart` after sending, or each later line
// or chunk would count as due.
class EventClock {
 public:
  explicit EventClock(Clock::time_point now) : last_(now) {}
  bool due(Clock::time_point now) const { return now - last_ >= kDownloadEventInterval; }
  void restart(Clock::time_point now) { last_ = now; }
  Clock::time_point last() const { return last_; }

 private:
  Clock::time_point last_;
};

std::uint64_t per_second(std::uint64_t bytes, Clock::duration elapsed) {
  double seconds = std::chrono::duration<double>(elapsed).count();
  // Written as a negation so that zero, negative and NaN all give 0 and never reach the division.
  if (!(seconds > 0)) return 0;
  double rate = static_cast<double>(bytes) / seconds;
  // As a double this limit is 2 to the power 64, one above the largest value; converting such a
  // rate to an integer would be undefined, so it is capped. In the plain case 3,000,000 bytes in
  // 1.5 seconds give 2,000,000.
  if (rate >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rate);
}

// An unknown or zero total gives 0 instead of a division by zero. 50 of 200 gives 25, and 250 of
// 200 is held at 100, as a server may send more than it announced.
double percent_of(std::uint64_t part, std::optional<std::uint64_t> total) {
  if (!total || *total == 0) return 0;
  return std::clamp(static_cast<double>(part) / static_cast<double>(*total) * 100.0, 0.0, 100.0);
}

// What wakes an engine: its program's output, its response, or the control
// channel. The control is answered first when both wait, so a pause never
// queues behind output.
template <class Item>
class Inbox {
 public:
  // Called from the callbacks' threads. The lock is released before the notify, so the woken
  // engine need not wait for it again.
  void post(Item item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    changed_.notify_one();
  }
  void wake_control() {
    {
      // A flag and not an item: several sends before the engine looks become one wake, which is
      // enough because the engine then reads the latest value from the channel.
      std::lock_guard lock(mutex_);
      control_ = true;
    }
    changed_.notify_one();
  }
  // Nothing: the control channel woke it.
  std::optional<Item> next() {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so an item or a wake that came before this call is
    // not lost.
    changed_.wait(lock, [&] { return control_ || !items_.empty(); });
    if (control_) {
      // Items stay queued through a control wake; the next call takes them in their order.
      control_ = false;
      return std::nullopt;
    }
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  bool control_ = false;
};

// The control channel watched into an inbox for as long as this lives.
template <class Item>
class ControlWatch {
 public:
  ControlWatch(DownloadControlReceiver& control, const std::shared_ptr<Inbox<Item>>& inbox) : control_(control) {
    // The watch is set before the channel is looked at below. The other way round, a send falling
    // between the two steps would wake nobody. The function holds its own share of the inbox, so
    // it stays valid while the channel keeps it.
    control_.watch([inbox] { inbox->wake_control(); });
    // A pause sent before the engine started is seen at its first wait.
    if (control_.changed() || control_.closed()) inbox->wake_control();
  }
  // Taking the watch away waits for a wake that is running, so once this returns no sending thread
  // enters the inbox through it.
  ~ControlWatch() { control_.watch({}); }
  ControlWatch(const ControlWatch&) = delete;
  ControlWatch& operator=(const ControlWatch&) = delete;

  // After a wake: Pause or Cancel when the engine must stop. A closed
  // channel (the download was replaced) lets the transfer go on unwatched.
  std::optional<DownloadControl> stop_asked() {
    // Changes are looked at before closing, so a Cancel sent just before the sender went away is
    // still obeyed. `current` marks the value as seen; a Run or a wake without news returns
    // nothing and the engine goes on waiting.
    if (control_.changed()) {
      DownloadControl value = control_.current();
      if (value != DownloadControl::Run) return value;
      return std::nullopt;
    }
    if (control_.closed()) control_.watch({});
    return std::nullopt;
  }

 private:
  DownloadControlReceiver& control_;
};

// Keeps references to the setup and the job, so it must not outlive the engine call that made it.
// Whether to scale is settled once from the file name: for "Show.mkv.temp.ts" a transfer at 50
// percent is reported as 49 and a finished one as 98.
class Events {
 public:
  Events(const DownloadSetup& setup, const DownloadJob& job)
      : setup_(setup), job_(job), scaled_(job.working_file.filename().string().ends_with(".temp.ts")) {}

  // A working ".temp.ts" file is remuxed after the transfer, which takes
  // the last 2 percent of the bar.
  void downloading(double progress, std::uint64_t bytes, std::optional<std::uint64_t> total, std::uint64_t speed) const {
    if (!setup_.emit) return;
    setup_.emit(DownloadProgress{.id = job_.id,
                                 .title = job_.title,
                                 .status = "downloading",
                                 .progress = scaled_ ? progress * 0.98 : progress,
                                 .bytes_written = bytes,
                                 .total_bytes = total,
                                 .speed_bytes = speed,
                                 .file_path = job_.working_file.string(),
                                 .error = std::nullopt,
                                 .status_text = std::nullopt});
  }

 private:
  const DownloadSetup& setup_;
  const DownloadJob& job_;
  bool scaled_;
};

// ---- outside programs -------------------------------------------------------

struct ProgramItem {
  // Empty on the item that has `ended` set, which makes the engine leave its loop.
  std::string line;
  bool ended = false;
};
using ProgramInbox = Inbox<ProgramItem>;

// Kills the program and waits for it; what it says then is not read.
DownloadOutcome stop_program(platform::RunningTool& tool, DownloadControl control, std::uint64_t bytes,
                             double progress, std::optional<std::uint64_t> total) {
  tool.kill();
  // The numbers are those of the last event sent, which may lag behind what the program had
  // written by then.
  return DownloadOutcome::stopped(control, bytes, progress, total);
}

DownloadOutcome program_ended(platform::RunningTool& tool, std::string_view wait_error, std::string_view failed) {
  // The wait is bounded, so a program whose exit cannot be collected gives a failure and does not
  // hold the download's thread for good.
  auto end = tool.end_within(platform::RunningTool::kKilledExitWait);
  if (!end || !end->exit) return DownloadOutcome::failed(std::string(wait_error) + "the program was not reaped");
  if (end->exit->code != 0) return DownloadOutcome::failed(std::string(failed));
  return DownloadOutcome::completed();
}

DownloadOutcome run_ytdlp(const DownloadSetup& setup, const DownloadJob& job, const fs::path& ytdlp,
                          DownloadControlReceiver& control) {
  base::log_debug("[Downloader] Using yt-dlp sidecar for HLS download: " + ytdlp.string());
  std::vector<std::string> args = {"--user-agent", program_user_agent(job.user_agent), "--newline", "--progress",
                                   "--hls-use-mpegts", "--no-check-formats", "--ignore-errors"};
  // yt-dlp gets the folder of the ffmpeg found, "/opt/tools" for "/opt/tools/ffmpeg", or the bare
  // name when the path has no folder. Without an ffmpeg the option is left out and yt-dlp is
  // started all the same.
  if (setup.find_ffmpeg) {
    if (auto ffmpeg = setup.find_ffmpeg()) {
      args.emplace_back("--ffmpeg-location");
      args.push_back(ffmpeg->has_parent_path() ? ffmpeg->parent_path().string() : ffmpeg->string());
    }
  }
  // "--" ends the options: a link is never read as one.
  for (std::string arg : {std::string("-o"), output_template(job.working_file), std::string("--"), job.url})
    args.push_back(std::move(arg));

  // Shared with the callbacks, each of which holds its own share, so a late line still finds an
  // inbox to go to.
  auto inbox = std::make_shared<ProgramInbox>();
  ControlWatch watch(control, inbox);
  auto spawned = platform::RunningTool::start({
      .program = ytdlp,
      .args = std::move(args),
      .environment = platform::with_proxy(setup.network.proxy),
      .on_output_line = [inbox](std::string_view line) { inbox->post({std::string(line), false}); },
      // yt-dlp prints the link in its warnings and errors.
      .on_error_line =
          [](std::string_view line) { base::log_warn("[yt-dlp stderr] " + base::redact_urls_in_text(line)); },
      .error_line_end = platform::LineEnd::line_feed,
      .on_end = [inbox] { inbox->post({{}, true}); },
  });
  if (!spawned) return DownloadOutcome::failed("Failed to spawn yt-dlp: " + spawned.error().reason);
  platform::RunningTool& tool = **spawned;

  const Events events(setup, job);
  EventClock clock(Clock::now());
  double last_progress = 0;
  std::uint64_t last_bytes = 0;
  std::optional<std::uint64_t> last_total;
  while (true) {
    auto item = inbox->next();
    if (!item) {
      if (auto stop = watch.stop_asked()) return stop_program(tool, *stop, last_bytes, last_progress, last_total);
      continue;
    }
    // Tested before the event clock, or an end that arrives within the interval would be skipped
    // and the loop would wait for ever.
    if (item->ended) return program_ended(tool, "yt-dlp wait error: ", "yt-dlp process failed");
    const auto now = Clock::now();
    // Lines that come too early are dropped unparsed. A line without a percent does not restart
    // the clock, so the next one that has it is reported at once.
    if (!clock.due(now)) continue;
    auto parsed = parse_ytdlp_progress_line(item->line);
    if (!parsed.percent) continue;
    const double percent = *parsed.percent;
    std::uint64_t bytes = 0;
    // The byte count is derived from percent and total: 25 percent of 4000 bytes gives 1000.
    // Without a total it stays 0. A share that is not above 0 gives 0 and one too large for the
    // type is capped, as converting either directly could be undefined.
    if (parsed.total_bytes) {
      double share = percent / 100.0 * static_cast<double>(*parsed.total_bytes);
      bytes = share > 0 ? (share >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                            : static_cast<std::uint64_t>(share))
                        : 0;
    }
    events.downloading(percent, bytes, parsed.total_bytes, parsed.speed_bytes.value_or(0));
    // Kept for a stop, which reports these numbers instead of asking the killed program.
    last_progress = percent;
    last_bytes = bytes;
    last_total = parsed.total_bytes;
    clock.restart(now);
  }
}

DownloadOutcome run_ffmpeg(const DownloadSetup& setup, const DownloadJob& job, const fs::path& ffmpeg,
                           DownloadControlReceiver& control) {
  auto inbox = std::make_shared<ProgramInbox>();
  ControlWatch watch(control, inbox);
  auto spawned = platform::RunningTool::start({
      .program = ffmpeg,
      // A new download's file was chosen free: ffmpeg must not overwrite
      // one that appeared since ("-n"); a resume starts its own file over.
      .args = {"-user_agent", program_user_agent(job.user_agent), "-stats", "-i", job.url, "-c", "copy",
               job.resume ? "-y" : "-n", job.working_file.string()},
      .environment = platform::with_proxy(setup.network.proxy),
      // ffmpeg ends its status lines with a carriage return.
      .on_error_line = [inbox](std::string_view line) { inbox->post({std::string(line), false}); },
      .error_line_end = platform::LineEnd::return_or_line_feed,
      .on_end = [inbox] { inbox->post({{}, true}); },
  });
  if (!spawned) return DownloadOutcome::failed("Failed to spawn FFmpeg: " + spawned.error().reason);
  platform::RunningTool& tool = **spawned;

  const Events events(setup, job);
  std::optional<std::uint64_t> duration = job.duration_secs;
  const auto started = Clock::now();
  EventClock clock(started);
  while (true) {
    auto item = inbox->next();
    if (!item) {
      if (auto stop = watch.stop_asked()) {
        // ffmpeg cannot go on from the file it leaves: its resume fetches the
        // stream again from the start (over that file), so a pause keeps no
        // progress to report.
        DownloadOutcome stopped = stop_program(tool, *stop, 0, 0, std::nullopt);
        // `stopped` marks a pause as resumable, which would promise a part to go on from; here a
        // resume fetches everything again.
        stopped.resumable = false;
        return stopped;
      }
      continue;
    }
    if (item->ended) return program_ended(tool, "FFmpeg wait error: ", "FFmpeg process failed");
    const std::string& line = item->line;
    // Runs before the clock test, because ffmpeg prints its duration once near the start, usually
    // within the first interval, where the line would be dropped. A duration given with the job
    // wins, and 0 counts as unknown. Fractions are cut: 90.7 seconds become 90.
    if (!duration || *duration == 0) {
      if (auto seconds = parse_ffmpeg_duration_line(line)) {
        duration = static_cast<std::uint64_t>(*seconds);
        base::log_debug("[Downloader] Parsed duration from FFmpeg: " + std::to_string(*seconds) + "s");
      }
    }
    const auto now = Clock::now();
    if (!clock.due(now)) continue;
    auto parsed = parse_ffmpeg_progress_line(line);
    if (!parsed.position_secs && !parsed.size_bytes)
      base::log_debug("[FFmpeg download] " + base::redact_urls_in_text(line));
    // Progress stays 0 while position or duration is unknown. With both, position 30 of 120
    // seconds gives 25; the clamp holds 100 when the stream runs longer than the duration says.
    double progress = 0;
    if (parsed.position_secs && duration && *duration != 0)
      progress = std::clamp(*parsed.position_secs / static_cast<double>(*duration) * 100.0, 0.0, 100.0);
    const std::uint64_t bytes = parsed.size_bytes.value_or(0);
    // ffmpeg always starts from an empty file here, so the size divided by the time since the
    // start is the mean speed of the whole run, not that of the last interval. No total is
    // reported, as only the duration is known.
    events.downloading(progress, bytes, std::nullopt, per_second(bytes, now - started));
    clock.restart(now);
  }
}

// ---- HTTP -------------------------------------------------------------------

struct HttpItem {
  int attempt = 0;  // answers of a dropped request are passed over
  std::variant<std::expected<platform::HttpResponseHead, std::string>,
               std::expected<platform::HttpBodyChunk, std::string>>
      answer;
};
using HttpInbox = Inbox<HttpItem>;

// Owns one descriptor. The destructor closes it on the paths that return early, without a result;
// the path that completes calls `close` itself to learn of an error.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Never through a link. A new download only creates its file (the name was
  // chosen free); a resume appends to its own partial file, or starts it
  // over when the server sends the whole body.
  std::expected<void, std::string> open(const fs::path& path, bool append, bool resume) {
    // The flags cover three cases. A new download has O_EXCL and fails if the name is taken. A
    // resume at an offset has O_APPEND and writes after the kept part. A resume from 0 has neither
    // and is emptied below, after the open has shown that the path is not a link.
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | (append ? O_APPEND : 0) | (resume ? 0 : O_EXCL);
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) return std::unexpected(error_text(errno));
    if (!append && resume && ::ftruncate(fd_, 0) != 0) return std::unexpected(error_text(errno));
    return {};
  }
  std::expected<void, std::string> write(std::string_view bytes) {
    // `write` may take fewer bytes than it was given, so the rest is offered again. An interrupted
    // call wrote nothing and is repeated.
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(error_text(errno));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  std::expected<void, std::string> close() {
    // The member is cleared first, so the destructor cannot close the same number again after
    // another thread has been given it. An interrupted close is not repeated for the same reason.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(error_text(errno));
    return {};
  }

 private:
  int fd_ = -1;
};

std::optional<std::string> header_of(const platform::HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (base::equals_nocase(key, name)) return value;
  return std::nullopt;
}

std::optional<std::uint64_t> content_length(const platform::HttpHeaders& headers) {
  auto value = header_of(headers, "Content-Length");
  if (!value) return std::nullopt;
  std::string_view text = base::trim_ascii_space(*value);
  std::uint64_t length = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  // The whole text must be digits that fit 64 bits. "12abc", an empty value or an overflow gives
  // nothing, and the size then counts as unknown.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

// "bytes <offset>-...": the part answered starts where it was asked to.
bool range_starts_at(const platform::HttpHeaders& headers, std::uint64_t offset) {
  auto value = header_of(headers, "Content-Range");
  if (!value) return false;
  std::string_view text = base::trim_ascii_space(*value);
  if (!base::starts_with_nocase(text, "bytes ")) return false;
  text = base::trim_ascii_space(text.substr(6));
  // For offset 500, "bytes 500-999/1000" passes. "bytes 0-999/1000" does not, and appending that
  // body would repeat the start of the stream inside the file.
  std::uint64_t first = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), first);
  return error == std::errc() && end != text.data() + text.size() && *end == '-' && first == offset;
}

std::string status_line(int code) {
  // Codes that Beast does not know still give a readable line; 404 gives "404 Not Found".
  auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(static_cast<unsigned>(code)));
  std::string phrase = reason == "<unknown-status>" ? std::string("<unknown status code>") : std::string(reason);
  return std::to_string(code) + " " + phrase;
}

std::uint64_t existing_size(const fs::path& file) {
  std::error_code ec;
  // The link itself is examined, not its target, so a link counts as size 0. This agrees with
  // `OutputFile::open`, which refuses links.
  auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return 0;
  auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// A transfer the network broke off: what the working file holds is kept
// for a resume, which asks for the rest by a range.
DownloadOutcome broken_off(std::string error, const fs::path& file, std::optional<std::uint64_t> total) {
  // Measured on the file and not taken from a counter, so the offset offered for a resume is what
  // the disk holds. With nothing kept the failure is not resumable.
  const std::uint64_t kept = existing_size(file);
  if (kept == 0) return DownloadOutcome::failed(std::move(error));
  return DownloadOutcome::failed_keeping(std::move(error), kept, percent_of(kept, total), total);
}

DownloadOutcome run_http(const DownloadSetup& setup, const DownloadJob& job, DownloadControlReceiver& control) {
  if (!setup.network.http) return DownloadOutcome::failed("Failed to build client: no HTTP client");
  auto inbox = std::make_shared<HttpInbox>();
  ControlWatch watch(control, inbox);

  // A resume whose file is missing or empty becomes a plain request for the whole body, though the
  // file is still opened as a resume.
  std::uint64_t offset = job.resume ? existing_size(job.working_file) : 0;
  std::shared_ptr<net::Transfer> transfer;
  platform::HttpResponseHead head;
  bool partial = false;
  // At most twice: a server that answers a range from another offset is
  // asked again for the whole file.
  int attempt = 0;
  while (true) {
    ++attempt;
    if (offset == 0) {
      // An error here is not reported: if the folder is really unusable, opening the file fails
      // later and says why.
      std::error_code ignored;
      if (job.working_file.has_parent_path()) fs::create_directories(job.working_file.parent_path(), ignored);
    }
    net::Request request{.url = job.url,
                         .user_agent = job.user_agent.value_or(std::string(kDefaultDownloadUserAgent)),
                         .connect_timeout = kDownloadConnectTimeout,
                         .stall_timeout = kDownloadStallTimeout,
                         .decode_content = false,
                         .receive_buffer = kReceiveBuffer};
    // The offset equals the bytes already held: 1000 bytes are numbers 0 to 999, so "bytes=1000-"
    // asks for the first one missing.
    if (offset > 0) request.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
    auto started = net::start(setup.network, std::move(request));
    if (!started) return DownloadOutcome::failed("Failed to build client: " + base::redact_urls_in_text(started.error()));
    transfer = std::move(*started);
    // `attempt` is copied into the callback, so an answer keeps the number of the request it
    // belongs to even after the loop has moved on.
    transfer->on_head([inbox, attempt](std::expected<platform::HttpResponseHead, std::string> answer) {
      inbox->post(HttpItem{attempt, std::move(answer)});
    });

    std::optional<std::expected<platform::HttpResponseHead, std::string>> answered;
    while (!answered) {
      auto item = inbox->next();
      if (!item) {
        if (auto stop = watch.stop_asked()) {
          transfer->cancel();
          // The offset is reported because the kept part is untouched so far; the percent is 0
          // since no total is known before the head.
          return DownloadOutcome::stopped(*stop, offset, 0, std::nullopt);
        }
        continue;
      }
      // A late answer of the request cancelled in an earlier round is dropped here; taken as this
      // round's, it would pair the wrong head with the body.
      if (item->attempt == attempt && item->answer.index() == 0) answered = std::move(std::get<0>(item->answer));
    }
    if (!*answered) {
      std::string error = "HTTP request failed: " + base::redact_urls_in_text(answered->error());
      // A resume that could not reach the server leaves its part as it was.
      if (job.resume) return broken_off(std::move(error), job.working_file, std::nullopt);
      return DownloadOutcome::failed(std::move(error));
    }
    head = std::move(**answered);
    if (head.status < 200 || head.status > 299) {
      transfer->cancel();
      return DownloadOutcome::failed("Server returned HTTP status " + status_line(head.status));
    }
    partial = head.status == 206;
    if (partial && offset > 0 && !range_starts_at(head.headers, offset)) {
      base::log_warn("[Downloader] The server answered the range from another offset; downloading from the start");
      transfer->cancel();
      // With the offset at 0 the next round sends no range and cannot come back to this branch,
      // which bounds the loop.
      offset = 0;
      continue;
    }
    // An answer other than 206 carries the whole body even if a range was asked, so the kept part
    // must be replaced. The zero offset makes the open below empty the file instead of appending.
    if (!partial) offset = 0;
    break;
  }

  OutputFile file;
  if (auto opened = file.open(job.working_file, offset > 0, job.resume); !opened) {
    transfer->cancel();
    return DownloadOutcome::failed("Failed to open output file: " + opened.error());
  }
  std::optional<std::uint64_t> total = content_length(head.headers);
  // The length of a partial answer covers the rest alone: offset 400 and length 600 make a total
  // of 1000.
  if (total && partial) *total += offset;
  std::uint64_t written = offset;
  // Starts at the offset so that the first speed counts what this run fetched and not the part
  // kept from before.
  std::uint64_t written_at_event = offset;
  double progress = percent_of(written, total);
  const Events events(setup, job);
  EventClock clock(Clock::now());

  // One chunk is asked for at a time and the next only after the last is on disk, so a slow disk
  // holds back the reading and chunks do not pile up in the inbox.
  auto ask_body = [&] {
    transfer->on_body(kBodyChunk, [inbox, attempt](std::expected<platform::HttpBodyChunk, std::string> answer) {
      inbox->post(HttpItem{attempt, std::move(answer)});
    });
  };
  ask_body();
  while (true) {
    auto item = inbox->next();
    if (!item) {
      if (auto stop = watch.stop_asked()) {
        transfer->cancel();
        // Closed before returning, so the caller can remove or reopen the working file at once.
        file.close();
        return DownloadOutcome::stopped(*stop, written, progress, total);
      }
      continue;
    }
    if (item->attempt != attempt || item->answer.index() != 1) continue;
    auto& answer = std::get<1>(item->answer);
    if (!answer) {
      file.close();
      return broken_off("Network error: " + base::redact_urls_in_text(answer.error()), job.working_file, total);
    }
    if (auto wrote = file.write(answer->data); !wrote) {
      transfer->cancel();
      return DownloadOutcome::failed("Write failed: " + wrote.error());
    }
    // Counted before the buffer is moved back to the transfer, after which its size can no longer
    // be relied on.
    written += answer->data.size();
    transfer->give_back(std::move(answer->data));
    const auto now = Clock::now();
    if (clock.due(now)) {
      std::uint64_t speed = per_second(written - written_at_event, now - clock.last());
      progress = percent_of(written, total);
      events.downloading(progress, written, total, speed);
      clock.restart(now);
      written_at_event = written;
    }
    // The last chunk may hold data too, so this is tested after the write. A failed close counts
    // as a failed download, because some file systems report a lost write only then.
    if (answer->done) {
      if (auto closed = file.close(); !closed) return DownloadOutcome::failed(closed.error());
      return DownloadOutcome::completed();
    }
    ask_body();
  }
}

}  // namespace

// Plain text search over the whole link, query included, and sensitive to letter case:
// "a.m3u8?t=1" matches, "a.M3U8" does not.
bool is_hls_link(std::string_view url) {
  return url.find(".m3u8") != std::string_view::npos || url.find("/mono.m3u8") != std::string_view::npos;
}

// The agent is tested before any engine starts, since a line break in it could add a header of its
// own. The refusal is worded after the engine is chosen, so that its text names the one that would
// have run. An empty `find_ytdlp` means that there is no yt-dlp, and an empty `find_ffmpeg` counts
// as not found.
DownloadOutcome download_stream(const DownloadSetup& setup, const DownloadJob& job, DownloadControlReceiver& control) {
  if (!is_http_link(job.url)) return DownloadOutcome::failed(std::string(kUnsupportedDownloadScheme));
  const bool agent_safe = !job.user_agent || is_header_safe(*job.user_agent);
  if (!is_hls_link(job.url)) {
    if (!agent_safe) return DownloadOutcome::failed("Failed to build client: " + std::string(kUserAgentRefused));
    return run_http(setup, job, control);
  }

  std::optional<fs::path> ytdlp = setup.find_ytdlp ? setup.find_ytdlp() : std::nullopt;
  if (ytdlp) {
    if (!agent_safe) return DownloadOutcome::failed("Failed to spawn yt-dlp: " + std::string(kUserAgentRefused));
    return run_ytdlp(setup, job, *ytdlp, control);
  }
  auto ffmpeg = setup.find_ffmpeg ? setup.find_ffmpeg()
                                  : std::expected<fs::path, std::string>(std::unexpected(std::string(platform::kFfmpegNotFound)));
  if (!ffmpeg) return DownloadOutcome::failed("FFmpeg not found: " + ffmpeg.error());
  if (!agent_safe) return DownloadOutcome::failed("Failed to spawn FFmpeg: " + std::string(kUserAgentRefused));
  return run_ffmpeg(setup, job, *ffmpeg, control);
}

DownloadSetup DownloadSetup::of_app(const commands::AppHandle& app) {
  DownloadSetup setup;
  commands::EventHub& hub = app.events();
  // Holds the hub by reference, so the app must outlive the setup and its copies.
  setup.emit = [&hub](const DownloadProgress& progress) {
    try {
      hub.emit(kDownloadEvent, commands::Json(progress.to_json()));
    } catch (const std::exception& error) {  // a title that is not UTF-8 cannot be written as JSON
      base::log_warn(std::string("[Downloader] Could not send a progress event: ") + error.what());
    }
  };
  setup.find_ytdlp = [] { return platform::find_ytdlp_binary(); };
  setup.find_ffmpeg = [] { return platform::find_ffmpeg_here(); };
  setup.network = net::network_of(app);
  return setup;
}

}  // namespace zelmo::downloads
