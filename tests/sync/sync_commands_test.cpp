// The sync commands end to end: the fake provider on 127.0.0.1, the
// dispatcher, and a real library database in a temporary folder.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "dvr/dvr_state.hpp"
#include "platform/fs_scope.hpp"
#include "store/library_database.hpp"
#include "fixtures/fake_provider/fake_provider.hpp"
#include "platform/secret_protection.hpp"
#include "store/settings_store.hpp"
#include "store/library_schema.hpp"
#include "store/sqlite.hpp"
#include "support/temp_folder.hpp"
#include "support/command_harness.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_http_server.hpp"
#include "support/paused_body.hpp"
#include "support/scoped_environment.hpp"
#include "sync/local_playlist.hpp"
#include "sync/m3u_sync.hpp"
#include "sync/sync_commands.hpp"

namespace zelmo::sync {
namespace {

using zelmo::testing::FakeProvider;
using zelmo::testing::XtreamAccountData;

class SyncCommands : public ::testing::Test {
 protected:
  SyncCommands() {
    register_sync_commands(harness_.table);
    // The fake provider is on this machine, a source the user allows.
    auto stores = std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    harness_.states.manage(stores);
    auto started = dvr::start_dvr_database(harness_.app, folder_.path());
    EXPECT_TRUE(started.has_value());
    auto connection = database().get_connection();
    zelmo::testing::create_library_tables(**connection);
  }

  const store::DvrDatabase& database() { return harness_.states.try_get<store::LibraryDatabase>()->database; }

  commands::CommandResult call(const std::string& name, const nlohmann::json& args) { return harness_.call(name, args); }

  commands::CommandResult sync_m3u(const std::string& url) {
    return call("sync_m3u_source", {{"sourceId", "src"}, {"url", url}});
  }

  // One column of every row of a query, as text (NULL as "null").
  std::vector<std::string> column(const std::string& sql) {
    auto connection = database().get_connection();
    auto statement = (*connection)->prepare(sql);
    std::vector<std::string> values;
    while (*statement->step()) values.push_back(statement->column_is_null(0) ? "null" : statement->column_text(0));
    return values;
  }

  FakeProvider provider_;
  zelmo::testing::TempFolder folder_;
  zelmo::testing::CommandHarness harness_;
};

std::string playlist_of(int first, int last, const std::string& line_end = "\n") {
  std::string text = "#EXTM3U url-tvg=\"http://guide.example/e.xml\"" + line_end;
  for (int i = first; i < last; ++i) {
    std::string n = std::to_string(i);
    text += "#EXTINF:-1 tvg-id=\"c" + n + "\" group-title=\"G" + std::to_string(i % 3) + "\",Channel " + n +
            line_end + "http://127.0.0.1/live/u/p/" + n + ".ts" + line_end;
  }
  return text;
}

TEST_F(SyncCommands, M3uInEveryEncodingGivesTheSameRows) {
  std::string plain = playlist_of(0, 10);
  provider_.set_playlist("plain", plain);
  provider_.set_playlist("gzip", plain, true);
  // A .m3u.gz file as hosts serve it: gzip bytes without a Content-Encoding.
  provider_.set_playlist("gzip-file", zelmo::testing::gzip(plain));
  provider_.set_playlist("bom", "\xEF\xBB\xBF" + plain);
  provider_.set_playlist("crlf", playlist_of(0, 10, "\r\n"));
  provider_.set_playlist("broken", plain + "#EXTINF:-1,No stream line\n#EXTINF:-1 tvg-id=\"x\"\nhttp://a/b\nstray\n");
  for (const char* name : {"plain", "gzip", "gzip-file", "bom", "crlf", "broken"}) {
    SCOPED_TRACE(name);
    auto answer = sync_m3u(provider_.url(std::string("/m3u/") + name));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["entries"], 10);
    EXPECT_EQ((*answer)["skipped"], std::string(name) == "broken" ? 3 : 0);
    EXPECT_EQ((*answer)["epgUrl"], "http://guide.example/e.xml");
    EXPECT_EQ((*answer)["channels"]["deleted"], 0);
    EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'src'"), std::vector<std::string>{"10"});
    EXPECT_EQ(column("SELECT name FROM channels WHERE stream_id = 'src_3'"), std::vector<std::string>{"Channel 3"});
    EXPECT_EQ(column("SELECT category_id FROM categories ORDER BY display_order"),
              (std::vector<std::string>{"src_G0", "src_G1", "src_G2"}));
    EXPECT_EQ(column("SELECT count(*) FROM channel_categories"), std::vector<std::string>{"10"});
  }
}

// Playlists as providers send them: old Mac line ends, a Latin-1 body, an
// address pasted with blanks around it.
TEST_F(SyncCommands, DamagedGzipPlaylistWritesNothing) {
  std::string packed = zelmo::testing::gzip(playlist_of(0, 10));
  provider_.set_playlist("cut", packed.substr(0, packed.size() / 2));
  provider_.set_playlist("garbled", packed.substr(0, 10) + std::string(packed.size() - 10, 'x'));
  for (const char* name : {"cut", "garbled"}) {
    SCOPED_TRACE(name);
    auto answer = sync_m3u(provider_.url(std::string("/m3u/") + name));
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with("The provider's gzip playlist is damaged: ")) << answer.error();
    EXPECT_EQ(column("SELECT count(*) FROM channels"), std::vector<std::string>{"0"});
  }
}

