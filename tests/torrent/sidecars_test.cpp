// The helper programs of the bin folder: what starts, what is skipped, the
// answers and the lines, and that the engine and the helpers stop only their
// own programs. The node scripts are small servers written by each test.

#include "torrent/sidecars.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/command_harness.hpp"
#include "support/fake_torrserver.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"
#include "torrent/torrent_commands.hpp"
#include "torrent/torrent_engine.hpp"

namespace zelmo::torrent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Starts real programs, node scripts and a fake torrent server, and judges them from outside: by
// whether their ports are taken, the files they leave and the lines reported. Most tests take a
// plan from plan_in(), with ports of their own and a Said that collects the lines, put the
// programs into a temporary folder and only then bring the registry up. A script may not listen
// yet when its start returns, so wait_listening() comes before checks that need it running.
constexpr const char* kVodScript = "bin/scripts/vantrelvod/server.js";
constexpr const char* kYapScript = "bin/scripts/vantrelvod-yap/server.js";

class Said {
 public:
  // The sink keeps a pointer to this object, so a Said has to outlive whatever holds its sink; the
  // tests declare it before the registry and the engine.
  LineSink sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A node script that listens on `port` of 127.0.0.1 and writes its working
// folder to "cwd" beside itself.
void write_script(const std::filesystem::path& resources, const char* relative, std::uint16_t port) {
  auto path = resources / relative;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before node can read it. The script writes "cwd" synchronously before it listens, so once the
  // port is taken the file can be read.
  std::ofstream(path) << "require('fs').writeFileSync(__dirname + '/cwd', process.cwd());\n"
                      << "require('http').createServer((q, s) => s.end('ok')).listen(" << port << ", '127.0.0.1');\n";
}

// Tries 400 times with 25 ms between, about 10 seconds. Any listener counts, so a port that was
// already taken gives true at once.
bool wait_listening(std::uint16_t port) {
  for (int i = 0; i < 400; ++i) {
    if (!port_is_free(port)) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

SidecarPlan plan_in(const std::filesystem::path& resources, Said& said) {
  SidecarPlan plan;
  plan.resource_folder = resources;
  plan.torrserver_port = testing::free_loopback_port();
  plan.vod_script_port = testing::free_loopback_port();
  plan.yap_script_port = testing::free_loopback_port();
  plan.say = said.sink();
  plan.stop_grace = 1s;
  return plan;
}

TEST(Sidecars, WithoutABinFolderNothingStartsAndTheRegistryStillCountsAsStarted) {
  testing::TempFolder resources;
  Said said;
  SidecarRegistry registry(plan_in(resources.path(), said));
  auto first = registry.up({});
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->dump(), R"({"ok":true,"qtd":0})");
  auto second = registry.up({});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->dump(), R"({"ok":true,"msg":"ja tava rodando"})");
  registry.down();
  registry.down();
  // Two calls of down() give one line: the second finds nothing started and stays silent.
  EXPECT_EQ(said.lines(), std::vector<std::string>{std::string(kAllStopped)});
}

TEST(Sidecars, AnUnknownResourceFolderFailsAndLeavesTheRegistryEmpty) {
  Said said;
  SidecarPlan plan;
  plan.resource_folder = std::nullopt;
  plan.say = said.sink();
  SidecarRegistry registry(plan);
  EXPECT_FALSE(registry.up({}).has_value());
  registry.down();
  // After a start that counted, even with no programs, down() reports that all stopped. Silence
  // here shows that the failed start did not count.
  EXPECT_TRUE(said.lines().empty());
}

TEST(Sidecars, ATakenPortSkipsItsScriptAndTheOthersStart) {
  testing::PrivateRuntimeFolder runtime;
  testing::TempFolder resources;
  Said said;
  SidecarPlan plan = plan_in(resources.path(), said);
  write_script(resources.path(), kVodScript, plan.vod_script_port);
  write_script(resources.path(), kYapScript, plan.yap_script_port);
  // The shipped torrent server, the fake, linked where the program ships it.
  std::filesystem::create_directories(resources.path() / "bin");
  std::filesystem::create_symlink(zelmo::testing::fixtures_dir() / "fake_torrserver" / "TorrServer",
                                  resources.path() / "bin" / "TorrServer");
  testing::PlainListener taken(plan.vod_script_port);
  ASSERT_TRUE(taken.listening());
  SidecarRegistry registry(plan);

  auto up = registry.up({"PATH=/usr/bin:/bin"});
  ASSERT_TRUE(up.has_value()) << up.error();
  EXPECT_EQ(up->dump(), R"({"ok":true,"qtd":2})");
  // Compares the whole list, so it also fixes the order and that the script with the taken port is
  // skipped without a line.
  EXPECT_EQ(said.lines(), (std::vector<std::string>{
                              "[sidecar] torrserver subiu na " + std::to_string(plan.torrserver_port),
                              std::string("[sidecar] ") + kYapScript + " subiu na " + std::to_string(plan.yap_script_port)}));
  ASSERT_TRUE(wait_listening(plan.yap_script_port));
  ASSERT_TRUE(wait_listening(plan.torrserver_port));
  // Node runs in the script's folder.
  EXPECT_EQ(testing::read_text(resources.path() / "bin/scripts/vantrelvod-yap/cwd"),
            (resources.path() / "bin/scripts/vantrelvod-yap").string());
  // The script writes this file before it tries to listen, so a node that was started and then
  // failed on the taken port would have left it behind.
  EXPECT_FALSE(std::filesystem::exists(resources.path() / "bin/scripts/vantrelvod/cwd"));

  registry.down();
  // Checked without waiting: down() may return only when its programs have let go of their ports.
  EXPECT_TRUE(port_is_free(plan.yap_script_port));
  EXPECT_TRUE(port_is_free(plan.torrserver_port));
  EXPECT_EQ(said.lines().back(), kAllStopped);
}

TEST(Sidecars, AFailedStartIsReportedAndNotCounted) {
  testing::TempFolder resources;
  Said said;
  SidecarPlan plan = plan_in(resources.path(), said);
  write_script(resources.path(), kVodScript, plan.vod_script_port);
  // A shipped node that cannot run.
  std::filesystem::create_directories(resources.path() / "bin");
  // A file written this way has no execute permission, which gives the "Permission denied"
  // expected below.
  std::ofstream(resources.path() / "bin/node") << "not a program";
  SidecarRegistry registry(plan);
  auto up = registry.up({});
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->dump(), R"({"ok":true,"qtd":0})");
  // The torrent server and the other script are not in the folder, and absent programs add no
  // line.
  ASSERT_EQ(said.lines().size(), 1u);
  EXPECT_EQ(said.lines()[0], std::string("[sidecar] ") + kVodScript + " falhou: falha ao subir " + kVodScript +
                                 ": Permission denied");
}

