// What the phone remote's listener holds against the network it is open to,
// over a real server on 127.0.0.1 with clients from other loopback addresses
// (127.0.0.2 ...): the caps on open connections, the deadline for showing the
// token, the waits after wrong tokens (on a clock the test moves), the Origin
// of a browser's WebSocket, and the bound on what waits for a phone that
// does not read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "remote/connection_limits.hpp"
#include "remote/remote_server.hpp"
#include "support/command_harness.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_port.hpp"
#include "support/phone_client.hpp"
#include "support/remote_options.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::remote {
namespace remote_listener_test {

using namespace std::chrono_literals;
using testing::EventRecorder;
using testing::PhoneClient;
using Clock = std::chrono::steady_clock;

// A plain TCP client from `source` (a loopback address) that sends `text`
// and reads whatever comes back.
class RawClient {
 public:
  RawClient(std::uint16_t port, const char* source, std::string_view text) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    if (connected_ && !text.empty()) send(text);
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  void send(std::string_view text) { (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }

  // Reads until the server closes the connection; true when it did within `limit`.
  bool closed_within(std::chrono::milliseconds limit) {
    read_until([] { return false; }, limit);
    return closed_;
  }
  // Reads until `part` came, the connection ended or `limit` passed.
  bool received_within(std::string_view part, std::chrono::milliseconds limit) {
    read_until([&] { return received_.find(part) != std::string::npos; }, limit);
    return received_.find(part) != std::string::npos;
  }
  const std::string& received() const { return received_; }
  void forget_received() { received_.clear(); }

 private:
  // Polls at least once, so that a zero `limit` still sees a close that already came.
  void read_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto until = Clock::now() + limit;
    while (!closed_ && !done()) {
      auto left = std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(left)) > 0) {
        char chunk[4096];
        auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) closed_ = true;
        else received_.append(chunk, static_cast<std::size_t>(n));
      } else if (left == 0) {
        return;
      }
    }
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

constexpr std::string_view kHalfRequest = "GET /remote HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";

std::string upgrade(std::string_view target, std::string_view host, std::optional<std::string_view> origin) {
  std::string text = "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  if (origin) text += "Origin: " + std::string(*origin) + "\r\n";
  return text + "\r\n";
}

// The status code of the first answer line.
int status_of(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.1 ")) return 0;
  return std::atoi(answer.c_str() + 9);
}

struct RemoteListener : ::testing::Test {
  testing::TempFolder temp;
  testing::LogLines logs;
  testing::CommandHarness harness;
  std::shared_ptr<EventRecorder> recorder = std::make_shared<EventRecorder>();
  std::unique_ptr<RemoteServer> server;
  std::uint16_t port = testing::free_loopback_port();

  RemoteListener() {
    auto sink = harness.events.attach("main", recorder);
    (void)harness.events.listen(sink, std::string(kRemoteClientEvent));
  }
  ~RemoteListener() override {
    if (server) server->stop();
    harness.runtime.shutdown();
  }

  void start(RemoteLimits limits, SteadyClock clock = Clock::now) {
    auto options = testing::loopback_remote_options(temp.path() / "data", limits);
    options.clock = std::move(clock);
    server = std::make_unique<RemoteServer>(harness.app, options);
    auto started = server->start(port);
    ASSERT_TRUE(started.has_value()) << started.error();
  }

  std::string paired() { return "/api/remote?token=" + server->pairing_token(); }
  std::size_t client_events(std::string_view kind) {
    std::size_t n = 0;
    for (const auto& event : recorder->of(kRemoteClientEvent)) n += event.payload["event"] == kind;
    return n;
  }
  bool wait_client_events(std::string_view kind, std::size_t count) {
    return recorder->wait_until(
        [&](const std::vector<EventRecorder::Event>& events) {
          return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const auto& e) {
                   return e.name == kRemoteClientEvent && e.payload["event"] == kind;
                 })) >= count;
        },
        10s);
  }
};

