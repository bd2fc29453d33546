// plugin:store: the page's key-value stores (the settings file and others),
// shared in memory with the desktop readers.

#include <cstdint>
#include <optional>
#include <string>

#include "webview/plugins/store_plugin.hpp"

namespace zelmo::webview::plugins {

namespace {

using commands::Arg;
using commands::CommandKind;
using Json = nlohmann::json;
using Rid = std::uint32_t;

std::expected<store::StoreRegistry*, std::string> registry_of(const StoreRegistrySource& stores) {
  if (auto* registry = stores()) return registry;
  return std::unexpected(std::string("unknown path"));
}

std::expected<std::shared_ptr<store::KeyValueStore>, std::string> store_of(const StoreRegistrySource& stores, Rid rid) {
  auto registry = registry_of(stores);
  if (!registry) return std::unexpected(registry.error());
  if (auto found = (*registry)->get(rid)) return found;
  return std::unexpected(std::string("store not found"));
}

// Runs `body` on the store of `rid`, or answers "store not found".
template <class F>
auto with_store(const StoreRegistrySource& stores, Rid rid, F&& body)
    -> std::expected<decltype(body(std::declval<store::KeyValueStore&>())), std::string> {
  auto found = store_of(stores, rid);
  if (!found) return std::unexpected(found.error());
  if constexpr (std::is_void_v<decltype(body(**found))>) {
    body(**found);
    return {};
  } else {
    return body(**found);
  }
}

}  // namespace

void register_store_plugin(commands::CommandTable& table) {
  register_store_plugin(table, [] { return store::process_stores(); });
}

void register_store_plugin(commands::CommandTable& table, StoreRegistrySource stores) {
  // `options` (auto-save and defaults) is accepted and not used: the page
  // saves explicitly after each write.
  table.add(
      "plugin:store|load", CommandKind::Async,
      [stores](std::string path, std::optional<Json>) -> std::expected<Rid, std::string> {
        auto registry = registry_of(stores);
        if (!registry) return std::unexpected(registry.error());
        auto loaded = (*registry)->load(path);
        if (!loaded) return std::unexpected(loaded.error());
        return loaded->first;
      },
      Arg<std::string>{"path"}, Arg<std::optional<Json>>{"options"});

  table.add(
      "plugin:store|get_store", CommandKind::Sync,
      [stores](std::string path) -> std::optional<Rid> {
        auto registry = registry_of(stores);
        if (!registry) return std::nullopt;
        return (*registry)->find(path);
      },
      Arg<std::string>{"path"});

  table.add(
      "plugin:store|get", CommandKind::Sync,
      [stores](Rid rid, std::string key) {
        return with_store(stores, rid, [&](store::KeyValueStore& s) {
          auto value = s.get(key);
          return Json::array({value ? *value : Json(nullptr), value.has_value()});
        });
      },
      Arg<Rid>{"rid"}, Arg<std::string>{"key"});

  table.add(
      "plugin:store|set", CommandKind::Sync,
      [stores](Rid rid, std::string key, Json value) {
        return with_store(stores, rid, [&](store::KeyValueStore& s) { s.set(std::move(key), std::move(value)); });
      },
      Arg<Rid>{"rid"}, Arg<std::string>{"key"}, Arg<Json>{"value"});

  table.add(
      "plugin:store|has", CommandKind::Sync,
      [stores](Rid rid, std::string key) {
        return with_store(stores, rid, [&](store::KeyValueStore& s) { return s.has(key); });
      },
      Arg<Rid>{"rid"}, Arg<std::string>{"key"});

  table.add(
      "plugin:store|delete", CommandKind::Sync,
      [stores](Rid rid, std::string key) {
        return with_store(stores, rid, [&](store::KeyValueStore& s) { return s.erase(key); });
      },
      Arg<Rid>{"rid"}, Arg<std::string>{"key"});

  table.add(
      "plugin:store|keys", CommandKind::Sync,
      [stores](Rid rid) { return with_store(stores, rid, [](store::KeyValueStore& s) { return Json(s.keys()); }); },
      Arg<Rid>{"rid"});

  table.add(
      "plugin:store|values", CommandKind::Sync,
      [stores](Rid rid) { return with_store(stores, rid, [](store::KeyValueStore& s) { return Json(s.values()); }); },
      Arg<Rid>{"rid"});

  table.add(
      "plugin:store|entries", CommandKind::Sync,
      [stores](Rid rid) {
        return with_store(stores, rid, [](store::KeyValueStore& s) {
          Json entries = Json::array();
          for (auto& [key, value] : s.entries()) entries.push_back(Json::array({key, std::move(value)}));
          return entries;
        });
      },
      Arg<Rid>{"rid"});

  table.add(
      "plugin:store|length", CommandKind::Sync,
      [stores](Rid rid) { return with_store(stores, rid, [](store::KeyValueStore& s) { return s.length(); }); },
      Arg<Rid>{"rid"});

  table.add(
      "plugin:store|clear", CommandKind::Sync,
      [stores](Rid rid) { return with_store(stores, rid, [](store::KeyValueStore& s) { s.clear(); }); },
      Arg<Rid>{"rid"});

  table.add(
      "plugin:store|reset", CommandKind::Sync,
      [stores](Rid rid) { return with_store(stores, rid, [](store::KeyValueStore& s) { s.clear(); }); },
      Arg<Rid>{"rid"});

  table.add(
      "plugin:store|reload", CommandKind::Async,
      [stores](Rid rid) { return with_store(stores, rid, [](store::KeyValueStore& s) { s.reload(); }); },
      Arg<Rid>{"rid"});

  table.add(
      "plugin:store|save", CommandKind::Async,
      [stores](Rid rid) -> std::expected<void, std::string> {
        auto found = store_of(stores, rid);
        if (!found) return std::unexpected(found.error());
        return (*found)->save();
      },
      Arg<Rid>{"rid"});

  // True when the key that protects saved secrets is held by the Secret
  // Service, false when it is the key file in the data folder or missing.
  // Asking may start the key's look-up on the session bus, hence async.
  table.add("plugin:store|is_encryption_available", CommandKind::Async, [stores]() -> bool {
    auto* registry = stores();
    if (!registry) return false;
    auto key = registry->protection();
    return key && key->home() == platform::KeyHome::SecretService;
  });
}

}  // namespace zelmo::webview::plugins
