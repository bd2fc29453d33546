/*
 * Runs the remote server end to end over loopback: commands go through the harness, curl fetches
 * the page, and PhoneClient opens the connection a phone would. The fixture attaches one recorder
 * to both the client events and the command events, so a test acts, waits until enough events of a
 * name have arrived, and then checks their payloads in order. Server work can finish after the
 * call that caused it has returned, so checks on it follow a wait for an event, a log line or a
 * closed connection. The event counts are running totals since the fixture was built, so a new
 * step in a test shifts the numbers after it.
 */
#include "remote/remote_server.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <future>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "config/permissions.hpp"
#include "remote/pairing_token.hpp"
#include "remote/remote_commands.hpp"
#include "config/asset_table.hpp"
#include "remote/remote_page.hpp"
#include "store/settings_store.hpp"
#include "platform/secret_protection.hpp"
#include "support/command_harness.hpp"
#include "support/log_lines.hpp"
#include "support/phone_client.hpp"
#include "support/remote_options.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::remote {
namespace {

using namespace std::chrono_literals;
using testing::EventRecorder;
using testing::PhoneClient;
using Events = std::vector<EventRecorder::Event>;

// A port nothing listens on right now.
std::uint16_t free_port() {
  // Binding to port 0 makes the system pick an unused port. The acceptor closes on return, so
  // nothing listens on that port when the caller gets its number, but it is not reserved either.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// Tries a real bind. The listener is a temporary that is gone before the function returns, so the
// probe does not hold the port itself.
bool port_is_free(std::uint16_t port) {
  boost::asio::io_context io;
  return bind_tcp_listener(io.get_executor(), {boost::asio::ip::make_address("127.0.0.1"), port}).has_value();
}

// Returns standard output only: standard error is not collected and the exit status is dropped. A
// command that fails therefore shows up as text that differs from what the test expects, often an
// empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  // Each read appends exactly the bytes it got, so a partly filled last chunk and zero bytes in
  // the output both come through unchanged. A read of nothing ends the loop.
  std::array<char, 4096> chunk{};
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
  ::pclose(pipe);
  return out;
}

// Another program holding a port: a child process listening on it.
class PortHolder {
 public:
  // The parent blocks until the child has reported over the pipe, so holding() is settled once the
  // constructor returns. If the pipe cannot be made, no child exists and holding() stays false.
  explicit PortHolder(std::uint16_t port) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls in the child of a threaded process.
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // The report is 1 only if both bind and listen worked. On failure the child still sends its
      // 0 and stays around, and release() ends it in the same way.
      char ok = (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0) ? 1 : 0;
      (void)::write(ready[1], &ok, 1);
      // The child must not leave this loop: returning would run the rest of the test a second time
      // in the copied process.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    // The parent closed its own write end first. If the child dies before reporting, or the fork
    // failed, this read sees the end of the pipe and returns 0 instead of blocking.
    holding_ = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
  }
  ~PortHolder() { release(); }
  bool holding() const { return holding_; }
  // Waiting for the killed child means it is gone, not just signalled, when this returns, so a
  // test may count on the port being let go.
  void release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second call do nothing, which matters because the destructor calls release() again
    // after a test has done so.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

struct RemoteServerTest : ::testing::Test {
  testing::TempFolder temp;
  testing::LogLines logs;
  testing::CommandHarness harness;
  std::shared_ptr<EventRecorder> recorder = std::make_shared<EventRecorder>();
  std::shared_ptr<RemoteServer> server;

  // The user said yes to opening the remote (its question has tests of its
  // own), and the waits after wrong tokens are tried on their own below.
  RemoteServerTest() {
    harness.states.manage(std::make_shared<RemoteOpening>(RemoteOpening{[] { return true; }}));
    RemoteLimits limits;
    limits.wrong_tokens.free_tries = 1000;
    make_server(limits);
  }

  // The fixture and the harness states share one server object, so a test can start it by command
  // and then ask it directly for its status, its token or its task count.
  void make_server(RemoteLimits limits) {
    server = std::make_shared<RemoteServer>(harness.app, testing::loopback_remote_options(temp.path() / "data", limits));
    harness.states.manage(server);
    register_remote_commands(harness.table);
    auto sink = harness.events.attach("main", recorder);
    (void)harness.events.listen(sink, std::string(kRemoteClientEvent));
    (void)harness.events.listen(sink, std::string(kRemoteCmdEvent));
  }

