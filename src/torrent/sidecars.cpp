/*
 * Starts the shipped torrent server and the node scripts as child processes and ends them again.
 * Starting and stopping each hold one mutex for their whole length, so a stop waits for a start in
 * progress. A helper that is absent, finds its port taken or fails to spawn does not fail the run.
 * The run still counts as completed, and a further start does nothing until a stop has reset the
 * state.
 */
#include "torrent/sidecars.hpp"

namespace zelmo::torrent {

namespace {

// Both spellings the torrent server ships under.
constexpr std::string_view kTorrServerNames[] = {"bin/TorrServer", "bin/torrserver"};

struct NodeScript {
  std::string_view path;
  // A pointer to a member, so that this constant table can name a port whose number is known only
  // once there is a plan.
  std::uint16_t SidecarPlan::*port;
};
constexpr NodeScript kNodeScripts[] = {
    {"bin/scripts/vantrelvod/server.js", &SidecarPlan::vod_script_port},
    {"bin/scripts/vantrelvod-yap/server.js", &SidecarPlan::yap_script_port},
};

}  // namespace

std::expected<nlohmann::ordered_json, std::string> SidecarRegistry::up(const std::vector<std::string>& environment) {
  std::lock_guard lock(mutex_);
  if (started_) return nlohmann::ordered_json{{"ok", true}, {"msg", kAlreadyRunning}};
  std::vector<std::shared_ptr<platform::ChildProcess>> started;
  auto start = [&](const HelperStart& helper, const std::string& name, std::uint16_t port) {
    auto child = spawn_sidecar_process(helper, name);
    if (!child) {
      plan_.say("[sidecar] " + name + " falhou: " + child.error());
      return;
    }
    started.push_back(std::move(*child));
    plan_.say("[sidecar] " + name + " subiu na " + std::to_string(port));
  };

  std::optional<std::filesystem::path> torrserver;
  for (std::string_view name : kTorrServerNames) {
    auto path = resolve_resource(plan_.resource_folder, name);
    // Every lookup uses the same folder, so a missing one shows here, before a child exists that
    // an early return would leave unrecorded.
    if (!path) return std::unexpected(path.error());
    if (path_exists(*path)) {
      torrserver = *path;
      break;
    }
  }
  // The port is passed although the server's default is the same: the
  // engine and the tests rely on where it listens.
  if (torrserver) {
    HelperStart helper{*torrserver, {"-p", std::to_string(plan_.torrserver_port)}, std::nullopt, environment,
                       plan_.torrserver_port};
    // False when the port is still held after the clean-up: the helper is then skipped without a
    // message.
    if (claim_helper_port(helper, plan_.stop_grace, plan_.say)) start(helper, "torrserver", plan_.torrserver_port);
  }

  auto shipped_node = resolve_resource(plan_.resource_folder, "bin/node");
  if (!shipped_node) return std::unexpected(shipped_node.error());
  std::optional<std::filesystem::path> node;
  if (path_exists(*shipped_node))
    node = *shipped_node;
  else if (path_exists(plan_.system_node))
    node = plan_.system_node;
  if (node) {
    for (const NodeScript& script : kNodeScripts) {
      auto path = resolve_resource(plan_.resource_folder, script.path);
      if (!path) return std::unexpected(path.error());
      std::uint16_t port = plan_.*script.port;
      if (!path_exists(*path)) continue;
      std::filesystem::path folder = path->has_parent_path() ? path->parent_path() : std::filesystem::path(".");
      HelperStart helper{*node, {path->string()}, folder, environment, port};
      if (claim_helper_port(helper, plan_.stop_grace, plan_.say)) start(helper, std::string(script.path), port);
    }
  }

  processes_ = std::move(started);
  started_ = true;
  // Counts the children spawned, not those already listening: the server and one script give 2.
  return nlohmann::ordered_json{{"ok", true}, {"qtd", processes_.size()}};
}

void SidecarRegistry::down() {
  std::lock_guard lock(mutex_);
  // Makes a repeated stop silent, such as the destructor's after an explicit one.
  if (!started_ && processes_.empty()) return;
  auto processes = std::move(processes_);
  processes_.clear();
  started_ = false;
  // One after another, so the grace times add up: three helpers that ignore SIGTERM take three of
  // them.
  for (const auto& process : processes) stop_helper(*process, plan_.stop_grace);
  plan_.say(kAllStopped);
}

}  // namespace zelmo::torrent
