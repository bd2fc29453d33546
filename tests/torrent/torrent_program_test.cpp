// The built program with the fake TorrServer in its PATH and the server's
// port from ZELMO_TEST_ENDPOINTS: a prepare through the test bridge starts
// the server as the program's child, a killed server is reaped and started
// again, and none outlives the program.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.hpp"
#include "support/fake_torrserver.hpp"
#include "support/phone_client.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"
#include "torrent/helper_process.hpp"

extern char** environ;

namespace zelmo::torrent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the built program in a home folder of its own and collects its output lines. program_ stays
// null when the start failed, and bridge() then returns nothing, so pid() and process() may be
// used only after bridge() gave an address. The mutex rules out copying, which matters because the
// output callback holds a pointer to this object.
class BridgeProgram {
 public:
  BridgeProgram(const std::filesystem::path& home, std::vector<std::string> environment) {
    for (const char* folder : {"data", "config", "cache"}) std::filesystem::create_directories(home / folder);
    std::filesystem::create_directories(home / "runtime");
    // The XDG rules ask for a runtime folder that only its owner can enter, so the mode is set to
    // 0700 whatever the umask left.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    environment.insert(environment.end(), {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                           "XDG_CONFIG_HOME=" + (home / "config").string(),
                                           "XDG_CACHE_HOME=" + (home / "cache").string(),
                                           "XDG_RUNTIME_DIR=" + (home / "runtime").string()});
    platform::ChildSpec spec;
    spec.program = zelmo::testing::zelmo_binary();
    spec.args = {"--test-bridge"};
    spec.environment = std::move(environment);
    spec.on_output = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
    auto started = platform::ChildProcess::spawn(std::move(spec));
    // A constructor cannot use ASSERT, which returns from the function, so the failure is recorded
    // and program_ is left null.
    EXPECT_TRUE(started.has_value()) << started.error();
    if (started) program_ = *started;
  }

  // The bridge's port and token once the program printed them.
  std::optional<std::pair<std::uint16_t, std::string>> bridge(std::chrono::seconds limit = 60s) {
    // Compiled once and matched against whole lines; group 1 is the port and group 2 the token.
    static const std::regex ready(R"(^TEST_BRIDGE http://127\.0\.0\.1:(\d+)/\?token=(\S+)$)");
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      // Each round looks through the lines from the start again, so it does not matter when the
      // address was printed.
      for (const auto& line : lines()) {
        std::smatch match;
        if (std::regex_match(line, match, ready))
          return std::pair{static_cast<std::uint16_t>(std::stoi(match[1])), match[2].str()};
      }
      // A program that has ended will print no address, so the wait stops here and does not use up
      // the full limit.
      if (!program_ || !program_->running()) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  pid_t pid() const { return program_->pid(); }
  platform::ChildProcess& process() { return *program_; }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  // Declared after the lines and their mutex and so destroyed before them, as its output callback
  // writes to both.
  std::shared_ptr<platform::ChildProcess> program_;
};

// A command over the bridge's WebSocket; the value, or the error text.
// The value keeps the order of its keys as sent.
std::expected<nlohmann::ordered_json, std::string> call(testing::PhoneClient& bridge, int id, const std::string& command, json args) {
  // Sends one request and reads until a frame with the same id arrives; other frames on the socket
  // are skipped.
  if (!bridge.send_text(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}}.dump()))
    return std::unexpected(std::string("the bridge is gone"));
  for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    auto message = bridge.read(5s);
    // Five seconds of silence are no failure yet; only the limit of the loop gives up.
    if (!message) continue;
    // Parsing without exceptions turns bad text into a discarded value, which is no object and is
    // skipped on the next line.
    auto frame = nlohmann::ordered_json::parse(message->data, nullptr, false);
    if (!frame.is_object() || frame.value("id", -1) != id) continue;
    if (frame.value("ok", false)) return frame["value"];
    return std::unexpected(frame.value("error", std::string("?")));
  }
  return std::unexpected(std::string("no answer"));
}

