// The external-player commands as the page calls them, with fake players that
// record their argv and pid into a file and then sleep (or exit at once):
// only the player of the settings or a known player on PATH starts, arguments
// reach it whole, an option the user's settings do not hold and a stream that
// could be an option are refused, and the reuse and kill commands end exactly
// the player they started, never one that has already exited.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "external/external_commands.hpp"
#include "external/external_player.hpp"
#include "platform/address_rules.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/log_lines.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::external {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One start of a fake player: its pid and its arguments.
struct Start {
  long pid = 0;
  std::vector<std::string> args;
};

// Looks the pid up in Linux's /proc. A process that has exited but not been reaped still has its
// entry, so false means it is both ended and collected.
bool process_exists(long pid) { return fs::exists("/proc/" + std::to_string(pid)); }

class ExternalPlayer : public ::testing::Test {
 protected:
  ExternalPlayer() {
    register_external_commands(harness_.table);
    harness_.states.manage(state_);
    harness_.states.manage(stores_);
    // The test links name 127.0.0.1, which players reach only with local network sources on.
    stores_->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    // Must be set before the first write_player call, which copies this path into the text of the
    // script. No file is created here: until a player reports, starts() finds nothing to open and
    // returns an empty list.
    record_ = folder_.path() / "starts.txt";
    // The spaces in the folder and in the player's file name show that a program path is not split
    // on its way to the launch.
    fs::create_directories(folder_.path() / "my players");
    // `exec` replaces the shell with sleep under the same pid, so the pid the script recorded
    // stays that of the running player, and killing it leaves no child behind.
    sleeper_ = write_player(folder_.path() / "my players" / "fake player", "exec sleep 30");
    quick_ = write_player(folder_.path() / "quick-player", "exit 0");
    fs::create_directories(folder_.path() / "bin");
    // These stand for the known players. Their folder goes to the front of PATH below, so the bare
    // names find them before any player installed on the machine.
    write_player(folder_.path() / "bin" / "mpv", "exec sleep 30");
    write_player(folder_.path() / "bin" / "vlc", "exec sleep 30");
    // The value is copied into saved_path_ before setenv runs, as the pointer from getenv may not
    // survive that change. An unset PATH is kept as an empty string.
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", ((folder_.path() / "bin").string() + ":" + saved_path_).c_str(), 1);
  }
  // Runs while the record, the harness and the state still exist. The kill command ends only the
  // remembered player; the others would go on sleeping for up to 30 seconds, so each recorded pid
  // that is still present is killed as well.
  ~ExternalPlayer() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    (void)harness_.call("kill_external_player", nlohmann::json::object());
    for (const auto& start : starts())
      if (process_exists(start.pid)) ::kill(static_cast<pid_t>(start.pid), SIGKILL);
  }

  // A player script that appends "pid=", one "arg=" line per argument and
  // "end" to the record, then runs `then`. The lines are made first and
  // appended in one write: two players started side by side would otherwise
  // interleave theirs.
  fs::path write_player(const fs::path& file, const std::string& then) {
    // The record's path ends up between single quotes in the script, so the shell takes it
    // literally; it must not contain a single quote itself.
    std::ofstream out(file);
    // `$(...)` strips trailing newlines, which is why "end" is printed without one and the last
    // printf adds it. `>>` opens the record for appending, so a later player never overwrites an
    // earlier one. Started with the one argument `a b`, a player adds the lines `pid=<number>`,
    // `arg=a b` and `end`.
    out << "#!/bin/sh\nr=$(printf 'pid=%s\\n' \"$$\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; "
           "printf 'end')\nprintf '%s\\n' \"$r\" >> '"
        << record_.string() << "'\n"
        << then << "\n";
    // Closing writes out the buffered text and gives up the write handle. Linux refuses to execute
    // a file that is still open for writing.
    out.close();
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }

  // Reads the whole record anew at each call. A start counts only once its "end" line is there, so
  // a player that has not finished reporting is left out rather than returned with some arguments
  // missing.
  std::vector<Start> starts() const {
    std::vector<Start> all;
    std::ifstream in(record_);
    std::string line;
    Start current;
    while (std::getline(in, line)) {
      // A pid line begins a fresh entry with no arguments. Four characters are cut from both
      // prefixes, and a bare `arg=` gives an empty string, so an empty argument is still counted.
      if (line.starts_with("pid=")) current = Start{std::stol(line.substr(4)), {}};
      else if (line.starts_with("arg=")) current.args.push_back(line.substr(4));
      else if (line == "end") all.push_back(current);
    }
    return all;
  }

  // The first `count` starts, once the players have written them.
  std::vector<Start> wait_for_starts(std::size_t count) const {
    // Polls for at most 200 × 25 ms, about 5 seconds, then returns whatever is recorded. That can
    // be fewer than asked for, so callers check the size before they index.
    for (int i = 0; i < 200 && starts().size() < count; ++i) std::this_thread::sleep_for(25ms);
    return starts();
  }

  commands::CommandResult call(const std::string& name, const nlohmann::json& args) {
    return harness_.call(name, args);
  }

  // The player and the option template of the user's settings.
  void choose(const std::string& program, const std::string& options = "") {
    // Writes the whole "settings" value, which is why allowLanSources is repeated here. The
    // address test writes it without that key to turn local sources off.
    stores_->load(store::kSettingsStoreName)->second->set(
        "settings", {{"externalPlayerPath", program}, {"externalPlayerArgs", options}, {"allowLanSources", true}});
  }

  zelmo::testing::TempFolder folder_;
  // Declared before stores_, whose initializer already needs this path; members are built in the
  // order of declaration.
  zelmo::testing::TempFolder settings_;
  std::shared_ptr<store::StoreRegistry> stores_ = std::make_shared<store::StoreRegistry>(
      settings_.path(), [] { return std::expected<std::shared_ptr<const platform::SecretProtection>, std::string>(
                                 std::unexpected(std::string("no key in this test"))); });
  zelmo::testing::CommandHarness harness_;
  // The same object is handed to the harness, so the tests can look directly at the player the
  // commands remember.
  std::shared_ptr<ExternalPlayerState> state_ = std::make_shared<ExternalPlayerState>();
  fs::path record_;
  fs::path sleeper_;
  fs::path quick_;
  std::string saved_path_;
};

