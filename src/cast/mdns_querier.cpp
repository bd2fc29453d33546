/*
 * Finds the instances of one service type on the local network over mDNS and reports them as
 * browse events. The factory's function opens a UDP socket and hands it to a querier, whose browse
 * call starts one thread that sends queries and reads answers. That thread feeds each parsed
 * response to a cache local to it, pushes the resulting events into a channel shared with the
 * caller, and asks for what the cache still misses. Stopping sets an atomic flag, joins the thread
 * and then closes the channel, while the socket stays open until the querier is destroyed.
 */
#include "cast/mdns_querier.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "base/ascii_text.hpp"
#include "base/log.hpp"

namespace zelmo::cast {

namespace {

// DNS names compare without regard to ASCII case, so both maps are keyed by the lowered name;
// lookups must go through here too.
std::string key_of(std::string_view name) { return base::ascii_lower(name); }

// Reads errno, so call it before anything else can overwrite the value.
std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// ---- BrowseCache ---------------------------------------------------------------

std::optional<ResolvedService> BrowseCache::resolved(const Instance& instance) const {
  // Port 0 stands for "no SRV heard yet". A missing TXT does not hold the result back: it counts
  // as an empty list, and the instance is reported again if a TXT with entries arrives.
  if (!instance.host || instance.port == 0) return std::nullopt;
  auto host = hosts_.find(key_of(*instance.host));
  if (host == hosts_.end() || host->second.empty()) return std::nullopt;
  return ResolvedService{instance.fullname, instance.txt.value_or(std::vector<std::string>{}), host->second,
                         instance.port};
}

// Works in three steps: records update the instances and collect addresses, the addresses are then
// merged into the hosts, and finally each instance is compared with what was last reported. Events
// therefore reflect the whole packet, not a half-applied one.
std::vector<BrowseEvent> BrowseCache::take(const mdns::Message& message, std::uint32_t scope) {
  std::vector<BrowseEvent> events;
  const std::string suffix = key_of(service_type_);
  auto of_type = [&](const std::string& name) {
    // The dot is part of the match: for type "_a._tcp.local", "tv._a._tcp.local" passes but
    // "tv_a._tcp.local" does not.
    return name.size() > suffix.size() && key_of(name).ends_with("." + suffix);
  };
  // The addresses a packet gives for a host replace those known before,
  // so a receiver that moved is reported at its new address.
  std::map<std::string, std::vector<ServiceAddress>> fresh;
  bool dropped = false;
  for (const auto& record : message.records) {
    switch (record.type) {
      case mdns::kTypePtr:
        if (mdns::same_name(record.name, service_type_) && of_type(record.target)) {
          std::string key = key_of(record.target);
          // A known name never evicts, even in a full table. With 256 instances held, a new name
          // removes the one with the lowest tick; ticks are unique, so there are no ties.
          if (instances_.size() >= kMaxInstances && !instances_.contains(key)) {
            auto stalest = std::min_element(instances_.begin(), instances_.end(), [](const auto& a, const auto& b) {
              return a.second.heard < b.second.heard;
            });
            events.emplace_back(browse::Removed{stalest->second.fullname});
            instances_.erase(stalest);
            dropped = true;
          }
          // A repeated PTR finds the existing entry and only refreshes its tick, so Found is sent
          // once for as long as the instance stays in the table.
          auto [it, added] = instances_.try_emplace(std::move(key));
          it->second.heard = ++heard_;
          if (added) {
            it->second.fullname = record.target;
            events.emplace_back(browse::Found{record.target});
          }
        }
        break;
      case mdns::kTypeSrv:
        // SRV and TXT records only update instances a PTR has already introduced; those for
        // unknown names are passed over and create nothing.
        if (auto it = instances_.find(key_of(record.name)); it != instances_.end()) {
          it->second.host = record.target;
          it->second.port = record.port;
          it->second.heard = ++heard_;
        }
        break;
      case mdns::kTypeTxt:
        if (auto it = instances_.find(key_of(record.name)); it != instances_.end()) {
          it->second.txt = record.txt;
          it->second.heard = ++heard_;
        }
        break;
      case mdns::kTypeA:
      case mdns::kTypeAaaa: {
        ServiceAddress address;
        address.ip.v6 = record.type == mdns::kTypeAaaa;
        address.ip.bytes = record.address;
        // Only IPv6 addresses take the arrival interface, as a link-local one cannot be reached
        // without it.
        if (address.ip.v6) address.scope = scope;
        auto& list = fresh[key_of(record.name)];
        if (std::find_if(list.begin(), list.end(), [&](const auto& a) { return a.ip == address.ip; }) == list.end())
          list.push_back(address);
        break;
      }
      default:
        break;
    }
  }
  if (!fresh.empty() || dropped) {
    // Names are gathered after all records are read, so an address that stands before its SRV in
    // the same packet is still kept.
    std::set<std::string> named;
    for (const auto& [key, instance] : instances_)
      if (instance.host) named.insert(key_of(*instance.host));
    for (auto& [host, addresses] : fresh)
      if (named.contains(host)) hosts_[host] = std::move(addresses);
    // A host no instance names any more (its SRV moved) is forgotten.
    std::erase_if(hosts_, [&](const auto& entry) { return !named.contains(entry.first); });
  }
  for (auto& [key, instance] : instances_) {
    auto now = resolved(instance);
    if (!now) continue;
    // Sizes are compared first because std::equal here takes no end for the second list and would
    // read past a shorter one. Order counts: the same addresses in another order are reported as a
    // change.
    const bool same = instance.reported && instance.reported->txt == now->txt &&
                      instance.reported->port == now->port &&
                      instance.reported->addresses.size() == now->addresses.size() &&
                      std::equal(now->addresses.begin(), now->addresses.end(), instance.reported->addresses.begin(),
                                 [](const auto& a, const auto& b) { return a.ip == b.ip && a.scope == b.scope; });
    if (same) continue;
    instance.reported = now;
    events.emplace_back(browse::Resolved{*now});
  }
  return events;
}

std::vector<mdns::Question> BrowseCache::follow_ups() const {
  std::vector<mdns::Question> questions;
  for (const auto& [key, instance] : instances_) {
    // Leaves room before adding, so the list never exceeds the record limit. One instance adds at
    // most three questions: SRV and TXT without a host, or TXT, A and AAAA with one.
    if (questions.size() + 4 > mdns::kMaxRecords) break;
    if (!instance.host) questions.push_back({instance.fullname, mdns::kTypeSrv});
    if (!instance.txt) questions.push_back({instance.fullname, mdns::kTypeTxt});
    if (instance.host && !hosts_.contains(key_of(*instance.host))) {
      questions.push_back({*instance.host, mdns::kTypeA});
      questions.push_back({*instance.host, mdns::kTypeAaaa});
    }
  }
  return questions;
}

// ---- The querier ---------------------------------------------------------------

namespace {

// Owns the socket and at most one browse thread. The thread works on its own reference to the
// channel and its own cache, so the stop flag is the only member that changes while both sides use
// it.
class MdnsQuerier final : public MdnsDaemon {
 public:
  MdnsQuerier(MdnsNetwork network, int socket, sockaddr_in destination, std::vector<int> interfaces)
      : network_(std::move(network)), socket_(socket), destination_(destination), interfaces_(std::move(interfaces)) {}

