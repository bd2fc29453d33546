/*
 * Reads one http or https answer and hands its body piece by piece to a callback, or gathers it
 * into one string. Callers first build the network description from application state (proxy,
 * address policy), then start a fetch with it. The fetch runs on the caller's thread while a
 * second thread watches for silence; the two share the time of the last progress under a mutex.
 * Errors come back as text, with transport reasons and status texts passed through the redaction
 * helper first.
 */
#include "sync/provider_fetch.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/redaction.hpp"
#include "base/try.hpp"
#include "store/settings_store.hpp"

namespace zelmo::sync {
namespace {

constexpr std::size_t kReadPiece = 1024 * 1024;

// Cancels the transfer when no body data has arrived for the stall time; the
// HTTP client itself waits as long as the server keeps the connection open.
class StallGuard {
 public:
  StallGuard(std::shared_ptr<platform::HttpTransfer> transfer, std::chrono::milliseconds limit)
      : transfer_(std::move(transfer)), limit_(limit), thread_([this] { watch(); }) {}
  ~StallGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Wakes nobody: the watcher notices the new time when its old deadline runs out.
  void progress() {
    std::lock_guard lock(mutex_);
    last_ = std::chrono::steady_clock::now();
  }
  bool fired() const { return fired_.load(); }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto deadline = last_ + limit_;
      if (wake_.wait_until(lock, deadline, [this] { return done_; })) return;
      // With a limit of 30 s and progress at 20 s, the wait ends at 30 s, this test fails and the
      // next deadline is 50 s.
      if (std::chrono::steady_clock::now() >= last_ + limit_) {
        // Set before the cancel, so a read that fails because of it already finds `fired()` true.
        fired_ = true;
        transfer_->cancel();
        return;
      }
    }
  }

  std::shared_ptr<platform::HttpTransfer> transfer_;
  std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  bool done_ = false;
  std::atomic<bool> fired_{false};
  // Declared last because members are built in this order: the watcher uses all the others as soon
  // as it starts.
  std::thread thread_;
};

std::string too_large(std::size_t max_bytes) {
  return "The provider's answer is larger than " + std::to_string(max_bytes / (1024 * 1024)) + " MB";
}

}  // namespace

std::string url_origin(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "(invalid address)";
  std::string_view rest = url.substr(scheme + 3);
  // Cutting the path first keeps an @ in a path or query from being taken for the end of the
  // login; the last @ then counts, so "a:b@c@host:80/x" leaves "host:80".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(url.substr(0, scheme + 3)) + std::string(rest);
}

ProviderNetwork provider_network(std::shared_ptr<platform::HttpClient> http, const commands::AppHandle& app) {
  auto proxy = app.states().try_get<platform::ActiveProxy>();
  return ProviderNetwork{std::move(http), proxy ? proxy->current() : platform::ProxyEnvironment{},
                         address_policy(app)};
}

platform::AddressPolicy address_policy(const commands::AppHandle& app) {
  platform::AddressPolicy policy;
  if (auto stores = app.states().try_get<store::StoreRegistry>()) {
    auto allowed = store::read_setting(*stores, "allowLanSources");
    // A missing setting or one that is not a boolean, such as the text "true", counts as not
    // allowed.
    policy.allow_local_network = allowed && allowed->is_boolean() && allowed->get<bool>();
  }
  if (auto ports = app.states().try_get<platform::OwnListeningPorts>()) policy.own_ports = ports->list();
  return policy;
}

std::expected<void, std::string> fetch_streaming(const ProviderNetwork& network, const ProviderRequest& request,
                                                 const std::function<ChunkVerdict(std::string_view)>& consume) {
  if (!platform::check_http_url(request.url)) return std::unexpected(std::string("Only http and https addresses are supported"));
  platform::HttpRequest http;
  http.url = request.url;
  http.connect_timeout = request.connect_timeout;
  if (request.user_agent && !request.user_agent->empty()) http.headers.emplace_back("User-Agent", *request.user_agent);
  http.proxy = network.proxy.proxy_url.value_or("");
  http.no_proxy = network.proxy.no_proxy.value_or("");
  http.addresses = network.addresses;

  auto started = network.http->start(std::move(http));
  if (!started) return std::unexpected("Network error: " + base::redact_secrets(started.error()));
  std::shared_ptr<platform::HttpTransfer> transfer = *started;
  // Started before the wait for the head, so a server that accepts and then stays silent runs into
  // the limit too.
  StallGuard guard(transfer, request.stall_timeout);
  auto network_error = [&](const std::string& reason) -> std::string {
    if (guard.fired()) return "Network error: the provider stopped sending data";
    return "Network error: " + base::redact_secrets(reason);
  };

  auto head = transfer->wait_head();
  if (!head) return std::unexpected(network_error(head.error()));
  if (head->status >= 400) {
    std::string text = "The provider answered HTTP " + std::to_string(head->status);
    if (!head->status_text.empty()) text += " " + base::redact_secrets(head->status_text);
    return std::unexpected(text);
  }
  guard.progress();
  std::size_t received = 0;
  for (;;) {
    auto chunk = transfer->read_body(kReadPiece);
    if (!chunk) return std::unexpected(network_error(chunk.error()));
    guard.progress();
    // Counted before `consume`, so the piece that crosses the limit is not delivered, though
    // earlier ones were; a body of exactly `max_bytes` passes.
    received += chunk->data.size();
    if (received > request.max_bytes) {
      transfer->cancel();
      return std::unexpected(too_large(request.max_bytes));
    }
    // The stall clock keeps running during `consume`. A stop asked for by the callback is a
    // success, and the last piece may hold data, so `done` is tested afterwards.
    if (!chunk->data.empty() && consume(chunk->data) == ChunkVerdict::stop) {
      transfer->cancel();
      return {};
    }
    if (chunk->done) return {};
  }
}

std::expected<std::string, std::string> fetch_text(const ProviderNetwork& network, const ProviderRequest& request) {
  std::string body;
  ZELMO_TRY(fetch_streaming(network, request, [&body](std::string_view chunk) {
    body.append(chunk);
    return ChunkVerdict::more;
  }));
  return body;
}

}  // namespace zelmo::sync
