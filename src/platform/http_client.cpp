#include "platform/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "platform/address_lookup.hpp"

namespace zelmo::platform {

namespace {

constexpr std::size_t kMaxUrlLength = 64 * 1024;
// The reader must drain this far below the bound before the connection
// resumes, so a slow reader does not pause and resume on every chunk.
constexpr std::size_t kResumeBelow = kMaxBufferedBody / 2;
// libcurl's port for a SOCKS proxy that names none.
constexpr std::uint16_t kSocksPort = 1080;

bool is_token_char(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool is_token(std::string_view text) {
  return !text.empty() && text.size() <= 256 && std::all_of(text.begin(), text.end(), is_token_char);
}

bool is_header_value(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Headers that describe the connection or the body's framing: libcurl writes
// them itself from what it actually sends, so a page's copy could only
// contradict it.
bool is_transport_header(std::string_view name) {
  static const char* const names[] = {"host",          "content-length", "transfer-encoding", "connection",
                                      "keep-alive",    "expect",         "te",                "upgrade",
                                      "accept-encoding", "proxy-connection"};
  std::string key = lower(name);
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return key == n; });
}

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

void ensure_curl_initialised() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

}  // namespace

class HttpEngine;

struct HttpTransfer::State : std::enable_shared_from_this<HttpTransfer::State> {
  using HeadAnswer = std::expected<HttpResponseHead, std::string>;
  using BodyAnswer = std::expected<HttpBodyChunk, std::string>;

  // The engine that runs the transfer; it outlives its transfers.
  std::shared_ptr<HttpEngine> engine;

  // Shared between the transfer thread and readers, under `mutex`.
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<HttpResponseHead> head;
  std::string buffer;
  // A drained body handed back by its reader: the next buffer, so that a
  // long download reuses two allocations instead of faulting in new ones.
  std::string spare;
  bool finished = false;
  std::optional<std::string> error;
  bool cancelled = false;
  bool paused = false;
  // Callers waiting without a thread, answered by `wake`.
  HttpTransfer::HeadCallback head_waiter;
  HttpTransfer::BodyCallback body_waiter;
  std::size_t body_waiter_max = 0;

  // The transfer thread's own.
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  HttpRequest request;
  bool follow = true;
  HttpResponseHead pending;  // the response whose header lines are arriving
  std::optional<std::chrono::steady_clock::time_point> head_deadline;
  bool in_headers = false;
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::optional<TransferAddressGuard> addresses;
  std::optional<std::string> refusal;  // the first connection the policy refused
  // The user's proxy, to tell its connection from a direct one.
  std::string proxy_host;
  std::uint16_t proxy_port = 0;
  std::optional<std::vector<IpAddress>> proxy_addresses;  // resolved when first needed
  HostResolver engine_names;  // the client's resolver, for a target behind the proxy

  ~State() {
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
  }

  void publish_head() {
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    pending.url = url ? url : request.url;
    {
      std::lock_guard lock(mutex);
      if (head) return;
      head = std::move(pending);
    }
    wake();
  }

  void fail(std::string text) {
    {
      std::lock_guard lock(mutex);
      if (!error) error = std::move(text);
    }
    wake();
  }

  // The answer to a wait for the head, once there is one; under `mutex`.
  std::optional<HeadAnswer> head_answer() const {
    if (cancelled) return std::unexpected(std::string(kHttpCancelled));
    if (head) return *head;
    if (error) return std::unexpected(*error);
    if (finished) return std::unexpected(std::string("the server sent no response"));
    return std::nullopt;
  }

  // The next body piece, once there is one; under `mutex`. Sets `resume`
  // when the connection may run again.
  std::optional<BodyAnswer> take_body(std::size_t max_bytes, bool& resume) {
    if (cancelled) return std::unexpected(std::string(kHttpCancelled));
    if (buffer.empty()) {
      if (error) return std::unexpected(*error);
      if (!finished) return std::nullopt;
      return HttpBodyChunk{.done = true};
    }
    HttpBodyChunk chunk;
    std::size_t take = std::min(std::max<std::size_t>(max_bytes, 1), buffer.size());
    if (take == buffer.size()) {
      // All of it: handed over without a copy (large downloads ask so).
      chunk.data = std::move(buffer);
      buffer = std::move(spare);
      buffer.clear();
      spare = std::string();
    } else {
      chunk.data = buffer.substr(0, take);
      buffer.erase(0, take);
    }
    chunk.done = finished && buffer.empty();
    if (paused && buffer.size() < kResumeBelow) {
      paused = false;
      resume = true;
    }
    return chunk;
  }