TEST_F(RemoteListener, ConnectionsAreCappedPerAddressAndInTotal) {
  RemoteLimits limits;
  limits.max_connections = 4;
  limits.max_connections_per_address = 2;
  limits.token_deadline = 60s;  // the half-sent requests stay until the test lets go
  start(limits);

  auto a1 = std::make_unique<RawClient>(port, "127.0.0.2", kHalfRequest);
  RawClient a2(port, "127.0.0.2", kHalfRequest);
  ASSERT_TRUE(a1->connected() && a2.connected());
  // A third from the same address is closed at once; the two before it are not.
  RawClient a3(port, "127.0.0.2", kHalfRequest);
  EXPECT_TRUE(a3.closed_within(10s));
  // A paired phone from another address still gets in, and counts towards the total.
  PhoneClient phone(port, paired());
  ASSERT_TRUE(wait_client_events("connected", 1));
  RawClient b1(port, "127.0.0.3", kHalfRequest);
  ASSERT_TRUE(b1.connected());
  // Four open: the total holds for a fresh address too.
  RawClient c1(port, "127.0.0.4", kHalfRequest);
  EXPECT_TRUE(c1.closed_within(10s));
  EXPECT_FALSE(a2.closed_within(0ms));
  EXPECT_FALSE(b1.closed_within(0ms));
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "too many open connections"));

  // A flood from one address costs the program no more than its share: each
  // one beyond it is closed, and the phone keeps getting what is sent.
  for (int i = 0; i < 200; ++i) {
    RawClient flood(port, "127.0.0.4", kHalfRequest);
    ASSERT_TRUE(flood.closed_within(10s)) << i;
  }
  server->broadcast("still here");
  auto got = phone.read();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, "still here");

  // One lets go: room for one more (once the server has seen it go).
  a1.reset();
  bool admitted = false;
  for (auto until = Clock::now() + 10s; !admitted && Clock::now() < until;) {
    RawClient next(port, "127.0.0.5", "GET /remote HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    admitted = next.received_within("200 OK", 2s);
  }
  EXPECT_TRUE(admitted);
}

