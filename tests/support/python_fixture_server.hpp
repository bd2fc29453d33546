#pragma once
// A python3 HTTP server on 127.0.0.1, run from a script given inline. The
// script prints its port as its first line; every later line is something it
// saw (a request path, a header) that a test may check, in the order served.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"

namespace zelmo::testing {

// Debian's python3, as scripts/setup installs it: a "python3" found first in
// $PATH may be a version manager's shim, whose own start takes longer than
// the server's (a second or more on a busy machine, for every server a test
// starts).
inline const std::string kDebianPython = "/usr/bin/python3";

class PythonFixtureServer {
 public:
  PythonFixtureServer(const char* script, std::vector<std::string> script_args) {
    script_args.insert(script_args.begin(), {"-c", script});
    auto server = platform::ChildProcess::spawn(
        {.program = kDebianPython,
         .args = std::move(script_args),
         .on_output =
             [this](std::string_view line) {
               std::lock_guard lock(mutex_);
               if (port_.empty())
                 port_ = line;
               else
                 lines_.emplace_back(line);
             },
         .on_exit = {},
         .on_error_bytes = [](std::string_view) {},  // a client gone mid-answer is no news
         .pipe_input = false,
         .die_with_parent = true});
    if (!server) {
      spawn_error_ = server.error();
      return;
    }
    server_ = *server;
    for (int i = 0; i < 400 && port().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  bool started() const { return !port().empty(); }
  // Why python3 could not be started; empty when it was.
  const std::string& spawn_error() const { return spawn_error_; }
  std::string port() const {
    std::lock_guard lock(mutex_);
    return port_;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + port() + path; }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  // Until the server printed `line` `count` times, or `limit` passed. The
  // server prints a request as it takes it, but the line reaches the test
  // through a pipe and a reading thread: on a busy machine the client may
  // have had its answer and be gone before the line is here.
  bool saw_line(const std::string& line, std::size_t count,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto seen = lines();
      if (static_cast<std::size_t>(std::ranges::count(seen, line)) >= count) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  mutable std::mutex mutex_;
  std::string port_;
  std::vector<std::string> lines_;
  std::string spawn_error_;
  std::shared_ptr<platform::ChildProcess> server_;
};

}  // namespace zelmo::testing
