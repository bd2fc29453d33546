// Which yt-dlp is in use and its update, against a fake release site on this
// machine: the release answer, the program (a shell script that prints a
// version) and SHA2-256SUMS. The update installs the user copy only after
// the digest matched and the program answered, by one rename.

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>

#include "config/test_endpoints.hpp"
#include "external/external_commands.hpp"
#include "external/ytdlp_update.hpp"
#include "platform/folders.hpp"
#include "platform/installed_program.hpp"
#include "platform/program_search.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::external {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zelmo::testing::LoopbackHttpServer;

// Drives update_ytdlp and ytdlp_info with real shell scripts as the program, so results rest on
// what is on disk and what a script prints when run. The fixture points both base addresses at
// FakeReleaseSite, a test sets its routes, and update() is judged by its status, the download
// count and the version the target then prints. install_program writes a script with a matching
// digest record, while write_program alone leaves the record missing or stale. Scripts that leave
// a marker file reveal whether a copy was started.
std::string program_printing(const std::string& version, int exit_code = 0) {
  return "#!/bin/sh\nprintf '  " + version + "\\n'\nexit " + std::to_string(exit_code) + "\n";
}

// Gives the digest as 64 lower-case hex digits, the high half of each byte first: 0xaf becomes
// "af". The digest list and the installed record are both built from this form.
std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string out;
  for (unsigned char b : digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

void write_program(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // anything starts it. An existing file is overwritten, but a digest record beside it stays as it
  // was.
  std::ofstream(file) << text;
  fs::permissions(file, fs::perms::owner_all);
}

// The user copy as the update leaves it: the program and the record of its digest.
void install_program(const fs::path& file, const std::string& text) {
  write_program(file, text);
  // A failed ASSERT leaves only this helper; the calling test is marked failed but carries on.
  ASSERT_TRUE(platform::record_installed_digest(file, sha256_hex(text)).has_value());
}

// A program that leaves `marker` when it runs, and then answers a version.
std::string program_leaving(const fs::path& marker) {
  return "#!/bin/sh\ntouch '" + marker.string() + "'\nprintf '6.6.6\\n'\n";
}

// The release site: each route answers what the test set.
class FakeReleaseSite {
 public:
  FakeReleaseSite()
      : server_([this](const LoopbackHttpServer::Request& request) {
          // Requests are answered while the test may be setting routes or reading counters, so the
          // handler takes the same lock as the setters and getters.
          std::lock_guard lock(mutex_);
          // Counts each request for the program, whatever status the route then answers, so a
          // refused download counts as well.
          if (request.target == kAssetPath) {
            ++downloads_;
            user_agent_ = request.header("User-Agent");
          }
          if (auto it = routes_.find(request.target); it != routes_.end()) return it->second;
          return LoopbackHttpServer::Response{404, "Not Found", {}, "missing"};
        }) {}

  // A release `tag` whose program prints `version` (and exits `code`), with
  // its true digest listed.
  void release(const std::string& tag, const std::string& version, int code = 0) {
    std::string program = program_printing(version, code);
    answer(std::string(kReleasePath), 200, "{\"tag_name\":\"" + tag + "\",\"name\":\"yt-dlp " + tag + "\"}");
    answer(std::string(kAssetPath), 200, program);
    // The yt-dlp entry sits between two whose names begin the same way but carry other digests. A
    // lookup that matched only the start of a name could pick yt-dlp.exe and fail the comparison.
    answer(std::string(kDigestsPath), 200,
           sha256_hex("other") + "  yt-dlp.exe\n" + sha256_hex(program) + "  yt-dlp\n" + sha256_hex("x") + "  yt-dlp_macos\n");
  }
  void answer(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mutex_);
    // A later answer for the same path replaces the earlier one, which lets a test call release()
    // and then break a single route. Statuses other than 200 and 404 get the text of a 500.
    routes_[path] = LoopbackHttpServer::Response{status, status == 200 ? "OK" : status == 404 ? "Not Found" : "Internal Server Error",
                                                 {}, std::move(body)};
  }
  int downloads() const {
    std::lock_guard lock(mutex_);
    return downloads_;
  }
  std::string user_agent() const {
    std::lock_guard lock(mutex_);
    return user_agent_;
  }
  std::string base() const { return server_.url(""); }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, LoopbackHttpServer::Response> routes_;
  int downloads_ = 0;
  std::string user_agent_;
  // Declared last, so it is built after the mutex and the routes its handler uses and destroyed
  // before them.
  LoopbackHttpServer server_;
};

