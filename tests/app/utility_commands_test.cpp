// The utility commands as the page calls them: the proxy test through a real
// SOCKS5 proxy (microsocks) to a fake echo service, the support bundle over
// temporary log folders, and the database health over real SQLite files.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/utility_commands.hpp"
#include "config/test_endpoints.hpp"
#include "dvr/dvr_state.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "store/sqlite.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::app {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using testing::LoopbackHttpServer;

// Binding to port 0 lets the kernel pick an unused port. The acceptor closes on return, so that
// microsocks can then bind the same number itself.
unsigned short free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// microsocks on 127.0.0.1, with or without a login.
class SocksProxy {
 public:
  // Starts the proxy as a child process and returns to the test once a connection to its port
  // succeeds. Without a login microsocks gets no -u and -P options and so asks for none.
  explicit SocksProxy(std::optional<std::pair<std::string, std::string>> login = std::nullopt) : port_(free_port()) {
    std::vector<std::string> args = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port_)};
    if (login) args.insert(args.end(), {"-u", login->first, "-P", login->second});
    // fork returns 0 in the child, which replaces itself with microsocks. If execvp returns at all
    // it has failed, and _exit ends the child at once, without running the test program's exit
    // handlers a second time. The parent skips this block and goes on to wait for the port.
    pid_ = ::fork();
    if (pid_ == 0) {
      // execvp wants an array of mutable char pointers that ends in a null pointer. The pointers
      // lead into the strings of args, so args must not change after this loop.
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execvp("microsocks", argv.data());
      ::_exit(127);
    }
    // Ready once it accepts.
    for (int i = 0; i < 200; ++i) {
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket socket(io);
      boost::system::error_code error;
      socket.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, error);
      if (!error) break;
      // Up to 200 tries with a 10 ms pause give the proxy about two seconds to start, as a refused
      // connection on loopback returns at once.
      std::this_thread::sleep_for(10ms);
    }
  }
  // waitpid blocks until the child has gone and reaps it, so that no zombie process and no bound
  // port outlive the test.
  ~SocksProxy() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  unsigned short port() const { return port_; }

 private:
  unsigned short port_;
  pid_t pid_ = -1;
};

class UtilityCommands : public ::testing::Test {
 protected:
  // The variable is set before a test calls a command, so that the log and database paths resolve
  // below the temporary folder and not in the real data folder of whoever runs the tests. The
  // settings key is kept in the same temporary folder.
  void SetUp() override {
    setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    register_utility_commands(harness_.table);
    stores_ = std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    harness_.states.manage(stores_);
  }
  // The test endpoints are set through a free function and not held by the fixture. Clearing them
  // keeps the next test from asking an echo service that has already gone.
  void TearDown() override {
    harness_.runtime.shutdown();
    config::set_test_endpoints({});
  }
  // Replaces the whole settings object, so members of an earlier call do not linger. Tests that
  // set settings twice rely on this.
  void set_settings(Json settings) { stores_->load(store::kSettingsStoreName)->second->set("settings", std::move(settings)); }
  // The folder the commands must arrive at from XDG_DATA_HOME. Tests place logs and databases
  // here, so a changed folder name in the program has to be changed here too.
  std::filesystem::path data() const { return folder_.path() / "data" / "com.vantrel.player"; }

  // Members are destroyed in reverse order, so the folder is removed after the harness and the
  // stores that use paths inside it.
  testing::TempFolder folder_;
  testing::CommandHarness harness_;
  std::shared_ptr<store::StoreRegistry> stores_;
};

// ---- proxy ------------------------------------------------------------------

class ProxyTest : public UtilityCommands {
 protected:
  // The echo server must already be running, because its URL carries the port it listens on.
  void use_echo(const LoopbackHttpServer& echo) { config::set_test_endpoints({{"ip_echo", echo.url("")}}); }
  // The blanks around the address are deliberate: the proxy tests that use these settings pass
  // only if the command trims the field before it reads host and port.
  Json proxy_settings(unsigned short port) {
    return {{"socks5ProxyEnabled", true}, {"socks5ProxyServer", " 127.0.0.1:" + std::to_string(port) + " "},
            {"allowLanSources", true}};
  }
};

