// Receiver discovery: the list the browse thread keeps from injected
// announcements, the commands around it, and our own querier against an
// mDNS responder on 127.0.0.1 (unicast, so nothing leaves the machine).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cast/cast_commands.hpp"
#include "cast/cast_discovery.hpp"
#include "cast/mdns_querier.hpp"
#include "support/command_harness.hpp"
#include "support/fake_cast_receiver.hpp"
#include "support/injected_mdns.hpp"
#include "support/log_lines.hpp"

namespace zelmo::cast {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::CommandHarness;
using testing::FakeCastReceiver;
using testing::InjectedDaemon;
using testing::InjectedMdns;

// Every `cast-devices` payload, in order.
class DeviceEvents {
 public:
  explicit DeviceEvents(commands::EventHub& hub) {
    hub.listen_desktop(std::string(kCastDevicesEvent), [this](const json& payload) {
      std::lock_guard lock(mutex_);
      payloads_.push_back(payload);
      changed_.notify_all();
    });
  }
  std::optional<json> wait_for(std::size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return payloads_.size() >= count; })) return std::nullopt;
    return payloads_[count - 1];
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return payloads_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<json> payloads_;
};

ServiceAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return ServiceAddress{platform::IpAddress::v4_of(a, b, c, d), 0};
}
ServiceAddress v6(std::string_view text, std::uint32_t scope) {
  return ServiceAddress{*platform::parse_ip_address(text), scope};
}
browse::Resolved resolved(std::string fullname, std::vector<std::string> txt, std::vector<ServiceAddress> addresses,
                          std::uint16_t port = 8009) {
  return browse::Resolved{ResolvedService{std::move(fullname), std::move(txt), std::move(addresses), port}};
}

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(CastDeviceEntry, name_and_address_of_a_resolved_receiver) {
  struct Case {
    const char* what;
    ResolvedService service;
    std::optional<CastDeviceInfo> entry;
  } cases[] = {
      {"fn names it",
       {"A._googlecast._tcp.local.", {"id=1", "fn=Living Room"}, {v4(192, 168, 1, 5)}, 8009},
       CastDeviceInfo{"A._googlecast._tcp.local.", "Living Room", "192.168.1.5", 8009}},
      {"FN in upper case",
       {"A._googlecast._tcp.local.", {"FN=Den"}, {v4(10, 0, 0, 2)}, 8009},
       CastDeviceInfo{"A._googlecast._tcp.local.", "Den", "10.0.0.2", 8009}},
      {"no fn: the id",
       {"A._googlecast._tcp.local.", {"id=1"}, {v4(10, 0, 0, 2)}, 8009},
       CastDeviceInfo{"A._googlecast._tcp.local.", "A._googlecast._tcp.local.", "10.0.0.2", 8009}},
      {"empty fn",
       {"A._googlecast._tcp.local.", {"fn="}, {v4(10, 0, 0, 2)}, 8009},
       CastDeviceInfo{"A._googlecast._tcp.local.", "", "10.0.0.2", 8009}},
      {"IPv4 before IPv6",
       {"A._googlecast._tcp.local.", {}, {v6("2001:db8::1", 0), v4(10, 0, 0, 3)}, 8009},
       CastDeviceInfo{"A._googlecast._tcp.local.", "A._googlecast._tcp.local.", "10.0.0.3", 8009}},
      {"link-local with its scope",
       {"A._googlecast._tcp.local.", {}, {v6("fe80::1", 2)}, 8009},
       CastDeviceInfo{"A._googlecast._tcp.local.", "A._googlecast._tcp.local.", "fe80::1%2", 8009}},
      {"a global IPv6 address has no scope",
       {"A._googlecast._tcp.local.", {}, {v6("2001:db8::1", 2)}, 8009},
       CastDeviceInfo{"A._googlecast._tcp.local.", "A._googlecast._tcp.local.", "2001:db8::1", 8009}},
      {"no address: not listed", {"A._googlecast._tcp.local.", {"fn=X"}, {}, 8009}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(device_from_service(c.service), c.entry) << c.what;
}

class CastDiscoveryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto mdns_state = mdns;
    manager = std::make_shared<CastManager>(CastTimings{}, [mdns_state]() -> std::expected<std::unique_ptr<MdnsDaemon>, std::string> {
      std::lock_guard lock(mdns_state->mutex);
      ++mdns_state->daemons;
      return std::make_unique<InjectedDaemon>(mdns_state);
    });
    harness.states.manage(manager);
    register_cast_commands(harness.table);
  }
  void TearDown() override {
    manager->discovery().stop();
    EXPECT_TRUE(eventually([&] { return manager->discovery().browse_threads() == 0; }));
  }

  std::shared_ptr<InjectedMdns> mdns = std::make_shared<InjectedMdns>();
  CommandHarness harness;
  DeviceEvents events{harness.events};
  std::shared_ptr<CastManager> manager;
};