// Through the commands, as the page would call them: each stop ends only
// its own programs.
TEST(TorrentHelperCommands, EachStopEndsOnlyItsOwnPrograms) {
  testing::PrivateRuntimeFolder runtime;
  testing::TempFolder resources;
  testing::FakeTorrServerFolder fake;
  Said said;
  SidecarPlan plan = plan_in(resources.path(), said);
  write_script(resources.path(), kVodScript, plan.vod_script_port);
  TorrentEngineSettings settings;
  settings.port = testing::free_loopback_port();
  settings.resource_folder = resources.path();
  // The resource folder holds no torrent server, so the engine has to find the fake through the
  // search path.
  settings.search_path = fake.folder().string();
  settings.say = said.sink();
  settings.stop_grace = 1s;

  testing::CommandHarness harness;
  harness.states.manage(std::make_shared<TorrentEngine>(settings));
  harness.states.manage(std::make_shared<SidecarRegistry>(plan));
  register_torrent_commands(harness.table);

  auto up = harness.call("sidecar_up", json::object());
  ASSERT_TRUE(up.has_value()) << up.error();
  EXPECT_EQ(up->dump(), R"({"ok":true,"qtd":1})");
  auto started = harness.call("torrent_engine_start", json::object());
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(*started, settings.port);
  // Without this wait the script might not have taken its port yet, and the check after the
  // engine's stop would fail though nothing had ended it.
  ASSERT_TRUE(wait_listening(plan.vod_script_port));

  ASSERT_TRUE(harness.call("torrent_engine_stop", json::object()).has_value());
  EXPECT_TRUE(port_is_free(settings.port));
  EXPECT_FALSE(port_is_free(plan.vod_script_port));

  // Started again so that the opposite direction has a running engine to spare.
  ASSERT_TRUE(harness.call("torrent_engine_start", json::object()).has_value());
  ASSERT_TRUE(harness.call("sidecar_down", json::object()).has_value());
  EXPECT_TRUE(port_is_free(plan.vod_script_port));
  EXPECT_FALSE(port_is_free(settings.port));

  // At the program's end both go.
  stop_torrent_helpers(harness.states);
  EXPECT_TRUE(port_is_free(settings.port));
  auto prepared = harness.call("torrent_engine_prepare", {{"infoHash", "x&index=9#"}, {"fileIndex", nullptr}});
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error(), "invalid info hash");
}

// A program killed outright takes its helpers with it: started through the
// helpers' own start in a process of the test's, which is then killed.
TEST(HelperProcess, AHelperEndsWhenTheProgramThatStartedItIsKilled) {
  testing::PrivateRuntimeFolder runtime;
  testing::FakeTorrServerFolder fake;
  const std::uint16_t port = testing::free_loopback_port();
  HelperStart start{fake.program(), {"-p", std::to_string(port)}, std::nullopt, {"PATH=/usr/bin:/bin"}, port};
  pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    auto helper = spawn_sidecar_process(start, "torrserver");
    // The child leaves by _exit so that it never runs the destructors of the folders it shares
    // with the test.
    if (!helper) _exit(1);
    for (;;) ::pause();
  }
  std::vector<pid_t> pids;
  for (int i = 0; i < 400 && (pids = fake.pids()).empty(); ++i) std::this_thread::sleep_for(25ms);
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_EQ(testing::read_text(helper_pid_file(port)), std::to_string(pids[0]) + "\n");
  ::kill(starter, SIGKILL);
  ::waitpid(starter, nullptr, 0);
  // SIGKILL cannot be caught, so the starter had no chance to clean up; the helper's end has to
  // come from what was arranged at its start.
  EXPECT_TRUE(testing::wait_gone(pids[0], 5s));
  EXPECT_TRUE(port_is_free(port));
  // Reached even when the expectations above fail, so that a surviving helper does not outlast the
  // test.
  if (testing::process_exists(pids[0])) ::kill(pids[0], SIGKILL);
}

}  // namespace
}  // namespace zelmo::torrent