// The content type stays JSON even when the body is HTML, so a parse failure in a test comes from
// the body and not from the header.
LoopbackHttpServer::Response json_answer(std::string body, int status = 200) {
  LoopbackHttpServer::Response response;
  response.status = status;
  response.headers = {{"Content-Type", "application/json"}};
  response.body = std::move(body);
  return response;
}

TEST_F(ProxyTest, AnswersTheAddressTheEchoServiceSaw) {
  std::string target;
  LoopbackHttpServer echo([&](const auto& request) {
    target = request.target;
    return json_answer(R"({"ip":"203.0.113.7"})");
  });
  use_echo(echo);
  SocksProxy proxy;
  set_settings(proxy_settings(proxy.port()));
  auto answer = harness_.call("test_proxy_connection", Json::object());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "203.0.113.7");
  // The endpoint was set from url(""), so the path and the format query seen here were added by
  // the command.
  EXPECT_EQ(target, "/?format=json");
}

// The characters @, : and / separate the parts of a proxy URL. Put in unescaped, the password
// p@ss:w/rd would end at its first @ and the rest would be read as the host, so this login works
// only if it is escaped on the way to the proxy.
TEST_F(ProxyTest, ALoginWithAtSignAndColonReachesTheProxy) {
  LoopbackHttpServer echo([](const auto&) { return json_answer(R"({"ip":"203.0.113.7"})"); });
  use_echo(echo);
  SocksProxy proxy(std::pair<std::string, std::string>{"me", "p@ss:w/rd"});
  Json settings = proxy_settings(proxy.port());
  settings["socks5ProxyUsername"] = "me";
  settings["socks5ProxyPassword"] = "p@ss:w/rd";
  set_settings(settings);
  auto answer = harness_.call("test_proxy_connection", Json::object());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "203.0.113.7");

  // The same proxy still runs with the old login, so the only change is the password sent. The
  // error must say that the test failed without repeating that password.
  settings["socks5ProxyPassword"] = "wrong";
  set_settings(settings);
  answer = harness_.call("test_proxy_connection", Json::object());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Proxy connection test failed: ")) << answer.error();
  EXPECT_EQ(answer.error().find("wrong"), std::string::npos);
}

TEST_F(ProxyTest, AnswersThatAreNotAnAddress) {
  struct Case {
    int status;
    std::string body;
    std::string error_start;
  };
  // An ip that is a number, a missing ip and a top-level array give the same message. The 500
  // answer is reported as a parse failure, which shows that its body is read in spite of the
  // status.
  const Case cases[] = {
      {200, R"({"ip":7})", "IP address not found in test response"},
      {200, "{}", "IP address not found in test response"},
      {200, R"(["203.0.113.7"])", "IP address not found in test response"},
      {500, "<html>Internal error</html>", "Failed to parse response from test server: "},
  };
  SocksProxy proxy;
  set_settings(proxy_settings(proxy.port()));
  for (const auto& c : cases) {
    // Each case gets an echo server of its own on a new port, so the endpoint is set again inside
    // the loop, while one proxy serves the whole table.
    LoopbackHttpServer echo([&](const auto&) { return json_answer(c.body, c.status); });
    use_echo(echo);
    auto answer = harness_.call("test_proxy_connection", Json::object());
    ASSERT_FALSE(answer) << c.body;
    EXPECT_TRUE(answer.error().starts_with(c.error_start)) << c.body << ": " << answer.error();
  }
}

TEST_F(ProxyTest, NoProxyInTheSettings) {
  // Each entry breaks one condition: the flag is text and not a boolean, the server is blank after
  // trimming, the server is a number, or nothing is set. None falls back to a direct connection;
  // they share one error.
  for (Json settings : {Json{{"socks5ProxyEnabled", "true"}, {"socks5ProxyServer", "127.0.0.1:1080"}},
                        Json{{"socks5ProxyEnabled", true}, {"socks5ProxyServer", "  "}},
                        Json{{"socks5ProxyEnabled", true}, {"socks5ProxyServer", 1080}}, Json::object()}) {
    set_settings(settings);
    auto answer = harness_.call("test_proxy_connection", Json::object());
    ASSERT_FALSE(answer) << settings;
    EXPECT_EQ(answer.error(), "Proxy is not enabled or proxy server field is empty");
  }
}