TEST_F(ExternalPlayer, ArgumentsReachThePlayerWhole) {
  // The quoted title is one option value although it has spaces. `--title` has to be in this
  // template, or the first case would be refused.
  choose(sleeper_.string(), "--title \"My Film (2020).mkv\"");
  struct Case {
    std::string command;
    nlohmann::json args;
    std::vector<std::string> expected;
  };
  const std::string url = "http://127.0.0.1:9/live/a b.ts?x=1&y=2";
  const std::vector<Case> cases = {
      {"spawn_external_player_with_args",
       {{"playerPath", sleeper_.string()}, {"args", {"--title", "My Film (2020).mkv", url}}},
       {"--title", "My Film (2020).mkv", url}},
      {"spawn_external_player_with_args", {{"playerPath", sleeper_.string()}, {"args", nlohmann::json::array()}}, {}},
      {"spawn_external_player", {{"playerPath", sleeper_.string()}, {"url", url}}, {url}},
      {"spawn_external_player", {{"playerPath", "vlc"}, {"url", "/media/films/a b.mkv"}}, {"/media/films/a b.mkv"}},
      // mpv reads options anywhere on its command line.
      {"spawn_external_player", {{"playerPath", "mpv"}, {"url", url}}, {"--", url}},
      {"spawn_external_player", {{"playerPath", (folder_.path() / "bin" / "mpv").string()}, {"url", "magnet:?xt=1"}},
       {"--", "magnet:?xt=1"}},
  };
  // Each round waits for its own start before the next begins, so entry i of the record belongs to
  // case i. The earlier players are still asleep and stay in the list.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].command + " " + cases[i].args.dump());
    auto answer = call(cases[i].command, cases[i].args);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(answer->is_null());
    auto all = wait_for_starts(i + 1);
    ASSERT_EQ(all.size(), i + 1);
    EXPECT_EQ(all[i].args, cases[i].expected);
    // Started and left running: nobody holds the player but itself.
    EXPECT_TRUE(process_exists(all[i].pid));
  }
}

