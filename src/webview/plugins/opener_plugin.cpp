// plugin:opener: links go to the system's handler, files to the program that
// opens them, and "show in folder" to the file manager. Programs are started
// with an argument vector; what the page sends is checked so that it can
// only ever be a link of an allowed scheme or an absolute path, never an
// option of the program that receives it. The page may name no program of
// its own: only the desktop's openers or the external player the user set,
// and only on files of its scope, so that it cannot run a script it wrote.

#include "webview/plugins/opener_plugin.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "base/try.hpp"
#include "base/url_scheme.hpp"
#include "external/external_player.hpp"
#include "platform/program_search.hpp"
#include "platform/proxy_environment.hpp"
#include "platform/system_opener.hpp"
#include "store/settings_store.hpp"

extern char** environ;

namespace zelmo::webview::plugins {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxUrlLength = 32 * 1024;
constexpr const char* kSystemOpener = "xdg-open";
constexpr const char* kGio = "gio";

bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::expected<void, std::string> check_url(std::string_view url) {
  if (url.size() > kMaxUrlLength || has_control_characters(url))
    return std::unexpected("Not allowed to open url " + std::string(url.substr(0, 200)));
  auto scheme = base::url_scheme(url);
  if (!scheme) return std::unexpected("Not allowed to open url " + std::string(url));
  if (*scheme != "mailto" && *scheme != "tel" && *scheme != "http" && *scheme != "https")
    return std::unexpected("scheme not allowed: " + *scheme);
  return {};
}

// An absolute path of the page's scope (its folders, or a file the user
// picked in this run) that exists.
std::expected<void, std::string> check_path(const platform::FsScope& scope, std::string_view path) {
  if (path.empty() || path.front() != '/' || has_control_characters(path))
    return std::unexpected("path must be absolute: " + std::string(path));
  ZELMO_TRY(scope.check(path));
  std::error_code ec;
  if (!fs::exists(fs::path(path), ec)) return std::unexpected("path not found: " + std::string(path));
  return {};
}

// The program named by `with`: a bare name looked up in PATH, or an absolute
// path; never something that reads as an option.
std::expected<void, std::string> check_program(std::string_view program) {
  bool bare = program.find('/') == std::string_view::npos;
  if (program.empty() || program.front() == '-' || has_control_characters(program) ||
      (!bare && program.front() != '/'))
    return std::unexpected("invalid program: " + std::string(program));
  return {};
}

// The user's external player as the player commands judge it.
external::PlayerChoice player_choice(commands::AppHandle& app) {
  external::PlayerChoice choice;
  const char* search = std::getenv("PATH");
  choice.search_path = search ? search : "/bin:/usr/bin";
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return choice;
  auto player = store::read_setting(*stores, "externalPlayerPath");
  if (player && player->is_string()) choice.chosen = external::unquoted_player_setting(player->get<std::string>());
  return choice;
}

// The system opener takes exactly one argument and no "--", and so does
// "gio open"; the target can not be an option since it starts with a scheme
// or "/". The external player gets "--" first, as it may take options.
std::expected<std::vector<std::string>, std::string> command_for(const std::string& target,
                                                                 const std::optional<std::string>& with,
                                                                 commands::AppHandle& app) {
  if (!with) return std::vector<std::string>{kSystemOpener, target};
  ZELMO_TRY(check_program(*with));
  auto file = platform::program_file(*with);
  auto is = [&file](std::string_view program) { return file && file == platform::program_file(program); };
  if (*with == kSystemOpener || is(kSystemOpener)) return std::vector<std::string>{*with, target};
  if (*with == kGio || is(kGio)) return std::vector<std::string>{*with, "open", target};
  // The same player rule as the player commands': the user's choice, or a
  // known player as PATH finds it.
  if (external::check_player_program(*with, player_choice(app))) return std::vector<std::string>{*with, "--", target};
  return std::unexpected("program not allowed: " + *with);
}

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv,
                                               std::vector<std::string> environment) {
  if (argv.empty()) return std::unexpected(std::string("nothing to start"));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (auto& e : environment) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The desktop ignores SIGPIPE, and ignored signals survive exec; the
  // program must start with ordinary signals, in a session of its own so it
  // outlives us.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  pid_t pid = 0;
  int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return std::unexpected("could not start " + argv[0] + ": " + std::strerror(error));
  // Reaped in the background so no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace

OpenerSystem system_opener() { return OpenerSystem{&spawn_detached, &platform::show_items_in_file_manager}; }

void register_opener_plugin(commands::CommandTable& table) { register_opener_plugin(table, system_opener()); }

void register_opener_plugin(commands::CommandTable& table, OpenerSystem system) {
  register_opener_plugin(table, std::move(system), platform::app_fs_scope());
}

void register_opener_plugin(commands::CommandTable& table, OpenerSystem system, const platform::FsScope& scope) {
  const platform::FsScope* in_scope = &scope;
  auto shared = std::make_shared<const OpenerSystem>(std::move(system));
  // The programs started get the user's proxy, as set when they start.
  auto environment = [](commands::AppHandle& app) {
    auto proxy = app.states().try_get<platform::ActiveProxy>();
    return platform::child_environment(environ, proxy ? proxy->current() : platform::ProxyEnvironment{});
  };

  table.add(
      "plugin:opener|open_url", commands::CommandKind::Blocking,
      [shared, environment](std::string url, std::optional<std::string> with,
                            commands::AppHandle& app) -> std::expected<void, std::string> {
        if (auto ok = check_url(url); !ok) return ok;
        auto command = ZELMO_TRY(command_for(url, with, app));
        return shared->launch(command, environment(app));
      },
      commands::Arg<std::string>{"url"}, commands::Arg<std::optional<std::string>>{"with"}, commands::AppArg{});

  table.add(
      "plugin:opener|open_path", commands::CommandKind::Blocking,
      [shared, environment, in_scope](std::string path, std::optional<std::string> with,
                                      commands::AppHandle& app) -> std::expected<void, std::string> {
        if (auto ok = check_path(*in_scope, path); !ok) return ok;
        auto command = ZELMO_TRY(command_for(path, with, app));
        return shared->launch(command, environment(app));
      },
      commands::Arg<std::string>{"path"}, commands::Arg<std::optional<std::string>>{"with"}, commands::AppArg{});

  table.add(
      "plugin:opener|reveal_item_in_dir", commands::CommandKind::Blocking,
      [shared, environment, in_scope](std::vector<std::string> paths,
                                      commands::AppHandle& app) -> std::expected<void, std::string> {
        if (paths.empty()) return std::unexpected(std::string("no paths to reveal"));
        std::vector<std::string> uris;
        for (const auto& path : paths) {
          if (auto ok = check_path(*in_scope, path); !ok) return ok;
          auto uri = ZELMO_TRY(platform::file_uri(path));
          uris.push_back(std::move(uri));
        }
        if (shared->show_items(uris)) return {};
        // No file manager on the bus: open each containing folder instead.
        std::set<std::string> folders;
        for (const auto& path : paths) folders.insert(fs::path(path).parent_path().string());
        for (const auto& folder : folders)
          if (auto started = shared->launch({kSystemOpener, folder}, environment(app)); !started) return started;
        return {};
      },
      commands::Arg<std::vector<std::string>>{"paths"}, commands::AppArg{});
}

}  // namespace zelmo::webview::plugins
