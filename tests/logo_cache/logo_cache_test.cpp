// The logo cache: its four commands against a logo server on 127.0.0.1, and
// the store's time rules (negative cache window, prune stages) with a clock
// the test sets.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/base64.hpp"
#include "logo_cache/logo_cache_commands.hpp"
#include "logo_cache/logo_store.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "store/sqlite.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::logo_cache {
namespace {

namespace fs = std::filesystem;
using zelmo::testing::LoopbackHttpServer;

// Eight PNG signature bytes and 16 of text, 24 in all. CR, LF and 0x1A are among them, so a
// text-mode write or a trimmed body on the way would change the size or the base64 the tests
// compare.
constexpr std::string_view kPng = "\x89PNG\r\n\x1a\nfake-image-bytes";

// Binary mode keeps "\n" as one byte on every platform. An ofstream creates no folders, so the
// parent of the path has to exist already.
void write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Rows of logo_cache_meta as "hash|ext|size|fails|failed_at|fetched", ";" between rows.
std::string meta_rows(const fs::path& database) {
  // A database that does not open, or has no such table, yields a text in brackets that matches no
  // row and differs from "", the answer for an empty table. Tests can so tell "no rows" from "no
  // database".
  auto connection = store::sqlite::Connection::open(database, store::sqlite::Connection::OpenMode::Existing);
  if (!connection) return "(no database)";
  // The sort by hash makes the text independent of the order in which the rows were written.
  auto statement = connection->prepare(
      "SELECT url_hash, file_ext, file_size, fail_count, last_failed_at, last_fetched FROM logo_cache_meta ORDER BY "
      "url_hash");
  if (!statement) return "(no table)";
  std::string out;
  while (*statement->step()) {
    if (!out.empty()) out += ";";
    for (int c = 0; c < statement->column_count(); ++c) {
      if (c > 0) out += "|";
      // SQL NULL is spelled out, so a last_failed_at that was never set, or was reset, reads
      // differently from 0 or an empty text.
      out += statement->column_is_null(c) ? "NULL" : statement->column_text(c);
    }
  }
  return out;
}

TEST(LogoNames, HashExtensionAndMimeType) {
  // The exact value is pinned, not only its length: the hash names both the file on disk and the
  // row, so another hash function would no longer find entries already stored.
  EXPECT_EQ(logo_url_hash("abc"), "ef09e0f4895a251d");
  // Exactly as given: a leading space makes another entry.
  EXPECT_NE(logo_url_hash(" http://x/a.png"), logo_url_hash("http://x/a.png"));
  EXPECT_EQ(logo_url_hash("http://x/a.png").size(), 16u);

  struct Case {
    std::string_view url, ext, mime;
  };
  // The cases in turn: upper case and a query do not hide the extension, no extension falls back
  // to png, jpeg is stored as jpg, an extension inside the query counts when the path has none,
  // and ".svg" on a folder does not win over the ".png" of the last path part.
  for (const Case& c : {Case{"http://x/LOGO.PNG?size=2", "png", "image/png"},
                        Case{"http://x/logo", "png", "image/png"},
                        Case{"http://x/logo.jpeg", "jpg", "image/jpeg"},
                        Case{"http://x/logo.svg", "svg", "image/svg+xml"},
                        Case{"http://x/l?f=a.webp", "webp", "image/webp"},
                        Case{"http://x/a.svg/b.png", "png", "image/png"}}) {
    EXPECT_EQ(logo_file_ext(c.url), c.ext) << c.url;
    EXPECT_EQ(logo_mime_type(logo_file_ext(c.url)), c.mime) << c.url;
  }
}

class LogoCacheCommands : public ::testing::Test {
 protected:
  // The members are declared further down but are all built before this body runs, so the
  // temporary folder and the harness can be used here.
  LogoCacheCommands() {
    register_logo_cache_commands(harness_.table);
    // The logo server is on this machine, a place the user allows here.
    auto stores = std::make_shared<store::StoreRegistry>(home_.path(), [key = home_.path() / ".settings.key"] {
      // The lambda owns its copy of the key path, so it may still be called after the constructor
      // has returned. The key file lies in the temporary folder, apart from the real user's keys.
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    harness_.states.manage(stores);
    // This creates no folder on disk yet. The tests for an empty URL and for a prune without a
    // database rely on that when they expect the folder to be absent.
    manage_logo_cache_state(harness_.app, home_.path());
  }

  commands::CommandResult call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return harness_.call(name, std::move(args));
  }
  fs::path folder() const { return home_.path() / "logo_cache"; }
  fs::path database() const { return folder() / "logo_cache.db"; }

  testing::TempFolder home_;
  testing::CommandHarness harness_;
  // The handler below reads or changes these while the test body uses them, hence the atomics.
  // body_ is a plain string, so a test changes it only between calls, when no request is being
  // answered.
  std::atomic<int> requests_{0};
  std::atomic<int> status_{200};
  std::string body_{kPng};
  // Declared last, so it is built after everything the handler touches and destroyed before it.
  // Moved further up, a late request could reach members that are already gone.
  LoopbackHttpServer server_{[this](const LoopbackHttpServer::Request&) {
    // Counted before the status is looked at, so requests_ is the number of attempts, failed ones
    // included.
    ++requests_;
    LoopbackHttpServer::Response response;
    response.status = status_.load();
    response.reason = response.status == 200 ? "OK" : "Error";
    response.body = response.status == 200 ? body_ : "no";
    return response;
  }};
};

TEST_F(LogoCacheCommands, DownloadsOnceThenServesFromDisk) {
  const std::string url = server_.url("/logos/one.png");
  auto first = call("get_cached_logo_path", {{"url", url}});
  ASSERT_TRUE(first.has_value()) << first.error();
  // Despite the command's name the answer is a data URL holding the image itself, not a path.
  EXPECT_EQ(first->get<std::string>(), "data:image/png;base64," + base::to_base64(kPng));
  const std::string hash = logo_url_hash(url);
  const fs::path file = folder() / (hash + ".png");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), kPng.size());
  // Only the start of the row is compared: size 24, no failures, no failure time. The last field
  // is the time of the download by the real clock, which the test cannot know.
  EXPECT_TRUE(meta_rows(database()).starts_with(hash + "|png|" + std::to_string(kPng.size()) + "|0|NULL|"))
      << meta_rows(database());

