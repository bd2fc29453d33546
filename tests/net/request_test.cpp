// The request builder against servers on 127.0.0.1: the network's proxy (or
// a request's own) carries the request, the network's address rules decide
// where it may connect, the request's deadline and silence limit stop it and
// say so (apart from the client's own failures), and a body read stays
// within its bound. Names that a proxy is asked for are answered by a test
// resolver; nothing is ever looked up or reached off this machine.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/request.hpp"
#include "support/loopback_http_server.hpp"

namespace zelmo::net::request_test {
namespace {

using namespace std::chrono_literals;
using zelmo::testing::LoopbackHttpServer;

std::vector<platform::IpAddress> test_names(const std::string& host) {
  if (host == "provider.example.test") return {*platform::parse_ip_address("203.0.113.7")};
  return {};
}

std::uint16_t port_of(const LoopbackHttpServer& server) {
  const std::string url = server.url("");
  return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

// A body that never ends, a byte every 20 ms: never silent, never done.
LoopbackHttpServer::Response trickle(const LoopbackHttpServer::Request&) {
  LoopbackHttpServer::Response response;
  response.producer = [](std::string& piece) {
    std::this_thread::sleep_for(20ms);
    piece = "#";
    return true;
  };
  return response;
}

class RequestBuilder : public ::testing::Test {
 protected:
  // The servers are on this machine, allowed as a user's local source is.
  Network loopback() const { return Network{http_, {}, platform::AddressPolicy{.allow_local_network = true}}; }

  std::shared_ptr<platform::HttpClient> http_ = std::make_shared<platform::HttpClient>(test_names);
  LoopbackHttpServer server_{zelmo::testing::sample_route};
};

TEST_F(RequestBuilder, TheNetworksProxyOrTheRequestsOwnCarriesTheRequest) {
  LoopbackHttpServer proxy([](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response response;
    response.body = request.target;  // an HTTP proxy is handed the whole URL
    return response;
  });
  struct Case {
    const char* name;
    bool network_proxy;
    bool request_override;
  };
  const Case cases[] = {
      {"the user's proxy", true, false},
      {"the proxy under test", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network network{http_, {}, {}};
    if (c.network_proxy) network.proxy.proxy_url = proxy.url("");
    Request request{.url = "http://provider.example.test/list.m3u"};
    if (c.request_override) request.proxy_override = proxy.url("");
    auto transfer = start(network, std::move(request));
    ASSERT_TRUE(transfer) << transfer.error();
    ASSERT_TRUE((*transfer)->wait_head());
    EXPECT_EQ(read_whole_body(**transfer, 1024).value_or(""), "http://provider.example.test/list.m3u");
    EXPECT_EQ(proxy.requests().back().header("User-Agent"), kDefaultUserAgent);
  }
  EXPECT_EQ(proxy.requests().size(), 2u);
}

TEST_F(RequestBuilder, TheNetworksAddressRulesDecideWhereItConnects) {
  const std::string port = std::to_string(port_of(server_));
  struct Case {
    const char* name;
    platform::AddressPolicy addresses;
    std::optional<std::string> refusal;  // none: it connects
  };
  const Case cases[] = {
      {"local sources off",
       {},
       "Connection refused by policy: 127.0.0.1 is a local address (turn on local network sources in the "
       "settings to allow it)"},
      {"local sources on", {.allow_local_network = true}, std::nullopt},
      {"the desktop's own port",
       {.allow_local_network = true, .own_ports = {port_of(server_)}},
       "Connection refused by policy: port " + port + " of 127.0.0.1 is the desktop's own service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server_.requests().size();
    auto transfer = start(Network{http_, {}, c.addresses}, Request{.url = server_.url("/final")});
    ASSERT_TRUE(transfer) << transfer.error();
    auto head = (*transfer)->wait_head();
    if (!c.refusal) {
      ASSERT_TRUE(head) << head.error();
      EXPECT_EQ(server_.requests().size(), before + 1);
      continue;
    }
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error(), *c.refusal);
    EXPECT_EQ(server_.requests().size(), before);
  }
}

TEST_F(RequestBuilder, SendsTheAgentFirstThenTheHeadersAndNoAgentWhenToldNone) {
  LoopbackHttpServer echo([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{}; });
  for (std::optional<std::string> agent : {std::optional<std::string>("Own/1.0"), std::optional<std::string>()}) {
    auto transfer =
        start(loopback(), Request{.url = echo.url("/"), .headers = {{"Range", "bytes=0-9"}}, .user_agent = agent});
    ASSERT_TRUE(transfer) << transfer.error();
    ASSERT_TRUE((*transfer)->wait_head());
    const auto& sent = echo.requests().back();
    EXPECT_EQ(sent.header("User-Agent"), agent.value_or(""));
    EXPECT_EQ(sent.header("Range"), "bytes=0-9");
  }
  EXPECT_EQ(agent_or_default(" \t"), kDefaultUserAgent);
  EXPECT_EQ(agent_or_default(std::nullopt), kDefaultUserAgent);
  EXPECT_EQ(agent_or_default("Own/1.0"), "Own/1.0");
}

// A server that keeps trickling is stopped at the deadline, one that holds
// its body back (or trickles less than the silence bytes) at the silence
// limit; a head that never comes fails by the client's own limit, which is
// no stop of the transfer's.
TEST_F(RequestBuilder, TellsItsOwnLimitsApartFromOtherFailures) {
  LoopbackHttpServer trickling(trickle);
  struct Case {
    const char* name;
    std::string url;
    Request limits;
    Transfer::Stop stop;
  };
  const Case cases[] = {
      {"deadline", trickling.url("/"), {.deadline = 300ms, .silence_limit = 10s}, Transfer::Stop::deadline},
      {"silence", server_.url("/hold"), {.deadline = 10s, .silence_limit = 300ms}, Transfer::Stop::silence},
      // A byte every 20 ms: data, but less than the limit asks for.
      {"trickle below the silence bytes",
       trickling.url("/"),
       {.deadline = 10s, .silence_limit = 300ms, .silence_bytes = 64},
       Transfer::Stop::silence},
      {"head timeout", server_.url("/silent"), {.head_timeout = 300ms, .deadline = 10s}, Transfer::Stop::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = c.limits;
    request.url = c.url;
    const auto started = std::chrono::steady_clock::now();
    auto transfer = start(loopback(), std::move(request));
    ASSERT_TRUE(transfer) << transfer.error();
    std::string failure;
    if (auto head = (*transfer)->wait_head(); !head) {
      failure = head.error();
    } else {
      auto body = read_whole_body(**transfer, 1024 * 1024);
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error().kind, BodyFailure::Kind::failed);
      failure = body.error().reason;
    }
    EXPECT_EQ((*transfer)->stopped(), c.stop);
    EXPECT_EQ(failure, c.stop == Transfer::Stop::none ? platform::kHttpHeadTimedOut : platform::kHttpCancelled);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);
  }
}

// A deadline set once the head is in counts from then, and a later one
// replaces an earlier one.
TEST_F(RequestBuilder, ADeadlineSetAfterTheHeadStopsTheBody) {
  LoopbackHttpServer trickling(trickle);
  auto transfer = start(loopback(), Request{.url = trickling.url("/"), .deadline = 10s});
  ASSERT_TRUE(transfer) << transfer.error();
  ASSERT_TRUE((*transfer)->wait_head());
  const auto set_at = std::chrono::steady_clock::now();
  (*transfer)->set_deadline(set_at + 300ms);
  auto body = read_whole_body(**transfer, 1024 * 1024);
  ASSERT_FALSE(body);
  EXPECT_TRUE((*transfer)->deadline_fired());
  EXPECT_GE(std::chrono::steady_clock::now() - set_at, 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - set_at, 9s);
}

TEST_F(RequestBuilder, ABodyReadStaysWithinItsBound) {
  LoopbackHttpServer sized([](const LoopbackHttpServer::Request& request) {
    LoopbackHttpServer::Response response;
    response.body = std::string(std::stoul(request.target.substr(1)), 'x');
    return response;
  });
  struct Case {
    std::size_t body;
    std::size_t bound;
    bool fits;
  };
  const Case cases[] = {{0, 0, true}, {10, 10, true}, {11, 10, false}, {300'000, 200'000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.body) + " bytes within " + std::to_string(c.bound));
    auto transfer = start(loopback(), Request{.url = sized.url("/" + std::to_string(c.body))});
    ASSERT_TRUE(transfer) << transfer.error();
    ASSERT_TRUE((*transfer)->wait_head());
    auto body = read_whole_body(**transfer, c.bound);
    if (c.fits) {
      ASSERT_TRUE(body) << body.error().reason;
      EXPECT_EQ(body->size(), c.body);
    } else {
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error().kind, BodyFailure::Kind::too_large);
    }
  }

  // A consumer that has seen enough stops the read, which is a success.
  auto transfer = start(loopback(), Request{.url = sized.url("/300000")});
  ASSERT_TRUE(transfer) << transfer.error();
  ASSERT_TRUE((*transfer)->wait_head());
  std::size_t taken = 0;
  auto read = read_body_into(**transfer, 1024 * 1024, [&taken](std::string_view piece) {
    taken += piece.size();
    return ChunkVerdict::stop;
  });
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, taken);
  EXPECT_LT(taken, 300'000u);
}

TEST_F(RequestBuilder, ANetworkWithoutAClientOrARefusedSchemeFailsAtTheStart) {
  auto none = start(Network{}, Request{.url = server_.url("/final")});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no HTTP client");
  auto file = start(loopback(), Request{.url = "file:///etc/passwd"});
  ASSERT_FALSE(file);
  EXPECT_FALSE(file.error().empty());
}

}  // namespace
}  // namespace zelmo::net::request_test
