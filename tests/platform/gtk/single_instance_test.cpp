/*
 * Checks that one data folder serves one running program at a time. The first cases take the
 * folder lock and the window's socket within this process; the last one starts the built program
 * as a bridge and then tries further programs with the same home. A lock that is held means a
 * refusal, unless a window answers on the socket, in which case the later start is told that it
 * notified the first. The helper class for started programs gathers their output through pipes and
 * reaps them, and its results depend on reading those pipes to the end.
 */
#include "platform/gtk/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"

extern char** environ;

namespace zelmo::platform {
namespace {

using namespace std::chrono_literals;

TEST(DataFolderLock, OneHolderPerFolderUntilItLetsGo) {
  testing::TempFolder data, other;
  auto first = DataFolderLock::acquire(data.path());
  ASSERT_TRUE(first.has_value()) << first.error();

  // Both attempts come from the same process, so the lock has to tell holders apart within one
  // process and not only between processes.
  auto second = DataFolderLock::acquire(data.path());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "another zelmo is running on this data folder: " + data.path().string());
  EXPECT_TRUE(DataFolderLock::acquire(other.path()).has_value());

  // Letting go frees the folder at once, although the variable itself lives on until the end of
  // the test.
  first->reset();
  EXPECT_TRUE(DataFolderLock::acquire(data.path()).has_value());
}

TEST(SingleInstance, AWindowStartsOnlyOnAFreeDataFolder) {
  testing::TempFolder runtime, data;
  // The test does not create the "app" folder, so a start has to manage with only the folder above
  // it present.
  auto socket = runtime.path() / "app" / "instance.sock";
  {
    // Held by a program without a window (the test bridge): nothing answers
    // on the socket, and the start is refused.
    auto bridge = DataFolderLock::acquire(data.path());
    ASSERT_TRUE(bridge.has_value());
    auto refused = SingleInstance::acquire(socket, data.path(), [] {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "another zelmo is running on this data folder: " + data.path().string());
  }
  // The bridge's lock ended with the block above, so the same call that was refused there now
  // succeeds.
  auto first = SingleInstance::acquire(socket, data.path(), [] {});
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->first, SingleInstance::Role::First);
  EXPECT_FALSE(DataFolderLock::acquire(data.path()).has_value()) << "the window holds the data folder";
  // A second window start asks the first one to show itself.
  auto second = SingleInstance::acquire(socket, data.path(), [] {});
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->first, SingleInstance::Role::Notified);
}

// The built program, started with a home of its own; its standard output
// and error are read through pipes.
class Program {
 public:
  // The environment is built anew and not inherited: every folder variable points into the given
  // home, and only PATH, DISPLAY and XAUTHORITY are passed on. Two programs given the same home
  // therefore meet on the same data folder.
  Program(const std::filesystem::path& home, std::vector<std::string> arguments) {
    std::vector<std::string> environment = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                            "XDG_CONFIG_HOME=" + (home / "config").string(),
                                            "XDG_CACHE_HOME=" + (home / "cache").string(),
                                            "XDG_RUNTIME_DIR=" + (home / "runtime").string()};
    for (char** entry = environ; *entry; ++entry) {
      std::string_view text = *entry;
      if (text.starts_with("PATH=") || text.starts_with("DISPLAY=") || text.starts_with("XAUTHORITY="))
        environment.emplace_back(text);
    }
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the new program, while the copies made by
    // dup2 stay open there. Programs started later do not inherit these ends either, which would
    // delay the end of the stream.
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    arguments.insert(arguments.begin(), zelmo::testing::zelmo_binary());
    // These arrays only point into the strings of arguments and environment, so neither vector may
    // change between here and the spawn.
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, zelmo::testing::zelmo_binary(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or reading would never meet the end of the stream
    // and the draining loop in wait_exit would not finish.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    // Once a status is stored the process has been reaped and its number may belong to another
    // one, so it must not be signalled any more.
    if (!status_) {
      kill(pid_, SIGTERM);
      if (!wait_exit(10s)) {
        kill(pid_, SIGKILL);
        wait_exit(10s);
      }
    }
    close(out_);
    close(err_);
  }

  // True once a line of standard output starts with `prefix`.
  bool wait_for_line(std::string_view prefix, std::chrono::seconds limit = 60s) {
    for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
      // The line break put in front of both texts ties the match to the start of a line and lets
      // the very first line match too.
      if (std::string("\n" + out_text_).contains("\n" + std::string(prefix))) return true;
      if (!read_some(out_, out_text_)) return false;
    }
    return false;
  }

  // The exit status, once the program ended within `limit`.
  std::optional<int> wait_exit(std::chrono::seconds limit = 60s) {
    for (auto deadline = std::chrono::steady_clock::now() + limit;
         !status_ && std::chrono::steady_clock::now() < deadline;) {
      // Reading while waiting keeps the error pipe from filling up, which would block the program
      // and stop it from ending.
      read_some(err_, err_text_);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    // What was written just before the exit may still be in the pipe, so it is read to the end
    // before the caller looks at the error text.
    while (status_ && read_some(err_, err_text_)) {
    }
    return status_;
  }

  const std::string& standard_error() const { return err_text_; }

 private:
  // Reads what is there within a moment; false at the end of the stream.
  static bool read_some(int fd, std::string& into) {
    pollfd p{fd, POLLIN, 0};
    // A quiet 100 ms counts as true, meaning nothing yet, so that callers go on until their own
    // deadline.
    if (poll(&p, 1, 100) <= 0) return true;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_text_;
  std::string err_text_;
  // The raw value from waitpid, not the exit code: on Linux an exit with 1 is stored as 256, so it
  // has to be read with WIFEXITED and WEXITSTATUS.
  std::optional<int> status_;
};

TEST(SingleInstance, NoSecondProgramBesideATestBridge) {
  testing::TempFolder home;
  std::filesystem::create_directories(home.path() / "runtime");
  std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
  Program bridge(home.path(), {"--test-bridge"});
  // Later programs start only after the bridge has announced itself, so which one comes first is
  // not left to chance.
  ASSERT_TRUE(bridge.wait_for_line("TEST_BRIDGE http://127.0.0.1:"));

  std::vector<std::vector<std::string>> later = {{"--test-bridge"}};
  // The window needs a display (the test suite runs under Xvfb).
  if (std::getenv("DISPLAY")) later.push_back({});
  for (const auto& arguments : later) {
    Program second(home.path(), arguments);
    auto status = second.wait_exit();
    ASSERT_TRUE(status.has_value()) << "the second program kept running beside the test bridge";
    // The program has to end by itself with a failure code; being killed by a signal does not
    // count as a refusal.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "status " << *status;
    EXPECT_TRUE(second.standard_error().contains("another zelmo is running on this data folder"))
        << second.standard_error();
  }
}

}  // namespace
}  // namespace zelmo::platform