  auto again = call("get_cached_logo_path", {{"url", url}});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *first);
  // The count is still 1 after two equal answers, so the second one came from the stored file.
  EXPECT_EQ(requests_.load(), 1);

  // A file lost from disk is fetched again.
  fs::remove(file);
  ASSERT_TRUE(call("get_cached_logo_path", {{"url", url}}).has_value());
  // The row for the URL was still there when the file was removed, so a row alone does not count
  // as a hit.
  EXPECT_EQ(requests_.load(), 2);
  EXPECT_TRUE(fs::exists(file));

  // The three settings are the caller's and come back unchanged under other key names; only the
  // two totals are measured. 262144000 is 250 * 1024 * 1024.
  auto stats = call("get_logo_cache_stats", {{"enabled", true}, {"maxBytes", 262144000}, {"ttlDays", 30}});
  ASSERT_TRUE(stats.has_value()) << stats.error();
  // Comparing the dumped text pins the key order too, which is not alphabetical here. One file is
  // counted although the logo was downloaded twice, since the second download took the same name.
  EXPECT_EQ(stats->dump(), R"({"total_files":1,"total_bytes":)" + std::to_string(kPng.size()) +
                               R"(,"enabled":true,"max_bytes":262144000,"ttl_days":30})");
}

TEST_F(LogoCacheCommands, EmptyUrlFailsAndWritesNothing) {
  // The last case is a no-break space, two bytes in UTF-8, so a check for ASCII blanks alone would
  // let it through as a URL.
  for (std::string url : {"", "  \t", "\u00a0"}) {
    auto answer = call("get_cached_logo_path", {{"url", url}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Failed to cache logo: Empty URL provided");
  }
  // The URL is refused before the cache folder is made, not after.
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(requests_.load(), 0);
}

TEST_F(LogoCacheCommands, ThreeFailuresMakeTheUrlDeadWithoutFurtherRequests) {
  status_ = 404;
  const std::string url = server_.url("/missing.png");
  for (int i = 1; i <= 3; ++i) {
    auto answer = call("get_cached_logo_path", {{"url", url}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Failed to cache logo: Failed to download logo from network");
    // The loop counter doubles as the expected total: each failing call makes exactly one request,
    // with no retry inside it.
    EXPECT_EQ(requests_.load(), i);
  }
  // The server would now answer with an image, so a fourth failure can only come from the
  // remembered count.
  status_ = 200;
  auto dead = call("get_cached_logo_path", {{"url", url}});
  ASSERT_FALSE(dead.has_value());
  // The text differs from that of a failed download, which is how a caller can tell that nothing
  // was tried.
  EXPECT_EQ(dead.error(), "Failed to cache logo: Logo URL is marked dead in negative cache backoff window");
  EXPECT_EQ(requests_.load(), 3);
  EXPECT_FALSE(fs::exists(folder() / (logo_url_hash(url) + ".png")));
}

TEST_F(LogoCacheCommands, ServerErrorsAndOversizedBodiesAreFailures) {
  status_ = 500;
  EXPECT_FALSE(call("get_cached_logo_path", {{"url", server_.url("/err.png")}}).has_value());
  // With the status back at 200 the size is the only thing wrong with the next answer. Each
  // failure in this test has its own URL, so none reaches the three that make a URL dead.
  status_ = 200;
  // One byte over the limit is the smallest body that has to be refused.
  body_ = std::string(kMaxLogoBytes + 1, 'x');
  auto big = call("get_cached_logo_path", {{"url", server_.url("/huge.png")}});
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error(), "Failed to cache logo: Failed to download logo from network");
  EXPECT_FALSE(fs::exists(folder() / (logo_url_hash(server_.url("/huge.png")) + ".png")));
  // Only http and https are fetched.
  auto file = call("get_cached_logo_path", {{"url", "file:///etc/passwd"}});
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), "Failed to cache logo: Failed to download logo from network");
}

TEST_F(LogoCacheCommands, ClearRemovesRegularFilesOnlyAndFollowsNoLink) {
  // A real download first: it creates the folder, the database and one genuine file, which the
  // entries planted below need beside them.
  ASSERT_TRUE(call("get_cached_logo_path", {{"url", server_.url("/a.png")}}).has_value());
  testing::TempFolder outside;
  write(outside.path() / "keep.txt", "precious");
  // The name ends like a cached logo, so only the file type tells it apart. Both the link and its
  // target have to survive the clear.
  fs::create_symlink(outside.path() / "keep.txt", folder() / "link.png");
  fs::create_directory(folder() / "sub");
  write(folder() / "sub" / "inner.png", "x");
  // Not a name the cache makes.
  write(folder() / "notes.txt", "kept");

  auto cleared = call("clear_logo_cache");
  ASSERT_TRUE(cleared.has_value()) << cleared.error();
  EXPECT_TRUE(cleared->is_null());
  EXPECT_FALSE(fs::exists(folder() / (logo_url_hash(server_.url("/a.png")) + ".png")));
  // The database goes as well, so the failure counts of dead URLs are forgotten along with the
  // images.
  EXPECT_FALSE(fs::exists(database()));
  EXPECT_TRUE(fs::is_symlink(folder() / "link.png"));
  EXPECT_TRUE(fs::exists(folder() / "sub" / "inner.png"));
  EXPECT_EQ(testing::read_text(folder() / "notes.txt"), "kept");
  std::ifstream kept(outside.path() / "keep.txt");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "precious");

  auto stats = call("get_logo_cache_stats", {{"enabled", false}, {"maxBytes", 0}, {"ttlDays", 0}});
  ASSERT_TRUE(stats.has_value());
  // The stats work without a database, and the link, the folder and notes.txt that stayed behind
  // are not counted as logos.
  EXPECT_EQ((*stats)["total_files"], 0);
}