class YtDlpUpdate : public ::testing::Test {
 protected:
  YtDlpUpdate() {
    setup_.network.http = std::make_shared<platform::HttpClient>();
    setup_.data_folder = folder_.path() / "data";
    setup_.api_base = site_.base();
    setup_.download_base = site_.base();
    const char* path = std::getenv("PATH");
    // The real PATH is used because the update looks for python3 there; with a folder that lacks
    // it the answer is notSupported.
    setup_.search_path = path ? path : "/usr/bin:/bin";
    // The release site listens on the loopback address, which counts as local network.
    setup_.network.addresses.allow_local_network = true;
    target_ = *setup_.data_folder / "bin" / "yt-dlp";
  }

  // The answer, or the error as a status of its own.
  YtDlpUpdateStatus update() {
    // Folds a failed call into a status named "error" with the message filled in, so tests can
    // compare both outcomes through one type.
    auto answer = update_ytdlp(setup_);
    if (!answer) return YtDlpUpdateStatus{"error", std::nullopt, std::nullopt, std::nullopt, answer.error()};
    return *answer;
  }
  // Runs the target itself, so the result tells what is really installed and not what the update
  // claims.
  std::optional<std::string> installed_version() { return probe_tool_version(target_); }
  // The download is kept beside the target under this name until it is renamed, so a leftover
  // means a path that did not clean up.
  bool temp_left() { return fs::exists(target_.parent_path() / "yt-dlp.tmp"); }

  zelmo::testing::TempFolder folder_;
  FakeReleaseSite site_;
  YtDlpUpdateSetup setup_;
  fs::path target_;
};

TEST_F(YtDlpUpdate, SameVersionIsUpToDateWithoutADownload) {
  install_program(target_, program_printing("2025.06.30"));
  site_.release("2025.06.30", "2025.06.30");
  auto status = update();
  EXPECT_EQ(status.status, "upToDate") << status.message.value_or("");
  EXPECT_EQ(status.path, target_.string());
  EXPECT_EQ(status.version, "2025.06.30");
  EXPECT_EQ(status.latest_version, "2025.06.30");
  EXPECT_EQ(site_.downloads(), 0);
  // Pins the exact text, including the key order and a null message where there is nothing to say.
  EXPECT_EQ(status.to_json().dump(),
            "{\"status\":\"upToDate\",\"path\":\"" + target_.string() +
                "\",\"version\":\"2025.06.30\",\"latestVersion\":\"2025.06.30\",\"message\":null}");
}

TEST_F(YtDlpUpdate, NewVersionIsVerifiedProbedAndInstalled) {
  install_program(target_, program_printing("2024.01.01"));
  site_.release("2025.06.30", "2025.06.30");
  auto status = update();
  ASSERT_EQ(status.status, "updated") << status.message.value_or("");
  EXPECT_EQ(status.path, target_.string());
  EXPECT_EQ(status.version, "2025.06.30");
  EXPECT_EQ(status.latest_version, "2025.06.30");
  EXPECT_EQ(installed_version(), "2025.06.30");
  EXPECT_FALSE(temp_left());
  EXPECT_EQ(site_.user_agent(), "zelmo");
  // Its digest is recorded, so the locator runs it.
  EXPECT_TRUE(platform::installed_copy_intact(target_));
  // The empty search path leaves the user copy as the only candidate, so finding it proves that
  // its digest record was accepted.
  EXPECT_EQ(platform::find_ytdlp_binary(setup_.data_folder, std::nullopt, ""), target_);

  // No user copy yet: it is made, whatever else PATH holds.
  fs::remove(target_);
  status = update();
  EXPECT_EQ(status.status, "updated") << status.message.value_or("");
  EXPECT_EQ(installed_version(), "2025.06.30");
}

TEST_F(YtDlpUpdate, AFailedReleaseQueryStillDownloads) {
  install_program(target_, program_printing("2024.01.01"));
  site_.release("2025.06.30", "2025.06.30");
  // Replaces only the release route set just before; the program and its digest list still answer.
  // With no tag to compare, the update downloads anyway and takes the version from the program,
  // while the latest version stays empty.
  site_.answer(std::string(kReleasePath), 500, "rate limited");
  auto status = update();
  ASSERT_EQ(status.status, "updated") << status.message.value_or("");
  EXPECT_EQ(status.version, "2025.06.30");
  EXPECT_FALSE(status.latest_version);
  EXPECT_EQ(status.to_json()["latestVersion"], nullptr);
}