TEST_F(SyncCommands, M3uAsProvidersSendIt) {
  provider_.set_playlist("plain", playlist_of(0, 10));
  provider_.set_playlist("cr", playlist_of(0, 10, "\r"));
  provider_.set_playlist("latin1", "#EXTM3U\n#EXTINF:-1 group-title=\"T\xE9l\xE9\",Caf\xE9 Cr\xE8me\n"
                                   "http://127.0.0.1/live/u/p/1.ts\n");
  struct Case {
    const char* name;
    std::string url;
    int entries;
    std::string stream_id;
    std::string channel_name;
    std::string category_id;
  };
  const Case cases[] = {
      {"CR line ends", provider_.url("/m3u/cr"), 10, "src_3", "Channel 3", "src_G0"},
      {"blanks around the address", " \t" + provider_.url("/m3u/plain") + " \r\n", 10, "src_4", "Channel 4", "src_G1"},
      {"Latin-1", provider_.url("/m3u/latin1"), 1, "src_1", "Caf\xC3\xA9 Cr\xC3\xA8me", "src_T\xC3\xA9l\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = sync_m3u(c.url);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["entries"], c.entries);
    EXPECT_EQ(column("SELECT name FROM channels WHERE stream_id = '" + c.stream_id + "'"),
              std::vector<std::string>{c.channel_name});
    EXPECT_EQ(column("SELECT count(*) FROM categories WHERE category_id = '" + c.category_id + "'"),
              std::vector<std::string>{"1"});
  }
}

TEST_F(SyncCommands, ResyncRemovesExactlyTheDroppedChannelsAndKeepsTheUsersColumns) {
  provider_.set_playlist("list", playlist_of(0, 20));
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  {
    auto connection = database().get_connection();
    ASSERT_TRUE((*connection)->exec("UPDATE channels SET is_favorite = 1, alias = 'Mine' WHERE stream_id = 'src_2';"
                                    "UPDATE channels SET enabled = 0 WHERE stream_id = 'src_3';"
                                    "UPDATE categories SET enabled = 0 WHERE category_id = 'src_G1';"
                                    "INSERT INTO channels (stream_id, source_id, name) VALUES ('other_1', 'other', 'X');"));
  }
  // Five channels dropped (15..19), and the rest reordered.
  std::string reordered = "#EXTM3U\n";
  for (int i = 14; i >= 0; --i)
    reordered += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i) + "\" group-title=\"G" + std::to_string(i % 3) +
                 "\",Channel " + std::to_string(i) + "\nhttp://127.0.0.1/live/u/p/" + std::to_string(i) + ".ts\n";
  provider_.set_playlist("list", reordered);
  auto answer = sync_m3u(provider_.url("/m3u/list"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["channels"]["inserted"], 0);
  EXPECT_EQ((*answer)["channels"]["updated"], 15);
  EXPECT_EQ((*answer)["channels"]["deleted"], 5);
  EXPECT_EQ((*answer)["epgUrl"], nullptr);
  EXPECT_EQ(column("SELECT stream_id FROM channels WHERE source_id = 'src' AND CAST(substr(stream_id, 5) AS INTEGER) "
                   ">= 15"),
            std::vector<std::string>{});
  EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'src'"), std::vector<std::string>{"15"});
  EXPECT_EQ(column("SELECT count(*) FROM channel_categories WHERE stream_id IN ('src_15','src_19')"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(column("SELECT is_favorite || alias FROM channels WHERE stream_id = 'src_2'"),
            std::vector<std::string>{"1Mine"});
  EXPECT_EQ(column("SELECT enabled FROM channels WHERE stream_id = 'src_3'"), std::vector<std::string>{"0"});
  EXPECT_EQ(column("SELECT enabled FROM categories WHERE category_id = 'src_G1'"), std::vector<std::string>{"0"});
  EXPECT_EQ(column("SELECT name FROM channels WHERE source_id = 'other'"), std::vector<std::string>{"X"});
}

TEST_F(SyncCommands, FailingResyncLeavesTheStoredRows) {
  provider_.set_playlist("list", playlist_of(0, 8));
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  provider_.set_playlist("html", "<!DOCTYPE html><html><body>Maintenance</body></html>\n");
  struct Case {
    const char* name;
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"404", provider_.url("/m3u/gone"), "The provider answered HTTP 404"},
      {"500", provider_.url("/status/500"), "The provider answered HTTP 500"},
      {"not a playlist", provider_.url("/m3u/html"), "The provider's answer is not an M3U playlist"},
      {"another scheme", "ftp://127.0.0.1/list.m3u", "Only http and https addresses are supported"},
      {"nothing listening", "http://127.0.0.1:1/list.m3u", "Network error: "},
      {"a local file nobody picked", (folder_.path() / "none.m3u").string(), std::string(kPickPlaylistAgain)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = sync_m3u(c.url);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
    EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'src'"), std::vector<std::string>{"8"});
    EXPECT_EQ(column("SELECT count(*) FROM categories WHERE source_id = 'src'"), std::vector<std::string>{"3"});
  }
}

// A large answer that is not a playlist stops the download as soon as the
// parse has seen it, rather than leave the download waiting on its queue.
TEST_F(SyncCommands, LargeAnswerThatIsNotAPlaylistStopsAtOnce) {
  provider_.set_playlist("list", playlist_of(0, 8));
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  std::string page = "<!DOCTYPE html>\n";
  while (page.size() < 24u * 1024 * 1024) page += "<p>Our service is being upgraded, please come back later.</p>\n";
  provider_.set_playlist("page", page);
  auto answer = sync_m3u(provider_.url("/m3u/page"));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "The provider's answer is not an M3U playlist");
  EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'src'"), std::vector<std::string>{"8"});
}

// The links of a source are exactly the groups its channels list after a
// resync, whatever links were there before: moved, added and dropped
// groups, a repeat listing a channel in a second group, links the sync did
// not make itself.
TEST_F(SyncCommands, ResyncLinksEachChannelToExactlyItsGroups) {
  auto entry = [](int n, const std::string& group) {
    std::string id = std::to_string(n);
    return "#EXTINF:-1 tvg-id=\"c" + id + "\" group-title=\"" + group + "\",Channel " + id +
           "\nhttp://127.0.0.1/live/u/p/" + id + ".ts\n";
  };
  // More channels than one statement adds links for; another source holding
  // most of the links, so that the source's own are found through its index.
  struct Case {
    const char* name;
    int more_channels;
    int other_links;
  } cases[] = {{"a few channels", 0, 1}, {"many channels", 150, 1}, {"most links another source's", 0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto connection = database().get_connection();
      ASSERT_TRUE((*connection)->exec("DELETE FROM channels; DELETE FROM channel_categories; DELETE FROM categories"));
    }
    std::string more;
    std::vector<std::string> more_links;
    for (int i = 0; i < c.more_channels; ++i) {
      more += entry(100 + i, "G0");
      more_links.push_back("src_" + std::to_string(100 + i) + " src_G0");
    }
    provider_.set_playlist("list", playlist_of(0, 6) + more);
    ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
    {
      auto connection = database().get_connection();
      ASSERT_TRUE((*connection)->exec("DELETE FROM channel_categories WHERE stream_id = 'src_4';"
                                      "INSERT INTO channel_categories VALUES ('src_0', 'src', 'src_Stray')"));
      for (int i = 0; i < c.other_links; ++i)
        ASSERT_TRUE((*connection)->exec("INSERT INTO channel_categories VALUES ('other_" + std::to_string(i) +
                                        "', 'other', 'other_G')"));
    }
    // 1 moves from G1 to G2, 2 is listed again in "Extra", 5 is dropped, 6 is new.
    provider_.set_playlist("list", "#EXTM3U\n" + entry(0, "G0") + entry(1, "G2") + entry(2, "G2") + entry(3, "G0") +
                                       entry(4, "G1") + entry(6, "G0") + entry(2, "Extra") + more);
    auto answer = sync_m3u(provider_.url("/m3u/list"));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["channels"]["deleted"], 1);
    const std::string links = "SELECT stream_id || ' ' || category_id FROM channel_categories WHERE source_id = 'src' "
                              "ORDER BY stream_id, category_id";
    std::vector<std::string> expected{"src_0 src_G0", "src_1 src_G2", "src_2 src_Extra", "src_2 src_G2",
                                      "src_3 src_G0", "src_4 src_G1", "src_6 src_G0"};
    expected.insert(expected.end(), more_links.begin(), more_links.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(column(links), expected);
    // The lists stored on the channels say the same.
    EXPECT_EQ(column("SELECT c.stream_id || ' ' || j.value FROM channels c, json_each(c.category_ids) j "
                     "WHERE c.source_id = 'src' ORDER BY 1"),
              column(links));
    EXPECT_EQ(column("SELECT count(*) FROM channel_categories WHERE source_id = 'other'"),
              std::vector<std::string>{std::to_string(c.other_links)});
  }
}

// The whole source is one transaction: when removing the dropped channels
// fails, the renamed channel and the new category are not kept either.
TEST_F(SyncCommands, FailingWriteLeavesTheSourceAsItWas) {
  provider_.set_playlist("list", playlist_of(0, 8));
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  {
    auto connection = database().get_connection();
    ASSERT_TRUE((*connection)->exec("CREATE TRIGGER keep BEFORE DELETE ON channels BEGIN "
                                    "SELECT RAISE(ABORT, 'channels are kept'); END"));
  }
  std::string changed = playlist_of(1, 5);
  changed += "#EXTINF:-1 tvg-id=\"c0\" group-title=\"New\",Renamed\nhttp://127.0.0.1/live/u/p/0.ts\n";
  provider_.set_playlist("list", changed);
  auto answer = sync_m3u(provider_.url("/m3u/list"));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "Removing old channels failed: channels are kept");
  EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'src'"), std::vector<std::string>{"8"});
  EXPECT_EQ(column("SELECT name FROM channels WHERE stream_id = 'src_0'"), std::vector<std::string>{"Channel 0"});
  EXPECT_EQ(column("SELECT count(*) FROM categories WHERE category_id = 'src_New'"), std::vector<std::string>{"0"});
}

// An empty but valid answer is not "the provider dropped everything".
TEST_F(SyncCommands, EmptyPlaylistKeepsTheStoredChannels) {
  provider_.set_playlist("list", playlist_of(0, 8));
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  {
    auto connection = database().get_connection();
    ASSERT_TRUE((*connection)->exec("UPDATE channels SET is_favorite = 1 WHERE stream_id = 'src_2'"));
  }
  for (const char* body : {"#EXTM3U\n", "#EXTM3U", "#EXTM3U\r\n\r\n", "#EXTM3U\n#EXTINF:-1,No stream line\n"}) {
    SCOPED_TRACE(body);
    provider_.set_playlist("list", body);
    auto answer = sync_m3u(provider_.url("/m3u/list"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "the provider returned no channels; keeping the existing ones");
    EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'src'"), std::vector<std::string>{"8"});
    EXPECT_EQ(column("SELECT count(*) FROM channel_categories WHERE source_id = 'src'"), std::vector<std::string>{"8"});
    EXPECT_EQ(column("SELECT count(*) FROM categories WHERE source_id = 'src'"), std::vector<std::string>{"3"});
    EXPECT_EQ(column("SELECT is_favorite FROM channels WHERE stream_id = 'src_2'"), std::vector<std::string>{"1"});
  }
  // A source without channels takes it as a success.
  auto fresh = call("sync_m3u_source", {{"sourceId", "new"}, {"url", provider_.url("/m3u/list")}});
  ASSERT_TRUE(fresh.has_value()) << fresh.error();
  EXPECT_EQ((*fresh)["entries"], 0);
}

// A user's favourites hang on channel ids: a provider's usual changes
// between two syncs keep them.
TEST_F(SyncCommands, ChannelIdsSurviveTheProvidersChanges) {
  provider_.set_playlist("list",
                         "#EXTM3U\n"
                         "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"UK\",One HD\nhttp://127.0.0.1/one-hd.m3u8\n"
                         "#EXTINF:-1 group-title=\"UK\",Two\nhttp://127.0.0.1/hls/two.m3u8?token=aaa\n"
                         "#EXTINF:-1 group-title=\"UK\",Three\nhttp://127.0.0.1/9f86d081884c7d65/three.ts\n"
                         "#EXTINF:-1 group-title=\"UK\",Four\nhttp://127.0.0.1/four.m3u8\n");
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  auto ids = column("SELECT stream_id FROM channels WHERE source_id = 'src' ORDER BY provider_order");
  ASSERT_EQ(ids.size(), 4u);
  {
    auto connection = database().get_connection();
    ASSERT_TRUE((*connection)->exec("UPDATE channels SET is_favorite = 1 WHERE source_id = 'src'"));
  }
  // An SD variant listed before the HD entry, rotated tokens, a rename.
  provider_.set_playlist("list",
                         "#EXTM3U\n"
                         "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"UK\",One SD\nhttp://127.0.0.1/one-sd.m3u8\n"
                         "#EXTINF:-1 tvg-id=\"one.uk\" group-title=\"UK\",One HD\nhttp://127.0.0.1/one-hd.m3u8\n"
                         "#EXTINF:-1 group-title=\"UK\",Two\nhttp://127.0.0.1/hls/two.m3u8?token=bbb\n"
                         "#EXTINF:-1 group-title=\"UK\",Three\nhttp://127.0.0.1/0123456789abcdef0a/three.ts\n"
                         "#EXTINF:-1 group-title=\"UK\",Four (backup)\nhttp://127.0.0.1/four.m3u8\n");
  auto answer = sync_m3u(provider_.url("/m3u/list"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["channels"]["inserted"], 1);
  EXPECT_EQ((*answer)["channels"]["deleted"], 0);
  EXPECT_EQ(column("SELECT stream_id FROM channels WHERE source_id = 'src' AND is_favorite = 1 ORDER BY provider_order"),
            ids);
  EXPECT_EQ(column("SELECT name FROM channels WHERE stream_id = '" + ids[3] + "'"),
            std::vector<std::string>{"Four (backup)"});
  EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'src'"), std::vector<std::string>{"5"});
}

// The rows go to the database while the body is parsed: a body cut off
// midway, or a write failing after some batches were written, leaves the
// source exactly as it was.
TEST_F(SyncCommands, InterruptedSyncLeavesTheSourceAsItWas) {
  provider_.set_playlist("list", playlist_of(0, 8));
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  const auto before = column("SELECT stream_id || name || category_ids FROM channels ORDER BY stream_id");
  std::string big = zelmo::testing::generated_playlist(3 * static_cast<int>(kRowBatch), "127.0.0.1");
  provider_.set_playlist("big", big);
  auto cut = sync_m3u(provider_.url("/cut/big?at=" + std::to_string(big.size() / 2)));
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(column("SELECT stream_id || name || category_ids FROM channels ORDER BY stream_id"), before);

  {
    auto connection = database().get_connection();
    ASSERT_TRUE((*connection)->exec("CREATE TRIGGER refuse BEFORE INSERT ON channels WHEN NEW.name = 'Channel "
                                    "10000 HD' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  auto failed = sync_m3u(provider_.url("/m3u/big"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Saving the channels failed: refused");
  EXPECT_EQ(column("SELECT stream_id || name || category_ids FROM channels ORDER BY stream_id"), before);
  EXPECT_EQ(column("SELECT count(*) FROM categories"), std::vector<std::string>{"3"});
  EXPECT_EQ(column("SELECT count(*) FROM channel_categories"), std::vector<std::string>{"8"});
}

// While a playlist arrives, the sync leaves the library's write lock alone,
// however near the rest of it seems: the user's own write (a favourite set)
// goes through while the provider pauses, with the body's length announced
// or not, and the sync then completes with it kept.
TEST_F(SyncCommands, TheLibraryStaysWritableWhileThePlaylistArrives) {
  using namespace std::chrono_literals;
  const int entries = 3 * static_cast<int>(kRowBatch);
  const std::string whole = zelmo::testing::generated_playlist(entries, "127.0.0.1");
  zelmo::testing::PausedBody body;
  zelmo::testing::LoopbackHttpServer server([&](const zelmo::testing::LoopbackHttpServer::Request& request) {
    zelmo::testing::LoopbackHttpServer::Response r;
    if (request.target == "/whole") {
      r.body = whole;
      return r;
    }
    if (request.target == "/sized") r.headers = {{"Content-Length", std::to_string(whole.size())}};
    r.producer = body.producer(whole, whole.size() * 9 / 10);
    return r;
  });
  ASSERT_TRUE(sync_m3u(server.url("/whole")).has_value());
  const std::string first = column("SELECT stream_id FROM channels WHERE source_id = 'src' ORDER BY stream_id LIMIT 1")[0];
  auto favourite_goes_through = [&] {
    auto connection =
        store::sqlite::Connection::open(database().path(), store::sqlite::Connection::OpenMode::Existing);
    if (!connection || !connection->set_busy_timeout(0)) return false;
    return connection->exec("UPDATE channels SET is_favorite = 1 WHERE stream_id = '" + first + "'").has_value();
  };
  auto network = net::network_of(harness_.app);
  for (const char* path : {"/unknown", "/sized"}) {
    SCOPED_TRACE(path);
    {
      auto connection = database().get_connection();
      ASSERT_TRUE((*connection)->exec("UPDATE channels SET is_favorite = 0"));
    }
    body.reset();
    auto running = std::async(std::launch::async, [&] {
      return zelmo::sync::sync_m3u(network, database(), "src", server.url(path), std::nullopt, {});
    });
    ASSERT_TRUE(body.wait_paused());
    // Nine tenths of the body are in, at loopback speed: the old rule took
    // the lock for the rest from here on.
    bool went_through = true;
    for (int tries = 0; tries < 25 && went_through; ++tries) {
      std::this_thread::sleep_for(20ms);
      went_through = favourite_goes_through();
    }
    EXPECT_TRUE(went_through);
    body.resume();
    auto result = running.get();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->entries, static_cast<std::size_t>(entries));
    EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'src'"),
              std::vector<std::string>{std::to_string(entries)});
    EXPECT_EQ(column("SELECT group_concat(stream_id) FROM channels WHERE is_favorite = 1"),
              std::vector<std::string>{first});
  }
}

// The process's resident memory and its peak since `reset_peak_memory`, in bytes.
std::uint64_t memory_line(const char* name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name)) return std::stoull(line.substr(std::string(name).size())) * 1024;
  return 0;
}
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// An answer without end, sent as fast as loopback goes, is refused at the
// bound without being held: the body waits in a temporary file, so the
// process grows by a few pieces, not by the 512 MB that arrive.
TEST_F(SyncCommands, AnEndlessPlaylistIsRefusedAtTheBoundWithoutBeingHeldInMemory) {
  provider_.set_playlist("list", playlist_of(0, 8));
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  const auto before = column("SELECT stream_id || name || category_ids FROM channels ORDER BY stream_id");
  std::string piece;
  for (int i = 0; piece.size() < 1024 * 1024; ++i) piece += zelmo::testing::generated_entry(i % 5000, "127.0.0.1");
  std::atomic<std::uint64_t> sent{0};
  zelmo::testing::LoopbackHttpServer endless([&](const zelmo::testing::LoopbackHttpServer::Request&) {
    zelmo::testing::LoopbackHttpServer::Response r;
    r.producer = [&, first = true](std::string& out) mutable {
      out = first ? "#EXTM3U\n" + piece : piece;
      first = false;
      sent += out.size();
      // A guard for a client that never stops: well past the bound.
      return sent < 2ull * kMaxPlaylistBytes;
    };
    return r;
  });
  reset_peak_memory();
  const std::uint64_t resident = memory_line("VmRSS:");
  auto result = sync_m3u(endless.url("/endless.m3u"));
  const std::uint64_t peak = memory_line("VmHWM:");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "The provider's answer is larger than 512 MB");
  EXPECT_GT(sent.load(), kMaxPlaylistBytes);
  EXPECT_LT(peak - std::min(peak, resident), 64ull * 1024 * 1024)
      << "grew from " << resident / (1024 * 1024) << " MB to " << peak / (1024 * 1024) << " MB";
  EXPECT_EQ(column("SELECT stream_id || name || category_ids FROM channels ORDER BY stream_id"), before);
}