TEST_F(LogoCacheCommands, PruneWithoutDatabaseCreatesNothing) {
  auto pruned = call("prune_logo_cache", {{"maxBytes", 10}, {"ttlDays", 1}});
  ASSERT_TRUE(pruned.has_value()) << pruned.error();
  // Nothing to prune is a success, and looking for the database must not create it or its folder.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST(LogoCacheState, CommandsWithoutStateAnswerTheMissingStateError) {
  testing::CommandHarness harness;
  register_logo_cache_commands(harness.table);
  // With an empty home path no state is managed. The commands are registered all the same, so a
  // call reaches its handler and answers an error.
  manage_logo_cache_state(harness.app, {});
  auto answer = harness.call("clear_logo_cache", nlohmann::json::object());
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().find("state not managed"), std::string::npos) << answer.error();
}

// The time rules, with the clock in the test's hands.
class LogoStoreClock : public ::testing::Test {
 protected:
  testing::TempFolder home_;
  // Built from home_'s path, so home_ has to stay declared above it.
  LogoStore store_{home_.path() / "logo_cache"};
  int fetches_ = 0;
  bool fail_ = false;
  std::string body_ = "bytes";
  // Takes the place of the network: fetches_ shows whether the store asked at all, and fail_
  // switches between an error and body_. The current time is passed with each call, so weeks go by
  // without a sleep.
  LogoFetch fetch_ = [this](const std::string&) -> std::expected<std::string, std::string> {
    ++fetches_;
    if (fail_) return std::unexpected(std::string("down"));
    return body_;
  };
};