  // After a change: wakes blocked readers and answers the waiting callbacks
  // whose answer is now there, outside the lock.
  void wake();
};

// The one thread that runs every transfer of a client. Started with the
// client's first request; kept alive by the transfers that may still post to
// it after the client has gone.
class HttpEngine {
 public:
  HttpEngine() {
    ensure_curl_initialised();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
  }
  ~HttpEngine() {
    stop();
    curl_multi_cleanup(multi_);
  }
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  // Runs `job` on the engine thread; dropped once the engine has stopped.
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      jobs_.push_back(std::move(job));
    }
    curl_multi_wakeup(multi_);
  }

  // Ends the thread. Transfers still running fail as cancelled, so that no
  // reader waits for them forever.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    // The thread is gone: what it left undone runs here, then every transfer
    // it was driving ends.
    std::deque<std::function<void()>> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(jobs_);
    }
    for (auto& job : left) job();
    for (auto& [easy, state] : active_) {
      curl_multi_remove_handle(multi_, easy);
      state->fail(std::string(kHttpCancelled));
    }
    active_.clear();
  }

  void add(std::shared_ptr<HttpTransfer::State> state) {
    post([this, state] {
      {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return;
      }
      if (curl_multi_add_handle(multi_, state->easy) != CURLM_OK) {
        state->fail("could not start the request");
        return;
      }
      active_.emplace(state->easy, state);
    });
  }

  void remove(const std::shared_ptr<HttpTransfer::State>& state) {
    post([this, state] {
      auto it = active_.find(state->easy);
      if (it == active_.end()) return;
      curl_multi_remove_handle(multi_, state->easy);
      active_.erase(it);
    });
  }

  // Ends transfers still without a response head at their deadline;
  // answers how long the loop may sleep until the next one.
  std::chrono::milliseconds expire_heads() {
    auto now = std::chrono::steady_clock::now();
    std::chrono::milliseconds wait{1000};
    std::vector<std::shared_ptr<HttpTransfer::State>> expired;
    for (auto it = active_.begin(); it != active_.end();) {
      auto& state = it->second;
      if (state->head_deadline) {
        bool has_head = false;
        {
          std::lock_guard lock(state->mutex);
          has_head = state->head.has_value();
        }
        if (has_head) {
          state->head_deadline.reset();
        } else if (now >= *state->head_deadline) {
          curl_multi_remove_handle(multi_, it->first);
          expired.push_back(std::move(state));
          it = active_.erase(it);
          continue;
        } else {
          auto left = std::chrono::ceil<std::chrono::milliseconds>(*state->head_deadline - now);
          wait = std::min(wait, left);
        }
      }
      ++it;
    }
    for (auto& state : expired) state->fail(std::string(kHttpHeadTimedOut));
    return wait;
  }

  void resume(const std::shared_ptr<HttpTransfer::State>& state) {
    post([this, state] {
      if (active_.contains(state->easy)) curl_easy_pause(state->easy, CURLPAUSE_CONT);
    });
  }

 private:

  void run() {
    for (;;) {
      std::deque<std::function<void()>> jobs;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs.swap(jobs_);
      }
      for (auto& job : jobs) job();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        finish(message->easy_handle, message->data.result);
      }
      auto wait = expire_heads();
      curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
  }

  void finish(CURL* easy, CURLcode result) {
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    auto state = it->second;
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    if (result == CURLE_OK) {
      if (!state->head) state->publish_head();
      {
        std::lock_guard lock(state->mutex);
        state->finished = true;
      }
      state->wake();
      return;
    }
    if (state->refusal) {
      state->fail(*state->refusal);
      return;
    }
    // libcurl's own clock (the stall limit) ran out on a connected server
    // that had not answered yet: the same fault as the head deadline.
    curl_off_t connected = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
    if (result == CURLE_OPERATION_TIMEDOUT && state->request.head_timeout && !state->head && connected > 0) {
      state->fail(std::string(kHttpHeadTimedOut));
      return;
    }
    std::string text = curl_easy_strerror(result);
    if (state->error_buffer[0] != '\0') text += std::string(": ") + state->error_buffer;
    state->fail(std::move(text));
  }

  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::map<CURL*, std::shared_ptr<HttpTransfer::State>> active_;  // engine thread only
};