// A provider that sends a byte now and then is given up once less than the
// silence bytes arrive within the silence limit, and the source stays as it
// was; the whole deadline is not waited for.
TEST_F(SyncCommands, APlaylistThatTricklesIsGivenUp) {
  using namespace std::chrono_literals;
  provider_.set_playlist("list", playlist_of(0, 8));
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  const auto before = column("SELECT stream_id || name || category_ids FROM channels ORDER BY stream_id");
  zelmo::testing::LoopbackHttpServer trickle([](const zelmo::testing::LoopbackHttpServer::Request&) {
    zelmo::testing::LoopbackHttpServer::Response r;
    r.producer = [pieces = 0](std::string& out) mutable {
      if (pieces > 0) std::this_thread::sleep_for(20ms);
      out = pieces == 0 ? "#EXTM3U\n" : "#";
      // Ends by itself after about 10 s, for a client that waits it out.
      return ++pieces < 500;
    };
    return r;
  });
  const auto started = std::chrono::steady_clock::now();
  auto result = zelmo::sync::sync_m3u(net::network_of(harness_.app), database(), "src", trickle.url("/slow.m3u"),
                                      std::nullopt, {}, {}, {.silence = 300ms, .silence_bytes = 1024});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "The provider stopped sending");
  EXPECT_LT(took, 8s);
  EXPECT_EQ(column("SELECT stream_id || name || category_ids FROM channels ORDER BY stream_id"), before);
}