TEST_F(LogoStoreClock, DeadWindowEndsAfterAWeekAndASuccessResetsTheCount) {
  const std::int64_t t0 = 1'800'000'000;
  fail_ = true;
  // The failures fall on t0, t0 + 1 and t0 + 2. The window runs from the last of them, hence the
  // t0 + 2 in the sums below.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(store_.get_cached_logo("http://h/x.png", t0 + i, fetch_).has_value());
  EXPECT_EQ(fetches_, 3);
  // The last second inside the window: it fails without a fetch.
  EXPECT_FALSE(store_.get_cached_logo("http://h/x.png", t0 + 2 + kDeadWindowSeconds - 1, fetch_).has_value());
  EXPECT_EQ(fetches_, 3);
  // The first call after the window asks again; its failure starts a new window.
  EXPECT_FALSE(store_.get_cached_logo("http://h/x.png", t0 + 2 + kDeadWindowSeconds, fetch_).has_value());
  EXPECT_EQ(fetches_, 4);
  // One second after the fourth failure. The count was not reset when the window ran out, so that
  // single failure was enough to close it again.
  EXPECT_FALSE(store_.get_cached_logo("http://h/x.png", t0 + 3 + kDeadWindowSeconds, fetch_).has_value());
  EXPECT_EQ(fetches_, 4);
  fail_ = false;
  // The second window began at t0 + 2 + one window and ends at t0 + 2 + two windows, so three
  // windows after t0 lies well past it.
  const std::int64_t later = t0 + 3 * kDeadWindowSeconds;
  ASSERT_TRUE(store_.get_cached_logo("http://h/x.png", later, fetch_).has_value());
  // Size 5 is the length of "bytes". The success set the count back to 0 and the failure time to
  // NULL.
  EXPECT_EQ(meta_rows(store_.database_path()),
            logo_url_hash("http://h/x.png") + "|png|5|0|NULL|" + std::to_string(later));
}

TEST_F(LogoStoreClock, PruneByAgeDeadRowsAndSizeOldestFirst) {
  const std::int64_t day = 86400;
  const std::int64_t now = 1'800'000'000;
  body_ = std::string(100, 'a');
  // Four files of 100 bytes, aged 40, 20, 10 and 1 days, so that each prune below has entries on
  // both sides of its limit.
  ASSERT_TRUE(store_.get_cached_logo("http://h/old.png", now - 40 * day, fetch_).has_value());
  ASSERT_TRUE(store_.get_cached_logo("http://h/mid.png", now - 20 * day, fetch_).has_value());
  ASSERT_TRUE(store_.get_cached_logo("http://h/new.png", now - 10 * day, fetch_).has_value());
  ASSERT_TRUE(store_.get_cached_logo("http://h/newest.png", now - day, fetch_).has_value());
  fail_ = true;
  // Three failures make a dead row that has no file, here last tried 31 days ago; the next loop
  // makes one that is a day old.
  for (int i = 0; i < 3; ++i) (void)store_.get_cached_logo("http://h/gone.png", now - 31 * day, fetch_);
  for (int i = 0; i < 3; ++i) (void)store_.get_cached_logo("http://h/recent-dead.png", now - day, fetch_);

  // Age 30 days: old goes (file and row); the dead row older than 30 days goes too.
  ASSERT_TRUE(store_.prune(0, 30, now).has_value());
  auto file = [&](std::string_view url) { return store_.folder() / (logo_url_hash(url) + ".png"); };
  EXPECT_FALSE(fs::exists(file("http://h/old.png")));
  // A size limit of 0 means no limit: 300 bytes are left after this prune.
  EXPECT_TRUE(fs::exists(file("http://h/mid.png")));
  std::string rows = meta_rows(store_.database_path());
  EXPECT_EQ(rows.find(logo_url_hash("http://h/old.png")), std::string::npos);
  EXPECT_EQ(rows.find(logo_url_hash("http://h/gone.png")), std::string::npos);
  // A recent dead row has to outlive the prune, or its URL would be requested again too early.
  EXPECT_NE(rows.find(logo_url_hash("http://h/recent-dead.png")), std::string::npos);

  // Size 150 bytes of 300: the two oldest downloads go.
  ASSERT_TRUE(store_.prune(150, 0, now).has_value());
  // The total falls from 300 to 200 with mid.png and to 100 with new.png, the first value within
  // 150, so newest.png stays. An age limit of 0 switches the age stage off.
  EXPECT_FALSE(fs::exists(file("http://h/mid.png")));
  EXPECT_FALSE(fs::exists(file("http://h/new.png")));
  EXPECT_TRUE(fs::exists(file("http://h/newest.png")));
  auto stats = store_.stats();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->total_files, 1u);
  EXPECT_EQ(stats->total_bytes, 100u);
}