namespace {

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<HttpTransfer::State*>(user);
  size_t length = size * count;
  {
    std::lock_guard lock(state->mutex);
    if (state->head) return length;  // trailers
  }
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    state->pending = {};
    state->in_headers = true;
    std::string_view rest = trim(line);
    auto space = rest.find(' ');
    if (space != std::string_view::npos) {
      rest.remove_prefix(space + 1);
      auto end = rest.find(' ');
      std::string code(rest.substr(0, end));
      state->pending.status = std::atoi(code.c_str());
      if (end != std::string_view::npos) state->pending.status_text = std::string(trim(rest.substr(end + 1)));
    }
    return length;
  }
  if (!state->in_headers) return length;
  if (trim(line).empty()) {
    state->in_headers = false;
    int status = state->pending.status;
    if (status < 200) return length;  // interim answer; the real one follows
    bool has_location = std::any_of(state->pending.headers.begin(), state->pending.headers.end(),
                                    [](const auto& h) { return lower(h.first) == "location"; });
    if (state->follow && is_followed_redirect(status) && has_location) return length;
    state->publish_head();
    return length;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !state->pending.headers.empty()) {
    auto& value = state->pending.headers.back().second;
    value += ' ';
    value += trim(line);
    return length;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  state->pending.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                      std::string(trim(line.substr(colon + 1))));
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<HttpTransfer::State*>(user);
  size_t length = size * count;
  bool need_head = false;
  {
    std::lock_guard lock(state->mutex);
    if (state->cancelled) return 0;
    need_head = !state->head;
  }
  if (need_head) state->publish_head();
  {
    std::lock_guard lock(state->mutex);
    if (state->buffer.size() >= kMaxBufferedBody) {
      state->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    state->buffer.append(data, length);
  }
  state->wake();
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* state = static_cast<HttpTransfer::State*>(user);
  std::lock_guard lock(state->mutex);
  return state->cancelled ? 1 : 0;
}

// Whether `peer` is the user's proxy. Asked only for a peer on this machine
// or the local network, so a proxy's name is looked up only when the proxy
// is there itself.
bool is_proxy_peer(HttpTransfer::State& state, const IpAddress& peer, std::uint16_t port) {
  if (state.proxy_host.empty() || port != state.proxy_port) return false;
  if (!state.proxy_addresses) {
    std::vector<IpAddress> found;
    if (auto literal = parse_ip_address(state.proxy_host)) found.push_back(*literal);
    else found = resolve_host(state.proxy_host);
    state.proxy_addresses = std::move(found);
  }
  return std::ranges::any_of(*state.proxy_addresses,
                             [&](const IpAddress& known) { return same_host(known, peer); });
}

// The hop a connection to `peer` serves: the URL being fetched now (the
// latest redirect's) and whether the peer is the proxy.
Hop hop_of(HttpTransfer::State& state, const IpAddress& peer, std::uint16_t peer_port) {
  Hop hop{.peer = peer, .peer_port = peer_port};
  char* url = nullptr;
  curl_easy_getinfo(state.easy, CURLINFO_EFFECTIVE_URL, &url);
  if (auto target = url_host_port(url ? url : state.request.url.c_str(), CURLU_DEFAULT_PORT)) {
    hop.url_host = std::move(target->first);
    hop.url_port = target->second;
  }
  hop.via_proxy = classify(peer) != AddressKind::public_internet && is_proxy_peer(state, peer, peer_port);
  return hop;
}

void refuse(HttpTransfer::State& state, std::string text) {
  if (!state.refusal) state.refusal = std::move(text);
}

