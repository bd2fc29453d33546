#pragma once
// The helper programs shipped in the application's `bin` folder: the torrent
// server and two node scripts that serve local helpers on fixed ports. They
// start together (`sidecar_up`) and stop together (`sidecar_down`, and the
// program's exit); the torrent engine's own server is not among them.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.hpp"
#include "torrent/helper_process.hpp"

namespace zelmo::torrent {

inline constexpr std::string_view kAlreadyRunning = "ja tava rodando";
inline constexpr std::string_view kAllStopped = "[sidecar] tudo desligado";

// Where the helpers are and the ports they listen on by themselves.
struct SidecarPlan {
  std::optional<std::filesystem::path> resource_folder = torrent::resource_folder();
  std::uint16_t torrserver_port = 8090;
  std::uint16_t vod_script_port = 7000;
  std::uint16_t yap_script_port = 7001;
  // The node that runs the scripts when `bin/node` is not shipped.
  std::filesystem::path system_node = "/usr/bin/node";
  LineSink say = print_line;
  std::chrono::milliseconds stop_grace = kHelperStopGrace;
};

// `sidecar_registry`: the helpers of the last completed start, in start order.
class SidecarRegistry {
 public:
  explicit SidecarRegistry(SidecarPlan plan = {}) : plan_(std::move(plan)) {}
  ~SidecarRegistry() { down(); }

  // {"ok":true,"qtd":n} after a start run; {"ok":true,"msg":"ja tava rodando"}
  // once started. Children get `environment`. Fails only when the resource
  // folder is unknown, and then leaves the registry as it was.
  std::expected<nlohmann::ordered_json, std::string> up(const std::vector<std::string>& environment);
  // Stops every recorded helper; says "[sidecar] tudo desligado" when there
  // were any recorded (or a start run had completed).
  void down();

 private:
  SidecarPlan plan_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<platform::ChildProcess>> processes_;
  bool started_ = false;
};

}  // namespace zelmo::torrent