// A .m3u.gz body that unpacks beyond the bound says so, not that it is larger
// than the bound as sent (it is not).
TEST_F(SyncCommands, AGzipPlaylistThatUnpacksBeyondTheBoundIsRefusedAsSuch) {
  std::string piece = "#EXTM3U\n";
  for (int i = 0; piece.size() < 256 * 1024; ++i) piece += zelmo::testing::generated_entry(i % 50, "127.0.0.1");
  const std::string packed = zelmo::testing::gzip_repeated(piece, kMaxPlaylistBytes / piece.size() + 8);
  ASSERT_LT(packed.size(), kMaxPlaylistBytes / 16);
  zelmo::testing::LoopbackHttpServer bomb([&](const zelmo::testing::LoopbackHttpServer::Request&) {
    zelmo::testing::LoopbackHttpServer::Response r;
    r.body = packed;
    return r;
  });
  auto result = sync_m3u(bomb.url("/list.m3u.gz"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "The provider's answer was too large once unpacked");
  EXPECT_EQ(column("SELECT count(*) FROM channels"), std::vector<std::string>{"0"});
}

// Every column of the source's channels, their kinds kept (1, "1" and 1.5
// differ), in key order.
constexpr const char* kWholeChannels =
    "SELECT json_array(stream_id, source_id, category_ids, name, channel_num, is_favorite, enabled, num, "
    "provider_order, stream_type, stream_icon, epg_channel_id, added, custom_sid, tv_archive, tv_archive_duration, "
    "direct_source, direct_url, xmltv_id, series_no, live, is_adult, alias, xtream_stream_id, catchup_type, "
    "catchup_source, catchup_days) FROM channels WHERE source_id = 'src' ORDER BY stream_id";

// A resync leaves the rows that would not change alone; a row differing in
// any column the sync writes is written again, whatever kind of value the
// library holds, and the user's columns stay as the user set them.
TEST_F(SyncCommands, ResyncWritesBackEveryColumnTheProviderOwns) {
  provider_.set_playlist("list", playlist_of(0, 6) +
                                     "#EXTINF:-1 tvg-id=\"arc\" catchup=\"default\" catchup-days=\"3\" "
                                     "group-title=\"G1\",Archive\nhttp://127.0.0.1/live/u/p/99.ts\n");
  ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
  {
    auto connection = database().get_connection();
    ASSERT_TRUE((*connection)->exec("UPDATE channels SET is_favorite = 1, alias = 'Mine', enabled = 0 "
                                    "WHERE stream_id = 'src_1'"));
  }
  const auto synced = column(kWholeChannels);
  struct Case {
    const char* change;
  } cases[] = {
      {"name = 'Renamed'"},
      {"stream_icon = 'http://127.0.0.1/logo.png'"},
      {"category_ids = '[\"src_G2\"]'"},
      {"category_ids = NULL"},
      {"channel_num = 40"},
      {"channel_num = '1'"},
      {"provider_order = 0.5"},
      {"epg_channel_id = NULL"},
      {"custom_sid = 'x'"},
      {"catchup_days = 7"},
      {"catchup_days = x'07'"},
      {"catchup_type = NULL"},
      {"source_id = 'src', stream_type = 'movie'"},
      // The user's columns take the sync's value only when they hold none.
      {"is_favorite = NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    {
      auto connection = database().get_connection();
      ASSERT_TRUE((*connection)->exec(std::string("UPDATE channels SET ") + c.change +
                                      " WHERE stream_id IN ('src_2', 'src_99')"));
    }
    auto answer = sync_m3u(provider_.url("/m3u/list"));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["channels"]["inserted"], 0);
    EXPECT_EQ((*answer)["channels"]["updated"], 7);
    EXPECT_EQ(column(kWholeChannels), synced);
  }
}