// Every socket of the transfer, to a server or to the proxy, redirects
// included: refused before it connects.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* state = static_cast<HttpTransfer::State*>(user);
  auto peer = address_of(&address->addr, address->addrlen);
  if (!peer) {
    refuse(*state, std::string(kRefusedByPolicy) + "not an internet address");
    return CURL_SOCKET_BAD;
  }
  if (auto refusal = state->addresses->check(hop_of(*state, peer->first, peer->second))) {
    refuse(*state, std::move(*refusal));
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Every request, also on a connection kept from an earlier transfer, which
// opens no socket: the policy of this transfer may differ from the one that
// opened it.
int on_prerequest(void* user, char* primary_ip, char*, int primary_port, int) {
  auto* state = static_cast<HttpTransfer::State*>(user);
  auto peer = parse_ip_address(primary_ip ? primary_ip : "");
  if (!peer) {
    refuse(*state, std::string(kRefusedByPolicy) + "not an internet address");
    return CURL_PREREQFUNC_ABORT;
  }
  Hop hop = hop_of(*state, *peer, static_cast<std::uint16_t>(primary_port));
  if (auto refusal = state->addresses->check(hop)) {
    refuse(*state, std::move(*refusal));
    return CURL_PREREQFUNC_ABORT;
  }
  state->addresses->sent(hop);
  return CURL_PREREQFUNC_OK;
}

std::expected<void, std::string> configure(HttpTransfer::State& state) {
  const HttpRequest& request = state.request;
  CURL* easy = state.easy;
  auto set = [&](CURLoption option, auto value) { return curl_easy_setopt(easy, option, value) == CURLE_OK; };

  bool ok = set(CURLOPT_URL, request.url.c_str()) && set(CURLOPT_PROTOCOLS_STR, "http,https") &&
            set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && set(CURLOPT_NOSIGNAL, 1L) &&
            set(CURLOPT_SSL_VERIFYPEER, 1L) && set(CURLOPT_SSL_VERIFYHOST, 2L) &&
            set(CURLOPT_ACCEPT_ENCODING, request.decode_content ? "" : nullptr) &&
            set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
            set(CURLOPT_PROXY, request.proxy.c_str()) && set(CURLOPT_ERRORBUFFER, state.error_buffer) &&
            set(CURLOPT_HEADERFUNCTION, &on_header) && set(CURLOPT_HEADERDATA, &state) &&
            set(CURLOPT_WRITEFUNCTION, &on_body) && set(CURLOPT_WRITEDATA, &state) &&
            set(CURLOPT_XFERINFOFUNCTION, &on_progress) && set(CURLOPT_XFERINFODATA, &state) &&
            set(CURLOPT_NOPROGRESS, 0L) && set(CURLOPT_OPENSOCKETFUNCTION, &on_open_socket) &&
            set(CURLOPT_OPENSOCKETDATA, &state) && set(CURLOPT_PREREQFUNCTION, &on_prerequest) &&
            set(CURLOPT_PREREQDATA, &state);
  if (!ok) return std::unexpected(std::string("could not configure the request"));
  if (!request.no_proxy.empty()) set(CURLOPT_NOPROXY, request.no_proxy.c_str());
  // Through a proxy the target's name is looked up here as well, since the
  // proxy resolves it out of sight of the socket check.
  state.addresses.emplace(request.addresses, request.proxy.empty() ? HostResolver() : state.engine_names);
  if (!request.proxy.empty()) {
    auto proxy = url_host_port(request.proxy.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
    if (!proxy) return std::unexpected(std::string("invalid proxy setting"));
    state.proxy_host = proxy->first;
    state.proxy_port = proxy->second != 0 ? proxy->second : kSocksPort;
  }
  if (request.receive_buffer) set(CURLOPT_BUFFERSIZE, static_cast<long>(*request.receive_buffer));
  if (request.connect_timeout) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
  if (request.stall_timeout) {
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<std::int64_t>(request.stall_timeout->count(), 1)));
  }

  std::size_t redirections = std::min(request.max_redirections, kDefaultMaxRedirections);
  state.follow = redirections > 0;
  set(CURLOPT_FOLLOWLOCATION, state.follow ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(redirections));

  const std::string& method = request.method;
  if (method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (method != "GET" || request.body) {
    // POST keeps libcurl's browser-like rule of turning into GET on 301-303;
    // other methods are sent as named.
    if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
    const std::string& body = request.body ? *request.body : std::string();
    if (request.body || method == "POST") {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
  }

  // Without this libcurl waits for a 100 answer before sending large bodies.
  state.header_list = curl_slist_append(state.header_list, "Expect:");
  for (const auto& [name, value] : request.headers) {
    if (is_transport_header(name)) continue;
    // libcurl drops a custom header whose value is only blanks; its own
    // User-Agent line carries any non-empty value as it is.
    if (!value.empty() && lower(name) == "user-agent") {
      set(CURLOPT_USERAGENT, value.c_str());
      continue;
    }
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    state.header_list = curl_slist_append(state.header_list, line.c_str());
  }
  set(CURLOPT_HTTPHEADER, state.header_list);
  return {};
}

}  // namespace

void HttpTransfer::State::wake() {
  HeadCallback head_done;
  std::optional<HeadAnswer> head_result;
  BodyCallback body_done;
  std::optional<BodyAnswer> body_result;
  bool resume = false;
  {
    std::lock_guard lock(mutex);
    changed.notify_all();
    if (head_waiter && (head_result = head_answer())) head_done = std::exchange(head_waiter, nullptr);
    if (body_waiter && (body_result = take_body(body_waiter_max, resume))) body_done = std::exchange(body_waiter, nullptr);
  }
  if (resume) engine->resume(shared_from_this());
  if (head_done) head_done(std::move(*head_result));
  if (body_done) body_done(std::move(*body_result));
}

HttpTransfer::~HttpTransfer() { cancel(); }

std::expected<HttpResponseHead, std::string> HttpTransfer::wait_head() {
  std::unique_lock lock(state_->mutex);
  std::optional<State::HeadAnswer> answer;
  state_->changed.wait(lock, [&] { return (answer = state_->head_answer()).has_value(); });
  return std::move(*answer);
}

std::expected<HttpBodyChunk, std::string> HttpTransfer::read_body(std::size_t max_bytes) {
  std::optional<State::BodyAnswer> answer;
  bool resume = false;
  {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return (answer = state_->take_body(max_bytes, resume)).has_value(); });
  }
  if (resume) state_->engine->resume(state_);
  return std::move(*answer);
}