  ~MdnsQuerier() override {
    // The thread must be gone before the socket closes, or it could poll a descriptor number
    // already reused elsewhere.
    stop_thread();
    ::close(socket_);
  }

  std::expected<std::shared_ptr<BrowseChannel>, std::string> browse(std::string_view service_type) override {
    if (thread_.joinable()) return std::unexpected(std::string("a browse already runs"));
    auto channel = std::make_shared<BrowseChannel>();
    channel_ = channel;
    try {
      // The type is copied into the thread's closure, since the caller's view may end before the
      // thread does.
      thread_ = std::thread([this, channel, type = std::string(service_type)] { run(channel, type); });
    } catch (const std::system_error& error) {
      return std::unexpected(std::string(error.what()));
    }
    return channel;
  }

  std::expected<void, std::string> stop_browse(std::string_view) override {
    stop_thread();
    return {};
  }

 private:
  void stop_thread() {
    stopping_ = true;
    // A thread cannot join itself, hence the id check. Otherwise the join waits for the current
    // loop pass, whose poll lasts up to 100 ms, so SearchStopped follows every event the thread
    // pushed.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (channel_) {
      channel_->push(browse::SearchStopped{});
      channel_->close();
      // Dropping the channel makes a second stop, such as the destructor's after stop_browse, push
      // nothing more.
      channel_.reset();
    }
  }