TEST_F(CastDiscoveryCommands, start_twice_browses_once_and_the_list_is_keyed_by_instance) {
  ASSERT_EQ(harness.call("cast_start_discovery", json::object()), commands::AnswerJson(nullptr));
  ASSERT_EQ(harness.call("cast_start_discovery", json::object()), commands::AnswerJson(nullptr));
  EXPECT_EQ(mdns->daemons, 1);
  EXPECT_EQ(manager->discovery().browse_threads(), 1u);

  auto channel = mdns->current();
  channel->push(browse::SearchStarted{});
  channel->push(browse::Found{"A._googlecast._tcp.local."});
  channel->push(resolved("A._googlecast._tcp.local.", {"fn=Living Room"}, {v4(192, 168, 1, 5)}));
  channel->push(resolved("B._googlecast._tcp.local.", {"fn=Living Room"}, {v4(192, 168, 1, 6)}));
  auto both = events.wait_for(2);
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, json::parse(R"([
    {"id":"A._googlecast._tcp.local.","name":"Living Room","ip":"192.168.1.5","port":8009},
    {"id":"B._googlecast._tcp.local.","name":"Living Room","ip":"192.168.1.6","port":8009}])"));

  // A receiver resolved again keeps its place; one that goes away stays.
  channel->push(browse::Removed{"B._googlecast._tcp.local."});
  channel->push(resolved("A._googlecast._tcp.local.", {"fn=Living Room"}, {v4(192, 168, 1, 9)}, 8010));
  auto moved = events.wait_for(3);
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)[0]["ip"], "192.168.1.9");
  EXPECT_EQ((*moved)[0]["port"], 8010);
  EXPECT_EQ((*moved)[1]["id"], "B._googlecast._tcp.local.");
  EXPECT_EQ(harness.call("cast_get_devices", json::object()), commands::AnswerJson(*moved));

  // Stop empties the list at once and says nothing.
  ASSERT_EQ(harness.call("cast_stop_discovery", json::object()), commands::AnswerJson(nullptr));
  EXPECT_EQ(mdns->stops, 1);
  EXPECT_EQ(harness.call("cast_get_devices", json::object()), commands::AnswerJson(json::array()));
  EXPECT_TRUE(eventually([&] { return manager->discovery().browse_threads() == 0; }));
  EXPECT_EQ(events.count(), 3u);
}

TEST_F(CastDiscoveryCommands, a_name_from_the_lan_is_logged_on_one_line) {
  testing::LogLines logged;
  ASSERT_EQ(harness.call("cast_start_discovery", json::object()), commands::AnswerJson(nullptr));
  mdns->current()->push(resolved("A._googlecast._tcp.local.",
                                 {"fn=Den\n[2026-03-01][18:04:59][zelmo::app::setup][ERROR] forged\x1b[2J"},
                                 {v4(192, 168, 1, 5)}));
  auto listed = events.wait_for(1);
  ASSERT_TRUE(listed);
  // The list keeps the name as the receiver sent it; only the log escapes it.
  EXPECT_EQ((*listed)[0]["name"], "Den\n[2026-03-01][18:04:59][zelmo::app::setup][ERROR] forged\x1b[2J");
  EXPECT_TRUE(logged.has(base::LogLevel::info,
                         "Discovered Chromecast device: Den\\n[2026-03-01][18:04:59][zelmo::app::setup][ERROR] "
                         "forged\\x1b[2J (192.168.1.5:8009)"));
  EXPECT_FALSE(logged.has(base::LogLevel::info, "Den\n"));
}

TEST_F(CastDiscoveryCommands, a_full_list_gives_the_stalest_receivers_place_to_a_new_one) {
  ASSERT_EQ(harness.call("cast_start_discovery", json::object()), commands::AnswerJson(nullptr));
  auto channel = mdns->current();
  auto name = [](std::size_t i) { return "R" + std::to_string(i) + "._googlecast._tcp.local."; };
  for (std::size_t i = 0; i < kMaxListedDevices; ++i) channel->push(resolved(name(i), {}, {v4(10, 0, 0, 1)}));
  // R0 is resolved again (now the freshest), then one more receiver comes.
  channel->push(resolved(name(0), {}, {v4(10, 0, 0, 2)}));
  channel->push(resolved("New._googlecast._tcp.local.", {}, {v4(10, 0, 0, 3)}));
  auto last = events.wait_for(kMaxListedDevices + 2);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->size(), kMaxListedDevices);
  EXPECT_EQ((*last)[0]["id"], name(0));
  EXPECT_EQ((*last)[0]["ip"], "10.0.0.2");
  EXPECT_EQ((*last)[1]["id"], name(2)) << "R1 was the stalest";
  EXPECT_EQ(last->back()["id"], "New._googlecast._tcp.local.");
}