// The first category of a stored list, read without SQLite, is what SQLite's
// json_extract(list, '$[0]') reads from it when the list is valid JSON.
TEST_F(SyncCommands, FirstStoredCategoryIsReadAsSqliteReadsIt) {
  const char* lists[] = {
      R"(["src_News"])",        R"(["src_News","src_Sport"])", R"(["src_A \"B\""])", R"(["src_\u00e9t\u00e9"])",
      R"([ "src_Spaced" ])",    R"([])",                        R"([7])",            R"({"a":1})",
      R"(["src_Cut)",           R"(["src_Bad"],)",              R"(not json)",       "",
      R"(["src_Tab	x"])",     R"(["src_News"] )",
  };
  auto connection = database().get_connection();
  auto sqlite_reads = (*connection)->prepare(
      "SELECT CASE WHEN json_valid(?1) THEN CASE WHEN json_type(?1, '$[0]') = 'text' THEN json_extract(?1, '$[0]') "
      "END END");
  ASSERT_TRUE(sqlite_reads.has_value());
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    ASSERT_TRUE(sqlite_reads->bind_text(1, list));
    ASSERT_TRUE(*sqlite_reads->step());
    const std::string expected = sqlite_reads->column_is_null(0) ? "" : sqlite_reads->column_text(0);
    sqlite_reads->reset();
    EXPECT_EQ(first_category_of(list), expected);
  }
}