TEST_F(RemoteListener, AConnectionThatShowsNoTokenIsClosedAtTheDeadline) {
  RemoteLimits limits;
  limits.token_deadline = 300ms;
  start(limits);
  std::string token = server->pairing_token();

  RawClient half(port, "127.0.0.2", kHalfRequest);
  // Whole requests without the token: the page is served, the connection still ends at the deadline.
  RawClient tokenless(port, "127.0.0.3", "GET /remote HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  RawClient wrong(port, "127.0.0.3", "GET /remote?token=nope HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  RawClient shown(port, "127.0.0.4", "HEAD /remote?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(tokenless.received_within("200 OK", 10s));
  ASSERT_TRUE(shown.received_within("200 OK", 10s));
  EXPECT_TRUE(half.closed_within(10s));
  EXPECT_TRUE(tokenless.closed_within(10s));
  EXPECT_TRUE(wrong.closed_within(10s));
  // The one that showed the token outlived them, and is still served.
  ASSERT_TRUE(shown.received_within("\r\n\r\n", 10s));
  shown.forget_received();
  shown.send("HEAD /remote HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(shown.received_within("HTTP/1.1 200 OK", 10s)) << shown.received();
  EXPECT_FALSE(shown.closed_within(0ms));
}

TEST_F(RemoteListener, WrongTokensMakeTheAddressWaitAndItsTokensAreNotJudgedMeanwhile) {
  std::atomic<std::int64_t> moved_ms{0};
  auto origin = Clock::now();
  RemoteLimits limits;
  limits.wrong_tokens = {.free_tries = 2, .first_wait = 60s, .longest = 240s};
  start(limits, [&] { return origin + std::chrono::milliseconds(moved_ms.load()); });
  auto attempt = [&](const char* source, const std::string& target) {
    RawClient client(port, source, upgrade(target, "127.0.0.1:" + std::to_string(port), std::nullopt));
    client.received_within("\r\n\r\n", 10s);
    return status_of(client.received());
  };
  std::string wrong = "/api/remote?token=" + std::string(32, '0');

  // Two wrong tokens are free; the third makes 127.0.0.2 wait a minute.
  EXPECT_EQ(attempt("127.0.0.2", wrong), 101);
  EXPECT_EQ(attempt("127.0.0.2", wrong), 101);
  EXPECT_EQ(attempt("127.0.0.2", wrong), 101);
  // Now even the right token is not looked at.
  RawClient waiting(port, "127.0.0.2", upgrade(paired(), "127.0.0.1:" + std::to_string(port), std::nullopt));
  ASSERT_TRUE(waiting.closed_within(10s));
  EXPECT_EQ(status_of(waiting.received()), 429);
  EXPECT_NE(waiting.received().find("Retry-After: 60\r\n"), std::string::npos) << waiting.received();
  // Another address is not held up by it.
  EXPECT_EQ(attempt("127.0.0.3", paired()), 101);

  moved_ms = 59'999;
  EXPECT_EQ(attempt("127.0.0.2", paired()), 429);
  moved_ms = 60'000;
  // Waited out: the next wrong one waits twice as long.
  EXPECT_EQ(attempt("127.0.0.2", wrong), 101);
  moved_ms = 60'000 + 119'999;
  EXPECT_EQ(attempt("127.0.0.2", paired()), 429);
  moved_ms = 60'000 + 120'000;
  EXPECT_EQ(attempt("127.0.0.2", paired()), 101);
  // The right token forgave the address: its wrong ones are free again.
  EXPECT_EQ(attempt("127.0.0.2", wrong), 101);
  EXPECT_EQ(attempt("127.0.0.2", paired()), 101);
}

TEST(WrongTokenGate, WaitsDoubleFromTheFirstBeyondTheFreeOnesUpToTheLongest) {
  auto now = Clock::now();
  WrongTokenGate gate({.free_tries = 1, .first_wait = 1s, .longest = 5s}, [&] { return now; });
  struct Step {
    int wrong_so_far;
    std::chrono::milliseconds wait;
  };
  for (auto [wrong_so_far, wait] : {Step{1, 0ms}, Step{2, 1s}, Step{3, 2s}, Step{4, 4s}, Step{5, 5s}, Step{6, 5s}}) {
    gate.wrong("192.0.2.1");
    EXPECT_EQ(gate.wait_left("192.0.2.1"), wait) << wrong_so_far;
    EXPECT_EQ(gate.wait_left("192.0.2.2"), 0ms) << wrong_so_far;
  }
  now += 4500ms;
  EXPECT_EQ(gate.wait_left("192.0.2.1"), 500ms);
  gate.right("192.0.2.1");
  EXPECT_EQ(gate.wait_left("192.0.2.1"), 0ms);
}

TEST(OriginRule, OnlyThisServerAsThePhoneAddressedItByAddress) {
  struct Case {
    std::optional<std::string_view> origin;
    std::string_view host;
    bool allowed;
  };
  for (auto [origin, host, allowed] : std::initializer_list<Case>{
           {std::nullopt, "192.0.2.10:11470", true},  // no browser
           {"http://192.0.2.10:11470", "192.0.2.10:11470", true},
           {"HTTP://192.0.2.10:11470", "192.0.2.10:11470", true},
           {"http://[2001:db8::5]:11470", "[2001:db8::5]:11470", true},
           {"http://localhost:11470", "localhost:11470", true},
           {"http://192.0.2.10:11470", "192.0.2.10:8080", false},
           {"http://192.0.2.11:11470", "192.0.2.10:11470", false},
           {"https://192.0.2.10:11470", "192.0.2.10:11470", false},
           {"http://evil.example", "192.0.2.10:11470", false},
           {"null", "192.0.2.10:11470", false},
           {"", "192.0.2.10:11470", false},
           {"http://192.0.2.10:11470/", "192.0.2.10:11470", false},
           // A name rebound to this computer's address: the same text on both sides, still refused.
           {"http://rebound.example:11470", "rebound.example:11470", false},
           {"http://0.0.0.0:11470", "0.0.0.0:11470", false},
           {"http://192.0.2.10:11470", "", false},
       }) {
    EXPECT_EQ(origin_allowed(origin.value_or(""), origin.has_value(), host), allowed)
        << origin.value_or("(none)") << " / " << host;
  }
}

TEST_F(RemoteListener, AWebSocketFromAnotherPageIsRefusedBeforeTheUpgrade) {
  start({});
  std::string host = "127.0.0.1:" + std::to_string(port);
  struct Case {
    std::optional<std::string> origin;
    std::string host;
    int status;
  };
  for (const auto& [origin, host_header, status] : std::vector<Case>{
           {"http://evil.example", host, 403},
           {"null", host, 403},
           {"http://rebound.example:" + std::to_string(port), "rebound.example:" + std::to_string(port), 403},
           {"http://" + host, host, 101},
           {std::nullopt, host, 101},
       }) {
    RawClient client(port, "127.0.0.2", upgrade(paired(), host_header, origin));
    ASSERT_TRUE(client.received_within("\r\n\r\n", 10s)) << origin.value_or("(none)");
    EXPECT_EQ(status_of(client.received()), status) << origin.value_or("(none)");
  }
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "its page is not this server's"));
}

// The most the kernel holds for one connection on the way: the sender's
// largest send buffer and the receiver's small one.
std::size_t kernel_buffer_bytes() {
  std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem");
  std::size_t low = 0, start = 0, high = 4 * 1024 * 1024;
  wmem >> low >> start >> high;
  return high + 64 * 1024;
}

TEST_F(RemoteListener, APhoneThatDoesNotReadIsDroppedOnceItsQueuePassesTheBound) {
  RemoteLimits limits;
  limits.max_queue_bytes = 1024 * 1024;
  start(limits);
  PhoneClient reader(port, paired());
  PhoneClient stuck(port, paired(), 4096);
  ASSERT_TRUE(wait_client_events("connected", 2));
  std::atomic<bool> reading{true};
  std::atomic<int> read_count{0};
  // A read given up mid-message loses that message (the client cancels its
  // socket), so the reading phone waits long enough for a whole one on a
  // loaded machine; it ends after the last one within that time.
  std::thread reading_thread([&] {
    while (reading) {
      if (!reader.read(3s)) continue;
      ++read_count;
    }
  });

  const std::string payload(256 * 1024, 'x');
  // Beyond what the kernel takes in, at most the bound and the one on the wire wait.
  const int most = static_cast<int>((kernel_buffer_bytes() + limits.max_queue_bytes) / payload.size()) + 4;
  int sent = 0;
  while (client_events("disconnected") == 0 && sent < 4 * most) {
    server->broadcast(payload);
    ++sent;
    // Paced to the reading phone, which must never be the one cut off.
    for (auto until = Clock::now() + 10s; read_count.load() < sent - 2 && Clock::now() < until;)
      std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(wait_client_events("disconnected", 1));
  EXPECT_LE(sent, most);
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "fell behind"));
  EXPECT_EQ(server->status()["connected_clients"], 1);
  EXPECT_TRUE(stuck.wait_closed(20s));
  // The reading phone got everything, and still does.
  server->broadcast("after");
  for (auto until = Clock::now() + 10s; read_count.load() < sent + 1 && Clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  reading = false;
  reading_thread.join();
  EXPECT_EQ(read_count.load(), sent + 1);
}

}  // namespace remote_listener_test
}  // namespace zelmo::remote
