#pragma once
// The command permission table: which bridge commands a page may call, from
// which web view and for which kind of page. Plugin commands ("plugin:...")
// need a grant of the table; application commands are checked by web view
// (the main interface may call all of them, the embedded Jellyfin client only
// the few its hook script needs). Refusals read "Command {name} not allowed by ACL".

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelmo::config {

// A shell-style label pattern: "*" is any run of characters, everything else
// stands for itself, case counts.
class LabelPattern {
 public:
  explicit LabelPattern(std::string text) : text_(std::move(text)) {}
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct CommandGrant {
  bool local_only = true;  // for the application's own pages only
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
  std::optional<std::uint64_t> scope_id;
};

struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Who is calling: the web view's label, the label of its window, and whether
// the page is one of the application's own.
struct Caller {
  std::string webview_label;
  std::string window_label;
  bool local_page = false;
};

struct CommandPermissionTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists, std::less<>> plugin_scopes;
  // Application commands are checked by web view (see check()).
  bool checks_app_commands = true;

  // The grants that admit the call, or the refusal text.
  std::expected<std::vector<const CommandGrant*>, std::string> check(std::string_view command,
                                                                      const Caller& caller) const;
};

// The application's table.
CommandPermissionTable build_command_permission_table();

// Application commands the embedded Jellyfin client's hook script may call.
inline constexpr std::string_view kJellyfinEmbedCommands[] = {
    "jellyfin_append_logs", "jellyfin_embed_focus_signal", "jellyfin_embed_open_devtools"};

}  // namespace zelmo::config
