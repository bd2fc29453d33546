#pragma once
// What the torrent engine and the helper manager share: starting a helper
// program on its own, testing whether a loopback port is free, the
// application's resource folder, stopping a helper, and the lines both write
// to standard output.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"

namespace zelmo::torrent {

// One line of the helpers' own messages ("[engine] ...", "[sidecar] ..."),
// without its line break. The program's writes to standard output.
using LineSink = std::function<void(std::string_view line)>;
void print_line(std::string_view line);

// A TCP listener on 127.0.0.1:`port` (backlog 128), closed at once: free when
// it could be bound. A server on 0.0.0.0 or [::] holds the port too.
bool port_is_free(std::uint16_t port);

// Whether something accepts a TCP connection on 127.0.0.1:`port` now. A server
// that has bound its port but not yet listens does not; probing this way also
// never holds the port a starting server is about to bind.
bool port_accepts(std::uint16_t port);

// The folder of the running executable, where the shipped helpers lie in
// `bin/`; nothing when it cannot be told.
std::optional<std::filesystem::path> resource_folder();
// `relative` in the resource folder, or why there is none.
std::expected<std::filesystem::path, std::string> resolve_resource(const std::optional<std::filesystem::path>& folder,
                                                                   std::string_view relative);
// Whether the file system can tell anything about `path`.
bool path_exists(const std::filesystem::path& path);

struct HelperStart {
  std::filesystem::path program;  // a full path
  std::vector<std::string> args;
  std::optional<std::filesystem::path> working_folder;
  std::vector<std::string> environment;  // "NAME=value", the proxy variables applied
  // Where it listens; its pid is recorded under this port in the runtime
  // folder (0: not recorded).
  std::uint16_t port = 0;
};

// Starts a helper with stdin, stdout and stderr on /dev/null in a session of
// its own, killed when this program ends however it ends (even by SIGKILL),
// and records its pid; fails with "falha ao subir <name>: <system error text>".
std::expected<std::shared_ptr<platform::ChildProcess>, std::string> spawn_sidecar_process(const HelperStart& start,
                                                                                        std::string_view name);

// The record of the helper started on `port`: "<runtime folder>/helpers/<port>.pid".
std::filesystem::path helper_pid_file(std::uint16_t port);
void record_helper_pid(std::uint16_t port, pid_t pid);

// Whether `start.port` is free for `start`, after ending a helper an earlier
// run of this program left there: the process its pid file names, when that
// runs `start`'s program and arguments and no running copy of this program
// is its parent (SIGTERM, SIGKILL after `grace`). Anything else on the port
// is left alone. An ended helper is told to `say`.
bool claim_helper_port(const HelperStart& start, std::chrono::milliseconds grace, const LineSink& say);

// SIGTERM, then SIGKILL when it has not ended after `grace`; it is reaped
// either way before this answers.
inline constexpr std::chrono::milliseconds kHelperStopGrace{3000};
void stop_helper(platform::ChildProcess& helper, std::chrono::milliseconds grace = kHelperStopGrace);

}  // namespace zelmo::torrent
