/*
 * Finds Cast receivers by an mDNS browse and keeps the list that the page shows and cast_connect
 * checks against. Starting creates a daemon and a detached thread, which takes browse events from
 * a channel, turns resolved services into devices, stores the list and emits it whole. State
 * shared with that thread sits behind one mutex, and a run number tells the current browse from
 * one that is still ending.
 */
#include "cast/cast_discovery.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "base/log.hpp"
#include "cast/mdns_packet.hpp"
#include "commands/events.hpp"

namespace zelmo::cast {

nlohmann::json CastDeviceInfo::to_json() const {
  nlohmann::json out = nlohmann::json::object();
  out["id"] = id;
  out["name"] = name;
  out["ip"] = ip;
  out["port"] = port;
  return out;
}

// Starts from an explicit array, so no devices gives [] and not null.
nlohmann::json devices_json(const std::vector<CastDeviceInfo>& devices) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& device : devices) out.push_back(device.to_json());
  return out;
}

// Events pushed after the close are dropped. Notifying outside the lock spares the woken thread a
// wait for the mutex.
void BrowseChannel::push(BrowseEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(event));
  }
  changed_.notify_all();
}

void BrowseChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

// Blocks until there is an event or the channel is closed. Events queued before the close are
// still handed out; nothing is returned only once the queue is empty.
std::optional<BrowseEvent> BrowseChannel::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  BrowseEvent event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

// Takes the first IPv4 address, else the first of any kind, and gives an empty text for an empty
// list. An IPv6 link-local address is only reachable through its interface, so its scope is added:
// fe80::1 with scope 3 gives "fe80::1%3".
std::string address_text(const std::vector<ServiceAddress>& addresses) {
  const ServiceAddress* chosen = nullptr;
  for (const auto& address : addresses)
    if (!address.ip.v6) {
      chosen = &address;
      break;
    }
  if (!chosen && !addresses.empty()) chosen = &addresses.front();
  if (!chosen) return {};
  std::string text = platform::to_string(chosen->ip);
  if (chosen->ip.v6 && chosen->scope != 0 && platform::classify(chosen->ip) == platform::AddressKind::link_local &&
      chosen->ip.bytes[0] == 0xFE)
    text += "%" + std::to_string(chosen->scope);
  return text;
}

// The full service name is the id by which run_browse recognises a receiver again, and also its
// display name when the TXT record has no "fn".
std::optional<CastDeviceInfo> device_from_service(const ResolvedService& service) {
  if (service.addresses.empty()) return std::nullopt;
  CastDeviceInfo device;
  device.id = service.fullname;
  device.name = mdns::txt_property(service.txt, "fn").value_or(service.fullname);
  device.ip = address_text(service.addresses);
  device.port = service.port;
  return device;
}

// Held by shared_ptr, so a detached browse thread can still use it after the CastDiscovery is
// gone. The mutex guards every other field.
struct CastDiscovery::Shared {
  mutable std::mutex mutex;
  bool running = false;
  std::uint64_t run = 0;  // the browse whose results count
  std::unique_ptr<MdnsDaemon> daemon;
  std::vector<CastDeviceInfo> devices;
  std::size_t threads = 0;
};

CastDiscovery::CastDiscovery(MdnsDaemonFactory factory)
    : factory_(std::move(factory)), shared_(std::make_shared<Shared>()) {}

// running_mutex_ keeps starts and stops from overlapping; it is taken before the shared mutex.
// Starting while already running succeeds and changes nothing.
std::expected<void, std::string> CastDiscovery::start(commands::EventHub& events) {
  base::log_info("[Cast] Starting discovery...");
  std::lock_guard running(running_mutex_);
  if (this->running()) return {};
  auto daemon = factory_();
  if (!daemon) {
    base::log_error("[Cast] Failed to create ServiceDaemon: " + daemon.error());
    return std::unexpected("Failed to create mDNS daemon: " + daemon.error());
  }
  auto channel = (*daemon)->browse(kCastServiceType);
  if (!channel) return std::unexpected("Failed to browse: " + channel.error());

  std::uint64_t run = 0;
  {
    std::lock_guard lock(shared_->mutex);
    // Both are raised before the thread exists, so its results count from the first event and its
    // own decrement always has a matching increment.
    run = ++shared_->run;
    ++shared_->threads;
  }
  try {
    std::thread(run_browse, shared_, run, *channel, &events).detach();
  } catch (const std::system_error& error) {
    std::lock_guard lock(shared_->mutex);
    --shared_->threads;
    return std::unexpected("Failed to browse: " + std::string(error.what()));
  }
  std::unique_ptr<MdnsDaemon> previous;
  {
    std::lock_guard lock(shared_->mutex);
    // Moved out so that an earlier daemon is destroyed after the shared mutex is released.
    previous = std::move(shared_->daemon);
    shared_->daemon = std::move(*daemon);
    shared_->running = true;
  }
  return {};
}