// The stored channels are read while the playlist arrives; when the library
// changed before the write began (a channel removed, a column changed
// elsewhere), the write reads them again and stores what a sync over the
// changed library would.
TEST_F(SyncCommands, StoredChannelsChangedDuringTheDownloadAreReadAgain) {
  const std::string whole = playlist_of(0, 12);
  zelmo::testing::PausedBody body;
  zelmo::testing::LoopbackHttpServer server([&](const zelmo::testing::LoopbackHttpServer::Request&) {
    zelmo::testing::LoopbackHttpServer::Response r;
    r.producer = body.producer(whole, whole.size() / 2);
    return r;
  });
  body.resume();
  ASSERT_TRUE(sync_m3u(server.url("/list")).has_value());
  const auto synced = column(kWholeChannels);
  struct Case {
    const char* name;
    const char* change;  // made while the body is held still; none: nothing changes
    bool read_again;
  } cases[] = {
      {"nothing changed", nullptr, false},
      {"a channel removed", "DELETE FROM channels WHERE stream_id = 'src_3'", true},
      {"a column changed", "UPDATE channels SET name = 'Elsewhere', stream_icon = 'x' WHERE stream_id = 'src_4'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    body.reset();
    zelmo::testing::LogLines log;
    auto running = std::async(std::launch::async, [&] { return sync_m3u(server.url("/list")); });
    ASSERT_TRUE(body.wait_paused());
    for (int tries = 0; tries < 1000 && !log.has(base::LogLevel::info, "stored channels of source src beside"); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(log.has(base::LogLevel::info, "Read the 12 stored channels of source src beside the download"));
    if (c.change) {
      auto connection = database().get_connection();
      ASSERT_TRUE((*connection)->exec(c.change));
    }
    body.resume();
    auto answer = running.get();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["entries"], 12);
    EXPECT_EQ(column(kWholeChannels), synced);
    EXPECT_EQ(log.has(base::LogLevel::info, "reading its stored channels again"), c.read_again);
  }
}

// A local playlist is read only once the user picked it in the desktop's
// dialog; the page can neither name one into the sync nor reach the
// desktop's record of the picks.
TEST_F(SyncCommands, M3uFromALocalFileTheUserPicked) {
  zelmo::testing::ScopedEnvironment environment{{"XDG_DATA_HOME", (folder_.path() / "share").string()}};
  std::string path = (folder_.path() / "list.m3u").string();
  std::ofstream(path) << playlist_of(0, 4);
  auto refused = sync_m3u(path);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), std::string(kPickPlaylistAgain) + ": only a file chosen in the file dialog is read (" +
                                 path + ")");
  EXPECT_EQ(column("SELECT count(*) FROM channels"), std::vector<std::string>{"0"});
  EXPECT_EQ(call("read_local_playlist_file", {{"path", path}}).error(), "forbidden path: " + path);

  platform::add_picked_path(path);
  auto text = call("read_local_playlist_file", {{"path", path}});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, playlist_of(0, 4));
  auto answer = sync_m3u(path);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["entries"], 4);
  // Kept for the syncs of later runs, in the data folder, out of the page's reach.
  const auto record = picked_playlists_record();
  EXPECT_EQ(record, folder_.path() / "share" / "com.vantrel.player" / "picked_playlists.list");
  EXPECT_EQ(recorded_playlists(record), std::vector<std::string>{std::filesystem::canonical(path).string()});
  for (int flags : {O_RDONLY, O_WRONLY | O_TRUNC}) {
    auto opened = platform::app_fs_scope().open(record.string(), flags);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().forbidden);
  }
}

nlohmann::json xtream_args(const std::string& base, const std::string& user, const std::string& password) {
  return {{"sourceId", "xt"}, {"baseUrl", base}, {"username", user}, {"password", password}};
}