// Rows of logo_cache.db whose hash is not one the cache makes (a "../" or
// an absolute path in it, as a hand-edited database may hold) name no file:
// neither prune stage deletes anything outside the cache for them, nor a file
// of the cache that is not theirs; the rows themselves are forgotten.
TEST_F(LogoStoreClock, RowsWithForeignHashesDeleteNothing) {
  const std::int64_t day = 86400;
  const std::int64_t now = 1'800'000'000;
  // Creates the folder and the database that plant() opens, and gives the age stage one genuine
  // entry to remove.
  ASSERT_TRUE(store_.get_cached_logo("http://h/old.png", now - 40 * day, fetch_).has_value());
  const fs::path victim = home_.path() / "victim.png";
  const fs::path absolute = home_.path() / "absolute.png";
  const fs::path beside = store_.folder() / "beside.png";
  for (const auto& file : {victim, absolute, beside}) write(file, "precious");
  // With ".png" added, the first and fourth lead to victim.png above the cache, and the second,
  // being absolute, replaces the folder when joined to it. "beside" stays inside the cache but is
  // no hash. The fourth begins with a valid hash, so checking only the start is not enough; the
  // last has 16 hex digits, but in upper case.
  const std::string hashes[] = {"../victim", (home_.path() / "absolute").string(), "beside",
                                logo_url_hash("http://h/old.png") + "/../../victim", "0123456789ABCDEF"};
  // Each call opens its own connection and closes it on return, before prune runs. A failed ASSERT
  // in here leaves only the lambda, not the test.
  auto plant = [&](std::int64_t fetched) {
    auto connection = store::sqlite::Connection::open(store_.database_path(), store::sqlite::Connection::OpenMode::Existing);
    ASSERT_TRUE(connection.has_value());
    for (const auto& hash : hashes) {
      auto insert = connection->prepare(
          "INSERT INTO logo_cache_meta (url_hash, original_url, last_fetched, fail_count, file_ext, file_size) "
          "VALUES (?1, 'http://h/x', ?2, 0, 'png', 1000)");
      ASSERT_TRUE(insert.has_value());
      ASSERT_TRUE(insert->bind_text(1, hash) && insert->bind_int64(2, fetched));
      ASSERT_TRUE(insert->run());
    }
  };

  // By age: the rows are older than the limit.
  plant(now - 50 * day);
  ASSERT_TRUE(store_.prune(0, 30, now).has_value());
  for (const auto& file : {victim, absolute, beside}) EXPECT_EQ(testing::read_text(file), "precious") << file;
  // The genuine old file went in the same pass, so the foreign rows did not bring the prune to a
  // halt.
  EXPECT_FALSE(fs::exists(store_.folder() / (logo_url_hash("http://h/old.png") + ".png")));
  EXPECT_EQ(meta_rows(store_.database_path()), "");
  // By size: fresh rows far over the limit.
  plant(now);
  // The five rows claim 1000 bytes each, 5000 against a limit of 1, so the size stage has to go
  // through them all.
  ASSERT_TRUE(store_.prune(1, 0, now).has_value());
  for (const auto& file : {victim, absolute, beside}) EXPECT_EQ(testing::read_text(file), "precious") << file;
  EXPECT_EQ(meta_rows(store_.database_path()), "");
}

}  // namespace
}  // namespace zelmo::logo_cache
