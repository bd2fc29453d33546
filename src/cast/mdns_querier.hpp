#pragma once
// Our own small mDNS querier, so discovery needs no daemon on the machine:
// one UDP socket on port 5353 shared with any other responder (SO_REUSEADDR
// and SO_REUSEPORT), joined to the mDNS group on the chosen interfaces; PTR
// queries for the service type at 1, 2, 4 ... 60 s, and SRV/TXT/A/AAAA
// questions for instances still missing a part.
//
// Where it sends and listens is injectable: tests point it at a responder
// on 127.0.0.1, so nothing leaves the machine.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cast/cast_discovery.hpp"
#include "cast/mdns_packet.hpp"

namespace zelmo::cast {

struct MdnsNetwork {
  // Where queries go: the mDNS group, or in tests a unicast responder.
  std::string destination = "224.0.0.251";
  std::uint16_t destination_port = 5353;
  std::uint16_t bind_port = 5353;
  // Interface names to join the group on; nothing: every interface that is
  // up, multicast-capable and has an IPv4 address.
  std::optional<std::vector<std::string>> interfaces;
  std::chrono::milliseconds first_query_interval{1000};
  std::chrono::milliseconds longest_query_interval{60000};
};

MdnsDaemonFactory mdns_querier_factory(MdnsNetwork network = {});

// What the answers heard so far say about the instances of one service type.
// Pure: the querier feeds it every packet it reads.
//
// Any host of the LAN may announce as many instances as it likes, so the
// table keeps at most `kMaxInstances`: a new instance past them takes the
// place of the one heard from least recently (a flood cannot hide a receiver
// that keeps answering), and addresses only of hosts an instance names.
class BrowseCache {
 public:
  static constexpr std::size_t kMaxInstances = 256;

  explicit BrowseCache(std::string service_type) : service_type_(std::move(service_type)) {}

  // The events `message` brings: an instance found, and an instance resolved
  // (it has a port and an address) or changed since it was last reported.
  // `scope`: the interface the packet arrived on.
  std::vector<BrowseEvent> take(const mdns::Message& message, std::uint32_t scope);
  // Questions for the instances (and hosts) still missing a part.
  std::vector<mdns::Question> follow_ups() const;
  std::size_t instance_count() const { return instances_.size(); }
  std::size_t host_count() const { return hosts_.size(); }

 private:
  struct Instance {
    std::string fullname;
    std::optional<std::string> host;
    std::uint16_t port = 0;
    std::optional<std::vector<std::string>> txt;
    std::optional<ResolvedService> reported;
    std::uint64_t heard = 0;  // when a record last named it, in `heard_` ticks
  };
  std::optional<ResolvedService> resolved(const Instance& instance) const;

  std::string service_type_;
  std::uint64_t heard_ = 0;
  std::map<std::string, Instance> instances_;                    // by lower-case name
  std::map<std::string, std::vector<ServiceAddress>> hosts_;     // by lower-case name
};

}  // namespace zelmo::cast
