/*
 * Starts requests on the HTTP client and puts a deadline and a silence limit on them from a
 * separate thread. Reads pass through `Transfer`, which records progress in the `Watch` it shares
 * with that thread; the watcher sleeps until the nearer limit, notes which one passed and cancels,
 * and `stopped()` then tells the reader why its read failed. `read_body_into` adds the size bound
 * on top, and `read_whole_body` collects its pieces into one text.
 */
#include "net/request.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "base/ascii_text.hpp"

namespace zelmo::net {

// The limits of one transfer, shared with the thread that watches them.
struct Transfer::Watch {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::optional<Clock::time_point> deadline;
  const std::optional<std::chrono::milliseconds> silence_limit;
  const std::size_t silence_bytes;
  // Runs from construction, so the wait for the head falls under the silence limit too.
  Clock::time_point last_progress = Clock::now();
  // Body bytes since `last_progress`, short of `silence_bytes`.
  std::size_t quiet_bytes = 0;
  // Tells the waiting watcher that the deadline moved. A notification alone would not end its
  // wait, since the predicate would still be false and it would sleep on to the old time.
  bool rearmed = false;
  // Atomic because `stopped()` reads it without the mutex.
  std::atomic<Stop> stopped{Stop::none};
  std::jthread thread;

  Watch(std::optional<std::chrono::milliseconds> silence, std::size_t bytes)
      : silence_limit(silence), silence_bytes(std::max<std::size_t>(bytes, 1)) {}

  // The head, or `bytes` more of the body.
  void mark_progress(std::optional<std::size_t> bytes = std::nullopt) {
    if (!silence_limit) return;
    std::lock_guard lock(mutex);
    if (bytes) {
      if (*bytes == 0) return;
      // With `silence_bytes` at 4096, pieces of 3000 and 1000 bytes leave the clock alone; 200
      // more make 4200, which restarts it and the count.
      quiet_bytes += *bytes;
      if (quiet_bytes < silence_bytes) return;
    }
    quiet_bytes = 0;
    last_progress = Clock::now();
  }

  // Cancels the transfer once its deadline passes or it has been silent too
  // long; the HTTP client itself waits as long as the server keeps the
  // connection open and trickles.
  void run(std::stop_token stop, platform::HttpTransfer& http) {
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
      const auto now = Clock::now();
      const bool past_deadline = deadline && now >= *deadline;
      const bool silent = silence_limit && now >= last_progress + *silence_limit;
      if (past_deadline || silent) {
        // Set before the cancel, so that the reader it wakes knows why.
        stopped = past_deadline ? Stop::deadline : Stop::silence;
        // A callback run by the cancel may come back to this `Watch`, for instance through
        // `set_deadline`, and would then lock the mutex a second time on the same thread.
        lock.unlock();
        http.cancel();
        return;
      }
      // Progress does not wake the watcher. With a limit of 30 s and progress at 20 s, it wakes at
      // 30 s, finds nothing due and sleeps until 50 s, or until the deadline if that is nearer.
      std::optional<Clock::time_point> wake_at = deadline;
      if (silence_limit) {
        const auto quiet_until = last_progress + *silence_limit;
        if (!wake_at || quiet_until < *wake_at) wake_at = quiet_until;
      }
      auto moved = [this] { return std::exchange(rearmed, false); };
      if (wake_at) {
        changed.wait_until(lock, stop, *wake_at, moved);
      } else {
        changed.wait(lock, stop, moved);
      }
    }
  }
};

std::string agent_or_default(const std::optional<std::string>& user_agent) {
  // A blank agent counts as none; any other is sent as given, untrimmed.
  if (user_agent && !base::trim_ascii_space(*user_agent).empty()) return *user_agent;
  return std::string(kDefaultUserAgent);
}

Transfer::Transfer(std::shared_ptr<platform::HttpTransfer> http, std::optional<Clock::time_point> deadline,
                   std::optional<std::chrono::milliseconds> silence_limit, std::size_t silence_bytes)
    : http_(std::move(http)), watch_(std::make_shared<Watch>(silence_limit, silence_bytes)) {
  // Set before the thread exists, so no lock is needed.
  watch_->deadline = deadline;
  if (deadline || silence_limit) watch_limits();
}

Transfer::~Transfer() {
  // A callback that the watcher's cancel runs may drop the last handle on
  // the watcher's own thread, which cannot wait for itself.
  if (watch_->thread.joinable() && watch_->thread.get_id() == std::this_thread::get_id()) watch_->thread.detach();
  watch_->thread = std::jthread();  // stops and joins a watcher still waiting
}

void Transfer::watch_limits() {
  // The thread holds its own shares of the watch and the client's transfer, so both outlive a
  // `Transfer` dropped on that very thread. The watch holds the thread in turn, a cycle that the
  // destructor breaks.
  watch_->thread = std::jthread([limits = watch_, http = http_](std::stop_token stop) { limits->run(stop, *http); });
}

std::expected<platform::HttpResponseHead, std::string> Transfer::wait_head() {
  auto head = http_->wait_head();
  if (head) watch_->mark_progress();
  return head;
}

