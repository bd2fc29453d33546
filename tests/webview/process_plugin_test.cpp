// The process plugin: exit and restart record what was asked and leave the
// main loop through the registered quit; a restart really starts the same
// program again with the same arguments.

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>

#include "platform/process_control.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/process_plugin.hpp"

namespace zelmo::webview::plugins {
namespace {

using Json = nlohmann::json;

class ProcessPluginTest : public ::testing::Test {
 protected:
  ProcessPluginTest() {
    register_process_plugin(bridge.plugins());
    platform::set_main_loop_quit([this] { ++quits; });
  }
  ~ProcessPluginTest() override { platform::set_main_loop_quit(nullptr); }

  // Runs what was queued for the main loop (nothing when it ran at once).
  void run_main_loop_work() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  int quits = 0;
  plugin_testing::PluginHarness bridge;
};

TEST_F(ProcessPluginTest, ExitAndRestartRecordTheRequestAndQuitTheLoop) {
  EXPECT_EQ(bridge.ok("plugin:process|exit", {{"code", 3}}), Json(nullptr));
  run_main_loop_work();
  EXPECT_EQ(quits, 1);
  auto request = platform::exit_request();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->kind, platform::ExitRequest::Kind::Exit);
  EXPECT_EQ(request->code, 3);

  EXPECT_EQ(bridge.ok("plugin:process|restart", Json::object()), Json(nullptr));
  run_main_loop_work();
  EXPECT_EQ(quits, 2);
  EXPECT_EQ(platform::exit_request()->kind, platform::ExitRequest::Kind::Restart);

  EXPECT_NE(bridge.error("plugin:process|exit", {{"code", "3"}}).find("invalid args `code`"), std::string::npos);
  EXPECT_EQ(quits, 2);
}

// The new run is this test program listing no tests: it exits with 0,
// while a restart that returned exits with 7.
[[noreturn]] void restart_into_an_empty_test_run() {
  char program[] = "zelmo_tests";
  char filter[] = "--gtest_filter=NoSuchSuite.NoSuchTest";
  char* argv[] = {program, filter, nullptr};
  platform::set_process_arguments(2, argv);
  (void)platform::restart_process();
  std::exit(7);
}

TEST(ProcessRestartTest, StartsTheSameProgramWithTheSameArguments) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(restart_into_an_empty_test_run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelmo::webview::plugins
