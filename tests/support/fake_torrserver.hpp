#pragma once
// The fake TorrServer (tests/fixtures/fake_torrserver) in a folder of the
// test's own: linked in as `TorrServer`, scripted by the JSON the test gives,
// and read back through the requests it logged and the pids it wrote.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/loopback_port.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"

namespace zelmo::testing {

// A socket that listens on 127.0.0.1:`port` and never answers: some other
// program on the port.
class PlainListener {
 public:
  explicit PlainListener(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0;
  }
  ~PlainListener() { ::close(fd_); }
  bool listening() const { return listening_; }

 private:
  int fd_;
  bool listening_ = false;
};

inline bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0; }

// Waits until `pid` is gone altogether (a zombie still exists); true when it
// went within `limit`.
inline bool wait_gone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (!process_exists(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !process_exists(pid);
}

// A runtime folder of the test's own while it lives: the helpers' pid files
// go there, not to the user's.
class PrivateRuntimeFolder {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  TempFolder folder_;
  ScopedEnvironment environment_{{"XDG_RUNTIME_DIR", folder_.path().string()}};
};

class FakeTorrServerFolder {
 public:
  // `name` is the link's name: "TorrServer" for PATH, "bin/TorrServer" in a
  // resource folder.
  explicit FakeTorrServerFolder(const std::string& name = "TorrServer") {
    program_ = folder_.path() / name;
    std::filesystem::create_directories(program_.parent_path());
    std::filesystem::create_symlink(zelmo::testing::fixtures_dir() / "fake_torrserver" / "TorrServer",
                                    program_);
  }

  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path folder() const { return program_.parent_path(); }
  const std::filesystem::path& program() const { return program_; }

  void script(const nlohmann::json& answers) const {
    std::ofstream(folder() / "fake_torrserver.json") << answers.dump();
  }

  std::vector<std::string> requests() const { return lines_of(folder() / "requests.log"); }
  std::vector<pid_t> pids() const {
    std::vector<pid_t> pids;
    for (const auto& line : lines_of(folder() / "pids")) pids.push_back(static_cast<pid_t>(std::stol(line)));
    return pids;
  }

 private:
  static std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::istringstream in(read_text(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempFolder folder_;
  std::filesystem::path program_;
};

}  // namespace zelmo::testing