void CastDiscovery::stop() {
  base::log_info("[Cast] Stopping discovery...");
  std::lock_guard running(running_mutex_);
  std::unique_ptr<MdnsDaemon> daemon;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->running = false;
    ++shared_->run;  // a browse thread still ending says nothing more
    daemon = std::move(shared_->daemon);
    // With the list empty, cast_connect refuses every address until a new browse finds the
    // receiver again.
    shared_->devices.clear();
  }
  // Called without the shared mutex, which the browse thread needs in order to finish.
  if (daemon) (void)daemon->stop_browse(kCastServiceType);
}

std::vector<CastDeviceInfo> CastDiscovery::devices() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->devices;
}

// Takes only the shared mutex, so start can call it while holding running_mutex_.
bool CastDiscovery::running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

std::size_t CastDiscovery::browse_threads() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

// Runs until the channel is closed and drained or the search stops. The working list belongs to
// this thread alone and is copied out after each change.
void CastDiscovery::run_browse(std::shared_ptr<Shared> shared, std::uint64_t run,
                               std::shared_ptr<BrowseChannel> channel, commands::EventHub* events) {
  std::vector<CastDeviceInfo> working;
  // When each entry was last resolved: a full list gives the stalest one's
  // place to a new receiver, as the browse table does.
  std::vector<std::uint64_t> resolved_at;
  std::uint64_t tick = 0;
  while (auto event = channel->next()) {
    if (std::holds_alternative<browse::SearchStopped>(*event)) break;
    const auto* resolved = std::get_if<browse::Resolved>(&*event);
    if (!resolved) continue;  // receivers stay listed until discovery stops
    auto device = device_from_service(resolved->service);
    if (!device) continue;
    // Any host of the LAN names itself: its name stays on one line of the log.
    base::log_info("[Cast] Discovered Chromecast device: " + base::escape_control_characters(device->name) + " (" +
                   device->ip + ":" + std::to_string(device->port) + ")");
    // A receiver resolved again replaces its entry in place, so a new address or name does not
    // list it twice.
    auto same = std::find_if(working.begin(), working.end(), [&](const auto& known) { return known.id == device->id; });
    if (same != working.end()) {
      *same = *device;
      resolved_at[static_cast<std::size_t>(same - working.begin())] = ++tick;
    } else {
      if (working.size() >= kMaxListedDevices) {
        // Both vectors share their indexes and must lose the same one. With resolved_at 4, 9, 6
        // the first entry goes, and the newcomer is appended with tick 10.
        const auto stalest = static_cast<std::size_t>(
            std::min_element(resolved_at.begin(), resolved_at.end()) - resolved_at.begin());
        working.erase(working.begin() + static_cast<std::ptrdiff_t>(stalest));
        resolved_at.erase(resolved_at.begin() + static_cast<std::ptrdiff_t>(stalest));
      }
      working.push_back(*device);
      resolved_at.push_back(++tick);
    }
    {
      std::lock_guard lock(shared->mutex);
      // An outdated run publishes nothing but keeps draining its channel until that ends.
      if (shared->run != run) continue;
      shared->devices = working;
    }
    // An exception leaving a thread would end the program.
    try {
      events->emit(kCastDevicesEvent, devices_json(working));
    } catch (const std::exception&) {
      // The list is stored; the next change sends it again.
    }
  }
  // A browse that ended by itself leaves discovery stopped, so the next
  // start browses again; a newer run is left alone.
  std::unique_ptr<MdnsDaemon> daemon;
  {
    std::lock_guard lock(shared->mutex);
    // After a stop the run number differs, so this leaves the daemon alone. The device list is
    // kept here, unlike in stop.
    if (shared->run == run && shared->running) {
      shared->running = false;
      daemon = std::move(shared->daemon);
    }
    --shared->threads;
  }
}

}  // namespace zelmo::cast