  ~RemoteServerTest() override {
    // The server stops while the runtime is still up, and both are done before the members, such
    // as the recorder and the log capture, are destroyed.
    server->stop();
    harness.runtime.shutdown();
  }

  // Without a port the argument object is empty rather than holding a null. A failed start is
  // recorded as a test failure but does not end the test: the caller goes on with a default
  // answer.
  commands::AnswerJson start(std::optional<int> port) {
    auto answer = harness.call("web_serve_start", port ? nlohmann::json{{"port", *port}} : nlohmann::json::object());
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer.value_or(commands::AnswerJson());
  }

  std::string token() { return server->pairing_token(); }
  std::string paired(const std::string& token_text) { return "/api/remote?token=" + token_text; }

  // Succeeds on count or more events, so it cannot show that no further event came. Tests that
  // need an exact number compare the recorder's count afterwards.
  bool wait_events(std::string_view name, std::size_t count, std::chrono::milliseconds timeout = 10s) {
    return recorder->wait_until(
        [&](const Events& events) {
          return std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.name == name; }) >=
                 static_cast<long>(count);
        },
        timeout);
  }

  // Looks every 10 ms until the deadline. A line logged before the call counts too, so the text
  // should be specific to the step being waited for, such as one with a port or task number.
  bool wait_log(base::LogLevel level, const std::string& part, std::chrono::milliseconds timeout = 10s) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (logs.has(level, part)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  static nlohmann::json client_event(const char* event, std::uint64_t id) {
    return {{"event", event}, {"clientId", id}};
  }
};

TEST_F(RemoteServerTest, StartAnswersTheStatusAndServesThePageWithFourHeaders) {
  // Before any start: stopped on the default port, and the token made and stored.
  auto before = harness.call("web_serve_status", nlohmann::json::object());
  // An assertion that ends the test is needed here, as the lines below read the answer's value.
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ((*before)["running"], false);
  EXPECT_EQ((*before)["port"], kDefaultRemotePort);
  // The stored file already holds the token that the status reports, although no start has been
  // asked for yet.
  EXPECT_EQ(testing::read_text(temp.path() / "data" / kPairingTokenFileName), (*before)["token"]);
  auto port = free_port();
  auto status = start(port);
  std::vector<std::string> keys;
  for (auto& [key, value] : status.items()) keys.push_back(key);
  // Comparing vectors checks the order of the keys as well as their names, so a key that is added,
  // dropped or moved fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"running", "port", "local_ip", "remote_url", "all_urls",
                                             "connected_clients", "token"}));
  std::string token_text = status["token"];
  // This is the layout of a random UUID in lower case without hyphens: 12 + 1 + 3 + 1 + 15 = 32
  // digits, with the version digit 4 in 13th place and the variant digit, one of 8, 9, a or b, in
  // 17th.
  EXPECT_TRUE(std::regex_match(token_text, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << token_text;
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["port"], port);
  EXPECT_EQ(status["local_ip"], "127.0.0.1");
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/remote?token=" + token_text;
  EXPECT_EQ(status["remote_url"], url);
  EXPECT_EQ(status["all_urls"], commands::AnswerJson::array({url}));
  EXPECT_EQ(status["connected_clients"], 0);
  // The token is kept for the user alone and never logged.
  struct stat info{};
  ASSERT_EQ(::stat((temp.path() / "data" / kPairingTokenFileName).c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type: the owner may read and write, and
  // nobody else has access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(logs.any_at_or_above(base::LogLevel::debug, token_text));

  std::string base = "http://127.0.0.1:" + std::to_string(port);
  // The -I option sends a HEAD request. The token in it is not the real one and the page still
  // comes: pairing is checked at /api/remote, not when the page is fetched.
  std::string head = run("curl -sS -I '" + base + "/remote?token=whatever&x=1'");
  std::string expected_head = "HTTP/1.1 200 OK\r\n"
                              "Content-Type: text/html; charset=utf-8\r\n"
                              "Cache-Control: no-cache, no-store, must-revalidate\r\n"
                              "Pragma: no-cache\r\n"
                              "Expires: 0\r\n"
                              "Content-Length: " + std::to_string(remote_page().size()) + "\r\n\r\n";
  // The whole head is compared as one string, so an extra header or another order fails too.
  // Content-Length gives the size of the page although a HEAD answer carries no body.
  EXPECT_EQ(head, expected_head);
  // The page sent is the built companion page held in the embedded interface.
  auto embedded = config::AssetProvider(config::embedded_asset_table()).get(kRemotePageAsset);
  ASSERT_TRUE(embedded.has_value());
  EXPECT_EQ(remote_page(), std::string(embedded->begin(), embedded->end()));
  EXPECT_NE(remote_page().find("<title>ZELMO Remote &amp; Companion</title>"), std::string_view::npos);
  EXPECT_EQ(run("curl -sS '" + base + "/'"), remote_page());
  EXPECT_EQ(run("curl -sS '" + base + "/remote?token=" + token_text + "'"), remote_page());
  EXPECT_EQ(run("curl -s -o /dev/null -w '%{http_code}' '" + base + "/elsewhere'"), "404");
  EXPECT_EQ(run("curl -s -o /dev/null -w '%{http_code}' -X POST '" + base + "/remote'"), "405");
  // The path exists, but a plain GET without a WebSocket upgrade is a bad request there, not a
  // missing page.
  EXPECT_EQ(run("curl -s -o /dev/null -w '%{http_code}' '" + base + "/api/remote'"), "400");
}

TEST_F(RemoteServerTest, UnpairedPhonesAreClosedWith4001AndNoEvent) {
  auto port = free_port();
  start(port);
  std::string upper = token();
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The six cases are no token, an empty one, the right one in capitals, one digit too many, one
  // digit too few, and the right token under a parameter name with a capital T.
  for (std::string target : {std::string("/api/remote"), std::string("/api/remote?token="), paired(upper),
                             paired(token() + "0"), paired(token().substr(1)), std::string("/api/remote?Token=") + token()}) {
    PhoneClient phone(port, target);
    // The handshake succeeds first and the refusal follows as a close code, which lets the phone
    // read the reason. Code 4001 lies in the range 4000 to 4999 that WebSocket leaves to
    // applications.
    ASSERT_TRUE(phone.connected()) << target;
    EXPECT_TRUE(phone.wait_closed()) << target;
    EXPECT_EQ(phone.close_reason().code, 4001) << target;
    EXPECT_EQ(std::string(phone.close_reason().reason.c_str()), "not paired") << target;
  }
  PhoneClient phone(port, paired(token()));
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 1));
  auto events = recorder->of(kRemoteClientEvent);
  ASSERT_EQ(events.size(), 1u);
  // Client id 1 after six refusals shows that an unpaired phone uses up no id.
  EXPECT_EQ(events[0].payload, client_event("connected", 1));
  EXPECT_EQ(server->status()["connected_clients"], 1);
}