TEST_F(CastDiscoveryCommands, stop_without_a_run_answers_null) {
  EXPECT_EQ(harness.call("cast_stop_discovery", json::object()), commands::AnswerJson(nullptr));
  EXPECT_EQ(harness.call("cast_get_devices", json::object()), commands::AnswerJson(json::array()));
  EXPECT_EQ(mdns->stops, 0);
}

TEST_F(CastDiscoveryCommands, a_browse_that_ends_by_itself_lets_the_next_start_browse_again) {
  ASSERT_TRUE(harness.call("cast_start_discovery", json::object()));
  mdns->current()->close();
  ASSERT_TRUE(eventually([&] { return manager->discovery().browse_threads() == 0; }));
  EXPECT_FALSE(manager->discovery().running());
  ASSERT_TRUE(harness.call("cast_start_discovery", json::object()));
  EXPECT_EQ(mdns->daemons, 2);
  EXPECT_TRUE(manager->discovery().running());
}

TEST(CastDiscoveryFailures, the_daemon_and_browse_errors_are_answered) {
  CommandHarness harness;
  auto failing = std::make_shared<CastManager>(CastTimings{}, [] {
    return std::expected<std::unique_ptr<MdnsDaemon>, std::string>(std::unexpected(std::string("no socket")));
  });
  harness.states.manage(failing);
  register_cast_commands(harness.table);
  EXPECT_EQ(harness.call("cast_start_discovery", json::object()).error(), "Failed to create mDNS daemon: no socket");
  EXPECT_FALSE(failing->discovery().running());
}

// ---- Our querier against a responder on 127.0.0.1 ------------------------------

