#pragma once
// A private desktop session for tests of what the program hands to the
// session's openers: a throw-away home whose mimeapps.list sends http, https
// and folders to a recording handler (each URI it is given becomes a line of
// `<home>/opened.txt`), and a child of this test program run inside its own
// session bus (dbus-run-session), so nothing real ever opens.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.hpp"

namespace zelmo::testing {

// The URIs the recording handler was given, one a line.
inline std::filesystem::path opened_record(const std::filesystem::path& home) { return home / "opened.txt"; }

struct SessionRun {
  std::optional<std::string> skipped;  // why the session could not be had
  int code = -1;
  std::string output;
};

// Prepares `home` and runs the tests of `filter` of this program in a private
// session, with `home_variable` naming the home in the child and the
// variables of `passed` taken over from this process when set.
inline SessionRun run_in_recording_session(const std::filesystem::path& home, const char* home_variable,
                                           const std::string& filter, std::vector<const char*> passed = {},
                                           std::chrono::seconds limit = std::chrono::seconds(90)) {
  namespace fs = std::filesystem;
  SessionRun run;
  auto dbus_run_session = platform::find_in_path("dbus-run-session");
  if (!dbus_run_session) {
    run.skipped = "dbus-run-session is not installed";
    return run;
  }
  fs::path config = home / "config";
  fs::path data = home / "data";
  fs::create_directories(config);
  fs::create_directories(data / "applications");
  fs::create_directories(home / "system");
  fs::path handler = home / "record-open";
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened_record(home).string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  std::ofstream(data / "applications" / "zelmo-test-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << handler.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;\nNoDisplay=true\n";
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                             "x-scheme-handler/http=zelmo-test-recorder.desktop\n"
                                             "x-scheme-handler/https=zelmo-test-recorder.desktop\n"
                                             "inode/directory=zelmo-test-recorder.desktop\n";

  const char* path = std::getenv("PATH");
  std::vector<std::string> environment = {
      std::string(home_variable) + "=" + home.string(),
      "HOME=" + home.string(),
      "XDG_CONFIG_HOME=" + config.string(),
      "XDG_DATA_HOME=" + data.string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
      // Nothing of the machine's own desktop entries or defaults.
      "XDG_CONFIG_DIRS=" + (home / "system").string(),
      "XDG_DATA_DIRS=" + (home / "system").string(),
      "XDG_CURRENT_DESKTOP=X-Zelmo-Test",
      "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
      "GIO_USE_VFS=local",
      // The settings schemas are no handlers; WebKit's processes stop without them.
      "GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas",
  };
  for (const char* name : passed)
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  auto output = std::make_shared<std::string>();
  auto done = std::make_shared<std::promise<platform::ChildExit>>();
  auto finished = done->get_future();
  auto child = platform::ChildProcess::spawn(
      {.program = *dbus_run_session,
       .args = {"--", fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter},
       .environment = environment,
       .on_output = [output](std::string_view line) { output->append(line).append("\n"); },
       .on_exit = [done](const platform::ChildExit& exit) { done->set_value(exit); }});
  if (!child) {
    run.output = child.error();
    return run;
  }
  if (finished.wait_for(limit) != std::future_status::ready) {
    run.output = *output + "\n(the session did not end in time)";
    return run;
  }
  run.code = finished.get().code.value_or(-1);
  run.output = *output;
  return run;
}

}  // namespace zelmo::testing