// The listener takes the connection but never answers the SOCKS greeting, so a limit on connecting
// alone would not end the call. The bounds leave half a second below the eight seconds and seven
// above for a slow machine.
TEST_F(ProxyTest, ASilentProxyFailsAfterEightSeconds) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  // Keeps the accepted connection open for the whole test. If it were closed, the command would
  // see the end of the stream and fail at once instead of running into its time limit.
  boost::asio::ip::tcp::socket held(io);
  // accept blocks, and so does the command on the test's own thread, so the two need separate
  // threads.
  std::thread accept([&] {
    boost::system::error_code ignored;
    silent.accept(held, ignored);
  });
  LoopbackHttpServer echo([](const auto&) { return json_answer(R"({"ip":"203.0.113.7"})"); });
  use_echo(echo);
  set_settings(proxy_settings(silent.local_endpoint().port()));
  auto started = std::chrono::steady_clock::now();
  auto answer = harness_.call("test_proxy_connection", Json::object());
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Proxy connection test failed: ")) << answer.error();
  EXPECT_GE(took, 7500ms);
  EXPECT_LT(took, 15s);
  silent.close();
  accept.join();
}

TEST_F(ProxyTest, UpdateAppliesTheProxyAtOnce) {
  set_settings({{"socks5ProxyEnabled", true}, {"socks5ProxyServer", "127.0.0.1:9050"}, {"socks5ProxyUsername", "me"},
                {"socks5ProxyPassword", "pw"}});
  EXPECT_EQ(*harness_.call("update_proxy_settings", Json::object()), nullptr);
  auto proxy = harness_.states.try_get<platform::ActiveProxy>()->current();
  // With the scheme socks5h the proxy resolves host names, so lookups do not leave the machine
  // beside the proxy.
  EXPECT_EQ(proxy.proxy_url, "socks5h://me:pw@127.0.0.1:9050");
  set_settings({{"socks5ProxyEnabled", false}});
  EXPECT_EQ(*harness_.call("update_proxy_settings", Json::object()), nullptr);
  EXPECT_FALSE(harness_.states.try_get<platform::ActiveProxy>()->current().proxy_url);
}

// ---- support bundle ---------------------------------------------------------

void write_lines(const std::filesystem::path& file, int count, const std::string& prefix) {
  std::ofstream out(file);
  // The running number at the end of each line lets a test see which part of a long file was kept.
  for (int i = 0; i < count; ++i) out << prefix << i << "\n";
}

