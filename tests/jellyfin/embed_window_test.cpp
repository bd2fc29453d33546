// The embedded Jellyfin client in a real window (Xvfb), on a fake Jellyfin
// server on 127.0.0.1: where it shows, what the commands do to it, what its
// page may call, and that it stays on its server. The window cases run in a
// child of this test program under a private session bus whose openers only
// record (support/recording_opener_session.hpp), so a link handed to the
// browser starts none.

#include <gdk/gdkx.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/permissions.hpp"
#include "jellyfin/embed_script.hpp"
#include "jellyfin/jellyfin_commands.hpp"
#include "jellyfin/jellyfin_embed_state.hpp"
#include "platform/absolute_url.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "support/file_text.hpp"
#include "support/page_window.hpp"
#include "support/python_fixture_server.hpp"
#include "support/recording_opener_session.hpp"
#include "support/shell_command.hpp"
#include "support/temp_folder.hpp"
#include "support/test_paths.hpp"
#include "webview/invoke_router.hpp"
#include "webview/jellyfin_embed_view.hpp"

namespace zelmo::jellyfin {
namespace embed_window_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using zelmo::testing::file_text;
using zelmo::testing::pump_until;

constexpr const char* kSessionHome = "ZELMO_TEST_EMBED_HOME";
constexpr int kPageColour = 0x1E88E5;  // the fake server's page
constexpr const char* kRunServer =
    "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";

// The fake Jellyfin of tests/fixtures/fake_jellyfin.
class FakeJellyfin {
 public:
  FakeJellyfin() : server_(kRunServer, {(zelmo::testing::fixtures_dir() / "fake_jellyfin" / "server.py").string()}) {}
  bool started() const { return server_.started(); }
  std::string url(const std::string& path) const { return server_.url(path); }
  // Turns the main loop until the server printed `line`.
  bool saw(const std::string& line) {
    return pump_until([&] { return has(line); }, 20s);
  }
  bool has(const std::string& line) const {
    auto lines = server_.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::optional<std::string> starting(const std::string& start) const {
    for (const std::string& line : server_.lines())
      if (line.starts_with(start)) return line;
    return std::nullopt;
  }
  bool saw_starting(const std::string& start) {
    return pump_until([&] { return starting(start).has_value(); }, 20s);
  }
  void forget() { server_.clear(); }

 private:
  zelmo::testing::PythonFixtureServer server_;
};

class JellyfinEmbedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv(kSessionHome);
    if (!home) GTEST_SKIP() << "runs inside JellyfinEmbedUnderSessionBus";
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    home_ = home;
    // Held for the whole test, so that the embed's work that commands queue
    // from the task pool waits for this thread's loop, as for gtk_main's.
    g_main_context_acquire(nullptr);
    holds_context_ = true;
    ASSERT_TRUE(server_.started());
    page_ =
        std::make_unique<zelmo::testing::PageWindow>("<html><body style='margin:0;background:#202020'></body></html>");
    gtk_window_resize(GTK_WINDOW(page_->window), 1100, 800);
    ASSERT_TRUE(page_->loaded());
    harness_.states.manage(state_);
    register_jellyfin_commands(harness_.table);
    embed_ = std::make_shared<webview::JellyfinEmbedView>(webview::JellyfinEmbedSetup{
        page_->area.overlay(), GTK_WIDGET(page_->view), &router_, home_ / "data", home_ / "cache", false});
    harness_.states.manage<EmbedHost>(embed_);
    harness_.events.listen_desktop("jellyfin:nav-blur", [this](const Json& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back("nav-blur " + payload.dump());
    });
    harness_.events.listen_desktop("jellyfin:nav-focus-child", [this](const Json& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back("nav-focus-child " + payload.dump());
    });
    harness_.events.listen_desktop("jellyfin:play", [this](const Json& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back("play " + payload["url"].get<std::string>() + " " + payload["title"].get<std::string>());
    });
  }
  void TearDown() override {
    embed_.reset();
    page_.reset();
    if (holds_context_) g_main_context_release(nullptr);
  }