TEST_F(YtDlpUpdate, FailuresKeepTheInstalledProgram) {
  struct Case {
    std::string name;
    // Runs after a complete, valid release has been set up, so each case breaks one thing and the
    // error can be traced to it.
    std::function<void(FakeReleaseSite&)> arrange;
    std::string error;
  };
  // The rows follow the checks from the download to the run. The HTML page arrives with status 200
  // and is not empty, so only the digest exposes it. The failing program is released anew with its
  // true digest, so it passes that check and fails at the run.
  const std::vector<Case> cases = {
      {"missing asset", [](FakeReleaseSite& s) { s.answer(std::string(kAssetPath), 404, "no"); },
       "Download failed with HTTP 404 Not Found"},
      {"empty asset", [](FakeReleaseSite& s) { s.answer(std::string(kAssetPath), 200, ""); }, "Downloaded file is empty"},
      {"an error page instead of the program",
       [](FakeReleaseSite& s) { s.answer(std::string(kAssetPath), 200, "<html>rate limited</html>"); },
       "Downloaded yt-dlp failed verification: its SHA-256 digest does not match the release's SHA2-256SUMS"},
      {"no digest list", [](FakeReleaseSite& s) { s.answer(std::string(kDigestsPath), 404, "no"); },
       "Downloaded yt-dlp failed verification: the release's SHA2-256SUMS could not be read (HTTP 404 Not Found)"},
      {"digest list without the program",
       [](FakeReleaseSite& s) { s.answer(std::string(kDigestsPath), 200, sha256_hex("a") + "  yt-dlp.exe\n"); },
       "Downloaded yt-dlp failed verification: the release's SHA2-256SUMS lists no yt-dlp"},
      // Prints its version but exits 1: it does not count as running.
      {"a program that fails", [](FakeReleaseSite& s) { s.release("2025.06.30", "2025.06.30", 1); },
       "Downloaded yt-dlp failed to run; keeping the current version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the old program and its record back, so no case depends on what the one before it left
    // behind.
    install_program(target_, program_printing("2024.01.01"));
    site_.release("2025.06.30", "2025.06.30");
    c.arrange(site_);
    auto status = update();
    EXPECT_EQ(status.status, "error");
    EXPECT_EQ(status.message, c.error);
    EXPECT_EQ(installed_version(), "2024.01.01");
    EXPECT_FALSE(temp_left());
  }
}

TEST_F(YtDlpUpdate, ConcurrentCallsDownloadOnce) {
  install_program(target_, program_printing("2024.01.01"));
  site_.release("2025.06.30", "2025.06.30");
  // The async policy forces a thread for each call, so the two updates can really overlap; a
  // deferred call would run one after the other.
  auto first = std::async(std::launch::async, [this] { return update(); });
  auto second = std::async(std::launch::async, [this] { return update(); });
  std::vector<std::string> statuses = {first.get().status, second.get().status};
  // Which call wins is open, so the statuses are sorted. Upper case sorts before lower case, and
  // "upToDate" comes before "updated" because T precedes d. The call that comes second finds the
  // new version in place and needs no download.
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<std::string>{"upToDate", "updated"}));
  EXPECT_EQ(site_.downloads(), 1);
  EXPECT_EQ(installed_version(), "2025.06.30");
}

// A user copy changed after the update installed it is not asked its
// version: it is replaced by a verified download.
TEST_F(YtDlpUpdate, AChangedUserCopyIsReplacedWithoutRunningIt) {
  install_program(target_, program_printing("2025.06.30"));
  const fs::path marker = folder_.path() / "ran";
  // Changes the program but not its record, so the digest recorded for the first script no longer
  // matches.
  write_program(target_, program_leaving(marker));
  // The release has the same version as the copy first installed, so a decision by version alone
  // could have answered upToDate. The changed digest has to force the download.
  site_.release("2025.06.30", "2025.06.30");
  auto status = update();
  EXPECT_EQ(status.status, "updated") << status.message.value_or("");
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(installed_version(), "2025.06.30");
  EXPECT_TRUE(platform::installed_copy_intact(target_));
}

TEST_F(YtDlpUpdate, WithoutPython3ThereIsNothingToUpdateTo) {
  fs::create_directories(folder_.path() / "empty");
  // An existing but empty folder as the whole search path means python3 cannot be found. The
  // located program is still reported as the path, and nothing is requested from the site.
  setup_.search_path = (folder_.path() / "empty").string();
  setup_.located = "/usr/bin/yt-dlp";
  auto status = update();
  EXPECT_EQ(status.status, "notSupported");
  EXPECT_EQ(status.path, "/usr/bin/yt-dlp");
  EXPECT_EQ(site_.downloads(), 0);
}