// Counts line ends, so a last line without one would not be counted.
std::size_t line_count(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST_F(UtilityCommands, SupportBundle) {
  auto logs = data() / "logs";
  std::filesystem::create_directories(logs);
  // 30000 lines are more than the largest excerpt the command gives, 20000, so the line counts
  // below show its limits and not the length of the file.
  write_lines(logs / "mpv.log", 30000, "[cplayer] opening http://u:pw@host/x ");
  write_lines(logs / "mpv.1.log", 3, "old ");
  write_lines(logs / "zelmo.log", 10, "older ");
  // The capitals check that the program's log is found whatever the case of its name and
  // extension, while other.log must not be taken.
  write_lines(logs / "ZELMO-2026.LOG", 10, "newer token=abc ");
  write_lines(logs / "other.log", 10, "never ");
  auto now = std::filesystem::file_time_type::clock::now();
  // Both files were written within moments of each other, so their times are set an hour apart to
  // make clear which is the newest.
  std::filesystem::last_write_time(logs / "zelmo.log", now - 1h);
  std::filesystem::last_write_time(logs / "ZELMO-2026.LOG", now);
  // The false and the 0 must appear in the bundle, as they are values and not gaps. The proxy
  // login and playerEngine must be left out, and the token inside the user agent must be masked.
  set_settings({{"debugLoggingEnabled", false},
                {"streamMaxRetries", 0},
                {"globalLiveTvUserAgent", "Agent token=abc "},
                {"socks5ProxyUsername", "me"},
                {"socks5ProxyPassword", "pw"},
                {"playerEngine", "sidecar"}});

  auto bundle = harness_.call("get_support_bundle", Json::object());
  ASSERT_TRUE(bundle) << bundle.error();
  std::vector<std::string> names;
  for (const auto& [name, value] : bundle->items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"app_log", "app_log_path", "app_version", "mpv_log", "mpv_log_path",
                                             "os", "previous_mpv_log", "previous_mpv_log_path", "settings",
                                             "spawn_args"}));
  EXPECT_EQ((*bundle)["os"], "linux");
  EXPECT_EQ((*bundle)["app_log_path"], (logs / "ZELMO-2026.LOG").string());
  EXPECT_TRUE((*bundle)["app_log"].get<std::string>().starts_with("newer token=*** 0\n"));
  EXPECT_EQ((*bundle)["mpv_log_path"], (logs / "mpv.log").string());
  EXPECT_EQ((*bundle)["previous_mpv_log_path"], (logs / "mpv.1.log").string());
  EXPECT_EQ((*bundle)["previous_mpv_log"], "old 0\nold 1\nold 2\n");
  std::string mpv_log = (*bundle)["mpv_log"];
  // Without maxLines the excerpt is the last 1200 lines: of the numbers 0 to 29999 it holds 28800
  // to 29999, which is why the text ends with 29999.
  EXPECT_EQ(line_count(mpv_log), 1200u);
  EXPECT_TRUE(mpv_log.ends_with("[cplayer] opening http://***@host/x 29999\n"));
  EXPECT_EQ((*bundle)["spawn_args"], Json::array());
  EXPECT_EQ((*bundle)["settings"],
            (Json{{"debugLoggingEnabled", false}, {"streamMaxRetries", 0}, {"globalLiveTvUserAgent", "Agent token=***"}}));

  // The asked count is held between 100 and 20000: 50 becomes 100, 30000 becomes 20000, and 5000
  // stays. Null counts as not asked and gives the default of 1200.
  for (auto [asked, lines] : {std::pair<Json, std::size_t>{50, 100}, {30000, 20000}, {nullptr, 1200}, {5000, 5000}}) {
    auto sized = harness_.call("get_support_bundle", {{"maxLines", asked}});
    ASSERT_TRUE(sized);
    EXPECT_EQ(line_count((*sized)["mpv_log"]), lines) << asked;
  }
  // Text in place of a number is an error and does not fall back to the default.
  EXPECT_FALSE(harness_.call("get_support_bundle", {{"maxLines", "many"}}));
}

