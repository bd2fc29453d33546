// plugin:store: the page's key-value stores (the settings file and others),
// shared in memory with the desktop readers. The page's writes leave the
// settings that only the desktop writes as they are (see
// store::kDesktopOnlySettings).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/try.hpp"
#include "webview/plugins/store_plugin.hpp"

namespace zelmo::webview::plugins {

namespace {

using commands::Arg;
using commands::CommandKind;
using Json = nlohmann::json;
using Rid = std::uint32_t;

// The stores are managed state from start-up on; without them (no data
// folder) no store can be named.
std::expected<std::shared_ptr<store::StoreRegistry>, std::string> registry_of(commands::AppHandle& app) {
  if (auto registry = app.states().try_get<store::StoreRegistry>()) return registry;
  return std::unexpected(std::string("unknown path"));
}

std::expected<std::shared_ptr<store::KeyValueStore>, std::string> store_of(commands::AppHandle& app, Rid rid) {
  auto registry = ZELMO_TRY(registry_of(app));
  if (auto found = registry->get(rid)) return found;
  return std::unexpected(std::string("store not found"));
}

// Runs `body` on the store of `rid`, or answers "store not found".
template <class F>
auto with_store(commands::AppHandle& app, Rid rid, F&& body)
    -> std::expected<decltype(body(std::declval<store::KeyValueStore&>())), std::string> {
  auto found = ZELMO_TRY(store_of(app, rid));
  if constexpr (std::is_void_v<decltype(body(*found))>) {
    body(*found);
    return {};
  } else {
    return body(*found);
  }
}

}  // namespace

void register_store_plugin(commands::CommandTable& table) {
  // `options` (auto-save and defaults) is accepted and not used: the page
  // saves explicitly after each write.
  table.add(
      "plugin:store|load", CommandKind::Async,
      [](std::string path, std::optional<Json>, commands::AppHandle& app) -> std::expected<Rid, std::string> {
        auto registry = ZELMO_TRY(registry_of(app));
        auto loaded = ZELMO_TRY(registry->load(path));
        return loaded.first;
      },
      Arg<std::string>{"path"}, Arg<std::optional<Json>>{"options"}, commands::AppArg{});

  table.add(
      "plugin:store|get_store", CommandKind::Blocking,
      [](std::string path, commands::AppHandle& app) -> std::optional<Rid> {
        auto registry = registry_of(app);
        if (!registry) return std::nullopt;
        return (*registry)->find(path);
      },
      Arg<std::string>{"path"}, commands::AppArg{});

  table.add(
      "plugin:store|get", CommandKind::Blocking,
      [](Rid rid, std::string key, commands::AppHandle& app) {
        return with_store(app, rid, [&](store::KeyValueStore& s) {
          auto value = s.get(key);
          return Json::array({value ? *value : Json(nullptr), value.has_value()});
        });
      },
      Arg<Rid>{"rid"}, Arg<std::string>{"key"}, commands::AppArg{});

  table.add(
      "plugin:store|set", CommandKind::Blocking,
      [](Rid rid, std::string key, Json value, commands::AppHandle& app) -> std::expected<void, std::string> {
        auto found = ZELMO_TRY(store_of(app, rid));
        return found->set_from_page(std::move(key), std::move(value));
      },
      Arg<Rid>{"rid"}, Arg<std::string>{"key"}, Arg<Json>{"value"}, commands::AppArg{});

  table.add(
      "plugin:store|has", CommandKind::Blocking,
      [](Rid rid, std::string key, commands::AppHandle& app) {
        return with_store(app, rid, [&](store::KeyValueStore& s) { return s.has(key); });
      },
      Arg<Rid>{"rid"}, Arg<std::string>{"key"}, commands::AppArg{});

  table.add(
      "plugin:store|delete", CommandKind::Blocking,
      [](Rid rid, std::string key, commands::AppHandle& app) -> std::expected<bool, std::string> {
        auto found = ZELMO_TRY(store_of(app, rid));
        return found->erase_from_page(key);
      },
      Arg<Rid>{"rid"}, Arg<std::string>{"key"}, commands::AppArg{});

  table.add(
      "plugin:store|keys", CommandKind::Blocking,
      [](Rid rid, commands::AppHandle& app) { return with_store(app, rid, [](store::KeyValueStore& s) { return Json(s.keys()); }); },
      Arg<Rid>{"rid"}, commands::AppArg{});

  table.add(
      "plugin:store|values", CommandKind::Blocking,
      [](Rid rid, commands::AppHandle& app) { return with_store(app, rid, [](store::KeyValueStore& s) { return Json(s.values()); }); },
      Arg<Rid>{"rid"}, commands::AppArg{});

  table.add(
      "plugin:store|entries", CommandKind::Blocking,
      [](Rid rid, commands::AppHandle& app) {
        return with_store(app, rid, [](store::KeyValueStore& s) {
          Json entries = Json::array();
          for (auto& [key, value] : s.entries()) entries.push_back(Json::array({key, std::move(value)}));
          return entries;
        });
      },
      Arg<Rid>{"rid"}, commands::AppArg{});

  table.add(
      "plugin:store|length", CommandKind::Blocking,
      [](Rid rid, commands::AppHandle& app) { return with_store(app, rid, [](store::KeyValueStore& s) { return s.length(); }); },
      Arg<Rid>{"rid"}, commands::AppArg{});

  table.add(
      "plugin:store|clear", CommandKind::Blocking,
      [](Rid rid, commands::AppHandle& app) { return with_store(app, rid, [](store::KeyValueStore& s) { s.clear_from_page(); }); },
      Arg<Rid>{"rid"}, commands::AppArg{});

  table.add(
      "plugin:store|reset", CommandKind::Blocking,
      [](Rid rid, commands::AppHandle& app) { return with_store(app, rid, [](store::KeyValueStore& s) { s.clear_from_page(); }); },
      Arg<Rid>{"rid"}, commands::AppArg{});

  table.add(
      "plugin:store|reload", CommandKind::Async,
      [](Rid rid, commands::AppHandle& app) { return with_store(app, rid, [](store::KeyValueStore& s) { s.reload_from_page(); }); },
      Arg<Rid>{"rid"}, commands::AppArg{});

  table.add(
      "plugin:store|save", CommandKind::Async,
      [](Rid rid, commands::AppHandle& app) -> std::expected<void, std::string> {
        auto found = ZELMO_TRY(store_of(app, rid));
        return found->save();
      },
      Arg<Rid>{"rid"}, commands::AppArg{});

  // True when the key that protects saved secrets is held by the Secret
  // Service, false when it is the key file in the data folder or missing.
  // Asking may start the key's look-up on the session bus, hence async.
  table.add(
      "plugin:store|is_encryption_available", CommandKind::Async,
      [](commands::AppHandle& app) -> bool {
        auto registry = app.states().try_get<store::StoreRegistry>();
        if (!registry) return false;
        auto key = registry->protection();
        return key && key->home() == platform::KeyHome::SecretService;
      },
      commands::AppArg{});
}

}  // namespace zelmo::webview::plugins