TEST_F(SyncCommands, XtreamLiveStreams) {
  XtreamAccountData data;
  data.password = "s3cr3t!";
  data.live_categories = R"([{"category_id":"2","category_name":"Sport","parent_id":0},
                              {"category_id":1,"category_name":"News","parent_id":"0"}])";
  data.live_streams = R"([
    {"num":1,"name":"One","stream_type":"live","stream_id":11,"stream_icon":"http://l/1.png",
     "epg_channel_id":"one.uk","added":"1700000000","category_id":"1","tv_archive":1,"tv_archive_duration":"7",
     "is_adult":"0"},
    {"num":"2","name":"Two","stream_id":"12","category_ids":[1,2],"tv_archive":0},
    {"name":"No id"},
    {"num":3,"name":"Again","stream_id":11}])";
  provider_.add_account("alice", data);
  auto answer = call("sync_xtream_source", xtream_args(provider_.url("/") + "/", "alice", "s3cr3t!"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["entries"], 2);
  EXPECT_EQ((*answer)["skipped"], 2);
  EXPECT_EQ(column("SELECT stream_id || '|' || category_ids || '|' || epg_channel_id || '|' || tv_archive || '|' || "
                   "tv_archive_duration || '|' || xtream_stream_id || '|' || direct_url FROM channels "
                   "WHERE stream_id = 'xt_11'"),
            std::vector<std::string>{"xt_11|[\"xt_1\"]|one.uk|1|7|11|" + provider_.url("/live/alice/s3cr3t%21/11.ts")});
  EXPECT_EQ(column("SELECT category_ids FROM channels WHERE stream_id = 'xt_12'"),
            std::vector<std::string>{R"(["xt_1","xt_2"])"});
  EXPECT_EQ(column("SELECT category_id || ':' || channel_count FROM categories ORDER BY display_order"),
            (std::vector<std::string>{"xt_2:1", "xt_1:2"}));
}

