// The test bridge as a browser or a small script meets it: a real server on
// 127.0.0.1, reached through real sockets, each client on an event loop of its
// own so that every step has a deadline.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/plugins.hpp"
#include "webview/test_bridge.hpp"

namespace zelmo::webview {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::string_view kEntryPage = "<!doctype html><html><head><title>t</title></head><body></body></html>";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::expected<AppAsset, std::string> test_pages(std::string_view path) {
  if (path == "/") return AppAsset{bytes_of(kEntryPage), "text/html; charset=utf-8", "index.html"};
  if (path == "/assets/app.js") return AppAsset{bytes_of("console.log(1)"), "text/javascript", "assets/app.js"};
  return std::unexpected("asset not found: " + std::string(path));
}

// Every log record of the test, for what the bridge says about its clients.
class LogCapture {
 public:
  LogCapture() {
    previous_ = base::set_log_sink([this](base::LogLevel, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~LogCapture() { base::set_log_sink(std::move(previous_)); }

  std::size_t count(std::string_view part) {
    std::lock_guard lock(mutex_);
    return std::ranges::count_if(lines_, [&](const std::string& line) { return line.contains(part); });
  }
  bool wait_for(std::string_view part, std::chrono::seconds limit = 30s) {
    for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
      if (count(part) > 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  base::LogSink previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A started bridge with the application's command path behind it; `big_answer`
// answers a text of the size asked for.
class Bridge {
 public:
  explicit Bridge(TestBridgeLimits limits = {}, std::string policy = "default-src 'self'; script-src 'self'") {
    harness_.commands().add(
        "big_answer", commands::CommandKind::Sync, [](std::uint64_t bytes) { return std::string(bytes, 'x'); },
        commands::Arg<std::uint64_t>{"bytes"});
    // Bodies that fail by throwing, in each kind a command may have.
    for (auto [name, kind] : {std::pair{"throws_sync", commands::CommandKind::Sync},
                              std::pair{"throws_blocking", commands::CommandKind::Blocking},
                              std::pair{"throws_async", commands::CommandKind::Async}}) {
      harness_.commands().add(name, kind, []() -> int { throw std::runtime_error("the disk went away"); });
    }
    harness_.commands().add("throws_other", commands::CommandKind::Sync, []() -> int { throw 7; });
    plugins::register_event_plugin(harness_.plugins());
    bridge_ = std::make_unique<TestBridge>(harness_.runtime().io(), harness_.router(), harness_.events(), test_pages,
                                           std::move(policy), limits);
    auto started = bridge_->start();
    EXPECT_TRUE(started.has_value()) << started.error();
    harness_.router().add_local_origin(bridge_->origin());
    std::string address = bridge_->address();
    token_ = address.substr(address.find("token=") + 6);
    port_ = static_cast<unsigned short>(std::stoi(bridge_->origin().substr(bridge_->origin().rfind(':') + 1)));
  }
  // Connections still open reach the router until the loop stops.
  ~Bridge() {
    bridge_.reset();
    harness_.runtime().shutdown();
  }

  unsigned short port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  plugin_testing::PluginHarness harness_;
  std::unique_ptr<TestBridge> bridge_;
  std::string token_;
  unsigned short port_ = 0;
};

// Runs the client's loop until the operation started by `start` completes or
// `limit` passes (then it answers timed_out; the operation is left to be
// cancelled with the socket).
template <class Start>
beast::error_code await(asio::io_context& io, Start start, std::chrono::milliseconds limit = 30s) {
  auto outcome = std::make_shared<std::optional<beast::error_code>>();
  start([outcome](beast::error_code ec, auto&&...) { *outcome = ec; });
  io.restart();
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!*outcome && io.run_one_until(deadline) > 0) {
  }
  return outcome->value_or(asio::error::timed_out);
}

// One plain TCP client of the bridge.
struct Client {
  explicit Client(unsigned short port) : endpoint(asio::ip::make_address("127.0.0.1"), port) { socket.open(tcp::v4()); }

  beast::error_code connect() {
    return await(io, [&](auto handler) { socket.async_connect(endpoint, handler); });
  }
  beast::error_code send(const std::string& raw) {
    return await(io, [&](auto handler) { asio::async_write(socket, asio::buffer(raw), handler); });
  }
  std::pair<beast::error_code, http::response<http::string_body>> read_response() {
    http::response<http::string_body> response;
    auto ec = await(io, [&](auto handler) { http::async_read(socket, buffer, response, handler); });
    return {ec, std::move(response)};
  }
  // True when the bridge ends the connection (whatever is still to read first).
  bool closed_by_bridge() {
    char scratch[4096];
    for (;;) {
      auto ec = await(io, [&](auto handler) { socket.async_read_some(asio::buffer(scratch), handler); });
      if (ec == asio::error::timed_out) return false;
      if (ec) return true;
    }
  }

  asio::io_context io;
  tcp::endpoint endpoint;
  tcp::socket socket{io};
  beast::flat_buffer buffer;
};

std::string get_request(const Bridge& bridge, std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + bridge.host() + "\r\n\r\n";
}

// The page's WebSocket, as a script would open it.
struct SocketClient {
  explicit SocketClient(const Bridge& bridge) : ws(io) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), bridge.port());
    EXPECT_FALSE(await(io, [&](auto handler) { beast::get_lowest_layer(ws).async_connect(endpoint, handler); }));
    EXPECT_FALSE(await(
        io, [&](auto handler) { ws.async_handshake(bridge.host(), "/bridge?token=" + bridge.token(), handler); }));
    ws.text(true);
  }

  beast::error_code send(const std::string& frame) {
    return await(io, [&](auto handler) { ws.async_write(asio::buffer(frame), handler); });
  }
  std::pair<beast::error_code, std::string> receive(std::chrono::milliseconds limit = 30s) {
    beast::flat_buffer buffer;
    auto ec = await(
        io, [&](auto handler) { ws.async_read(buffer, handler); }, limit);
    return {ec, beast::buffers_to_string(buffer.data())};
  }

  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws;
};

std::string request_frame(int id, std::string_view command, const nlohmann::json& args) {
  return nlohmann::json{{"id", id}, {"cmd", command}, {"args", args}}.dump();
}

TEST(TestBridge, EveryAnswerRefusesToBeFramed) {
  // A policy of the pages that would allow framing is overruled, the rest kept.
  Bridge bridge({}, "default-src 'self'; script-src 'self'; frame-ancestors *");
  struct Case {
    std::string target;
    unsigned status;
  };
  for (const Case& c : {Case{"/?token=" + bridge.token(), 200}, Case{"/assets/app.js?token=" + bridge.token(), 200},
                        Case{"/missing?token=" + bridge.token(), 404}, Case{"/", 403}}) {
    Client client(bridge.port());
    ASSERT_FALSE(client.connect());
    ASSERT_FALSE(client.send(get_request(bridge, c.target)));
    auto [ec, response] = client.read_response();
    ASSERT_FALSE(ec) << c.target << ": " << ec.message();
    EXPECT_EQ(response.result_int(), c.status) << c.target;
    EXPECT_EQ(response[http::field::x_frame_options], "DENY") << c.target;
    std::string policy(response["Content-Security-Policy"]);
    EXPECT_TRUE(policy.ends_with("frame-ancestors 'none'")) << c.target << ": " << policy;
    EXPECT_EQ(policy.find("frame-ancestors"), policy.rfind("frame-ancestors")) << c.target << ": " << policy;
  }

  Client client(bridge.port());
  ASSERT_FALSE(client.connect());
  ASSERT_FALSE(client.send(get_request(bridge, "/?token=" + bridge.token())));
  auto [ec, entry] = client.read_response();
  ASSERT_FALSE(ec);
  std::string policy(entry["Content-Security-Policy"]);
  EXPECT_TRUE(policy.starts_with("default-src 'self'; script-src 'self' 'sha256-")) << policy;
}

TEST(TestBridge, KeepsAcceptingAfterRunningOutOfDescriptors) {
  LogCapture log;
  Bridge bridge({.accept_pause = 50ms});
  Client client(bridge.port());  // its socket exists before the descriptors run out

  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit lowered = original;
  lowered.rlim_cur = std::min<rlim_t>(original.rlim_cur, 1024);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> taken;
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) taken.push_back(null);
  for (int fd; null >= 0 && (fd = fcntl(null, F_DUPFD_CLOEXEC, 0)) >= 0;) taken.push_back(fd);
  int exhausted = errno;

  // The kernel completes the connection; the bridge cannot take it yet.
  auto connected = client.connect();
  auto sent = client.send(get_request(bridge, "/?token=" + bridge.token()));
  bool failed_to_accept = log.wait_for("[Test bridge] Cannot accept a connection");
  std::this_thread::sleep_for(300ms);  // several more failed tries
  for (int fd : taken) close(fd);
  setrlimit(RLIMIT_NOFILE, &original);

  EXPECT_EQ(exhausted, EMFILE);
  ASSERT_FALSE(connected) << connected.message();
  ASSERT_FALSE(sent) << sent.message();
  EXPECT_TRUE(failed_to_accept);
  auto [ec, response] = client.read_response();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(response.result_int(), 200);
  EXPECT_EQ(log.count("[Test bridge] Cannot accept a connection"), 1u) << "one line for the whole run of failures";

  // And the next connection is served as usual.
  Client next(bridge.port());
  ASSERT_FALSE(next.connect());
  ASSERT_FALSE(next.send(get_request(bridge, "/?token=" + bridge.token())));
  EXPECT_EQ(next.read_response().second.result_int(), 200);
}

TEST(TestBridge, ClosesQuietConnectionsButNotAPageThatAnswersPings) {
  // A ping goes out after half of this without a frame, and its answer must
  // be in within the other half: on a busy machine both loops may wait a
  // while for a core, so the half is kept well above such a wait.
  constexpr auto kIdle = 3s;
  Bridge bridge({.idle_timeout = kIdle});

  // A kept-alive connection after its answer, and one that never finishes its handshake.
  Client kept(bridge.port());
  ASSERT_FALSE(kept.connect());
  ASSERT_FALSE(kept.send(get_request(bridge, "/?token=" + bridge.token())));
  EXPECT_EQ(kept.read_response().second.result_int(), 200);
  Client unfinished(bridge.port());
  ASSERT_FALSE(unfinished.connect());
  ASSERT_FALSE(unfinished.send("GET /bridge?token=" + bridge.token() + " HTTP/1.1\r\nHost: " + bridge.host() + "\r\n"));

  // Two page sockets: one whose peer is gone in all but its socket (nothing
  // answers), and one whose loop runs (it answers the bridge's pings). The
  // live one reads from its handshake on: its idle time counts from there.
  SocketClient dead(bridge);
  SocketClient live(bridge);
  auto pending = std::make_shared<std::optional<beast::error_code>>();
  beast::flat_buffer answer;
  live.ws.async_read(answer, [pending](beast::error_code ec, std::size_t) { *pending = ec; });
  live.io.restart();
  // Twice the idle time: kept open only by its answers to the pings.
  live.io.run_for(kIdle * 2);
  EXPECT_FALSE(pending->has_value()) << "the live page socket ended: "
                                     << pending->value_or(beast::error_code()).message();
  ASSERT_FALSE(live.send(request_frame(1, "no_such_command", nlohmann::json::object())));
  for (auto deadline = std::chrono::steady_clock::now() + 30s; !*pending && live.io.run_one_until(deadline) > 0;) {
  }
  ASSERT_TRUE(pending->has_value());
  EXPECT_FALSE(pending->value()) << pending->value().message();
  EXPECT_EQ(beast::buffers_to_string(answer.data()),
            R"({"id":1,"ok":false,"error":"Command no_such_command not found"})");

  EXPECT_TRUE(kept.closed_by_bridge());
  EXPECT_TRUE(unfinished.closed_by_bridge());
  EXPECT_TRUE(dead.receive().first) << "the silent page socket is still open";
}

// The largest of this process's resident sizes so far, in bytes.
std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

TEST(TestBridge, ClosesAClientThatDoesNotReadItsAnswers) {
  LogCapture log;
  constexpr std::size_t kAnswerBytes = 256 * 1024;
  constexpr int kRequests = 2000;  // half a gigabyte of answers, were they all kept
  Bridge bridge({.outbox_bytes = 1024 * 1024});
  SocketClient slow(bridge);
  std::size_t peak_before = peak_resident_bytes();

  // It asks and asks and reads nothing; once its requests are all out it
  // only pings, until the bridge hangs up.
  std::string request = request_frame(1, "big_answer", {{"bytes", kAnswerBytes}});
  beast::error_code ec;
  int sent = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 60s; !ec && std::chrono::steady_clock::now() < deadline;) {
    if (sent < kRequests) {
      ec = slow.send(request);
      ++sent;
    } else {
      ec = await(slow.io, [&](auto handler) { slow.ws.async_ping({}, handler); });
      std::this_thread::sleep_for(10ms);
    }
  }
  EXPECT_TRUE(ec) << "the bridge still holds a client that read nothing, after " << sent << " requests";
  EXPECT_TRUE(log.wait_for("[Test bridge] Closing a client that does not read its answers"));
  EXPECT_LT(peak_resident_bytes() - peak_before, 200u * 1024 * 1024);
}

TEST(TestBridge, AnAnswerLargerThanTheOutboxBoundStillReachesAReadingPage) {
  constexpr std::size_t kAnswerBytes = 4 * 1024 * 1024;
  Bridge bridge({.outbox_bytes = 64 * 1024});
  SocketClient page(bridge);
  // Two at once: the second waits alone behind the first.
  ASSERT_FALSE(page.send(request_frame(1, "big_answer", {{"bytes", kAnswerBytes}})));
  ASSERT_FALSE(page.send(request_frame(2, "big_answer", {{"bytes", kAnswerBytes}})));
  for (int id : {1, 2}) {
    auto [ec, text] = page.receive();
    ASSERT_FALSE(ec) << ec.message();
    auto answer = nlohmann::json::parse(text);
    EXPECT_EQ(answer["id"], id);
    EXPECT_EQ(answer["value"].get<std::string>().size(), kAnswerBytes);
  }
}

// The start of one text frame as a client writes it, announcing `length`
// bytes of payload (masked with a zero key, so the payload goes as it is).
std::string frame_header(std::uint64_t length) {
  std::string header = "\x81\xFF";
  for (int shift = 56; shift >= 0; shift -= 8) header += static_cast<char>((length >> shift) & 0xFF);
  return header + std::string(4, '\0');
}

beast::error_code send_raw(SocketClient& client, const std::string& bytes) {
  return await(client.io, [&](auto handler) {
    asio::async_write(beast::get_lowest_layer(client.ws).socket(), asio::buffer(bytes), handler);
  });
}

// Forty clients each announce a 200 MiB request and send 1 MiB of it, while
// a page's large request is under way: the requests being received share one
// budget, the clients past it are closed with the reason, and the page's
// request still goes through.
TEST(TestBridge, RequestsBeingReceivedShareOneBoundAndALargeOneStillPasses) {
  LogCapture log;
  FrameBudget budget(48 * 1024 * 1024);
  Bridge bridge({.frame_budget = &budget});

  const std::string head = R"({"id":7,"cmd":"no_such_command","args":{"rows":")";
  const std::string tail = R"("}})";
  const std::size_t large = 12 * 1024 * 1024;
  const std::string request = head + std::string(large - head.size() - tail.size(), 'r') + tail;
  SocketClient page(bridge);
  ASSERT_FALSE(send_raw(page, frame_header(request.size()) + request.substr(0, request.size() - 1)));
  for (auto until = std::chrono::steady_clock::now() + 10s;
       budget.held() < request.size() - 1 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  ASSERT_GE(budget.held(), request.size() - 1);

  std::vector<std::unique_ptr<SocketClient>> flood;
  const std::string announced = frame_header(200 * 1024 * 1024) + R"({"id":1,"cmd":"x","args":{"a":")" +
                                std::string(1024 * 1024, 'a');
  for (int i = 0; i < 40; ++i) {
    flood.push_back(std::make_unique<SocketClient>(bridge));
    EXPECT_FALSE(send_raw(*flood.back(), announced));
  }
  EXPECT_TRUE(log.wait_for("[Test bridge] Closing a client: requests being received exceed 48 MiB together; "
                           "connection closed"));
  EXPECT_LE(budget.held(), budget.limit());

  ASSERT_FALSE(send_raw(page, request.substr(request.size() - 1)));
  auto [ec, answer] = page.receive();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(answer, R"({"id":7,"ok":false,"error":"Command no_such_command not found"})");

  // Every client read at once: the refused ones end within the bridge's
  // second of grace, the others stay open.
  std::vector<std::future<beast::error_code>> outcomes;
  for (auto& client : flood)
    outcomes.push_back(std::async(std::launch::async, [&client] { return client->receive(3s).first; }));
  int refused = 0;
  int held = 0;
  for (std::size_t i = 0; i < flood.size(); ++i) {
    auto& client = flood[i];
    const beast::error_code read_ec = outcomes[i].get();
    if (read_ec == websocket::error::closed) {
      ++refused;
      EXPECT_EQ(client->ws.reason().code, websocket::close_code::too_big);
      EXPECT_EQ(client->ws.reason().reason, "requests being received exceed 48 MiB together; connection closed");
    } else {
      EXPECT_EQ(read_ec, asio::error::timed_out) << read_ec.message();
      ++held;
    }
  }
  // Each client still held keeps about 2 MiB: the rest of the budget, past
  // the page's 16 MiB, takes some fifteen of them.
  EXPECT_GE(refused, 20);
  EXPECT_GE(held, 1);
  flood.clear();
  for (auto until = std::chrono::steady_clock::now() + 10s;
       budget.held() > 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  EXPECT_LE(budget.held(), 64u * 1024) << "only the page's next read stays charged";
}

