#pragma once
// A settings store for tests whose peers are servers on 127.0.0.1: players
// and receivers are handed a link there only with local network sources on.

#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "commands/state_registry.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"

namespace zelmo::testing {

// Managed in `states`, kept in `folder`; `settings` with local network
// sources on unless they say otherwise.
inline std::shared_ptr<store::StoreRegistry> manage_local_sources_store(commands::StateRegistry& states,
                                                                        const std::filesystem::path& folder,
                                                                        nlohmann::json settings = nlohmann::json::object()) {
  auto stores = std::make_shared<store::StoreRegistry>(folder, [key = folder / ".settings.key"] {
    return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
  });
  if (!settings.contains("allowLanSources")) settings["allowLanSources"] = true;
  stores->load(store::kSettingsStoreName)->second->set("settings", settings);
  states.manage(stores);
  return stores;
}

}  // namespace zelmo::testing
