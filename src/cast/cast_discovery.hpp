#pragma once
// Finding Cast receivers on the LAN. While discovery runs, one browse thread
// reads the events of an mDNS browse for "_googlecast._tcp.local." and keeps
// the receivers it resolved, keyed by their full instance name, so two
// receivers with the same friendly name both stay reachable.
//
// The mDNS side sits behind `MdnsDaemon`, so tests inject announcements;
// the real one is the querier of mdns_querier.hpp.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/address_rules.hpp"

namespace zelmo::commands {
class EventHub;
}

namespace zelmo::cast {

inline constexpr std::string_view kCastServiceType = "_googlecast._tcp.local.";
inline constexpr std::string_view kCastDevicesEvent = "cast-devices";
// The most receivers listed at once; a flood from the LAN cannot grow it.
inline constexpr std::size_t kMaxListedDevices = 256;

struct CastDeviceInfo {
  std::string id;
  std::string name;
  std::string ip;
  std::uint16_t port = 0;

  nlohmann::json to_json() const;
  bool operator==(const CastDeviceInfo&) const = default;
};

nlohmann::json devices_json(const std::vector<CastDeviceInfo>& devices);

// ---- What an mDNS browse reports ---------------------------------------------

struct ServiceAddress {
  platform::IpAddress ip;
  std::uint32_t scope = 0;  // the interface an IPv6 address was heard on
};

struct ResolvedService {
  std::string fullname;
  std::vector<std::string> txt;  // the TXT strings, "key=value" as sent
  std::vector<ServiceAddress> addresses;
  std::uint16_t port = 0;
};

namespace browse {
struct SearchStarted {};
struct Found {
  std::string fullname;
};
struct Removed {
  std::string fullname;
};
struct Resolved {
  ResolvedService service;
};
struct SearchStopped {};
}  // namespace browse

using BrowseEvent =
    std::variant<browse::SearchStarted, browse::Found, browse::Removed, browse::Resolved, browse::SearchStopped>;

// The stream of browse events: one side pushes, the browse thread waits.
class BrowseChannel {
 public:
  void push(BrowseEvent event);
  // No more events; the waiting side reads what is queued, then nothing.
  void close();
  // The next event, or nothing once the channel is closed and drained.
  std::optional<BrowseEvent> next();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<BrowseEvent> queue_;
  bool closed_ = false;
};

class MdnsDaemon {
 public:
  virtual ~MdnsDaemon() = default;
  virtual std::expected<std::shared_ptr<BrowseChannel>, std::string> browse(std::string_view service_type) = 0;
  virtual std::expected<void, std::string> stop_browse(std::string_view service_type) = 0;
};

using MdnsDaemonFactory = std::function<std::expected<std::unique_ptr<MdnsDaemon>, std::string>()>;

// A resolved service as a list entry: nothing when it has no address.
std::optional<CastDeviceInfo> device_from_service(const ResolvedService& service);
// The address the entry shows: the first IPv4 one, else the first; a
// link-local IPv6 address with its scope ("fe80::1%2").
std::string address_text(const std::vector<ServiceAddress>& addresses);

// ---- The discovery state -----------------------------------------------------

class CastDiscovery {
 public:
  explicit CastDiscovery(MdnsDaemonFactory factory);

  // Nothing when discovery runs (now or already); else the failure text.
  std::expected<void, std::string> start(commands::EventHub& events);
  void stop();
  std::vector<CastDeviceInfo> devices() const;

  bool running() const;
  // Browse threads that have not ended yet.
  std::size_t browse_threads() const;

 private:
  struct Shared;
  static void run_browse(std::shared_ptr<Shared> shared, std::uint64_t run, std::shared_ptr<BrowseChannel> channel,
                         commands::EventHub* events);

  MdnsDaemonFactory factory_;
  // Held through the whole of start and stop, so they never overlap.
  std::mutex running_mutex_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zelmo::cast