TEST(YtDlpInfo, FindsTheUserCopyFirstAndReportsItsTrimmedVersion) {
  zelmo::testing::TempFolder folder;
  fs::path data = folder.path() / "data";
  fs::path on_path = folder.path() / "path";
  install_program(data / "bin" / "yt-dlp", program_printing("2025.06.30"));
  write_program(on_path / "yt-dlp", program_printing("2023.01.01"));

  auto located = platform::find_ytdlp_binary(data, std::nullopt, on_path.string());
  ASSERT_TRUE(located);
  EXPECT_EQ(*located, data / "bin" / "yt-dlp");
  // The script prints two spaces before the version and a newline after it; the expected JSON has
  // neither.
  EXPECT_EQ(ytdlp_info(located).to_json().dump(),
            "{\"found\":true,\"path\":\"" + (data / "bin" / "yt-dlp").string() + "\",\"version\":\"2025.06.30\"}");

  // Through the command, with the user's folders and PATH of this run.
  const char* saved_data = std::getenv("XDG_DATA_HOME");
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("XDG_DATA_HOME", data.parent_path().c_str(), 1);
  fs::create_directories(data.parent_path() / "com.vantrel.player" / "bin");
  fs::copy_file(data / "bin" / "yt-dlp", data.parent_path() / "com.vantrel.player" / "bin" / "yt-dlp");
  // The digest record has to travel with the program: without it the copy would be passed over and
  // the one on PATH, version 2023.01.01, reported.
  fs::copy_file(data / "bin" / "yt-dlp.sha256", data.parent_path() / "com.vantrel.player" / "bin" / "yt-dlp.sha256");
  ::setenv("PATH", (on_path.string() + ":" + saved_path).c_str(), 1);
  zelmo::testing::CommandHarness harness;
  register_external_commands(harness.table);
  auto answer = harness.call("ytdlp_info", nlohmann::json::object());
  // The environment is put back before the assertions, so a failing one cannot leave later tests
  // with these folders.
  if (saved_data) ::setenv("XDG_DATA_HOME", saved_data, 1); else ::unsetenv("XDG_DATA_HOME");
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["path"], (data.parent_path() / "com.vantrel.player" / "bin" / "yt-dlp").string());
  EXPECT_EQ((*answer)["version"], "2025.06.30");

  // Found but unable to run: no version.
  write_program(on_path / "broken" / "yt-dlp", "#!/nonexistent/interpreter\n");
  // The file exists, but its interpreter does not, so it cannot be started. The path still counts
  // as found, and only the version is missing.
  auto broken = ytdlp_info(on_path / "broken" / "yt-dlp");
  EXPECT_TRUE(broken.found);
  EXPECT_FALSE(broken.version);
  EXPECT_EQ(ytdlp_info(std::nullopt).to_json().dump(), "{\"found\":false,\"path\":null,\"version\":null}");
}

// A bin/yt-dlp in the data folder that the update did not install (written
// there by something else, or changed after the update) is never started:
// ytdlp_info reports the copy on PATH instead. Once its digest is the
// recorded one it runs again.
TEST(YtDlpInfo, ACopyTheUpdateDidNotInstallIsNotRun) {
  zelmo::testing::TempFolder folder;
  const fs::path on_path = folder.path() / "path";
  write_program(on_path / "yt-dlp", program_printing("2023.01.01"));
  // Has to be set before app_data_folder() is asked below, since the user copy's path follows from
  // it. The real PATH stays behind the test folder because the marker script calls touch by name.
  zelmo::testing::ScopedEnvironment environment{
      {"XDG_DATA_HOME", (folder.path() / "share").string()},
      {"PATH", on_path.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")}};
  const fs::path user_copy = *platform::app_data_folder() / "bin" / "yt-dlp";
  const fs::path marker = folder.path() / "ran";
  zelmo::testing::CommandHarness harness;
  register_external_commands(harness.table);
  auto info = [&] {
    auto answer = harness.call("ytdlp_info", nlohmann::json::object());
    EXPECT_TRUE(answer.has_value()) << answer.error();
    // A failed call is reported by the EXPECT above and becomes a null value, so the remaining
    // cases still run.
    return answer ? nlohmann::json(*answer) : nlohmann::json();
  };

  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no digest recorded", [&] { write_program(user_copy, program_leaving(marker)); }},
      {"changed after it was installed",
       [&] {
         // The copy is first installed properly and queried while intact, so an answer remembered
         // from then would show up after the change.
         install_program(user_copy, program_printing("2025.06.30"));
         (void)info();
         write_program(user_copy, program_leaving(marker));
       }},
      {"a record that is not a digest",
       [&] {
         write_program(user_copy, program_leaving(marker));
         // Here a record exists but holds no digest, so its mere presence must not be enough.
         std::ofstream(platform::installed_digest_path(user_copy)) << "anything\n";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the program together with its record, so a record from one case cannot affect the
    // next.
    fs::remove_all(user_copy.parent_path());
    c.arrange();
    auto answer = info();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(answer["path"], (on_path / "yt-dlp").string());
    EXPECT_EQ(answer["version"], "2023.01.01");
  }

  // The counterpart to the cases above: the same script with a matching record does run and leaves
  // the marker. This shows that the missing marker earlier meant the script was not started.
  install_program(user_copy, program_leaving(marker));
  auto answer = info();
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(answer["path"], user_copy.string());
  EXPECT_EQ(answer["version"], "6.6.6");
}

}  // namespace
}  // namespace zelmo::external