// A player fetches the links it is given itself: each is judged by the
// address rules first, also as an option's value.
TEST_F(ExternalPlayer, LinksTheAddressRulesRefuseStartNoPlayer) {
  // With `{url}` in the template, `--title=` followed by a link passes the option check, so the
  // fourth call below is decided by the address rules.
  choose(sleeper_.string(), "--title={url}");
  auto own_ports = std::make_shared<platform::OwnListeningPorts>();
  // Port 8090 now counts as the desktop's own. It is refused even though local sources are on,
  // while port 9 on the same address is accepted in the other tests.
  own_ports->add(8090);
  harness_.states.manage(own_ports);
  struct Case {
    std::string link;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8090/stream/a", "is the desktop's own service"},
      {"http://2130706433:8090/stream/a", "is the desktop's own service"},
      {"http://169.254.169.254/latest/meta-data/", "cloud metadata"},
      {"rtsp://[fe80::1]/live", "link-local"},
  };
  // Puts one link through all three start commands, the last one twice: as a bare argument and as
  // an option's value. The error has to contain the expected reason, so a refusal on other grounds
  // does not pass.
  auto refused_by_every_command = [&](const Case& c) {
    SCOPED_TRACE(c.link);
    const std::vector<std::pair<std::string, nlohmann::json>> calls = {
        {"spawn_external_player", {{"playerPath", sleeper_.string()}, {"url", c.link}}},
        {"spawn_external_player_reuse", {{"playerPath", sleeper_.string()}, {"url", c.link}}},
        {"spawn_external_player_with_args", {{"playerPath", sleeper_.string()}, {"args", {c.link}}}},
        {"spawn_external_player_with_args", {{"playerPath", sleeper_.string()}, {"args", {"--title=" + c.link}}}},
    };
    for (const auto& [command, args] : calls) {
      auto answer = call(command, args);
      ASSERT_FALSE(answer) << command;
      EXPECT_NE(answer.error().find(c.reason), std::string::npos) << command << ": " << answer.error();
    }
  };
  for (const Case& c : cases) refused_by_every_command(c);
  // With local sources off, this machine and the home network are refused too.
  stores_->load(store::kSettingsStoreName)->second->set(
      "settings", {{"externalPlayerPath", sleeper_.string()}, {"externalPlayerArgs", "--title={url}"}});
  for (const Case& c : {Case{"http://127.0.0.1:9/a", "is a local address"},
                        Case{"http://0x7f000001:9/a", "is a local address"},
                        Case{"http://[::ffff:192.168.1.4]/a", "is a local address"}})
    refused_by_every_command(c);
  // A refusal leaves no event to wait for. The pause gives a wrongly started player time to write
  // its record, without which the empty list would prove little.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(starts().empty());
}

