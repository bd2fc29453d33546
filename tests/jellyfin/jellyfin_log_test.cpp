// jellyfin.log: written only while debug logging is on, rotated above
// 10,485,760 bytes without losing a line to a concurrent append, every line
// masked; and the embed commands where there is no window (the test bridge).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "jellyfin/jellyfin_commands.hpp"
#include "jellyfin/jellyfin_embed_state.hpp"
#include "jellyfin/jellyfin_log.hpp"
#include "support/command_harness.hpp"
#include "support/file_text.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::jellyfin {
namespace jellyfin_log_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using zelmo::testing::file_text;

// Runs the log commands through a command harness on a temporary data folder. The tests keep their
// own pointer to the state the commands use, so they can call the log functions with it directly
// or read back what a command changed.
class JellyfinLog : public ::testing::Test {
 protected:
  JellyfinLog() {
    harness.states.manage(state);
    register_jellyfin_commands(harness.table);
  }
  fs::path logs() const { return home.path() / "com.vantrel.player" / "logs"; }
  fs::path log() const { return logs() / "jellyfin.log"; }
  // Goes through the real command, so switching on also writes a bridge line to the log. Tests
  // that compare the whole file remove or overwrite the log after this call.
  void logging(bool on) { ASSERT_TRUE(harness.call("jellyfin_set_debug_logging", {{"enabled", on}}).has_value()); }
  void append(std::vector<std::string> lines) {
    auto answer = harness.call("jellyfin_append_logs", {{"lines", lines}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(answer->is_null());
  }
  // A log of `size` bytes of whole lines.
  void fill(std::uintmax_t size) {
    fs::create_directories(logs());
    // Opening for output truncates, so the bridge line from switching logging on does not count
    // towards `size`.
    std::ofstream out(log(), std::ios::binary);
    std::string line(99, 'x');
    line += '\n';
    // The last write is cut to the bytes still due, so a size that is no multiple of 100 ends in
    // part of a line: 10,485,760 gives 104,857 lines and then 60 bytes without a line break.
    for (std::uintmax_t written = 0; written < size; written += line.size())
      out.write(line.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(line.size(), size - written)));
  }

  zelmo::testing::TempFolder home;
  // Must stay below `home`: its initializer reads the folder's path, and members are built in the
  // order they are declared.
  zelmo::testing::ScopedEnvironment environment{{"XDG_DATA_HOME", home.path().string()}};
  std::shared_ptr<JellyfinEmbedState> state = std::make_shared<JellyfinEmbedState>();
  zelmo::testing::CommandHarness harness;
};

TEST_F(JellyfinLog, NothingIsWrittenOrMadeWhileDebugLoggingIsOff) {
  append({"one", "two", "three"});
  format_jellyfin_log_line(*state, "INFO", "bridge");
  ASSERT_TRUE(harness.call("jellyfin_set_debug_logging", {{"enabled", false}}).has_value());
  // Looks for the application's folder rather than the log, so even a directory made on the way
  // would fail the test.
  EXPECT_FALSE(fs::exists(home.path() / "com.vantrel.player"));
}

TEST_F(JellyfinLog, ABatchIsAppendedAsItsLines) {
  logging(true);
  fs::remove(log());
  append({"a", "b"});
  EXPECT_EQ(file_text(log()), "a\nb\n");
  // A page's line breaks stay inside its line; a long line is cut.
  append({"c\nd\re", std::string(9000, 'y')});
  // Each break inside a line becomes one space, so `c\nd\re` stays one line. The cut applies to
  // the text, and the line break is added after it.
  EXPECT_EQ(file_text(log()), "a\nb\nc d e\n" + std::string(kMaxLineBytes, 'y') + "\n");
}

TEST_F(JellyfinLog, ABatchKeepsItsLast500Lines) {
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) lines.push_back("line " + std::to_string(i));
  std::string text = join_log_batch(lines);
  EXPECT_TRUE(text.starts_with("line 100\n"));
  EXPECT_TRUE(text.ends_with("line 599\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 500);
}

TEST_F(JellyfinLog, SecretsAreMaskedBeforeTheyReachTheFile) {
  logging(true);
  fs::remove(log());
  append({"X-Emby-Token: abc", R"(MediaBrowser Client="Jellyfin Web", Token="abc")", R"({"Username":"joe","Pw":"abc"})",
          "GET /Items?api_key=abc"});
  // Covers a header, a quoted token, a JSON body and a query parameter. The user name is masked
  // like the password, while the client's name stays readable.
  EXPECT_EQ(file_text(log()),
            "X-Emby-Token: ***\n"
            R"(MediaBrowser Client="Jellyfin Web", Token="***")"
            "\n"
            R"({"Username":"***","Pw":"***"})"
            "\n"
            "GET /Items?api_key=***\n");
}

TEST_F(JellyfinLog, ALogAboveTheLimitBecomesTheBackup) {
  logging(true);
  fill(kJellyfinLogLimit);
  // The size is checked before the write and the limit itself is still allowed, so these 5 bytes
  // go into the full log. Only the next append finds it above the limit and moves it to the
  // backup.
  append({"kept"});
  EXPECT_FALSE(fs::exists(logs() / "jellyfin.log.bak"));
  EXPECT_EQ(fs::file_size(log()), kJellyfinLogLimit + 5);
  append({"new"});
  EXPECT_EQ(fs::file_size(logs() / "jellyfin.log.bak"), kJellyfinLogLimit + 5);
  EXPECT_EQ(file_text(log()), "new\n");
}

// Appends that all find the log over the limit rotate it once: the backup is
// the old log, and every new line is in the new one.
TEST_F(JellyfinLog, ConcurrentAppendsRotateOnceAndLoseNoLine) {
  logging(true);
  // One byte over, so the log is already due for rotation when the first writer arrives.
  fill(kJellyfinLogLimit + 1);
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i)
    writers.emplace_back([this, i] { append_jellyfin_log_lines(*state, "writer " + std::to_string(i) + "\n"); });
  for (auto& writer : writers) writer.join();
  // This exact size shows that no writer's line went into the old log and that no second rotation
  // put a shorter file in its place.
  EXPECT_EQ(fs::file_size(logs() / "jellyfin.log.bak"), kJellyfinLogLimit + 1);
  std::string text = file_text(log());
  for (int i = 0; i < kWriters; ++i) EXPECT_NE(text.find("writer " + std::to_string(i) + "\n"), std::string::npos) << i;
  // With each writer's line found above, a count of eight rules out duplicates and leftovers of
  // the old log.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kWriters);
}

TEST_F(JellyfinLog, BridgeLinesCarryTimeLevelAndMessage) {
  EXPECT_TRUE(std::regex_match(bridge_line("INFO", "x"),
                               std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[BRIDGE\] \[INFO\] x\n)")));
  logging(true);
  EXPECT_TRUE(file_text(log()).ends_with("] [BRIDGE] [INFO] Debug logging changed: true\n"));
  logging(false);
  std::string text = file_text(log());
  // Still the one line from switching on: switching off adds none.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(JellyfinLog, ClearingEmptiesTheLogAndSaysSoWhileLoggingIsOn) {
  logging(true);
  append({"old"});
  ASSERT_TRUE(harness.call("jellyfin_clear_log_file", Json::object()).has_value());
  std::string text = file_text(log());
  EXPECT_TRUE(text.ends_with("] [BRIDGE] [INFO] Log file cleared by user\n")) << text;
  // The log is emptied before the notice is written, so both `old` and the line from switching on
  // are gone.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  fs::create_directories(logs());
  std::ofstream(logs() / "jellyfin.log.bak") << "previous";

  logging(false);
  ASSERT_TRUE(harness.call("jellyfin_clear_log_file", Json::object()).has_value());
  // With logging off the file is emptied but kept, without a notice, and the backup is left alone.
  // A log that does not exist is not created by clearing it.
  EXPECT_EQ(fs::file_size(log()), 0u);
  EXPECT_EQ(file_text(logs() / "jellyfin.log.bak"), "previous");
  fs::remove(log());
  ASSERT_TRUE(harness.call("jellyfin_clear_log_file", Json::object()).has_value());
  EXPECT_FALSE(fs::exists(log()));
}

// Under the test bridge there is no window and so no embed.
TEST_F(JellyfinLog, WithoutAWindowTheEmbedCommandsSaySo) {
  // A case with `error` must fail with exactly that text, and its `answer` is not looked at.
  // Without one the call must succeed and `answer` is compared as JSON text.
  struct Case {
    const char* command;
    Json args;
    std::optional<std::string> error;
    Json answer;
  } cases[] = {
      {"jellyfin_embed_open",
       {{"url", "http://127.0.0.1:8096/"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}},
       "main window not found",
       nullptr},
      {"jellyfin_embed_resize", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}, "Jellyfin embed not open", nullptr},
      {"jellyfin_embed_set_visible", {{"visible", false}}, std::nullopt, nullptr},
      {"jellyfin_embed_is_open", Json::object(), std::nullopt, false},
      {"jellyfin_embed_nav", {{"action", "up"}}, std::nullopt, false},
      {"jellyfin_embed_reenable", Json::object(), std::nullopt, nullptr},
      {"jellyfin_embed_close", Json::object(), std::nullopt, nullptr},
      {"jellyfin_embed_focus_signal", {{"kind", "blur"}}, "Main window not found", nullptr},
      {"jellyfin_embed_open_devtools", Json::object(), "Jellyfin window is not open", nullptr},
  };
  for (const Case& c : cases) {
    auto answer = harness.call(c.command, c.args);
    if (c.error) {
      ASSERT_FALSE(answer.has_value()) << c.command;
      EXPECT_EQ(answer.error(), *c.error) << c.command;
    } else {
      ASSERT_TRUE(answer.has_value()) << c.command << ": " << answer.error();
      EXPECT_EQ(answer->dump(), c.answer.dump()) << c.command;
    }
  }
  // The open still took its debugLogging argument (absent: off).
  state->debug_logging_enabled = true;
  // Relies on the open command being the first case. Its arguments have no `debugLogging`, so the
  // flag set to true above must be false afterwards, although the call itself fails for want of a
  // window.
  ASSERT_FALSE(harness.call("jellyfin_embed_open", cases[0].args).has_value());
  EXPECT_FALSE(state->debug_logging_enabled);
  auto name = harness.call("jellyfin_machine_name", Json::object());
  ASSERT_TRUE(name.has_value());
  EXPECT_TRUE(name->is_string());
}

}  // namespace jellyfin_log_test
}  // namespace zelmo::jellyfin