  commands::CommandResult call(const std::string& name, Json args) {
    return zelmo::testing::call(harness_, name, std::move(args));
  }
  void open(const std::string& url, bool debug_logging = false) {
    auto opened =
        call("jellyfin_embed_open",
             {{"url", url}, {"x", 100}, {"y", 80}, {"width", 800}, {"height", 600}, {"debugLogging", debug_logging}});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_TRUE(opened->is_null());
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The page calls `command` through the embed's message handler: the
  // outcome as the page saw it, {"cmd", "ok", "value" or "error"}.
  std::string page_call(const std::string& command, const Json& args) {
    const std::string start = "record call {\"cmd\":" + Json(command).dump() + ",";
    server_.forget();
    EXPECT_TRUE(embed_->evaluate("zelmoCall(" + Json(command).dump() + ", " + args.dump() + ")"));
    pump_until([&] { return server_.starting(start).has_value(); }, 20s);
    return server_.starting(start).value_or("no answer").substr(std::string_view("record call ").size());
  }
  // The colours at a point inside the embed's rectangle and one outside it.
  std::pair<int, int> inside_and_outside() {
    GdkWindow* gdk = gtk_widget_get_window(page_->window);
    zelmo::testing::Shot shot{
        gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk))};
    if (!shot.image) return {-1, -1};
    std::pair<int, int> colours{shot.pixel(500, 380), shot.pixel(50, 40)};
    g_object_unref(shot.image);
    return colours;
  }
  // The window the X server has under the pointer moved to (x, y) of ours.
  GdkWindow* window_under(int x, int y) {
    const auto id = gdk_x11_window_get_xid(gtk_widget_get_window(page_->window));
    if (!zelmo::testing::run_quietly("xdotool mousemove --sync --window " + std::to_string(id) + " " +
                                     std::to_string(x) + " " + std::to_string(y)))
      return nullptr;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    return gdk_device_get_window_at_position(pointer, nullptr, nullptr);
  }
  bool shows_page() {
    return pump_until([&] { return inside_and_outside().first == kPageColour; }, 20s);
  }

  fs::path home_;
  bool holds_context_ = false;
  FakeJellyfin server_;
  zelmo::testing::CommandHarness harness_;
  commands::CommandTable plugins_;
  config::CommandPermissionTable permissions_ = config::build_command_permission_table();
  webview::InvokeRouter router_{harness_.dispatcher, plugins_, harness_.app, permissions_};
  std::unique_ptr<zelmo::testing::PageWindow> page_;
  std::shared_ptr<JellyfinEmbedState> state_ = std::make_shared<JellyfinEmbedState>();
  std::shared_ptr<webview::JellyfinEmbedView> embed_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST_F(JellyfinEmbedWindow, ShowsTheServerAtItsRectangleAndFollowsTheCommands) {
  open(server_.url("/web/index.html"));
  ASSERT_TRUE(server_.saw("record ready false 2.5.7 " + machine_name()));
  ASSERT_TRUE(shows_page());
  EXPECT_NE(inside_and_outside().second, kPageColour);
  EXPECT_EQ(call("jellyfin_embed_is_open", Json::object())->dump(), "true");

  // The embed's layer lets the pointer through to the interface around it,
  // and the embed takes the clicks on it (through the X server, as a user's).
  EXPECT_TRUE(embed_->evaluate("document.body.onclick = () => record('click', 'embed')"));
  EXPECT_EQ(window_under(50, 40), gtk_widget_get_window(GTK_WIDGET(page_->view)));
  EXPECT_EQ(window_under(500, 380), gtk_widget_get_window(GTK_WIDGET(embed_->web_view())));
  ASSERT_TRUE(zelmo::testing::run_quietly("xdotool click 1"));
  EXPECT_TRUE(server_.saw("record click embed"));

  // Navigation reaches the hook's function as sent.
  EXPECT_EQ(call("jellyfin_embed_nav", {{"action", "a\"b"}})->dump(), "true");
  EXPECT_TRUE(server_.saw("record nav a\"b"));

  // Focus leaving the embed reaches the interface; a kind in other letters is nothing.
  EXPECT_TRUE(call("jellyfin_embed_focus_signal", {{"kind", "blur"}, {"direction", "up"}})->is_null());
  EXPECT_TRUE(call("jellyfin_embed_focus_signal", {{"kind", "Blur"}})->is_null());
  EXPECT_TRUE(call("jellyfin_embed_focus_signal", {{"kind", "blur"}})->is_null());
  EXPECT_TRUE(call("jellyfin_embed_focus_signal", {{"kind", "focus"}})->is_null());
  // (The click above was a pointer-down in the embed: the hook handed it the focus.)
  EXPECT_EQ(events(), (std::vector<std::string>{"nav-focus-child null", "nav-blur \"up\"", "nav-blur \"\"",
                                                "nav-focus-child null"}));
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(page_->view)));

  // Hidden, the interface shows through again and has the keyboard; shown,
  // the embed is back.
  gtk_widget_grab_focus(GTK_WIDGET(embed_->web_view()));
  EXPECT_TRUE(call("jellyfin_embed_set_visible", {{"visible", false}})->is_null());
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(page_->view)));
  EXPECT_TRUE(pump_until([&] { return inside_and_outside().first != kPageColour; }, 20s));
  EXPECT_TRUE(call("jellyfin_embed_set_visible", {{"visible", true}})->is_null());
  EXPECT_TRUE(shows_page());
  EXPECT_TRUE(call("jellyfin_embed_resize", {{"x", 600}, {"y", 80}, {"width", 300}, {"height", 200}})->is_null());
  EXPECT_TRUE(pump_until([&] { return inside_and_outside().first != kPageColour; }, 20s));

  // Another scheme closes the embed there was and opens none.
  auto ftp = call("jellyfin_embed_open", {{"url", "ftp://h/"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
  ASSERT_FALSE(ftp.has_value());
  EXPECT_EQ(ftp.error(), "Jellyfin URL must use http:// or https://");
  EXPECT_EQ(call("jellyfin_embed_is_open", Json::object())->dump(), "false");
  auto bare = call("jellyfin_embed_open", {{"url", "127.0.0.1:8096"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
  ASSERT_FALSE(bare.has_value());
  EXPECT_TRUE(bare.error().starts_with("Invalid URL: ")) << bare.error();

  // The scheme in capitals is the same scheme.
  std::string url = server_.url("/web/index.html");
  open("HTTP" + url.substr(4));
  EXPECT_EQ(call("jellyfin_embed_is_open", Json::object())->dump(), "true");
  EXPECT_TRUE(shows_page());

  EXPECT_TRUE(call("jellyfin_embed_close", Json::object())->is_null());
  EXPECT_EQ(call("jellyfin_embed_is_open", Json::object())->dump(), "false");
  EXPECT_EQ(call("jellyfin_embed_nav", {{"action", "up"}})->dump(), "false");
  EXPECT_EQ(call("jellyfin_embed_resize", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}).error(),
            "Jellyfin embed not open");
}

TEST_F(JellyfinEmbedWindow, ThePageReachesOnlyItsThreeCommandsAndStaysOnItsServer) {
  FakeJellyfin elsewhere;  // a second loopback origin
  ASSERT_TRUE(elsewhere.started());
  const std::string away = elsewhere.url("/web/index.html");
  open(server_.url("/web/index.html?link=" + away), true);
  ASSERT_TRUE(server_.saw("record ready true 2.5.7 " + machine_name()));
  const fs::path log = home_ / "data" / "com.vantrel.player" / "logs" / "jellyfin.log";

  EXPECT_NE(
      file_text(log).find("] [BRIDGE] [INFO] Opening embedded webview: url=" + server_.url("/web/index.html?link=") +
                          away + ", bounds=(100, 80, 800, 600), debug_logging=true\n"),
      std::string::npos)
      << file_text(log);
  EXPECT_EQ(page_call("jellyfin_append_logs", {{"lines", {"from the page", "X-Emby-Token: abc"}}}),
            R"({"cmd":"jellyfin_append_logs","ok":true,"value":null})");
  // The page's own console lines reach the same log in batches of their own, so
  // a line it logs now lands after the call's lines: those are checked whole
  // and masked where they stand, not as the file's end.
  EXPECT_TRUE(embed_->evaluate("console.log('after the call')"));
  EXPECT_TRUE(pump_until([&] { return file_text(log).find("[WEB] [INFO] after the call\n") != std::string::npos; }, 20s))
      << file_text(log);
  EXPECT_NE(file_text(log).find("\nfrom the page\nX-Emby-Token: ***\n"), std::string::npos) << file_text(log);
  EXPECT_EQ(page_call("jellyfin_embed_focus_signal", {{"kind", "focus"}}),
            R"({"cmd":"jellyfin_embed_focus_signal","ok":true,"value":null})");
  EXPECT_EQ(events(), std::vector<std::string>{"nav-focus-child null"});

  // The switch and the re-enable reach the hook in the living embed.
  EXPECT_TRUE(call("jellyfin_set_debug_logging", {{"enabled", false}})->is_null());
  EXPECT_TRUE(server_.saw("record debug-logging false"));
  EXPECT_TRUE(call("jellyfin_set_debug_logging", {{"enabled", true}})->is_null());
  EXPECT_TRUE(server_.saw("record debug-logging true"));
  EXPECT_TRUE(call("jellyfin_embed_reenable", Json::object())->is_null());
  EXPECT_TRUE(server_.saw("record reenable "));
  for (const char* command : {"mpv_load", "web_serve_status", "plugin:http|fetch", "jellyfin_embed_open"})
    EXPECT_EQ(
        page_call(command, {{"url", away}}),
        nlohmann::ordered_json(
            {{"cmd", command}, {"ok", false}, {"error", std::string("Command ") + command + " not allowed by ACL"}})
            .dump())
        << command;

  // The page cannot take the embed, or a frame of it, to another site, and
  // what it does by itself opens no browser (a timer ends the user gesture
  // that a script handed to the embed counts as).
  EXPECT_TRUE(embed_->evaluate("setTimeout(() => { location.href = " + Json(away).dump() +
                               "; document.body.appendChild(Object.assign(document.createElement('iframe'), {src: " +
                               Json(away).dump() + "})); record('tried', 'to leave'); }, 1500)"));
  EXPECT_TRUE(server_.saw("record tried to leave"));
  EXPECT_EQ(call("jellyfin_embed_nav", {{"action", "still here"}})->dump(), "true");
  EXPECT_TRUE(server_.saw("record nav still here"));
  EXPECT_FALSE(elsewhere.starting("GET ").has_value());
  EXPECT_TRUE(shows_page());

  // A link the user follows opens in the session's browser instead.
  EXPECT_TRUE(embed_->evaluate("document.getElementById('link').click()"));
  EXPECT_TRUE(pump_until([&] { return file_text(zelmo::testing::opened_record(home_)) == away + "\n"; }, 20s))
      << file_text(zelmo::testing::opened_record(home_));
  EXPECT_FALSE(elsewhere.starting("GET ").has_value());

  // Off the server's pages the handler admits nothing, not even the log.
  EXPECT_TRUE(embed_->evaluate("location.href = 'about:blank'"));
  ASSERT_TRUE(
      pump_until([&] { return std::string_view(webkit_web_view_get_uri(embed_->web_view())) == "about:blank"; }, 20s));
  const std::string report = server_.url("/record?kind=blank&text=");
  EXPECT_TRUE(embed_->evaluate(
      "window.webkit.messageHandlers.zelmoJellyfin.postMessage({cmd: 'jellyfin_append_logs', args: {lines: ['off "
      "the server']}}).then(() => fetch('" +
      report + "admitted'), e => fetch('" + report + "' + encodeURIComponent(e.message)))"));
  EXPECT_TRUE(server_.saw("record blank Command jellyfin_append_logs not allowed by ACL"));
  EXPECT_EQ(file_text(log).find("off the server"), std::string::npos);

  // The developer tools open on the embed (they take part of its rectangle).
  server_.forget();
  open(server_.url("/web/index.html"), true);
  ASSERT_TRUE(server_.saw("record ready true 2.5.7 " + machine_name()));
  EXPECT_EQ(page_call("jellyfin_embed_open_devtools", Json::object()),
            R"({"cmd":"jellyfin_embed_open_devtools","ok":true,"value":null})");
  EXPECT_NE(file_text(log).find("] [BRIDGE] [INFO] DevTools opened via command\n"), std::string::npos);
}

// The server's login lives in the embed's website data, which outlive the
// web view and its context: a new one (the next run) finds it.
TEST_F(JellyfinEmbedWindow, WhatTheServerStoresOutlivesTheEmbed) {
  auto url = platform::parse_absolute_url(server_.url("/web/index.html"));
  ASSERT_TRUE(url.has_value());
  const webview::JellyfinEmbedSetup setup{page_->area.overlay(), GTK_WIDGET(page_->view), &router_,
                                          home_ / "data",        home_ / "cache",         false};
  auto first = std::make_unique<webview::JellyfinEmbedView>(setup);
  ASSERT_TRUE(first->open({url->href, url->origin, ""}, {100, 80, 800, 600}).has_value());
  ASSERT_TRUE(server_.saw("record ready undefined undefined undefined"));
  EXPECT_TRUE(first->evaluate("localStorage.setItem('jellyfin_credentials', 'kept'); record('stored', '')"));
  ASSERT_TRUE(server_.saw("record stored "));
  // The engine writes what a page stored a moment later, as it would long
  // before a user quits.
  pump_until([] { return false; }, 3000ms);
  first.reset();

  webview::JellyfinEmbedView next(setup);
  server_.forget();
  ASSERT_TRUE(next.open({url->href, url->origin, ""}, {100, 80, 800, 600}).has_value());
  ASSERT_TRUE(server_.saw("record ready undefined undefined undefined"));
  EXPECT_TRUE(next.evaluate("record('found', localStorage.getItem('jellyfin_credentials'))"));
  EXPECT_TRUE(server_.saw("record found kept"));
}

TEST_F(JellyfinEmbedWindow, TheLogAndItsFolderOpenInTheSession) {
  const fs::path logs = home_ / "data" / "com.vantrel.player" / "logs";
  fs::remove_all(logs);
  fs::remove(zelmo::testing::opened_record(home_));
  auto folder = call("jellyfin_open_log_dir", Json::object());
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_TRUE(pump_until(
      [&] { return file_text(zelmo::testing::opened_record(home_)).find(logs.string()) != std::string::npos; }, 20s))
      << file_text(zelmo::testing::opened_record(home_));
  // The session has no program for text files: the log is made all the same,
  // and the answer is the session's reason.
  auto file = call("jellyfin_open_log_file", Json::object());
  EXPECT_TRUE(fs::exists(logs / "jellyfin.log"));
  EXPECT_EQ(fs::file_size(logs / "jellyfin.log"), 0u);
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), "No application is registered as handling this file");
}

// The page's title is its channel to the desktop: a play request larger
// than one title travels in pieces, and a link to one of the known sites
// opens in the session's browser.
TEST_F(JellyfinEmbedWindow, ThePageTitleCarriesPlayRequestsAndLinks) {
  open(server_.url("/web/index.html"));
  ASSERT_TRUE(server_.saw("record ready false 2.5.7 " + machine_name()));
  const std::string url = server_.url("/Videos/0a1b2c3d/stream?api_key=k");
  std::string title;
  for (int i = 0; i < 1500; ++i) title += "\xC3\xA9";  // é, two bytes a unit
  title += "\xF0\x9F\x8E\xAC";
  const Json request = {{"url", url}, {"title", title}};
  EXPECT_TRUE(embed_->evaluate("window.__zelmoPendingPayload = " + Json(request.dump()).dump() +
                               "; document.title = 'zelmo-jf:play:';"));
  EXPECT_TRUE(pump_until([&] { return !events().empty(); }, 20s));
  EXPECT_EQ(events(), std::vector<std::string>{"play " + url + " " + title});

  fs::remove(zelmo::testing::opened_record(home_));
  EXPECT_TRUE(embed_->evaluate("document.title = 'zelmo-jf:open:1:https://www.imdb.com/title/tt0111161/';"));
  EXPECT_TRUE(pump_until(
      [&] { return file_text(zelmo::testing::opened_record(home_)) == "https://www.imdb.com/title/tt0111161/\n"; },
      20s))
      << file_text(zelmo::testing::opened_record(home_));
}

// The hook in the real embed: Play in the client reaches our player as
// jellyfin:play, the confirmation reaches the server as the start report,
// and the remote moves a ring inside the client until the focus leaves it
// past the top.
TEST_F(JellyfinEmbedWindow, PlayInTheClientReachesOurPlayerAndTheRemoteMovesInIt) {
  // The fake server is on this machine: the user allowed local network sources.
  zelmo::testing::TempFolder store;
  std::ofstream(store.path() / ".settings.dat") << Json{{"settings", {{"allowLanSources", true}}}}.dump();
  harness_.states.manage(std::make_shared<store::StoreRegistry>(store.path(), [key = store.path() / ".key"] {
    return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
  }));
  std::size_t play_keys = 0;
  harness_.events.listen_desktop("jellyfin:play", [&](const Json& payload) {
    std::lock_guard lock(mutex_);
    play_keys = payload.size();
  });
  open(server_.url("/web/hook.html"));
  // The page reports through the server; a script handed over before it loaded runs nowhere.
  const auto page_says = [&](const std::string& kind, const std::string& expression) {
    server_.forget();
    return pump_until(
        [&] {
          embed_->evaluate("fetch('/record?kind=" + kind + "&text=' + encodeURIComponent(" + expression + "))");
          return pump_until([&] { return server_.starting("record " + kind + " ").has_value(); }, 500ms);
        },
        20s);
  };
  ASSERT_TRUE(page_says("hooked", "String(window.__zelmoJfHooked)"));
  ASSERT_EQ(server_.starting("record hooked "), "record hooked true");
  EXPECT_TRUE(embed_->evaluate(
      "login('viewer', 'pw-viewer').then(() => { showDetails('c1000003'); fetch('/record?kind=shown&text=') })"));
  ASSERT_TRUE(server_.saw("record shown "));

  EXPECT_TRUE(embed_->evaluate("document.querySelector('.btnPlay').click()"));
  const std::string stream = server_.url("/Videos/c1000003/stream?Static=true&mediaSourceId=ms1&api_key=tok-viewer-91");
  ASSERT_TRUE(pump_until([&] { return !events().empty(); }, 20s));
  EXPECT_EQ(events(), std::vector<std::string>{"play " + stream + "&startTimeTicks=1200000000 Resumed Film \xF0\x9F\x8E\xAC"});
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(play_keys, 26u);
  }
  server_.forget();
  auto confirmed = call("jellyfin_confirm_playback", {{"url", stream + "&startTimeTicks=1200000000"}});
  ASSERT_TRUE(confirmed.has_value()) << confirmed.error();
  EXPECT_TRUE(server_.saw_starting("POST /Sessions/Playing "));

  // "enter" rings the search field, "down" the first card; up past the top gives the focus back.
  const std::string ring = "[...document.querySelectorAll('.zelmo-tv-focus')].map(e => e.id).join()";
  EXPECT_EQ(call("jellyfin_embed_nav", {{"action", "enter"}})->dump(), "true");
  EXPECT_EQ(call("jellyfin_embed_nav", {{"action", "down"}})->dump(), "true");
  ASSERT_TRUE(page_says("ring", ring));
  EXPECT_EQ(server_.starting("record ring "), "record ring top1");
  for (int i = 0; i < 3 && events().size() < 2; ++i) {
    EXPECT_EQ(call("jellyfin_embed_nav", {{"action", "up"}})->dump(), "true");
    pump_until([&] { return events().size() >= 2; }, 1s);
  }
  EXPECT_EQ(events().back(), "nav-blur \"up\"");
  ASSERT_TRUE(page_says("ring", ring));
  EXPECT_EQ(server_.starting("record ring "), "record ring ");
}

TEST(JellyfinEmbedUnderSessionBus, RunInsideAPrivateSession) {
  if (std::getenv(kSessionHome)) GTEST_SKIP() << "already inside";
  zelmo::testing::TempFolder home;
  auto run = zelmo::testing::run_in_recording_session(home.path(), kSessionHome, "JellyfinEmbedWindow.*",
                                                      {"DISPLAY", "XAUTHORITY"}, 240s);
  if (run.skipped) GTEST_SKIP() << *run.skipped;
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 6 tests"), std::string::npos) << run.output;
}

}  // namespace embed_window_test
}  // namespace zelmo::jellyfin