// The user's mpv options carry a cookie and a key; the player and the
// program logged the links and headers they used. None of it reaches the
// bundle, while the rest of each line (the user agent too) stays.
TEST_F(UtilityCommands, SupportBundleCarriesNoSecretOfTheMpvOptionsOrTheLogs) {
  auto logs = data() / "logs";
  std::filesystem::create_directories(logs);
  std::ofstream(logs / "mpv.log") << "[cplayer] Opening http://h.test:8080/live/joe/pw99/1234.ts\n"
                                     "[ffmpeg] request: GET /hls/1.m3u8?sig=s1gn4ture HTTP/1.1\n"
                                     "[ffmpeg] Set-Cookie: sid=c00k1e; Path=/\n";
  std::ofstream(logs / "zelmo.log") << "[MPV] Arg[3]: --http-header-fields=Cookie: sid=c00k1e,Referer: http://h.test/\n"
                                       "[Xtream] base http://h.test:8080/live/joe/pw99\n";
  set_settings({{"mpvParams", "--http-header-fields=Cookie: sid=c00k1e; lang=en,X-Api-Key: k3yk3y\n"
                              "--stream-lavf-o=headers=Authorization: Bearer b34r3r\n"
                              "--user-agent=Kodi/20.2 (X11; Linux x86_64)"},
                {"popoutMpvParams", "--http-header-fields=Cookie: sid=c00k1e"}});

  auto bundle = harness_.call("get_support_bundle", Json::object());
  ASSERT_TRUE(bundle) << bundle.error();
  // Searching the dump of the whole bundle finds a secret under any member, also in those the
  // checks below do not name.
  const std::string text = bundle->dump();
  for (const char* secret : {"joe", "pw99", "s1gn4ture", "c00k1e", "k3yk3y", "b34r3r"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  // A header's value is masked up to the comma that starts the next header, so lang=en goes with
  // the cookie, and the word Bearer goes with its token. The user agent keeps its semicolon and
  // brackets.
  EXPECT_EQ((*bundle)["settings"]["mpvParams"],
            "--http-header-fields=Cookie: ***,X-Api-Key: ***\n--stream-lavf-o=headers=Authorization: ***\n"
            "--user-agent=Kodi/20.2 (X11; Linux x86_64)");
  EXPECT_EQ((*bundle)["app_log"],
            "[MPV] Arg[3]: --http-header-fields=Cookie: ***,Referer: http://h.test/\n"
            "[Xtream] base http://h.test:8080/live/***/***\n");
}

TEST_F(UtilityCommands, SupportBundleWithoutLogs) {
  auto bundle = harness_.call("get_support_bundle", Json::object());
  ASSERT_TRUE(bundle) << bundle.error();
  // A missing log gives a null path but still a text, a single line end, so the page can treat the
  // log members as strings.
  EXPECT_EQ((*bundle)["app_log_path"], nullptr);
  EXPECT_EQ((*bundle)["app_log"], "\n");
  EXPECT_EQ((*bundle)["mpv_log"], "\n");
  EXPECT_EQ((*bundle)["settings"], Json::object());
}

// The path is cut at its first ".log" and ".1.log" is put on. In the second case that first match
// lies in the folder name, so "/d/a" is what remains; the third has no match and keeps its whole
// path.
TEST(PreviousPlayerLog, Path) {
  EXPECT_EQ(previous_player_log_path("/d/logs/mpv.log"), "/d/logs/mpv.1.log");
  EXPECT_EQ(previous_player_log_path("/d/a.log/mpv.log"), "/d/a.1.log");
  EXPECT_EQ(previous_player_log_path("/d/mpv"), "/d/mpv.1.log");
}

// ---- database health --------------------------------------------------------

TEST_F(UtilityCommands, DatabaseHealth) {
  // No database file yet is the state of a first start and counts as healthy: sizes of 0 and no
  // error.
  EXPECT_EQ(*harness_.call("db_health", Json::object()),
            (commands::AnswerJson{{"db_size", 0}, {"wal_size", 0}, {"opens_ok", true}, {"error", nullptr}}));
  // The answer's text keeps its members in their order, not sorted.
  EXPECT_EQ(harness_.call("db_health", Json::object())->dump(),
            R"({"db_size":0,"wal_size":0,"opens_ok":true,"error":null})");

  std::filesystem::create_directories(data());
  // SQLite does not look at a file's content when it opens it, so this error appears only if the
  // check also reads from the database.
  std::ofstream(data() / "zelmo.db") << "just some text, long enough to fill the header of a database file....\n";
  auto text = harness_.call("db_health", Json::object());
  ASSERT_TRUE(text);
  EXPECT_EQ((*text)["opens_ok"], false);
  EXPECT_NE((*text)["error"].get<std::string>().find("not a database"), std::string::npos) << *text;
  std::filesystem::remove(data() / "zelmo.db");

  // 10 MB of database and 50 MB of write-ahead log kept by an open writer.
  auto db = store::sqlite::Connection::open(data() / "zelmo.db").value();
  // With automatic checkpoints off, commits stay in the write-ahead log. Otherwise SQLite would
  // copy them into the main file from time to time and the log would not reach the size wanted
  // here.
  ASSERT_TRUE(db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(b BLOB);"));
  ASSERT_TRUE(db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
                      " INSERT INTO t SELECT zeroblob(1000000) FROM n;"));
  // Moves the ten rows of 1,000,000 bytes into the main file and cuts the log to nothing, so that
  // what the log holds later comes from the updates alone.
  ASSERT_TRUE(db.exec("PRAGMA wal_checkpoint(TRUNCATE);"));
  // Each round rewrites ten rows of 1 MB, and five rounds append at least 50 MB to the log.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(db.exec("UPDATE t SET b = randomblob(1000000);"));
  ASSERT_GE(std::filesystem::file_size(data() / "zelmo.db-wal"), 50'000'000u);
  // db must still be open here: when the last connection to a database closes, SQLite normally
  // checkpoints the log and deletes it.
  auto report = harness_.call("db_health", Json::object());
  ASSERT_TRUE(report);
  EXPECT_GE((*report)["db_size"].get<std::uint64_t>(), 10'000'000u);
  EXPECT_GE((*report)["wal_size"].get<std::uint64_t>(), 50'000'000u);
  EXPECT_EQ((*report)["opens_ok"], true);
  EXPECT_EQ((*report)["error"], nullptr);
}

TEST_F(UtilityCommands, DatabaseHealthUnderAnotherProcesssExclusiveLock) {
  std::filesystem::create_directories(data());
  {
    // The block closes this connection before the other process takes its lock.
    auto db = store::sqlite::Connection::open(data() / "zelmo.db").value();
    ASSERT_TRUE(db.exec("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
  }
  std::string command = "sqlite3 '" + (data() / "zelmo.db").string() + "' >/dev/null";
  // The shell reads its statements from the pipe. As long as the pipe stays open it waits for more
  // input and so keeps the transaction, and with it the lock.
  FILE* holder = ::popen(command.c_str(), "w");
  ASSERT_NE(holder, nullptr);
  std::fputs("BEGIN EXCLUSIVE;\nSELECT count(*) FROM sqlite_master;\n", holder);
  // stdio buffers what goes into a pipe, so without the flush the shell would not have seen the
  // statements yet.
  std::fflush(holder);
  std::this_thread::sleep_for(500ms);
  auto started = std::chrono::steady_clock::now();
  auto report = harness_.call("db_health", Json::object());
  auto took = std::chrono::steady_clock::now() - started;
  // The lock is given up and the shell reaped before the first assertion that could leave the
  // test.
  std::fputs(".quit\n", holder);
  ::pclose(holder);
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["opens_ok"], false);
  EXPECT_NE((*report)["error"].get<std::string>().find("locked"), std::string::npos) << *report;
  // The lower bound shows that the check waits for the lock and does not give up at once; the
  // upper bound shows that the page is not kept waiting for long.
  EXPECT_GE(took, 1800ms);
  EXPECT_LT(took, 3900ms);
}

TEST_F(UtilityCommands, DatabaseHealthWithoutADataFolder) {
  // The value is copied because the pointer from getenv may no longer be valid once the variable
  // is removed.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  auto report = harness_.call("db_health", Json::object());
  // HOME is put back before the assertions, as a failing ASSERT leaves the test at once and later
  // tests would run without it. XDG_DATA_HOME is set anew by the next SetUp.
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  ASSERT_TRUE(report);
  // Unlike a missing database file, a data folder that cannot be resolved counts as not opening.
  EXPECT_EQ(*report, (commands::AnswerJson{{"db_size", 0}, {"wal_size", 0}, {"opens_ok", false},
                           {"error", "Failed to resolve data directory"}}));
}

TEST_F(UtilityCommands, HealthCheckOnceTheDvrIsSetUp) {
  auto before = harness_.call("health_check", Json::object());
  ASSERT_FALSE(before);
  EXPECT_TRUE(before.error().starts_with("state not managed")) << before.error();
  // The fixture leaves this state out, so the call above meets a registry without it. Once it is
  // managed, the same call answers true.
  harness_.states.manage(std::make_shared<dvr::DvrState>());
  EXPECT_EQ(*harness_.call("health_check", Json::object()), true);
}

}  // namespace
}  // namespace zelmo::app