TEST_F(ExternalPlayer, OnlyTheChosenPlayerOrAKnownPlayerOnThePathStarts) {
  choose(sleeper_.string());
  // Would be created only if one of the refused programs ran the `touch` command given to it.
  const fs::path marker = folder_.path() / "shell-ran";
  fs::create_directories(folder_.path() / "elsewhere");
  // A known player's name outside PATH: the file name alone must not be enough.
  write_player(folder_.path() / "elsewhere" / "mpv", "exec sleep 30");
  // A link on PATH that leads to the chosen program under a different name, used by the accepted
  // cases at the end.
  fs::create_symlink(sleeper_, folder_.path() / "bin" / "alias");
  const std::string url = "http://127.0.0.1:9/a";
  // Shells and env could run anything from their arguments. quick_ is a working player that is
  // simply not the chosen one, and the empty string names no program.
  const std::string refused[] = {"/bin/sh", "sh", "bash", "env", (folder_.path() / "elsewhere" / "mpv").string(),
                                 quick_.string(), ""};
  for (const std::string& program : refused) {
    SCOPED_TRACE(program);
    const std::string error = "Refused external player '" + program + "': not the player chosen in the settings";
    // `-c` would be refused as an argument too, yet the expected error is about the program: the
    // player is judged before its arguments.
    EXPECT_EQ(call("spawn_external_player_with_args",
                   {{"playerPath", program}, {"args", {"-c", "touch '" + marker.string() + "'"}}}),
              std::unexpected(error));
    for (const char* command : {"spawn_external_player", "spawn_external_player_reuse"})
      EXPECT_EQ(call(command, {{"playerPath", program}, {"url", url}}), std::unexpected(error)) << command;
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(starts().empty());

  // The chosen program under another name on PATH is still the chosen one;
  // a known player counts as PATH finds it.
  for (const std::string& program :
       {std::string("alias"), std::string("vlc"), (folder_.path() / "bin" / "mpv").string()})
    EXPECT_EQ(call("spawn_external_player", {{"playerPath", program}, {"url", url}}), commands::AnswerJson(nullptr))
        << program;
  // The three are started without waiting in between, so only their number is checked, not their
  // order.
  EXPECT_EQ(wait_for_starts(3).size(), 3u);
}

TEST_F(ExternalPlayer, PageArgumentsStayArgumentsAndOptionsComeOnlyFromTheSettings) {
  // The quotes around the geometry option belong to the template and are dropped when it is split,
  // so the page has to send it without them.
  choose(sleeper_.string(), "--fs --title={url} \"--geometry=50%:50%\"");
  const fs::path marker = folder_.path() / "shell-ran";
  const std::string url = "http://127.0.0.1:9/a b?x=1&y=$(id)";
  // The first row is the template with `{url}` filled in, followed by the link. The second holds
  // shell syntax but no argument that begins with a dash, so nothing in it counts as an option.
  const std::vector<std::vector<std::string>> started = {
      {"--fs", "--title=" + url, "--geometry=50%:50%", url},
      {"$(touch '" + marker.string() + "')", "; touch '" + marker.string() + "' #", "`id`", url + "&&touch x"},
  };
  for (const auto& args : started)
    EXPECT_EQ(call("spawn_external_player_with_args", {{"playerPath", sleeper_.string()}, {"args", args}}),
              commands::AnswerJson(nullptr));
  auto all = wait_for_starts(2);
  ASSERT_EQ(all.size(), 2u);
  // The two players start side by side, so either may be first to report.
  EXPECT_THAT((std::vector{all[0].args, all[1].args}), ::testing::UnorderedElementsAreArray(started))
      << "passed as they are, no shell";

  struct Refused {
    std::vector<std::string> args;
    std::string argument;
  };
  // Position does not matter, before or after the link. `--fs` in the template does not cover
  // `--fs=no`, and `{url}` stands only for an acceptable stream, so `--title=` with `--script=x`
  // or a file: link behind it fails. A lone dash counts as an option. The error names the argument
  // that was refused.
  const Refused refused[] = {
      {{"--script=/tmp/evil.lua", url}, "--script=/tmp/evil.lua"},
      {{url, "--script=/tmp/evil.lua"}, "--script=/tmp/evil.lua"},
      {{"-c", "touch '" + marker.string() + "'"}, "-c"},
      {{"--fs=no", url}, "--fs=no"},
      {{"--title=--script=x"}, "--title=--script=x"},
      {{"--title=file:///etc/passwd"}, "--title=file:///etc/passwd"},
      {{"-"}, "-"},
  };
  for (const Refused& c : refused)
    EXPECT_EQ(call("spawn_external_player_with_args", {{"playerPath", sleeper_.string()}, {"args", c.args}}),
              std::unexpected("Refused player argument '" + c.argument +
                              "': not one of the player options in the settings"))
        << c.argument;
  std::this_thread::sleep_for(200ms);
  // Still the two players from the accepted rows; the refused calls added none.
  EXPECT_EQ(starts().size(), 2u);
  EXPECT_FALSE(fs::exists(marker));
}

TEST(PlayerOptionsTest, TheTemplateIsSplitAsTheInterfaceSplitsIt) {
  // Leading blanks give no empty option, and a tab separates like a space. A quote ends the word
  // before it, so `d"e"` becomes `d` and `e`, and a quote left open runs to the end of the text.
  EXPECT_EQ(split_player_options(" a \"b c\" d\"e\"\t\"open"),
            (std::vector<std::string>{"a", "b c", "d", "e", "open"}));
  // The bytes C2 A0 are a no-break space in UTF-8, which separates options too. An empty pair of
  // quotes gives an empty option instead of vanishing.
  EXPECT_EQ(split_player_options("--x\xC2\xA0--y \"\""), (std::vector<std::string>{"--x", "--y", ""}));
  // Blanks around the value go first, then the enclosing pair of quotes, double or single.
  EXPECT_EQ(unquoted_player_setting("  \"/usr/bin/mpv\" "), "/usr/bin/mpv");
  EXPECT_EQ(unquoted_player_setting("'vlc'"), "vlc");
}

TEST_F(ExternalPlayer, RefusesStreamsThatCouldBeOptionsAndReportsLaunchFailures) {
  choose(sleeper_.string());
  // Covers a leading dash, schemes outside the accepted ones, a relative path and the empty
  // string. The player is the chosen one, so only the stream can be the cause of the refusal.
  for (const std::string url : {"-o/tmp/x", "--script=/tmp/evil.lua", "file:///etc/passwd", "lavfi:testsrc",
                                "av://v4l2:/dev/video0", "relative/file.mkv", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(is_player_stream_url(url));
    for (const char* command : {"spawn_external_player", "spawn_external_player_reuse"}) {
      auto answer = call(command, {{"playerPath", sleeper_.string()}, {"url", url}});
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), "Refused stream URL");
    }
  }
  // The scheme is matched without regard to case, and a local file is accepted when its path is
  // absolute.
  for (const std::string url : {"http://h/a", "HTTPS://h/a", "rtmp://h/a", "rtmps://h/a", "rtsp://h/a", "udp://@239.0.0.1:1234",
                                "magnet:?xt=urn:btih:abc", "/home/u/Videos/a.mkv"})
    EXPECT_TRUE(is_player_stream_url(url)) << url;
  EXPECT_TRUE(starts().empty());

  const std::string missing = (folder_.path() / "no such player").string();
  // The missing file is made the chosen player so that it passes the settings check and the error
  // comes from the launch itself.
  choose(missing);
  for (const char* command : {"spawn_external_player", "spawn_external_player_reuse"}) {
    auto answer = call(command, {{"playerPath", missing}, {"url", "http://127.0.0.1:9/a"}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Failed to launch external player '" + missing + "': No such file or directory");
  }
  // The same for a bare name that has to be searched on PATH and is not found there.
  choose("no-such-player-anywhere");
  auto answer = call("spawn_external_player_with_args", {{"playerPath", "no-such-player-anywhere"}, {"args", {"x"}}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Failed to launch external player 'no-such-player-anywhere': No such file or directory");
  EXPECT_FALSE(state_->remembered_pid());
}

TEST_F(ExternalPlayer, ReuseEndsThePreviousPlayerAndRemembersTheNewOne) {
  zelmo::testing::LogLines logs;
  choose(sleeper_.string());
  auto first = call("spawn_external_player_reuse", {{"playerPath", sleeper_.string()}, {"url", "http://127.0.0.1:9/one"}});
  ASSERT_TRUE(first.has_value()) << first.error();
  auto after_first = wait_for_starts(1);
  ASSERT_EQ(after_first.size(), 1u);
  // The remembered pid must be the player's own, not that of a helper in between, because it is
  // the one signalled later.
  EXPECT_EQ(state_->remembered_pid(), after_first[0].pid);

  auto second = call("spawn_external_player_reuse", {{"playerPath", sleeper_.string()}, {"url", "http://127.0.0.1:9/two"}});
  ASSERT_TRUE(second.has_value()) << second.error();
  // The first player had reported before the second was started, so here the order of the record
  // is certain.
  auto after_second = wait_for_starts(2);
  ASSERT_EQ(after_second.size(), 2u);
  EXPECT_EQ(after_second[1].args, std::vector<std::string>{"http://127.0.0.1:9/two"});
  // The first was killed and reaped before the second started.
  EXPECT_FALSE(process_exists(after_second[0].pid));
  EXPECT_TRUE(process_exists(after_second[1].pid));
  EXPECT_EQ(state_->remembered_pid(), after_second[1].pid);
  EXPECT_TRUE(logs.has(base::LogLevel::debug,
                       "[ExternalPlayer] Killing previous instance PID: " + std::to_string(after_second[0].pid)));

  // A failed start keeps the remembered player.
  auto failed = call("spawn_external_player_reuse",
                     {{"playerPath", (folder_.path() / "missing").string()}, {"url", "http://127.0.0.1:9/three"}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(state_->remembered_pid(), after_second[1].pid);

  auto killed = call("kill_external_player", nlohmann::json::object());
  ASSERT_TRUE(killed.has_value()) << killed.error();
  EXPECT_TRUE(killed->is_null());
  EXPECT_FALSE(state_->remembered_pid());
  // The command forgets the player at once, but its process may take a moment to disappear; this
  // allows up to 2 seconds.
  for (int i = 0; i < 100 && process_exists(after_second[1].pid); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(process_exists(after_second[1].pid));
}

TEST_F(ExternalPlayer, KillWithoutAPlayerOrAfterItExitedSignalsNothing) {
  zelmo::testing::LogLines logs;
  choose(quick_.string());
  auto nothing = call("kill_external_player", nlohmann::json::object());
  ASSERT_TRUE(nothing.has_value()) << nothing.error();
  EXPECT_TRUE(nothing->is_null());

  auto started = call("spawn_external_player_reuse", {{"playerPath", quick_.string()}, {"url", "http://127.0.0.1:9/a"}});
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_EQ(wait_for_starts(1).size(), 1u);
  {
    // `remembered` is read under the state's mutex. The block ends before the next command is
    // called, so the lock is not held while that command works on the same state.
    std::lock_guard lock(state_->mutex);
    ASSERT_TRUE(state_->remembered);
    // The record alone is not enough: the script writes it before it exits. Waiting for the exit
    // makes sure the kill command meets a player that has ended.
    ASSERT_TRUE(state_->remembered->wait_for(5s)) << "the quick player did not exit";
  }
  auto killed = call("kill_external_player", nlohmann::json::object());
  ASSERT_TRUE(killed.has_value()) << killed.error();
  EXPECT_TRUE(killed->is_null());
  EXPECT_FALSE(state_->remembered_pid());
  EXPECT_FALSE(logs.has(base::LogLevel::debug, "Killing previous instance"));

  // The reuse command does not signal an exited player either.
  ASSERT_TRUE(call("spawn_external_player_reuse", {{"playerPath", quick_.string()}, {"url", "http://127.0.0.1:9/b"}}));
  ASSERT_EQ(wait_for_starts(2).size(), 2u);
  {
    std::lock_guard lock(state_->mutex);
    // Waits again so that the third start, too, finds an exited player and has nothing to kill.
    ASSERT_TRUE(state_->remembered->wait_for(5s));
  }
  ASSERT_TRUE(call("spawn_external_player_reuse", {{"playerPath", quick_.string()}, {"url", "http://127.0.0.1:9/c"}}));
  EXPECT_EQ(wait_for_starts(3).size(), 3u);
  EXPECT_FALSE(logs.has(base::LogLevel::debug, "Killing previous instance"));
}

}  // namespace
}  // namespace zelmo::external
