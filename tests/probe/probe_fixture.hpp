#pragma once
// What the probe tests share: the commands in a harness whose settings allow
// sources on this machine (the fake peers are on 127.0.0.1), answers with
// their latency masked for golden comparison, and the ffmpeg children of
// this process as /proc lists them.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_search.hpp"
#include "platform/secret_protection.hpp"
#include "probe/probe_commands.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::testing {

class ProbeHarness {
 public:
  explicit ProbeHarness(probe::FfmpegLocator locate) {
    probe::register_probe_commands(harness.table, std::move(locate));
    auto stores = std::make_shared<store::StoreRegistry>(folder.path(), [key = folder.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    harness.states.manage(stores);
  }

  // The answer, with every number under "latency_ms" replaced by "<ms>".
  nlohmann::ordered_json call(const std::string& name, nlohmann::json args) {
    auto answer = harness.call(name, std::move(args));
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error());
    if (!answer) return nullptr;
    return masked(*answer);
  }

  static nlohmann::ordered_json masked(nlohmann::ordered_json value) {
    auto mask = [](nlohmann::ordered_json& record) {
      if (record.is_object() && record.contains("latency_ms") && record["latency_ms"].is_number())
        record["latency_ms"] = "<ms>";
    };
    if (value.is_array())
      for (auto& item : value) mask(item);
    mask(value);
    return value;
  }

  TempFolder folder;
  CommandHarness harness;
};

// ffmpeg as the program finds it, or nothing when PATH names no folder with it.
inline probe::FfmpegLocator locator_in(std::string search_path) {
  return [search_path]() -> std::optional<std::filesystem::path> {
    auto found = platform::find_ffmpeg(std::nullopt, std::nullopt, search_path);
    if (!found) return std::nullopt;
    return *found;
  };
}

// Live children of this process whose command name is `name`.
inline std::vector<int> children_named(const std::string& name) {
  std::vector<int> found;
  const std::string me = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (comm == name && ppid == me && state != "Z") found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

// Processes (not zombies) in process group `group`.
inline std::vector<int> processes_in_group_now(int group) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid, pgrp;
    rest >> state >> ppid >> pgrp;
    if (pgrp == std::to_string(group) && state != "Z") found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

// The processes of group `group` still there after up to two seconds: a
// killed group's members end a moment after the signal, not at once.
inline std::vector<int> processes_left_in_group(int group) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  auto found = processes_in_group_now(group);
  while (!found.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    found = processes_in_group_now(group);
  }
  return found;
}

}  // namespace zelmo::testing