void HttpTransfer::on_head(HeadCallback done) {
  std::optional<State::HeadAnswer> answer;
  {
    std::lock_guard lock(state_->mutex);
    answer = state_->head_answer();
    if (!answer) {
      state_->head_waiter = std::move(done);
      return;
    }
  }
  done(std::move(*answer));
}

void HttpTransfer::on_body(std::size_t max_bytes, BodyCallback done) {
  std::optional<State::BodyAnswer> answer;
  bool resume = false;
  {
    std::lock_guard lock(state_->mutex);
    answer = state_->take_body(max_bytes, resume);
    if (!answer) {
      state_->body_waiter = std::move(done);
      state_->body_waiter_max = max_bytes;
      return;
    }
  }
  if (resume) state_->engine->resume(state_);
  done(std::move(*answer));
}

void HttpTransfer::give_back(std::string used) {
  std::lock_guard lock(state_->mutex);
  if (used.capacity() > state_->spare.capacity()) state_->spare = std::move(used);
}

void HttpTransfer::cancel() {
  bool running = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    state_->buffer.clear();
    running = !state_->finished && !state_->error;
  }
  state_->wake();
  if (running) state_->engine->remove(state_);
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::expected<void, std::string> check_http_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::unexpected("invalid URL: " + std::string(url));
  std::string scheme = lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::unexpected("scheme not allowed: " + scheme);
  return {};
}

HttpFailureKind classify_http_failure(std::string_view error) {
  if (error == kHttpHeadTimedOut || error.starts_with(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)))
    return HttpFailureKind::timed_out;
  for (CURLcode code : {CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY})
    if (error.starts_with(curl_easy_strerror(code))) return HttpFailureKind::no_connection;
  return HttpFailureKind::other;
}

std::string plain_content_type(const HttpHeaders& headers) {
  for (const auto& [name, value] : headers) {
    if (lower(name) != "content-type") continue;
    for (char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return {};
    }
    return lower(value);
  }
  return {};
}

HttpClient::HttpClient(HostResolver resolve) : resolve_(resolve ? std::move(resolve) : HostResolver(resolve_host)) {}

HttpClient::~HttpClient() {
  std::lock_guard lock(mutex_);
  if (engine_) engine_->stop();
}

std::shared_ptr<HttpEngine> HttpClient::engine() {
  std::lock_guard lock(mutex_);
  if (!engine_) engine_ = std::make_shared<HttpEngine>();
  return engine_;
}

std::expected<std::shared_ptr<HttpTransfer>, std::string> HttpClient::start(HttpRequest request) {
  if (request.url.size() > kMaxUrlLength) return std::unexpected(std::string("URL too long"));
  ZELMO_TRY(check_http_url(request.url));
  if (!is_token(request.method)) return std::unexpected("invalid method: " + request.method);
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return std::unexpected("invalid header name: " + name);
    if (!is_header_value(value)) return std::unexpected("invalid value for header " + name);
  }
  if (!is_header_value(request.proxy) || !is_header_value(request.no_proxy))
    return std::unexpected(std::string("invalid proxy setting"));

  ensure_curl_initialised();
  auto state = std::make_shared<HttpTransfer::State>();
  state->request = std::move(request);
  state->easy = curl_easy_init();
  if (!state->easy) return std::unexpected(std::string("could not start the request"));
  state->engine_names = resolve_;
  ZELMO_TRY(configure(*state));
  if (state->request.head_timeout) state->head_deadline = std::chrono::steady_clock::now() + *state->request.head_timeout;
  state->engine = engine();
  // The target is judged before libcurl resolves or connects anything: an
  // address in any spelling, and a name that a proxy would resolve, looked up
  // on the caller's thread rather than the engine's. A refusal ends the
  // transfer as a refused connection would.
  if (auto target = url_host_port(state->request.url.c_str(), CURLU_DEFAULT_PORT)) {
    if (auto refusal = state->addresses->check_target(target->first, target->second)) {
      state->fail(std::move(*refusal));
      return std::make_shared<HttpTransfer>(std::move(state));
    }
  }
  state->engine->add(state);
  return std::make_shared<HttpTransfer>(std::move(state));
}

}  // namespace zelmo::platform