// The `sync:progress` events of the calls made while it listens, as "done/total" ("-" for no total).
class ProgressEvents {
 public:
  explicit ProgressEvents(commands::EventHub& hub) : hub_(hub) {
    id_ = hub_.listen_desktop("sync:progress", [this](const nlohmann::json& payload) {
      std::lock_guard lock(mutex_);
      EXPECT_EQ(payload["items"], "channels");
      seen_.push_back(payload["source_id"].get<std::string>() + " " + std::to_string(payload["done"].get<int>()) + "/" +
                      (payload["total"].is_null() ? "-" : std::to_string(payload["total"].get<int>())));
    });
  }
  ~ProgressEvents() { hub_.unlisten_desktop(id_); }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  commands::EventHub& hub_;
  commands::EventHub::ListenerId id_ = 0;
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

TEST_F(SyncCommands, LiveSyncsReportHowManyChannelsTheyHaveRead) {
  provider_.set_playlist("list", playlist_of(0, 600));
  {
    ProgressEvents events(harness_.events);
    ASSERT_TRUE(sync_m3u(provider_.url("/m3u/list")).has_value());
    auto seen = events.seen();
    // The download's count comes first (no total yet), the stored count of the entries downloaded last.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().substr(seen.front().find('/')), "/-");
    EXPECT_EQ(seen.back(), "src 600/600");
  }
  XtreamAccountData data;
  data.password = "pw";
  data.live_streams = R"([{"name":"One","stream_id":1},{"name":"Two","stream_id":2}])";
  provider_.add_account("bob", data);
  ProgressEvents events(harness_.events);
  ASSERT_TRUE(call("sync_xtream_source", xtream_args(provider_.url(""), "bob", "pw")).has_value());
  EXPECT_EQ(events.seen(), std::vector<std::string>{"xt 2/2"});
}

TEST(EntryCounter, CountsMarksCutAcrossPieces) {
  EntryCounter counter;
  EXPECT_EQ(counter.feed("#EXTM3U\n#EXTINF:-1,A\nhttp://a\n#EXT"), 1u);
  EXPECT_EQ(counter.feed("INF:-1,B\nhttp://b\n#"), 2u);
  EXPECT_EQ(counter.feed("E"), 2u);
  EXPECT_EQ(counter.feed("XTINF:-1,C\n"), 3u);
  EXPECT_EQ(counter.feed(""), 3u);
}

TEST_F(SyncCommands, XtreamFailuresWriteNothingAndHideTheCredentials) {
  XtreamAccountData empty;
  empty.password = "pw";
  provider_.add_account("empty", empty);
  XtreamAccountData html;
  html.password = "pw";
  html.live_streams = "<html>busy</html>";
  provider_.add_account("html", html);
  struct Case {
    const char* name;
    nlohmann::json args;
    std::string error;
  };
  const Case cases[] = {
      {"refused login", xtream_args(provider_.url(""), "mallory", "hunter22"), "The provider refused the login"},
      {"not a list", xtream_args(provider_.url(""), "html", "pw"),
       "Loading the live streams failed: The provider's answer is not valid Xtream data"},
      {"nothing listening", xtream_args("http://127.0.0.1:1", "mallory", "hunter22"), "Network error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = call("sync_xtream_source", c.args);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
    EXPECT_EQ(answer.error().find("hunter22"), std::string::npos);
    EXPECT_EQ(column("SELECT count(*) FROM channels"), std::vector<std::string>{"0"});
  }
  auto answer = call("sync_xtream_source", xtream_args(provider_.url(""), "empty", "pw"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["entries"], 0);
}

TEST_F(SyncCommands, XtreamEmptyListsKeepTheStoredRows) {
  XtreamAccountData data;
  data.password = "pw";
  data.live_streams = R"([{"name":"One","stream_id":11},{"name":"Two","stream_id":12}])";
  data.vod_streams = R"([{"stream_id":70,"name":"Film"}])";
  data.series = R"([{"series_id":9,"name":"Show"}])";
  provider_.add_account("acct", data);
  auto args = xtream_args(provider_.url(""), "acct", "pw");
  for (const char* command : {"sync_xtream_source", "sync_xtream_vod_movies", "sync_xtream_vod_series"})
    ASSERT_TRUE(call(command, args).has_value()) << command;
  {
    auto connection = database().get_connection();
    ASSERT_TRUE((*connection)->exec("UPDATE channels SET is_favorite = 1 WHERE stream_id = 'xt_12'"));
  }
  for (const char* empty : {"[]", "{}"}) {
    SCOPED_TRACE(empty);
    data.live_streams = data.vod_streams = data.series = empty;
    provider_.add_account("acct", data);
    struct Case {
      const char* command;
      const char* error;
      const char* count;
      const char* rows;
    };
    const Case cases[] = {
        {"sync_xtream_source", "the provider returned no channels; keeping the existing ones",
         "SELECT count(*) FROM channels WHERE source_id = 'xt' AND (stream_id <> 'xt_12' OR is_favorite = 1)", "2"},
        {"sync_xtream_vod_movies", "the provider returned no movies; keeping the existing ones",
         "SELECT count(*) FROM vodMovies", "1"},
        {"sync_xtream_vod_series", "the provider returned no series; keeping the existing ones",
         "SELECT count(*) FROM vodSeries", "1"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      auto answer = call(c.command, args);
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), c.error);
      EXPECT_EQ(column(c.count), std::vector<std::string>{c.rows});
    }
  }
}

TEST_F(SyncCommands, XtreamFiftyThousandStreams) {
  XtreamAccountData big;
  big.password = "pw";
  big.live_categories = zelmo::testing::generated_categories(100);
  big.generated_streams = 50'000;
  provider_.add_account("big", big);
  auto answer = call("sync_xtream_source", xtream_args(provider_.url(""), "big", "pw"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["entries"], 50'000);
  EXPECT_EQ(column("SELECT count(*) FROM channels WHERE source_id = 'xt'"), std::vector<std::string>{"50000"});
  EXPECT_EQ(column("SELECT channel_count FROM categories WHERE category_id = 'xt_7'"), std::vector<std::string>{"500"});
}

TEST_F(SyncCommands, XtreamMoviesAndSeries) {
  XtreamAccountData data;
  data.password = "pw";
  data.vod_categories = R"([{"category_id":"5","category_name":"Films"}])";
  data.vod_streams = R"([{"stream_id":70,"name":"Film","category_id":"5","container_extension":"mkv",
                          "tmdb":"550","rating":"7.5","year":1999,"backdrop_path":["http://b/1.jpg"]},
                         {"stream_id":71,"name":"Old film","category_id":"5"}])";
  data.series_categories = R"([{"category_id":"5","category_name":"Shows"}])";
  data.series = R"([{"series_id":9,"name":"Show","category_id":"5","cover":"http://c/9.jpg","rating_5based":4.5,
                     "releaseDate":"2020-01-01"}])";
  provider_.add_account("vod", data);
  auto movies = call("sync_xtream_vod_movies", xtream_args(provider_.url(""), "vod", "pw"));
  ASSERT_TRUE(movies.has_value()) << movies.error();
  EXPECT_EQ((*movies)["movies"]["inserted"], 2);
  auto series = call("sync_xtream_vod_series", xtream_args(provider_.url(""), "vod", "pw"));
  ASSERT_TRUE(series.has_value()) << series.error();
  EXPECT_EQ((*series)["series"]["inserted"], 1);
  EXPECT_EQ(column("SELECT category_id || ':' || type FROM vodCategories ORDER BY type"),
            (std::vector<std::string>{"xt_5:movie", "xt_series_5:series"}));
  EXPECT_EQ(column("SELECT tmdb_id || '|' || backdrop_path || '|' || direct_url FROM vodMovies WHERE stream_id = 'xt_70'"),
            std::vector<std::string>{"550|http://b/1.jpg|" + provider_.url("/movie/vod/pw/70.mkv")});
  EXPECT_EQ(column("SELECT category_ids || '|' || releaseDate || '|' || rating_5based FROM vodSeries"),
            std::vector<std::string>{R"(["xt_series_5"]|2020-01-01|4.5)"});

  // A later sync without the old film removes it and keeps the other's match.
  data.vod_streams = R"([{"stream_id":70,"name":"Film","category_id":"5"}])";
  provider_.add_account("vod", data);
  movies = call("sync_xtream_vod_movies", xtream_args(provider_.url(""), "vod", "pw"));
  ASSERT_TRUE(movies.has_value()) << movies.error();
  EXPECT_EQ((*movies)["movies"]["deleted"], 1);
  EXPECT_EQ(column("SELECT stream_id || ':' || tmdb_id FROM vodMovies"), std::vector<std::string>{"xt_70:550"});
}

TEST_F(SyncCommands, AskForTheDatabaseAndTheirArguments) {
  zelmo::testing::CommandHarness without_database;
  register_sync_commands(without_database.table);
  auto answer = without_database.call("sync_m3u_source", {{"sourceId", "a"}, {"url", "http://x"}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            "state not managed for field `state` on command `sync_m3u_source`. You must call `.manage()` before "
            "using this command");

  auto missing = call("sync_xtream_source", {{"sourceId", "a"}, {"baseUrl", "http://x"}, {"username", "u"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "invalid args `password` for command `sync_xtream_source`: command sync_xtream_source missing required "
            "key password");
}

// The user's `allowLanSources` is on here, so this machine may be a source;
// the link-local and metadata addresses stay refused.
TEST_F(SyncCommands, CheckSourceAddressFollowsTheUsersLanChoice) {
  auto local = call("check_source_address", {{"url", " http://127.0.0.1:9/list.m3u "}});
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(*local, nlohmann::json({{"allowed", true}}));
  auto metadata = call("check_source_address", {{"url", "http://169.254.169.254/latest"}});
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ((*metadata)["allowed"], false);
  EXPECT_EQ((*metadata)["reason"], "refused");
  EXPECT_EQ((*metadata)["message"], "Connection refused by policy: 169.254.169.254 is a cloud metadata address");

  harness_.states.try_get<store::StoreRegistry>()->load(store::kSettingsStoreName)->second->set(
      "settings", {{"allowLanSources", false}});
  auto refused = call("check_source_address", {{"url", "http://192.168.1.20/c/"}});
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ((*refused)["reason"], "local_network");
}

}  // namespace
}  // namespace zelmo::sync
