#include "net/provider_fetch.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/ascii_text.hpp"
#include "base/redaction.hpp"
#include "base/try.hpp"
#include "store/settings_store.hpp"

namespace zelmo::net {
namespace {

constexpr std::size_t kReadPiece = 1024 * 1024;

// Cancels the transfer when no body data has arrived for the stall time, or
// when the whole download passes its deadline; the HTTP client itself waits
// as long as the server keeps the connection open.
class TransferGuard {
 public:
  enum class Reason { none, stalled, deadline };

  TransferGuard(std::shared_ptr<platform::HttpTransfer> transfer, std::chrono::milliseconds stall_limit,
                std::chrono::steady_clock::time_point deadline)
      : transfer_(std::move(transfer)), stall_limit_(stall_limit), deadline_(deadline), thread_([this] { watch(); }) {}
  ~TransferGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void progress() {
    std::lock_guard lock(mutex_);
    last_ = std::chrono::steady_clock::now();
  }
  Reason fired() const { return fired_.load(); }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto wake_at = std::min(last_ + stall_limit_, deadline_);
      if (wake_.wait_until(lock, wake_at, [this] { return done_; })) return;
      const auto now = std::chrono::steady_clock::now();
      Reason reason = now >= deadline_ ? Reason::deadline : now >= last_ + stall_limit_ ? Reason::stalled : Reason::none;
      if (reason != Reason::none) {
        fired_ = reason;
        transfer_->cancel();
        return;
      }
    }
  }

  std::shared_ptr<platform::HttpTransfer> transfer_;
  std::chrono::milliseconds stall_limit_;
  std::chrono::steady_clock::time_point deadline_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  bool done_ = false;
  std::atomic<Reason> fired_{Reason::none};
  std::thread thread_;
};

// "{n} minutes" for the usual whole minutes, else the seconds.
std::string took_too_long(std::chrono::milliseconds deadline) {
  std::string text = "The provider's answer took longer than ";
  if (deadline.count() % 60'000 == 0) {
    const auto minutes = deadline.count() / 60'000;
    return text + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  char seconds[32];
  auto written = std::to_chars(seconds, seconds + sizeof seconds, static_cast<double>(deadline.count()) / 1000);
  return text + std::string(seconds, written.ptr) + " seconds";
}

std::string too_large(std::size_t max_bytes) {
  return "The provider's answer is larger than " + std::to_string(max_bytes / (1024 * 1024)) + " MB";
}

}  // namespace

std::string url_origin(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "(invalid address)";
  std::string_view rest = url.substr(scheme + 3);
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
  const bool own_agent = request.user_agent && !base::trim_ascii_space(*request.user_agent).empty();
  http.headers.emplace_back("User-Agent", own_agent ? *request.user_agent : std::string(kDefaultUserAgent));
  http.proxy = network.proxy.proxy_url.value_or("");
  http.no_proxy = network.proxy.no_proxy.value_or("");
  http.addresses = network.addresses;

  const auto deadline = std::chrono::steady_clock::now() + request.deadline;
  auto started = network.http->start(std::move(http));
  if (!started) return std::unexpected("Network error: " + base::redact_secrets(started.error()));
  std::shared_ptr<platform::HttpTransfer> transfer = *started;
  TransferGuard guard(transfer, request.stall_timeout, deadline);
  auto network_error = [&](const std::string& reason) -> std::string {
    switch (guard.fired()) {
      case TransferGuard::Reason::stalled: return "Network error: the provider stopped sending data";
      case TransferGuard::Reason::deadline: return took_too_long(request.deadline);
      case TransferGuard::Reason::none: break;
    }
    return "Network error: " + base::redact_secrets(reason);
  };

  auto head = transfer->wait_head();
  if (!head) return std::unexpected(network_error(head.error()));
  if (head->status >= 400) {
    std::string text = "The provider answered HTTP " + std::to_string(head->status);
    if (!head->status_text.empty()) text += " " + base::redact_secrets(head->status_text);
    return std::unexpected(text);
  }
  if (request.on_head) request.on_head(*head);
  guard.progress();
  std::size_t received = 0;
  for (;;) {
    auto chunk = transfer->read_body(kReadPiece);
    if (!chunk) return std::unexpected(network_error(chunk.error()));
    guard.progress();
    received += chunk->data.size();
    if (received > request.max_bytes) {
      transfer->cancel();
      return std::unexpected(too_large(request.max_bytes));
    }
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

}  // namespace zelmo::net
