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
};

// Starts a helper with stdin, stdout and stderr on /dev/null in a session of
// its own; fails with "falha ao subir <name>: <system error text>".
std::expected<std::shared_ptr<platform::ChildProcess>, std::string> spawn_sidecar_process(const HelperStart& start,
                                                                                        std::string_view name);

// SIGTERM, then SIGKILL when it has not ended after `grace`; it is reaped
// either way before this answers.
inline constexpr std::chrono::milliseconds kHelperStopGrace{3000};
void stop_helper(platform::ChildProcess& helper, std::chrono::milliseconds grace = kHelperStopGrace);

}  // namespace zelmo::torrent
