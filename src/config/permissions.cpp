/*
 * Decides whether a page may call a bridge command, and builds the table that decision rests on.
 * build_command_permission_table turns the fixed plugin list into one grant per command, under
 * keys such as "plugin:http|fetch", and fills the scope lists. CommandPermissionTable::check looks
 * a plugin command up under that same key and filters its grants by the caller's page and labels.
 * Scopes are not applied here: check returns the admitting grants, and their scope ids lead to the
 * lists.
 */
#include "config/permissions.hpp"

#include <algorithm>

namespace zelmo::config {

namespace {

std::string refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Iterative wildcard match with backtracking to the last "*".
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // After a mismatch the last "*" takes one more character and matching goes on behind it. Pattern
  // "a*c" on "abcc": the "*" first grows to "b" and the first "c" matches, but text is left over,
  // so it grows to "bc" and the last "c" ends the match.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a "*" in the pattern stays a wildcard even where
    // the text holds a "*".
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars may stand for nothing, so "local:*" also matches "local:".
  return p == pattern.size();
}

struct PluginGrants {
  std::string_view plugin;
  std::vector<std::string_view> commands;
};

// Plugin commands the interface may call.
const std::vector<PluginGrants>& granted_plugin_commands() {
  static const std::vector<PluginGrants> grants = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version", "version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read", "read_dir",
              "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove",
              "rename", "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file", "write_text_file"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"log", {"log"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"sql", {"close", "execute", "load", "select"}},
      {"store", {"clear", "delete", "entries", "get", "get_store", "has", "is_encryption_available", "keys", "length",
                 "load", "reload", "reset", "save", "set", "values"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"available_monitors", "center", "close", "current_monitor", "cursor_position", "destroy",
                  "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
                  "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
                  "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                  "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                  "scale_factor", "set_always_on_top", "set_min_size", "set_position", "set_size", "show",
                  "start_dragging", "theme", "title", "unmaximize"}},
  };
  return grants;
}

// The HTTP fetch commands carry a URL scope each, numbered in this order.
constexpr std::string_view kFetchCommandsInScopeOrder[] = {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body",
                                                           "fetch_cancel_body"};

std::vector<nlohmann::json> url_entries(std::initializer_list<const char*> urls) {
  std::vector<nlohmann::json> entries;
  for (const char* url : urls) entries.push_back({{"url", url}});
  return entries;
}

}  // namespace

bool LabelPattern::matches(std::string_view label) const { return wildcard_match(text_, label); }

std::expected<std::vector<const CommandGrant*>, std::string> CommandPermissionTable::check(
    std::string_view command, const Caller& caller) const {
  // Whatever lacks the "plugin:" prefix counts as an application command and never reaches the
  // grant maps. Success with an empty list means that no grant was involved, so there is no scope
  // id to follow either.
  if (!command.starts_with("plugin:")) {
    if (!checks_app_commands) return std::vector<const CommandGrant*>{};
    // The interface in the main web view may call every application command;
    // the embedded Jellyfin client (an outside server's page) only its three.
    if (caller.webview_label == "main" && caller.local_page) return std::vector<const CommandGrant*>{};
    // local_page does not count here: label and command name decide.
    if (caller.webview_label == "jellyfin-embed" &&
        std::ranges::find(kJellyfinEmbedCommands, command) != std::end(kJellyfinEmbedCommands))
      return std::vector<const CommandGrant*>{};
    return std::unexpected(refusal(command));
  }
  // A key in denied refuses every caller, whatever its grants hold, and wins over allowed.
  if (denied.contains(command)) return std::unexpected(refusal(command));
  auto it = allowed.find(command);
  if (it == allowed.end()) return std::unexpected(refusal(command));
  // The pointers lead into the table's own allowed map, so they last only while the table lives
  // and that entry is not changed.
  std::vector<const CommandGrant*> admitting;
  for (const auto& grant : it->second) {
    // The grant is only passed over, so another one under the same key may still admit the call.
    if (grant.local_only && !caller.local_page) continue;
    auto matches = [](const std::vector<LabelPattern>& patterns, const std::string& label) {
      return std::ranges::any_of(patterns, [&](const LabelPattern& p) { return p.matches(label); });
    };
    // Either label is enough. An empty pattern list matches nothing, so a grant with neither list
    // filled admits nobody.
    if (matches(grant.window_patterns, caller.window_label) || matches(grant.webview_patterns, caller.webview_label))
      admitting.push_back(&grant);
  }
  if (admitting.empty()) return std::unexpected(refusal(command));
  return admitting;
}

CommandPermissionTable build_command_permission_table() {
  CommandPermissionTable table;
  auto grant = [](std::optional<std::uint64_t> scope) {
    CommandGrant g;
    // Only window patterns are set, so a web view is admitted by the label of its window.
    // local_only keeps its default of true, which shuts outside pages out of these grants.
    for (const char* label : {"local:*", "main"}) g.window_patterns.emplace_back(label);
    g.scope_id = scope;
    return g;
  };
  for (const auto& plugin : granted_plugin_commands()) {
    for (auto command : plugin.commands) {
      std::optional<std::uint64_t> scope;
      if (plugin.plugin == "http") {
        // Position in the list plus one: fetch_read_body stands at index 3 and gets scope 4. An
        // http command must therefore be in that list too; one not found would get 6, which has no
        // scope lists.
        auto at = std::ranges::find(kFetchCommandsInScopeOrder, command);
        scope = static_cast<std::uint64_t>(at - std::begin(kFetchCommandsInScopeOrder)) + 1;
      }
      std::string key = "plugin:" + std::string(plugin.plugin) + "|" + std::string(command);
      table.allowed[key].push_back(grant(scope));
    }
  }
  // Ids run from 1 to 5 to line up with the numbers given above; each gets the same allowed URLs
  // and no denied ones.
  for (std::uint64_t id = 1; id <= std::size(kFetchCommandsInScopeOrder); ++id)
    table.command_scopes[id] = {url_entries({"http://*", "https://*", "http://*:*", "https://*:*"}), {}};
  // opener and fs are scoped by plugin name, since their grants carry no scope id.
  table.plugin_scopes["opener"] = {url_entries({"mailto:*", "tel:*", "http://*", "https://*"}), {}};
  // The file-system plugin is held to the application's own folders and the
  // paths the user picked in a dialog; the plugin resolves these names.
  table.plugin_scopes["fs"] = {{{{"path", "$APPDATA"}}, {{"path", "$APPDATA/**"}}, {{"path", "$APPCACHE"}},
                                {{"path", "$APPCACHE/**"}}, {{"path", "$APPLOG"}}, {{"path", "$APPLOG/**"}},
                                {{"path", "$PICKED"}}},
                               {}};
  return table;
}

}  // namespace zelmo::config