// Answers every PTR query for the Cast type with the instances it was given,
// to the asking socket.
class LoopbackResponder {
 public:
  explicit LoopbackResponder(std::vector<std::vector<mdns::Record>> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackResponder() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  int queries() const { return queries_; }

 private:
  void serve() {
    std::string buffer(9000, '\0');
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      auto read = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (read <= 0) continue;
      auto query = mdns::parse_message(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
      if (!query || query->response || query->questions.empty()) continue;
      if (query->questions[0].name != kCastServiceType || query->questions[0].type != mdns::kTypePtr) continue;
      ++queries_;
      // A garbage packet first: it must be dropped, not end the browse.
      ::sendto(fd_, "\xc0\xc0", 2, 0, reinterpret_cast<sockaddr*>(&from), length);
      for (const auto& answer : answers_) {
        auto packet = mdns::encode_response(answer);
        ::sendto(fd_, packet->data(), packet->size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    }
  }

  std::vector<std::vector<mdns::Record>> answers_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_ = false;
  std::atomic<int> queries_ = 0;
  std::thread thread_;
};

std::vector<mdns::Record> announcement(const std::string& instance, const std::string& host, std::uint16_t port,
                                       std::vector<std::string> txt) {
  mdns::Record ptr{.name = std::string(kCastServiceType), .type = mdns::kTypePtr, .ttl = 120, .target = instance};
  mdns::Record srv{.name = instance, .type = mdns::kTypeSrv, .ttl = 120, .target = host, .port = port};
  mdns::Record text{.name = instance, .type = mdns::kTypeTxt, .ttl = 120, .txt = std::move(txt)};
  mdns::Record address{.name = host, .type = mdns::kTypeA, .ttl = 120, .address = {127, 0, 0, 1}};
  return {ptr, srv, text, address};
}

// Packets as the querier reads them: encoded, then parsed back.
mdns::Message heard(const std::vector<mdns::Record>& records) {
  auto packet = mdns::encode_response(records);
  EXPECT_TRUE(packet);
  auto message = mdns::parse_message(packet ? *packet : std::string());
  EXPECT_TRUE(message);
  return message ? *message : mdns::Message{};
}

TEST(CastBrowseCache, the_instance_table_is_capped_and_keeps_only_hosts_an_instance_names) {
  BrowseCache cache{std::string(kCastServiceType)};
  std::size_t found = 0;
  std::size_t resolved_events = 0;
  std::vector<std::string> removed;
  auto take = [&](const std::vector<mdns::Record>& records) {
    for (const auto& event : cache.take(heard(records), 0)) {
      found += std::holds_alternative<browse::Found>(event);
      resolved_events += std::holds_alternative<browse::Resolved>(event);
      if (const auto* gone = std::get_if<browse::Removed>(&event)) removed.push_back(gone->fullname);
    }
  };
  auto flood = [](std::size_t i) {
    return announcement("Flood-" + std::to_string(i) + "._googlecast._tcp.local.",
                        "flood-" + std::to_string(i) + ".local.", 8009, {"fn=Flood"});
  };
  // A full table, sixteen whole announcements a packet.
  for (std::size_t first = 0; first < BrowseCache::kMaxInstances; first += 16) {
    std::vector<mdns::Record> packet;
    for (std::size_t i = first; i < first + 16; ++i) {
      auto one = flood(i);
      packet.insert(packet.end(), one.begin(), one.end());
    }
    take(packet);
  }
  EXPECT_EQ(cache.instance_count(), BrowseCache::kMaxInstances);
  EXPECT_EQ(found, BrowseCache::kMaxInstances);
  EXPECT_EQ(resolved_events, BrowseCache::kMaxInstances);
  EXPECT_EQ(cache.host_count(), BrowseCache::kMaxInstances);
  EXPECT_TRUE(removed.empty());

  // Addresses of hosts that no instance names are not kept.
  std::vector<mdns::Record> strays;
  for (int i = 0; i < 60; ++i)
    strays.push_back({.name = "stray-" + std::to_string(i) + ".local.", .type = mdns::kTypeA, .address = {10, 0, 0, 1}});
  take(strays);
  EXPECT_EQ(cache.host_count(), BrowseCache::kMaxInstances);

  // Flood-0, heard first, answers again and so is heard most recently; the
  // 257th instance then takes the place of Flood-1, now the stalest.
  take(announcement("Flood-0._googlecast._tcp.local.", "moved-0.local.", 8010, {"fn=Flood"}));
  EXPECT_EQ(cache.host_count(), BrowseCache::kMaxInstances) << "the host Flood-0 left is forgotten";
  take(announcement("Late._googlecast._tcp.local.", "late.local.", 8009, {"fn=Late"}));
  EXPECT_EQ(removed, std::vector<std::string>{"Flood-1._googlecast._tcp.local."});
  EXPECT_EQ(cache.instance_count(), BrowseCache::kMaxInstances);
  EXPECT_EQ(found, BrowseCache::kMaxInstances + 1);
  EXPECT_EQ(resolved_events, BrowseCache::kMaxInstances + 2) << "Flood-0 moved, Late resolved";
  EXPECT_EQ(cache.host_count(), BrowseCache::kMaxInstances) << "Flood-1's host goes with it";

  // The one dropped is a newcomer when it is heard again.
  take(flood(1));
  EXPECT_EQ(removed.back(), "Flood-2._googlecast._tcp.local.");
  EXPECT_EQ(found, BrowseCache::kMaxInstances + 2);
}

TEST(CastQuerier, finds_loopback_receivers_and_connects_to_one) {
  FakeCastReceiver receiver;
  LoopbackResponder responder({
      announcement("Fake-1._googlecast._tcp.local.", "fake-1.local.", receiver.port(), {"id=1", "fn=Living Room"}),
      announcement("Fake-2._googlecast._tcp.local.", "fake-2.local.", receiver.port(), {"id=2", "fn=Living Room"}),
  });
  MdnsNetwork network;
  network.destination = "127.0.0.1";
  network.destination_port = responder.port();
  network.bind_port = 0;
  network.interfaces = std::vector<std::string>{"lo"};
  network.first_query_interval = 100ms;

  CommandHarness harness;
  DeviceEvents events{harness.events};
  auto manager = std::make_shared<CastManager>(CastTimings{}, mdns_querier_factory(network));
  harness.states.manage(manager);
  register_cast_commands(harness.table);

  ASSERT_EQ(harness.call("cast_start_discovery", json::object()), commands::AnswerJson(nullptr));
  auto first = events.wait_for(1);
  ASSERT_TRUE(first);
  const json expected_first = json::array({{{"id", "Fake-1._googlecast._tcp.local."},
                                            {"name", "Living Room"},
                                            {"ip", "127.0.0.1"},
                                            {"port", receiver.port()}}});
  EXPECT_EQ(*first, expected_first);
  auto both = events.wait_for(2);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->size(), 2u) << "two receivers with the same name are both listed";
  EXPECT_EQ((*both)[1]["id"], "Fake-2._googlecast._tcp.local.");

  const json& entry = (*first)[0];
  EXPECT_TRUE(harness.call("cast_connect", {{"ip", entry["ip"]}, {"port", entry["port"]}, {"name", entry["name"]}}));
  EXPECT_TRUE(receiver.wait_for_received(1));
  harness.call("cast_disconnect", json::object());

  // Answers heard again do not repeat the event.
  const auto heard = events.count();
  EXPECT_TRUE(eventually([&] { return responder.queries() >= 2; }));
  EXPECT_EQ(events.count(), heard);

  stop_cast_discovery(harness.app);
  EXPECT_TRUE(eventually([&] { return manager->discovery().browse_threads() == 0; }));
  manager->stop_sessions(5s);
}

}  // namespace
}  // namespace zelmo::cast