TEST_F(RemoteServerTest, EachMessageThatIsOneJsonValueBecomesACommandEvent) {
  auto port = free_port();
  start(port);
  PhoneClient phone(port, paired(token()));
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 1));
  ASSERT_TRUE(phone.send_text(R"(  {"action":"back"}  )"));
  // Two values in one message are not one JSON value, so the message is dropped whole and its
  // first half does not become an event.
  ASSERT_TRUE(phone.send_text(R"({"action":"back"}{"action":"back"})"));
  ASSERT_TRUE(phone.send_binary(R"({"action":"binary"})"));
  // One level past the depth limit: 129 nested arrays are dropped here, while the 128 sent further
  // down pass.
  ASSERT_TRUE(phone.send_text(std::string(129, '[') + std::string(129, ']')));
  ASSERT_TRUE(phone.send_text("not json"));
  ASSERT_TRUE(phone.send_text("null"));
  ASSERT_TRUE(phone.send_text(std::string(128, '[') + std::string(128, ']')));
  // Marks the end of the batch. Once its event is there the earlier messages have been dealt with,
  // so a count of exactly 4 shows that the four bad ones left nothing behind.
  ASSERT_TRUE(phone.send_text(R"({"action":"last"})"));
  ASSERT_TRUE(wait_events(kRemoteCmdEvent, 4));
  auto commands = recorder->of(kRemoteCmdEvent);
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].payload, nlohmann::json({{"action", "back"}}));
  EXPECT_TRUE(commands[1].payload.is_null());
  EXPECT_EQ(commands[2].payload, nlohmann::json::parse(std::string(128, '[') + std::string(128, ']')));
  EXPECT_EQ(commands[3].payload, nlohmann::json({{"action", "last"}}));

  // Over 64 KiB: refused without an event, and the phone is let go.
  std::string big = R"({"action":")" + std::string(65 * 1024, 'x') + R"("})";
  phone.send_text(big);
  EXPECT_TRUE(phone.wait_closed());
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 2));
  EXPECT_EQ(recorder->count(kRemoteCmdEvent), 4u);
  EXPECT_EQ(recorder->of(kRemoteClientEvent)[1].payload, client_event("disconnected", 1));
}

