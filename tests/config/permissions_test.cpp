#include <gtest/gtest.h>

#include "config/permissions.hpp"

namespace zelmo::config {
namespace {

TEST(CommandPermissionTable, AdmitsByCommandWebviewAndOrigin) {
  const auto table = build_command_permission_table();
  const Caller main{"main", "main", true};
  struct Case {
    const char* command;
    Caller caller;
    bool admitted;
  } cases[] = {
      {"plugin:window|maximize", main, true},
      {"plugin:window|internal_toggle_maximize", main, true},
      {"plugin:window|unmaximize", main, true},
      {"plugin:window|set_fullscreen", main, false},
      {"plugin:window|toggle_maximize", main, false},
      {"plugin:fs|size", main, false},
      {"plugin:store|is_encryption_available", main, true},
      {"plugin:shell|execute", main, false},
      // Plugin grants name only the application's own windows.
      {"plugin:event|listen", {"jellyfin", "jellyfin", true}, false},
      {"plugin:event|listen", {"jellyfin-embed", "jellyfin-embed", true}, false},
      {"plugin:event|listen", {"jellyfin-embed", "main", true}, true},
      {"plugin:event|listen", {"local:x", "local:x", true}, true},
      {"plugin:event|listen", {"local:", "local:", true}, true},
      {"plugin:event|listen", {"Main", "Main", true}, false},
      {"plugin:event|listen", {"mainx", "mainx", true}, false},
      {"plugin:event|listen", {"jellyfin-embedx", "jellyfin-embedx", true}, false},
      // An outside page in an admitted window gets no plugin command.
      {"plugin:event|listen", {"jellyfin-embed", "main", false}, false},
      {"mpv_load", main, true},
      {"mpv_load", {"main", "main", false}, false},
      {"mpv_load", {"jellyfin-embed", "main", false}, false},
      {"jellyfin_append_logs", {"jellyfin-embed", "main", false}, true},
      {"jellyfin_embed_focus_signal", {"jellyfin-embed", "main", false}, true},
      {"jellyfin_embed_open_devtools", {"jellyfin-embed", "main", false}, true},
      {"spawn_external_player", {"jellyfin-embed", "main", false}, false},
      {"mpv_load", {"local:x", "local:x", true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.caller.webview_label);
    auto result = table.check(c.command, c.caller);
    EXPECT_EQ(result.has_value(), c.admitted);
    if (!c.admitted && !result) {
      EXPECT_EQ(result.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

TEST(CommandPermissionTable, FetchGrantsCarryTheirUrlScopes) {
  const auto table = build_command_permission_table();
  auto grants = table.check("plugin:http|fetch_send", {"main", "main", true});
  ASSERT_TRUE(grants.has_value());
  ASSERT_EQ(grants->size(), 1u);
  ASSERT_EQ((*grants)[0]->scope_id, 3u);
  const auto& allow = table.command_scopes.at(3).allow;
  ASSERT_EQ(allow.size(), 4u);
  EXPECT_EQ(allow[3]["url"], "https://*:*");
  EXPECT_EQ(table.allowed.size(), 165u);
}

TEST(LabelPattern, WildcardMatching) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"local:*", "local:", true}, {"local:*", "local:a:b", true}, {"local:*", "local", false},
      {"a*b*c", "aXbYc", true},    {"a*b*c", "aXbY", false},       {"*", "", true},
      {"main", "main", true},      {"main", "MAIN", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LabelPattern(c.pattern).matches(c.label), c.matches) << c.pattern << " " << c.label;
}

}  // namespace
}  // namespace zelmo::config