// Reads the parent's pid from /proc, and gives 0 when the process is gone and its stat text is
// empty.
pid_t parent_of(pid_t pid) {
  std::string stat = testing::read_text("/proc/" + std::to_string(pid) + "/stat");
  // The name stands in parentheses and may itself hold spaces or a closing one, so the last ")"
  // counts. From "42 (a b) S 7" the rest is "S 7": the state, then parent 7.
  auto after_name = stat.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(after_name + 2));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

TEST(TorrentProgram, TheServerIsTheProgramsChildAndEndsWithIt) {
  testing::FakeTorrServerFolder fake;
  testing::TempFolder home;
  const std::uint16_t port = testing::free_loopback_port();
  const auto endpoints = home.path() / "endpoints.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program reads it.
  std::ofstream(endpoints) << json{{"torrserver", "http://127.0.0.1:" + std::to_string(port)}}.dump();
  // The fake's folder comes first, so its program is found before an installed one.
  std::vector<std::string> environment = {"PATH=" + fake.folder().string() + ":/usr/bin:/bin",
                                          "ZELMO_TEST_ENDPOINTS=" + endpoints.string()};
  // DISPLAY is the one variable carried over from the test's own environment.
  for (char** entry = environ; *entry; ++entry)
    if (std::string_view(*entry).starts_with("DISPLAY=")) environment.emplace_back(*entry);
  BridgeProgram program(home.path(), environment);
  auto bridge_address = program.bridge();
  ASSERT_TRUE(bridge_address.has_value()) << "no TEST_BRIDGE line";
  testing::PhoneClient bridge(bridge_address->first, "/bridge?token=" + bridge_address->second);
  ASSERT_TRUE(bridge.connected());

  const std::string hash = "0123456789abcdef0123456789abcdef01234567";
  auto prepared = call(bridge, 1, "torrent_engine_prepare", {{"infoHash", hash}, {"fileIndex", nullptr}});
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  // Nothing is scripted here, so the movie.mkv with id 1 comes from the fake's own default list.
  EXPECT_EQ(prepared->dump(), nlohmann::ordered_json({{"url", "http://127.0.0.1:" + std::to_string(port) + "/stream/movie.mkv?link=" +
                                                hash + "&index=1&play"},
                                    {"file_index", 1}})
                                  .dump());
  ASSERT_EQ(fake.pids().size(), 1u);
  pid_t first = fake.pids()[0];
  // The server must be a direct child of the program, since only a parent can reap it.
  EXPECT_EQ(parent_of(first), program.pid());

  // Killed behind the program's back: reaped at once, started again on the
  // next prepare.
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  EXPECT_TRUE(testing::wait_gone(first));
  auto again = call(bridge, 2, "torrent_engine_prepare", {{"infoHash", hash}, {"fileIndex", 0}});
  ASSERT_TRUE(again.has_value()) << again.error();
  ASSERT_EQ(fake.pids().size(), 2u);
  pid_t second = fake.pids()[1];
  EXPECT_EQ(parent_of(second), program.pid());

  // One SIGTERM, to the program alone: its handler leaves the main loop once,
  // and the signal's default would end a program that got a second one.
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  // Waits for the program itself, so the checks below look at the state right after its end.
  auto exit = program.process().wait_for(30s);
  ASSERT_TRUE(exit.has_value()) << "the program did not end";
  // The lambda is called in place, but only on a failure, to show what the program printed.
  EXPECT_EQ(exit->code, 0) << platform::describe_exit(*exit) << "\n" << [&] {
    std::string all;
    for (const auto& line : program.lines()) all += line + "\n";
    return all;
  }();
  // Checked without a waiting time: the server has to be gone already when the program ends, not
  // some time later.
  EXPECT_FALSE(testing::process_exists(second)) << "the server outlived the program";
  EXPECT_TRUE(port_is_free(port));
}

}  // namespace
}  // namespace zelmo::torrent