TEST_F(RemoteServerTest, BroadcastReachesEveryPhoneAndASlowPhoneIsCutAlone) {
  auto port = free_port();
  start(port);
  // No phone yet: dropped, still a success.
  EXPECT_TRUE(harness.call("remote_ws_broadcast", {{"payload", "nobody"}}).has_value());
  PhoneClient fast(port, paired(token()));
  PhoneClient slow(port, paired(token()), 4096);
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 2));
  auto state = harness.call("remote_ws_broadcast", {{"payload", R"({"type":"state","volume":50})"}});
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->is_null());
  auto got = fast.read();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->text);
  EXPECT_EQ(got->data, R"({"type":"state","volume":50})");
  // The slow phone gets this first message like the other one, so its later cut comes from not
  // reading and not from a bad connection.
  got = slow.read();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->data, R"({"type":"state","volume":50})");

  // The slow phone stops reading; the fast one reads everything on its thread.
  constexpr int kPayloads = 3000;
  // With 3000 payloads of 16 KiB, about 47 MiB is meant for each phone, far more than can wait
  // unread for the slow one.
  std::string filler(16 * 1024, 'p');
  std::atomic<int> received{0};
  std::atomic<bool> in_order{true};
  // Cleared when the reader ends, even early, so that the pacing loop below cannot spin forever
  // after a failed read.
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    for (int i = 0; i < kPayloads; ++i) {
      auto message = fast.read(20s);
      if (!message) break;
      // The colon belongs to the match: without it, payload 12 would also accept a message that
      // starts with 120.
      if (message->data.rfind(std::to_string(i) + ":", 0) != 0) in_order = false;
      ++received;
    }
    reading = false;
  });
  // Paced to the fast phone, which must never fall a backlog behind.
  for (int i = 0; i < kPayloads; ++i) {
    while (reading && i - received.load() > 64) std::this_thread::yield();
    // The wait above lets at most 64 payloads be outstanding: payload 100 goes out only once 36
    // have been received.
    server->broadcast(std::to_string(i) + ":" + filler);
  }
  reader.join();
  EXPECT_EQ(received.load(), kPayloads);
  EXPECT_TRUE(in_order.load());
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 3));
  // Two connects came first, so the third event is the cut, and id 2 is the phone that connected
  // second, the slow one.
  EXPECT_EQ(recorder->of(kRemoteClientEvent)[2].payload, client_event("disconnected", 2));
  EXPECT_EQ(server->status()["connected_clients"], 1);
  EXPECT_TRUE(slow.wait_closed(20s));
}

TEST_F(RemoteServerTest, SeventeenthPhoneIsTurnedAway) {
  auto port = free_port();
  start(port);
  std::vector<std::unique_ptr<PhoneClient>> phones;
  for (int i = 0; i < 16; ++i) phones.push_back(std::make_unique<PhoneClient>(port, paired(token())));
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 16));
  PhoneClient extra(port, paired(token()));
  EXPECT_TRUE(extra.wait_closed());
  // 1008 is the standard WebSocket code for a policy violation, unlike the 4001 an unpaired phone
  // gets, so the two refusals can be told apart.
  EXPECT_EQ(extra.close_reason().code, 1008);
  EXPECT_EQ(recorder->count(kRemoteClientEvent), 16u);
  phones.pop_back();  // one leaves: room for another
  // The server must have noticed the departure before the next phone tries, or that phone could
  // still find all 16 places taken.
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 17));
  PhoneClient next(port, paired(token()));
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 18));
  // The 18th event carries id 17: the phone turned away got neither an event nor an id.
  EXPECT_EQ(recorder->of(kRemoteClientEvent)[17].payload, client_event("connected", 17));
}