TEST(TestBridge, AFailureThatEscapesACommandAnswersThatCallAndKeepsTheConnection) {
  LogCapture log;
  Bridge bridge;
  SocketClient page(bridge);
  struct Case {
    const char* command;
    nlohmann::json args;
    std::string error;
  };
  const Case cases[] = {
      {"throws_sync", nlohmann::json::object(), "Command throws_sync failed: the disk went away"},
      {"throws_blocking", nlohmann::json::object(), "Command throws_blocking failed: the disk went away"},
      {"throws_async", nlohmann::json::object(), "Command throws_async failed: the disk went away"},
      {"throws_other", nlohmann::json::object(), "Command throws_other failed: unknown error"},
      // The event plugin read a target whose kind is no text as a text.
      {"plugin:event|emit_to", {{"target", {{"kind", 5}}}, {"event", "ping"}}, "emit_to needs a target label"},
      {"plugin:event|emit_to", {{"target", {{"kind", nullptr}, {"label", 3}}}, {"event", "ping"}},
       "emit_to needs a target label"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_FALSE(page.send(request_frame(++id, c.command, c.args)));
    auto [ec, text] = page.receive();
    ASSERT_FALSE(ec) << ec.message();
    auto answer = nlohmann::json::parse(text);
    EXPECT_EQ(answer["id"], id);
    EXPECT_EQ(answer["error"], c.error);
  }
  EXPECT_TRUE(log.wait_for("Command throws_async failed: the disk went away"));
  // The same connection still carries calls.
  ASSERT_FALSE(page.send(request_frame(++id, "big_answer", {{"bytes", 3}})));
  auto [ec, text] = page.receive();
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(nlohmann::json::parse(text)["value"], "xxx");
}

}  // namespace
}  // namespace zelmo::webview