std::expected<platform::HttpBodyChunk, std::string> Transfer::read_body(std::size_t max_bytes) {
  auto chunk = http_->read_body(max_bytes);
  if (chunk) watch_->mark_progress(chunk->data.size());
  return chunk;
}

void Transfer::on_head(platform::HttpTransfer::HeadCallback done) {
  if (!watch_->silence_limit) return http_->on_head(std::move(done));
  // The wrapper captures the watch and not `this`, as the callback may run after this `Transfer`
  // is gone.
  http_->on_head([limits = watch_, done = std::move(done)](auto head) {
    if (head) limits->mark_progress();
    done(std::move(head));
  });
}

void Transfer::on_body(std::size_t max_bytes, platform::HttpTransfer::BodyCallback done) {
  if (!watch_->silence_limit) return http_->on_body(max_bytes, std::move(done));
  http_->on_body(max_bytes, [limits = watch_, done = std::move(done)](auto chunk) {
    if (chunk) limits->mark_progress(chunk->data.size());
    done(std::move(chunk));
  });
}

void Transfer::give_back(std::string used) { http_->give_back(std::move(used)); }

void Transfer::cancel() { http_->cancel(); }

void Transfer::set_deadline(Clock::time_point until) {
  {
    std::lock_guard lock(watch_->mutex);
    watch_->deadline = until;
    watch_->rearmed = true;
  }
  watch_->changed.notify_all();
  // A transfer begun without limits gets its watcher here. One whose watcher has already cancelled
  // keeps a joinable thread, so no second watcher starts.
  if (!watch_->thread.joinable()) watch_limits();
}

Transfer::Stop Transfer::stopped() const { return watch_->stopped.load(); }

std::expected<std::shared_ptr<Transfer>, std::string> start(const Network& network, Request request) {
  if (!network.http) return std::unexpected(std::string("no HTTP client"));
  platform::HttpRequest http;
  http.method = std::move(request.method);
  http.url = std::move(request.url);
  if (request.user_agent) http.headers.emplace_back("User-Agent", std::move(*request.user_agent));
  for (auto& header : request.headers) http.headers.push_back(std::move(header));
  http.body = std::move(request.body);
  http.connect_timeout = request.connect_timeout;
  http.head_timeout = request.head_timeout;
  http.stall_timeout = request.stall_timeout;
  http.decode_content = request.decode_content;
  http.receive_buffer = request.receive_buffer;
  http.max_redirections = request.max_redirections;
  // An override replaces the user's proxy together with its exceptions: `no_proxy` is then left
  // unset. An empty override means what an absent proxy means below.
  if (request.proxy_override) {
    http.proxy = std::move(*request.proxy_override);
  } else {
    http.proxy = network.proxy.proxy_url.value_or("");
    http.no_proxy = network.proxy.no_proxy.value_or("");
  }
  http.addresses = network.addresses;

  std::optional<Transfer::Clock::time_point> deadline;
  // Counted from before the client starts, so the time `start` takes is part of it.
  if (request.deadline) deadline = Transfer::Clock::now() + *request.deadline;
  auto started = network.http->start(std::move(http));
  if (!started) return std::unexpected(std::move(started.error()));
  return std::make_shared<Transfer>(std::move(*started), deadline, request.silence_limit, request.silence_bytes);
}

std::expected<std::uint64_t, BodyFailure> read_body_into(Transfer& transfer, std::size_t max_bytes,
                                                         const std::function<ChunkVerdict(std::string_view)>& consume,
                                                         std::size_t piece) {
  std::uint64_t received = 0;
  for (;;) {
    auto chunk = transfer.read_body(piece);
    if (!chunk) return std::unexpected(BodyFailure{BodyFailure::Kind::failed, std::move(chunk.error())});
    received += chunk->data.size();
    // Checked before the piece is consumed, so the consumer never gets more than `max_bytes` in
    // all. With a bound of 10, pieces of 6 and 4 pass; after 6, a piece of 5 makes 11 and is
    // refused unseen.
    if (received > max_bytes) {
      transfer.cancel();
      return std::unexpected(BodyFailure{BodyFailure::Kind::too_large, {}});
    }
    // The count returned on a stop includes the piece that the consumer stopped at.
    if (!chunk->data.empty() && consume(chunk->data) == ChunkVerdict::stop) {
      transfer.cancel();
      return received;
    }
    // Looked at last because the final piece may still carry data.
    if (chunk->done) return received;
  }
}

std::expected<std::string, BodyFailure> read_whole_body(Transfer& transfer, std::size_t max_bytes, std::size_t piece) {
  std::string body;
  auto read = read_body_into(
      transfer, max_bytes,
      [&body](std::string_view chunk) {
        body.append(chunk);
        return ChunkVerdict::more;
      },
      piece);
  // On a failure the text gathered so far is dropped, so a caller never takes a part for the
  // whole.
  if (!read) return std::unexpected(std::move(read.error()));
  return body;
}

}  // namespace zelmo::net