TEST_F(RemoteServerTest, StopRestartAndClientIdsThatNeverRepeat) {
  auto first_port = free_port();
  start(first_port);
  EXPECT_EQ(server->tracked_tasks(), 1u);
  // Same port again: the running server's status, nothing spawned.
  EXPECT_EQ(start(first_port)["running"], true);
  EXPECT_EQ(server->tracked_tasks(), 1u);
  PhoneClient a(first_port, paired(token()));
  PhoneClient b(first_port, paired(token()));
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 2));

  // Another port: the phones are let go and the old port is freed.
  auto second_port = free_port();
  auto status = start(second_port);
  EXPECT_EQ(status["port"], second_port);
  EXPECT_EQ(status["running"], true);
  EXPECT_TRUE(a.wait_closed());
  EXPECT_TRUE(b.wait_closed());
  // Two connects and two disconnects. The phones are dropped by the change of port, without any
  // stop command.
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 4));
  EXPECT_TRUE(wait_log(base::LogLevel::info, "stop verified: port " + std::to_string(first_port) + " is free"));
  EXPECT_TRUE(port_is_free(first_port));
  EXPECT_TRUE(logs.has(base::LogLevel::info, "spawning server task #1 on 127.0.0.1:" + std::to_string(second_port)));
  // The replaced task ends after its successor started; the flag stays with the successor.
  EXPECT_TRUE(wait_log(base::LogLevel::info, "server task #0 stopped"));
  EXPECT_EQ(server->status()["running"], true);

  PhoneClient c(second_port, paired(token()));
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 5));
  auto stopped = harness.call("web_serve_stop", nlohmann::json::object());
  ASSERT_TRUE(stopped.has_value());
  EXPECT_TRUE(stopped->is_null());
  EXPECT_TRUE(c.wait_closed());
  auto after = server->status();
  EXPECT_EQ(after["running"], false);
  // A stopped server goes on reporting the port it last ran on, not the default one.
  EXPECT_EQ(after["port"], second_port);
  EXPECT_EQ(after["connected_clients"], 0);
  EXPECT_TRUE(wait_log(base::LogLevel::info, "stop verified: port " + std::to_string(second_port) + " is free"));
  EXPECT_TRUE(harness.call("remote_ws_broadcast", {{"payload", "while stopped"}}).has_value());

  start(second_port);
  PhoneClient d(second_port, paired(token()));
  // Seven in all: two phones in and out on the first port, the third in and out on the second, and
  // the fourth in after the restart.
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 7));
  auto events = recorder->of(kRemoteClientEvent);
  std::vector<nlohmann::json> payloads;
  for (const auto& e : events) payloads.push_back(e.payload);
  std::vector<nlohmann::json> first_pair(payloads.begin(), payloads.begin() + 2);
  std::vector<nlohmann::json> dropped_pair(payloads.begin() + 2, payloads.begin() + 4);
  // The two phones may be reported in either order, so each pair is sorted before it is compared.
  std::sort(first_pair.begin(), first_pair.end());
  std::sort(dropped_pair.begin(), dropped_pair.end());
  EXPECT_EQ(first_pair, (std::vector<nlohmann::json>{client_event("connected", 1), client_event("connected", 2)}));
  EXPECT_EQ(dropped_pair,
            (std::vector<nlohmann::json>{client_event("disconnected", 1), client_event("disconnected", 2)}));
  // Ids run on across the change of port and the restart: 3 and then 4, not 1 again.
  EXPECT_EQ(payloads[4], client_event("connected", 3));
  EXPECT_EQ(payloads[5], client_event("disconnected", 3));
  EXPECT_EQ(payloads[6], client_event("connected", 4));
}

TEST_F(RemoteServerTest, HeldPortFailsAfterTheRetriesAndAStopDuringThemLeavesNoListener) {
  auto port = free_port();
  PortHolder holder(port);
  ASSERT_TRUE(holder.holding());
  auto started_at = std::chrono::steady_clock::now();
  auto failed = harness.call("web_serve_start", {{"port", port}});
  auto took = std::chrono::steady_clock::now() - started_at;
  ASSERT_FALSE(failed.has_value());
  // The system's own error text in the middle is matched loosely, as it differs between platforms.
  // The counts at the end show that a failed bind spawns no task.
  EXPECT_TRUE(std::regex_match(failed.error(),
                               std::regex("Failed to bind port " + std::to_string(port) +
                                          ": .+ \\(holder: another process or an untracked server task\\) "
                                          "\\(spawned_total=0 tracked_alive=0\\)")))
      << failed.error();
  EXPECT_GE(took, 2500ms);
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "bind 127.0.0.1:" + std::to_string(port) + " failed (attempt 1)"));
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "failed (attempt 30)"));
  // The closing bracket keeps this from matching attempt 20 to 29. The first and the last failure
  // are logged, but the second is not.
  EXPECT_FALSE(logs.has(base::LogLevel::warn, "failed (attempt 2)"));
  EXPECT_FALSE(server->status()["running"]);

  // Switched off during the retries: once the holder lets go, nothing may come up.
  commands::Invocation call;
  call.command = "web_serve_start";
  call.args = nlohmann::json{{"port", port}};
  // The start blocks through its retries, so it runs on another thread while this one sends the
  // stop.
  auto pending = std::async(std::launch::async, [&] { return harness.dispatch_and_wait(call); });
  // Lands inside the retries, which the first half of the test showed to last at least 2.5
  // seconds.
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(harness.call("web_serve_stop", nlohmann::json::object()).has_value());
  holder.release();
  auto answer = pending.get();
  // A start that was called off answers with a status that says not running, rather than with an
  // error.
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["running"], false);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(port_is_free(port));
  EXPECT_FALSE(server->status()["running"]);
  EXPECT_EQ(server->tracked_tasks(), 0u);
}