  void send(const std::string& packet) {
    if (interfaces_.empty()) {
      ::sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&destination_),
               sizeof destination_);
      return;
    }
    // The outgoing multicast interface is a setting of the socket, not of a packet, so it is
    // switched before each send.
    for (int index : interfaces_) {
      ip_mreqn out{};
      out.imr_ifindex = index;
      ::setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
      ::sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&destination_),
               sizeof destination_);
    }
  }

  void run(std::shared_ptr<BrowseChannel> channel, std::string type) {
    using Clock = std::chrono::steady_clock;
    channel->push(browse::SearchStarted{});
    BrowseCache cache(type);
    auto interval = network_.first_query_interval;
    auto next_query = Clock::now();
    auto next_follow_up = Clock::now();
    // If the type cannot be encoded, no PTR query goes out, but the loop still listens.
    const auto ptr_query = mdns::encode_query({{type, mdns::kTypePtr}});
    std::string buffer(9000, '\0');
    while (!stopping_) {
      const auto now = Clock::now();
      if (now >= next_query && ptr_query) {
        send(*ptr_query);
        next_query = now + interval;
        // With the defaults the gaps are 1, 2, 4, 8, 16, 32 and then 60 s, as 64 is capped;
        // queries leave at about 0, 1, 3, 7, 15, 31, 63 and 123 s.
        interval = std::min(interval * 2, network_.longest_query_interval);
      }
      pollfd wait{socket_, POLLIN, 0};
      // The short timeout lets the loop notice the stop flag and a due query even when no packet
      // arrives.
      if (::poll(&wait, 1, 100) <= 0) continue;

      iovec part{buffer.data(), buffer.size()};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
      msghdr header{};
      header.msg_iov = &part;
      header.msg_iovlen = 1;
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      // Does not wait, because a datagram poll announced may be discarded before it is read, and a
      // blocking read would then hold up stopping.
      const ssize_t read = ::recvmsg(socket_, &header, MSG_DONTWAIT);
      // A datagram longer than the buffer arrives cut off and is dropped whole rather than parsed
      // in part.
      if (read <= 0 || (header.msg_flags & MSG_TRUNC)) continue;
      std::uint32_t scope = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info{};
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          scope = static_cast<std::uint32_t>(info.ipi_ifindex);
        }
      // Any host of the LAN may send anything: a packet that does not read
      // is dropped.
      auto message = mdns::parse_message(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
      // The shared port also receives queries, this querier's own possibly among them; only
      // responses feed the cache.
      if (!message || !message->response) continue;
      for (auto& event : cache.take(*message, scope)) channel->push(std::move(event));
      // Asked after the packet is applied, so an answer carrying every part prompts no question.
      // The time limit keeps a burst of responses from causing a burst of queries.
      if (auto questions = cache.follow_ups(); !questions.empty() && Clock::now() >= next_follow_up) {
        if (auto query = mdns::encode_query(questions)) send(*query);
        next_follow_up = Clock::now() + network_.first_query_interval;
      }
    }
  }

  MdnsNetwork network_;
  int socket_;
  sockaddr_in destination_;
  std::vector<int> interfaces_;  // indexes; empty for a unicast destination
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
  std::shared_ptr<BrowseChannel> channel_;
};

// Indexes of the interfaces to join: up, multicast-capable, with IPv4.
std::vector<int> multicast_interfaces(const std::optional<std::vector<std::string>>& wanted) {
  std::vector<int> indexes;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return indexes;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_MULTICAST)) continue;
    if (wanted && std::find(wanted->begin(), wanted->end(), entry->ifa_name) == wanted->end()) continue;
    const int index = static_cast<int>(::if_nametoindex(entry->ifa_name));
    // The system lists one entry per address, so an interface with two IPv4 addresses appears
    // twice but is kept once. Index 0 means the name no longer exists.
    if (index > 0 && std::find(indexes.begin(), indexes.end(), index) == indexes.end()) indexes.push_back(index);
  }
  ::freeifaddrs(list);
  return indexes;
}

std::expected<std::unique_ptr<MdnsDaemon>, std::string> open_querier(const MdnsNetwork& network) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(network.destination_port);
  if (::inet_pton(AF_INET, network.destination.c_str(), &destination.sin_addr) != 1)
    return std::unexpected("invalid mDNS address " + network.destination);
  const bool multicast = IN_MULTICAST(ntohl(destination.sin_addr.s_addr));

  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno_text("socket"));
  auto fail = [fd](std::string_view what) {
    // The text is built before the close, which may change errno.
    std::string text = errno_text(what);
    ::close(fd);
    return std::unexpected(std::move(text));
  };
  const int on = 1;
  // Both reuse options must be set before the bind to have effect on sharing the port.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail("SO_REUSEADDR");
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) return fail("SO_REUSEPORT");
  // Makes each received packet carry its arrival interface, which the read loop uses as scope.
  if (::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) return fail("IP_PKTINFO");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(network.bind_port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return fail("bind");

  std::vector<int> interfaces;
  if (multicast) {
    const unsigned char ttl = 255;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    // An interface that cannot be joined is logged and left out; one successful join is enough to
    // go on.
    for (int index : multicast_interfaces(network.interfaces)) {
      ip_mreqn join{};
      join.imr_multiaddr = destination.sin_addr;
      join.imr_ifindex = index;
      if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0)
        interfaces.push_back(index);
      else
        base::log_warn(errno_text("[Cast] Could not join the mDNS group on interface " + std::to_string(index)));
    }
    // Must fail here: the querier takes an empty list to mean a unicast destination.
    if (interfaces.empty()) {
      ::close(fd);
      return std::unexpected(std::string("no multicast-capable network interface"));
    }
  }
  // From here the querier owns the descriptor and closes it in its destructor.
  return std::make_unique<MdnsQuerier>(network, fd, destination, std::move(interfaces));
}

}  // namespace

MdnsDaemonFactory mdns_querier_factory(MdnsNetwork network) {
  // Opens nothing yet: each call of the returned function opens a socket of its own from the
  // stored settings.
  return [network = std::move(network)] { return open_querier(network); };
}

}  // namespace zelmo::cast