TEST_F(RemoteServerTest, PhoneThatAnswersNoPingIsLetGo) {
  RemoteLimits quick;
  quick.ping_interval = 250ms;
  RemoteServerOptions options;
  options.bind_address = "127.0.0.1";
  options.probes = {};
  options.data_folder = temp.path() / "quick";
  options.limits = quick;
  // A second server with its own data folder, and so its own token. It shares the harness app,
  // which is why its events reach the same recorder. The fixture does not stop it, so the test
  // does.
  RemoteServer pinging(harness.app, options);
  auto port = free_port();
  ASSERT_TRUE(pinging.start(port).has_value());
  PhoneClient silent(port, paired(pinging.pairing_token()));
  PhoneClient awake(port, paired(pinging.pairing_token()));
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 2));
  // The awake phone waits in a read, and so answers pings; the silent one reads nothing.
  std::thread reader([&] { awake.read(10s); });
  ASSERT_TRUE(wait_events(kRemoteClientEvent, 3, 5s));
  EXPECT_EQ(recorder->of(kRemoteClientEvent)[2].payload["event"], "disconnected");
  std::this_thread::sleep_for(1s);  // several more rounds of pings
  EXPECT_EQ(pinging.status()["connected_clients"], 1);
  EXPECT_EQ(recorder->count(kRemoteClientEvent), 3u);
  // Pings do not end the read the awake phone sits in, but a message does, so this lets the reader
  // thread finish before the join.
  pinging.broadcast("done");
  reader.join();
  pinging.stop();
}

TEST_F(RemoteServerTest, LaunchStartsOnlyForTheBooleanTrue) {
  auto data = temp.path() / "store";
  auto stores = std::make_shared<store::StoreRegistry>(
      data, [data] { return platform::open_secret_protection(data / ".settings.key", platform::KeyPlace::FileOnly); });
  harness.states.manage(stores);
  auto settings = stores->load(store::kSettingsStoreName)->second;
  // A string, a number and false all leave the server off: the setting is not converted, so 1 does
  // not count as true.
  for (nlohmann::json value : {nlohmann::json("true"), nlohmann::json(1), nlohmann::json(false)}) {
    settings->set("settings", {{"remoteControlEnabled", value}});
    start_remote_server_at_launch(harness.app);
    ASSERT_TRUE(wait_log(base::LogLevel::info, "Phone Remote disabled in settings; not starting server"));
    EXPECT_FALSE(logs.has(base::LogLevel::info, "start requested"));
  }
  // Gives a start that might come late the time to show up in the log before its absence is
  // checked again.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(logs.has(base::LogLevel::info, "start requested"));
  settings->set("settings", {{"remoteControlEnabled", true}});
  start_remote_server_at_launch(harness.app);
  // Port 11470 may be taken on this machine: either way the start was asked for it.
  EXPECT_TRUE(wait_log(base::LogLevel::info, "start requested: port=11470"));
}

TEST(RemotePermissions, OnlyTheMainWebViewReachesTheServer) {
  // Asks the permission table directly, without a server or the fixture. The two callers share the
  // middle value and differ in the first and the last.
  auto table = config::build_command_permission_table();
  for (const char* command : {"web_serve_start", "web_serve_stop", "web_serve_status", "remote_ws_broadcast"}) {
    EXPECT_TRUE(table.check(command, {"main", "main", true}).has_value()) << command;
    EXPECT_FALSE(table.check(command, {"jellyfin-embed", "main", false}).has_value()) << command;
  }
}

}  // namespace
}  // namespace zelmo::remote
