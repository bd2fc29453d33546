// The settings store: one in-memory store per file shared with the desktop
// readers, atomic private saves, secrets protected at rest, and the lookup
// order of read_setting.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>

#include <libsecret/secret.h>

#include "store/settings_store.hpp"
#include "support/temp_folder.hpp"
#include "webview/plugin_harness.hpp"
#include "webview/plugins/store_plugin.hpp"

namespace zelmo::store {
namespace {

// Checks what reaches disk against what stays in memory. A test usually fills a store through a
// registry or through page commands, saves it, then reads it back with a second registry over the
// same folder, which shares nothing with the first but the files. Tests that need a missing or
// locked key build their own StoreRegistry with a key source that returns what the case calls for.
// The page harness and read_setting are given the same registry, so a write from one side shows on
// the other.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // A registry as a fresh process would build it over the same folder.
  std::shared_ptr<StoreRegistry> new_registry() {
    // The second argument is the source of the key, a callable and not the key itself, so a test
    // can swap it for one that fails. Here it opens a key file inside the test's folder, which
    // lets a later registry over that folder open what an earlier one sealed.
    return std::make_shared<StoreRegistry>(temp_.path(), [key_file = temp_.path() / ".settings.key"] {
      return platform::open_secret_protection(key_file, platform::KeyPlace::FileOnly);
    });
  }

  std::filesystem::path settings_file() const { return temp_.path() / ".settings.dat"; }

  // The stream is a temporary, so the text is flushed and the file closed at the end of this
  // statement, before a store loads it. Earlier content is truncated.
  void write_settings_file(const std::string& text) { std::ofstream(settings_file()) << text; }

  Json read_settings_file() const {
    // Parses the file itself, so secrets appear here in their stored form. Text that is not JSON
    // throws and fails the test.
    return Json::parse(testing::read_text(settings_file()));
  }

  // The test framework builds a new fixture object for each test, so no settings or key file
  // carries over from one test to the next.
  testing::TempFolder temp_;
};

TEST_F(SettingsStoreTest, PageWriteIsSavedPrivateWithTheSecretProtected) {
  auto stores = new_registry();
  plugin_testing::PluginHarness page;
  // The plugin finds its stores in the harness's managed state. Handing it this very registry is
  // what makes the page's write visible to read_setting further down.
  page.states().manage(stores);
  webview::plugins::register_store_plugin(page.plugins());
  Json rid = page.ok("plugin:store|load", {{"path", ".settings.dat"}});
  ASSERT_TRUE(rid.is_number_unsigned());
  page.ok("plugin:store|set",
          {{"rid", rid}, {"key", "settings"}, {"value", {{"uiScale", 120}, {"socks5ProxyPassword", "pw"}}}});
  // The desktop reader sees the page's write before it reaches the file.
  EXPECT_EQ(read_setting(*stores, "socks5ProxyPassword"), Json("pw"));
  // Nothing before this line has asked for a save, and the checks on the file below depend on it.
  page.ok("plugin:store|save", {{"rid", rid}});

  struct stat info {};
  ASSERT_EQ(::stat(settings_file().c_str(), &info), 0);
  // The mask drops the file type bits: a regular file with mode 0100600 gives 0600, readable and
  // writable by its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  Json saved = read_settings_file();
  EXPECT_EQ(saved["settings"]["uiScale"], 120);
  // Stops the test here if the value is missing or not a string, since get<std::string> below
  // would throw on it.
  ASSERT_TRUE(saved["settings"]["socks5ProxyPassword"].is_string());
  EXPECT_NE(saved["settings"]["socks5ProxyPassword"], "pw");
  EXPECT_TRUE(saved["settings"]["socks5ProxyPassword"].get<std::string>().starts_with("enc:v1:"));
  EXPECT_EQ(read_setting(*stores, "socks5ProxyPassword"), Json("pw"));
  // The answer is a pair of the value and whether the key exists. The password is still plain
  // after the save, so protection applies to what is written and leaves the store's memory as it
  // was.
  EXPECT_EQ(page.ok("plugin:store|get", {{"rid", rid}, {"key", "settings"}}),
            Json::parse(R"([{"uiScale": 120, "socks5ProxyPassword": "pw"}, true])"));

  // Only the saved file and the key file: no temp file left behind.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);

  // A new registry has no values in memory, so these reads have to go through the saved file and
  // the key file.
  auto next_run = new_registry();
  EXPECT_EQ(read_setting(*next_run, "socks5ProxyPassword"), Json("pw"));
  EXPECT_EQ(read_setting(*next_run, "uiScale"), Json(120));
}

TEST_F(SettingsStoreTest, EverySecretValuedEntryIsProtectedAndComesBackPlain) {
  // The secrets sit in the different shapes the settings take: direct entries, objects inside
  // arrays, and a map whose keys are free names, such as "one" and "two". Plain neighbours like
  // the user names show that protection picks out single values and not whole objects.
  const Json content = Json::parse(R"({
    "settings": {
      "tmdbApiKey": "s-tmdb", "posterDbApiKey": "s-poster", "traktAccessToken": "s-trakt-a",
      "traktRefreshToken": "s-trakt-r", "simklAccessToken": "s-simkl", "socks5ProxyPassword": "s-proxy",
      "socks5ProxyUsername": "alice",
      "socks5ProxyProfiles": [{"name": "home", "password": "s-profile"}],
      "debrid_settings": {"providerApiKeys": {"one": "s-debrid-1", "two": "s-debrid-2"}, "enabled": true},
      "tmdb_settings": {"apiKey": "s-tmdb-2", "language": "en"},
      "subtitleSettings": {"subsourceApiKey": "s-subsource", "openSubtitlesToken": "s-ost",
                           "openSubtitlesPassword": "s-osp", "defaultSize": 40}
    },
    "sources": [{"id": "1", "username": "bob", "password": "s-source",
                 "backup_credentials": [{"username": "b2", "password": "s-backup"}],
                 "xtream_catchup": {"url": "http://x", "username": "c", "password": "s-catchup"}}]
  })");
  // JSON pointers into the content above, where 0 is the first element of an array. A new kind of
  // secret needs both a value in the content and its pointer here, or the loop below does not look
  // at it.
  const char* secret_places[] = {
      "/settings/tmdbApiKey",
      "/settings/posterDbApiKey",
      "/settings/traktAccessToken",
      "/settings/traktRefreshToken",
      "/settings/simklAccessToken",
      "/settings/socks5ProxyPassword",
      "/settings/socks5ProxyProfiles/0/password",
      "/settings/debrid_settings/providerApiKeys/one",
      "/settings/debrid_settings/providerApiKeys/two",
      "/settings/tmdb_settings/apiKey",
      "/settings/subtitleSettings/subsourceApiKey",
      "/settings/subtitleSettings/openSubtitlesToken",
      "/settings/subtitleSettings/openSubtitlesPassword",
      "/sources/0/password",
      "/sources/0/backup_credentials/0/password",
      "/sources/0/xtream_catchup/password",
  };
  auto stores = new_registry();
  // load gives a pair, the store's id first and the store itself second.
  auto store = stores->load(".settings.dat")->second;
  for (auto& [key, value] : content.items()) store->set(key, value);
  ASSERT_TRUE(store->save());

  Json saved = read_settings_file();
  for (const char* place : secret_places) {
    Json::json_pointer pointer(place);
    // Checked before the value is read because operator[] on a non-const Json adds a null at a
    // missing pointer, and get would then throw without naming the place.
    ASSERT_TRUE(saved.contains(pointer)) << place;
    EXPECT_TRUE(saved[pointer].get<std::string>().starts_with("enc:v1:")) << place;
  }
  // Everything else stays plain.
  EXPECT_EQ(saved["settings"]["socks5ProxyUsername"], "alice");
  EXPECT_EQ(saved["sources"][0]["backup_credentials"][0]["username"], "b2");
  EXPECT_EQ(saved["settings"]["subtitleSettings"]["defaultSize"], 40);

  auto next_run = new_registry();
  auto reread = next_run->load(".settings.dat")->second;
  // Comparing the whole value shows that each secret came back plain and that nothing around it
  // changed shape.
  EXPECT_EQ(reread->get("settings"), content["settings"]);
  EXPECT_EQ(reread->get("sources"), content["sources"]);
}

// read_setting falls back to the top level, so a secret kept there is as much
// a credential as one inside `settings`.
TEST_F(SettingsStoreTest, SecretsAtTheTopLevelAreProtectedToo) {
  // The proxy password appears both at the top level and inside settings, with different texts, so
  // leaving either copy in clear would be noticed.
  const Json content = Json::parse(R"({
    "socks5ProxyPassword": "t-proxy", "tmdbApiKey": "t-tmdb", "simklAccessToken": "t-simkl",
    "socks5ProxyProfiles": [{"name": "work", "password": "t-profile"}],
    "subtitleSettings": {"openSubtitlesPassword": "t-osp"},
    "debrid_settings": {"providerApiKeys": {"one": "t-debrid"}},
    "socks5ProxyUsername": "carol",
    "settings": {"socks5ProxyPassword": "s-proxy"}
  })");
  auto stores = new_registry();
  auto store = stores->load(".settings.dat")->second;
  for (auto& [key, value] : content.items()) store->set(key, value);
  ASSERT_TRUE(store->save());

  // Searching the raw text finds a leaked secret wherever it was written, not just under the key
  // where it is expected.
  std::string text = testing::read_text(settings_file());
  for (const char* secret : {"t-proxy", "t-tmdb", "t-simkl", "t-profile", "t-osp", "t-debrid", "s-proxy"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  Json saved = Json::parse(text);
  EXPECT_TRUE(saved["socks5ProxyPassword"].get<std::string>().starts_with("enc:v1:"));
  EXPECT_EQ(saved["socks5ProxyUsername"], "carol");

  auto next_run = new_registry();
  // The repeated load returns the one store this registry holds for the name, so the file is not
  // read anew for each key.
  for (auto& [key, value] : content.items()) EXPECT_EQ(next_run->load(".settings.dat")->second->get(key), value) << key;
  EXPECT_EQ(read_setting(*next_run, "simklAccessToken"), Json("t-simkl"));

  // A top-level secret an older build wrote in clear still reads.
  write_settings_file(R"({"socks5ProxyPassword": "old-plain"})");
  // The temporary registry lives until the end of the whole statement, long enough for
  // read_setting to use it.
  EXPECT_EQ(read_setting(*new_registry(), "socks5ProxyPassword"), Json("old-plain"));
}

TEST_F(SettingsStoreTest, OldPlainSecretIsUsedAndProtectedAtTheNextSave) {
  write_settings_file(R"({"settings": {"traktAccessToken": "old-plain-token", "theme": "dark"}})");
  auto stores = new_registry();
  EXPECT_EQ(read_setting(*stores, "traktAccessToken"), Json("old-plain-token"));
  // Nothing was set since the load, yet the save must still rewrite the file. Skipping an
  // unchanged store would leave the old token in clear.
  ASSERT_TRUE(stores->load(".settings.dat")->second->save());
  Json saved = read_settings_file();
  EXPECT_TRUE(saved["settings"]["traktAccessToken"].get<std::string>().starts_with("enc:v1:"));
  EXPECT_EQ(read_setting(*new_registry(), "traktAccessToken"), Json("old-plain-token"));
}

TEST_F(SettingsStoreTest, SecretThatDoesNotOpenReadsAsAbsent) {
  // Sealed outside this folder's key file. Together with the two malformed values below it gives
  // three texts that carry the prefix of a protected secret but do not open.
  std::string foreign = platform::SecretProtection(platform::SecretProtection::Key{}).protect("elsewhere");
  write_settings_file(R"({"settings": {"tmdbApiKey": "enc:v1:bm90IGEgYm94", "socks5ProxyPassword": ")" + foreign +
                      R"(", "theme": "dark"}, "sources": [{"id": "a", "password": "enc:v1:!!"}]})");
  auto stores = new_registry();
  // The caller gets no value rather than the stored text, which it could otherwise send somewhere
  // as if it were the key.
  EXPECT_EQ(read_setting(*stores, "tmdbApiKey"), std::nullopt);
  EXPECT_EQ(read_setting(*stores, "socks5ProxyPassword"), std::nullopt);
  EXPECT_EQ(read_setting(*stores, "theme"), Json("dark"));
  // Inside an array the secret is taken out of its object by key: the source keeps its id and has
  // no password entry, not a null one.
  EXPECT_EQ(read_setting(*stores, "sources"), Json::parse(R"([{"id": "a"}])"));
}

// The files of the folder whose names start with `prefix`.
std::vector<std::filesystem::path> files_starting(const std::filesystem::path& folder, std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  // The iterator gives files in no set order, so a caller that expects several must not rely on
  // which comes first.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideBeforeAnythingIsSavedOverIt) {
  struct Case {
    const char* what;
    std::string text;
    // Zero leaves the file at the length of its text.
    std::uintmax_t size = 0;  // made this large (sparse) instead
  };
  // Ends inside the first source: the object, the array and the outer object are never closed, as
  // in a file whose writing stopped halfway.
  const std::string user_file = R"({"settings": {"theme": "dark"}, "sources": [{"id": "s1", "username": "me")";
  const Case cases[] = {
      {"cut short", user_file},
      {"not JSON", "theme=dark\nsources=none\n"},
      {"empty", ""},
      {"an array", R"([{"settings": {"theme": "dark"}}])"},
      {"over the size limit", R"({"settings": {"theme": "dark"}})", kMaxStoreFileBytes + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case keeps the counts below to that case's own file.
    testing::TempFolder folder;
    auto file = folder.path() / ".settings.dat";
    std::ofstream(file, std::ios::binary) << c.text;
    if (c.size) std::filesystem::resize_file(file, c.size);
    // Read after the resize, so the comparison also covers the zero bytes that growing the file
    // added.
    std::string original = testing::read_text(file);

    StoreRegistry stores(folder.path(), [key_file = folder.path() / ".settings.key"] {
      return platform::open_secret_protection(key_file, platform::KeyPlace::FileOnly);
    });
    auto store = stores.load(".settings.dat")->second;
    // The load itself succeeds and gives an empty store, so the page can start from its defaults.
    EXPECT_EQ(store->length(), 0u);
    auto kept = files_starting(folder.path(), ".settings.dat.unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    // Compared inside EXPECT_TRUE, so a failure does not print both texts, which are longer than
    // the size limit in the last case.
    EXPECT_TRUE(testing::read_text(kept[0]) == original);

    // Taking the notice also clears it, which is why the second call below finds none.
    auto notice = store->take_kept_file();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->why, KeptStoreFile::Why::unreadable);
    EXPECT_EQ(notice->kept_as, kept[0]);
    EXPECT_FALSE(store->take_kept_file());  // told once

    // The defaults the page saves go to a new file; the kept one stays as it was.
    store->set("settings", Json{{"theme", "light"}});
    ASSERT_TRUE(store->save());
    EXPECT_EQ(Json::parse(testing::read_text(file))["settings"]["theme"], "light");
    EXPECT_TRUE(testing::read_text(kept[0]) == original);
    // By now the file holds the valid JSON just saved, so reading it again must give neither a new
    // notice nor a second kept file.
    store->reload();
    EXPECT_FALSE(store->take_kept_file());
    EXPECT_EQ(files_starting(folder.path(), ".settings.dat.unreadable-").size(), 1u);
  }
}

TEST_F(SettingsStoreTest, ASecondUnreadableFileIsKeptBesideTheFirst) {
  write_settings_file("not json");
  // The load moves the bad file aside, so the next write creates a new file under the old name.
  // The registry is dropped at the end of the statement, so the second load starts without
  // knowledge of the first.
  new_registry()->load(".settings.dat");
  write_settings_file("{\"cut");
  new_registry()->load(".settings.dat");
  auto kept = files_starting(temp_.path(), ".settings.dat.unreadable-");
  ASSERT_EQ(kept.size(), 2u);
  // A set, because the folder listing may give the two files in either order.
  std::set<std::string> texts{testing::read_text(kept[0]), testing::read_text(kept[1])};
  EXPECT_EQ(texts, (std::set<std::string>{"not json", "{\"cut"}));
}

TEST_F(SettingsStoreTest, SecretsThatDoNotOpenAreKeptInACopyOfTheFile) {
  std::string foreign = platform::SecretProtection(platform::SecretProtection::Key{7}).protect("source-pass");
  write_settings_file(R"({"settings": {"theme": "dark"}, "sources": [{"id": "a", "password": ")" + foreign + R"("}]})");
  std::string original = testing::read_text(settings_file());
  auto stores = new_registry();
  auto store = stores->load(".settings.dat")->second;
  EXPECT_EQ(read_setting(*stores, "theme"), Json("dark"));
  auto notice = store->take_kept_file();
  ASSERT_TRUE(notice);
  // The file is valid JSON and only its secret fails to open, hence a different reason from the
  // unreadable case. The loaded store leaves such a secret out, so a later save writes the file
  // without it and the copy is where it remains.
  EXPECT_EQ(notice->why, KeptStoreFile::Why::unopened);
  EXPECT_TRUE(notice->kept_as.filename().string().starts_with(".settings.dat.unopened-"));
  // One copy a run, however often the page reloads.
  store->reload();
  EXPECT_EQ(files_starting(temp_.path(), ".settings.dat.unopened-").size(), 1u);
  ASSERT_TRUE(store->save());
  // Checked after the save, to show that the copy is a file of its own and does not change with
  // the store.
  EXPECT_TRUE(testing::read_text(notice->kept_as) == original);
  struct stat info {};
  ASSERT_EQ(::stat(notice->kept_as.c_str(), &info), 0);
  // The copy holds the same credentials as the store's file, so it needs the same private mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, LockedSecretsAreKeptAsStoredAndOpenWhenTheKeyIsBack) {
  using Opened = std::expected<std::shared_ptr<const platform::SecretProtection>, std::string>;
  // Kept in the test, so that the same key can seal the values below and later be handed to the
  // registry as the unlocked one.
  auto key = std::make_shared<const platform::SecretProtection>(platform::SecretProtection::Key{9},
                                                                platform::KeyHome::SecretService);
  std::string password = key->protect("proxy-pass");
  std::string source_password = key->protect("source-pass");
  write_settings_file(R"({"settings": {"socks5ProxyPassword": ")" + password +
                      R"(", "theme": "dark"}, "sources": [{"id": "a", "password": ")" + source_password + R"("}]})");
  bool locked = true;
  // The flag is captured by reference, so changing it changes what the next call returns. This
  // works because the registry asks its source again at a reload after a failure.
  StoreRegistry stores(temp_.path(), [&] {
    return locked ? Opened(std::unexpected(std::string("the keyring is locked"))) : Opened(key);
  });
  auto store = stores.load(".settings.dat")->second;
  // The two readers differ on purpose in what they see: the store gives the sealed text, which the
  // page must hand back on its next save, while read_setting gives nothing, so sealed text is not
  // used as a password.
  EXPECT_EQ(store->get("settings").value()["socks5ProxyPassword"], password);
  EXPECT_EQ(read_setting(stores, "socks5ProxyPassword"), std::nullopt);
  // Told once, the file itself keeping them: no copy is needed.
  auto told = store->take_kept_file();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->why, KeptStoreFile::Why::locked);
  EXPECT_EQ(told->kept_as, settings_file());
  store->reload();
  EXPECT_FALSE(store->take_kept_file());
  // The trailing dot in the prefix matches kept copies and temp files but not .settings.dat
  // itself.
  EXPECT_TRUE(files_starting(temp_.path(), ".settings.dat.").empty());

  // The page saves other settings while locked: the secrets go back as they were.
  auto settings = store->get("settings").value();
  settings["theme"] = "light";
  store->set("settings", settings);
  // Saving works without a key here because the secrets are already sealed. A plain one would be
  // refused, as SaveRefusesToWriteSecretsWithoutProtection shows.
  ASSERT_TRUE(store->save());
  Json saved = read_settings_file();
  EXPECT_EQ(saved["settings"]["theme"], "light");
  // Equality with the first sealed text also rules out sealing it a second time.
  EXPECT_EQ(saved["settings"]["socks5ProxyPassword"], password);
  EXPECT_EQ(saved["sources"][0]["password"], source_password);

  locked = false;
  // The store still holds the sealed texts after the flag changes; they are opened when the file
  // is read again.
  store->reload();
  EXPECT_EQ(read_setting(stores, "socks5ProxyPassword"), Json("proxy-pass"));
  EXPECT_EQ(store->get("sources").value()[0]["password"], "source-pass");
}

TEST_F(SettingsStoreTest, SaveRefusesToWriteSecretsWithoutProtection) {
  StoreRegistry stores(temp_.path(), [] {
    return std::expected<std::shared_ptr<const platform::SecretProtection>, std::string>(
        std::unexpected(std::string("no key")));
  });
  auto store = stores.load(".settings.dat")->second;
  store->set("settings", Json{{"simklAccessToken", "secret-token"}});
  // The whole save is refused, not just the secret entry, and the next check shows that no partial
  // file is left.
  EXPECT_FALSE(store->save());
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  // This replaces the whole settings object, token included. With no secret left to protect, the
  // save needs no key.
  store->set("settings", Json{{"theme", "dark"}});
  ASSERT_TRUE(store->save());
  EXPECT_EQ(read_settings_file()["settings"]["theme"], "dark");
}

TEST_F(SettingsStoreTest, ReadSettingLooksInSettingsFirstThenAtTheTopLevel) {
  // The order traced: with "mpv" inside settings and "web" at the top level the answer is "mpv";
  // with the key missing from settings, or settings not an object, it is "web". Presence decides,
  // not truth, so a stored false is returned. Asking for "settings" itself finds the top-level
  // object.
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no file at all
    const char* key;
    std::optional<Json> expected;
  } cases[] = {
      {"settings wins", R"({"settings": {"playerEngine": "mpv"}, "playerEngine": "web"})", "playerEngine", Json("mpv")},
      {"settings missing", R"({"playerEngine": "web"})", "playerEngine", Json("web")},
      {"settings not an object", R"({"settings": [1], "playerEngine": "web"})", "playerEngine", Json("web")},
      {"not in settings", R"({"settings": {"a": 1}, "playerEngine": "web"})", "playerEngine", Json("web")},
      {"false is a value", R"({"settings": {"minimizeToTray": false}})", "minimizeToTray", Json(false)},
      {"nowhere", R"({"settings": {"a": 1}})", "playerEngine", std::nullopt},
      {"whole settings object", R"({"settings": {"a": {"b": 2}}})", "settings", Json::parse(R"({"a": {"b": 2}})")},
      {"file missing", std::nullopt, "playerEngine", std::nullopt},
      {"file not JSON", "{not json", "playerEngine", std::nullopt},
      {"file holds an array", R"([{"playerEngine": "web"}])", "playerEngine", std::nullopt},
  };
  for (const auto& c : cases) {
    // Clears the previous case's file, which the "file missing" row depends on. Removing a file
    // that is not there is no error.
    std::filesystem::remove(settings_file());
    if (c.file) write_settings_file(*c.file);
    EXPECT_EQ(read_setting(*new_registry(), c.key), c.expected) << c.name;
  }
}

TEST_F(SettingsStoreTest, RegistryKeepsOneStorePerNameAndRefusesPaths) {
  auto stores = new_registry();
  auto first = stores->load(".settings.dat");
  auto again = stores->load(".settings.dat");
  auto other = stores->load("window.json");
  ASSERT_TRUE(first && again && other);
  EXPECT_EQ(first->first, again->first);
  // The same store object, not an equal copy, so a change made through one handle is seen through
  // the other.
  EXPECT_EQ(first->second, again->second);
  EXPECT_NE(first->first, other->first);
  EXPECT_EQ(stores->find(".settings.dat"), first->first);
  EXPECT_EQ(stores->get(other->first), other->second);

  for (const char* bad : {"", "/etc/passwd", "../outside.dat", "a/b.dat", "..", "."})
    EXPECT_FALSE(stores->load(bad)) << '"' << bad << '"';

  // Closing succeeds once; after that neither the name nor the id leads to the store, and closing
  // the id again returns false.
  EXPECT_TRUE(stores->close(first->first));
  EXPECT_FALSE(stores->close(first->first));
  EXPECT_EQ(stores->find(".settings.dat"), std::nullopt);
  EXPECT_EQ(stores->get(first->first), nullptr);
  EXPECT_EQ(stores->get(9999), nullptr);
}

// A save replaces the file with JSON, so a store may only be a JSON file of its
// own: never the library, its journals, the key file or a log.
TEST_F(SettingsStoreTest, OnlyStoreFilesOfTheDataFolderAreStores) {
  auto stores = new_registry();
  for (const char* name : {".settings.dat", "window_state.json", "other.dat", ".x.json"})
    EXPECT_TRUE(stores->load(name)) << name;
  // What counts is the end of the plain file name: "epg_timings.jsonl" does not end in .json, and
  // ".settings.dat.tmp-Ab12Cd" merely contains .dat. "logs/zelmo.json" has an accepted ending but
  // names a folder.
  for (const char* name :
       {"zelmo.db", "zelmo.db-wal", "zelmo.db-shm", "zelmo.db-journal", ".settings.key", "zelmo.log",
        "epg_timings.jsonl", ".settings.dat.tmp-Ab12Cd", "logs/zelmo.json", "/tmp/x.json", "../x.dat", "", "..", "."}) {
    auto loaded = stores->load(name);
    ASSERT_FALSE(loaded) << '"' << name << '"';
    EXPECT_EQ(loaded.error(), std::string("invalid store path: ") + name);
  }

  // Through the page: the library and the key file are left as they are.
  const std::string library = "SQLite format 3 and the user's channels";
  const std::string key = "the key of every saved secret";
  std::ofstream(temp_.path() / "zelmo.db") << library;
  std::ofstream(temp_.path() / ".settings.key") << key;
  plugin_testing::PluginHarness page;
  page.states().manage(stores);
  webview::plugins::register_store_plugin(page.plugins());
  for (const char* name : {"zelmo.db", ".settings.key"}) {
    EXPECT_EQ(page.error("plugin:store|load", {{"path", name}}), std::string("invalid store path: ") + name);
    // A refused load must not leave a store open under the name, so the lookup answers null.
    EXPECT_EQ(page.ok("plugin:store|get_store", {{"path", name}}), Json(nullptr));
  }
  EXPECT_EQ(testing::read_text(temp_.path() / "zelmo.db"), library);
  EXPECT_EQ(testing::read_text(temp_.path() / ".settings.key"), key);
}

TEST_F(SettingsStoreTest, StoreOperations) {
  // The registry is gone at the end of this statement, so the store has to work alone, including
  // its later save and reload.
  auto store = new_registry()->load("other.dat")->second;
  store->set("b", 2);
  store->set("a", Json{{"x", 1}});
  EXPECT_TRUE(store->has("a"));
  EXPECT_EQ(store->length(), 2u);
  // Keys come back sorted, not in the order they were set: "b" went in first. The values follow
  // the same order, so the object stored under "a" precedes 2.
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store->values(), (std::vector<Json>{Json{{"x", 1}}, Json(2)}));
  EXPECT_TRUE(store->erase("b"));
  EXPECT_FALSE(store->erase("b"));
  ASSERT_TRUE(store->save());

  store->set("unsaved", true);
  // Reload takes the file's content in place of memory, so the entry set after the save is lost
  // and "a" alone remains.
  store->reload();
  EXPECT_EQ(store->entries(), (std::vector<std::pair<std::string, Json>>{{"a", Json{{"x", 1}}}}));
  store->clear();
  EXPECT_EQ(store->length(), 0u);
}

TEST_F(SettingsStoreTest, PluginCommandsAnswerAsThePageExpects) {
  auto stores = new_registry();
  plugin_testing::PluginHarness page;
  page.states().manage(stores);
  webview::plugins::register_store_plugin(page.plugins());
  EXPECT_EQ(page.ok("plugin:store|get_store", {{"path", "other.dat"}}), Json(nullptr));
  Json rid = page.ok("plugin:store|load", {{"path", "other.dat"}, {"options", {{"autoSave", false}}}});
  EXPECT_EQ(page.ok("plugin:store|load", {{"path", "other.dat"}}), rid);
  EXPECT_EQ(page.ok("plugin:store|get_store", {{"path", "other.dat"}}), rid);

  Json r = {{"rid", rid}};
  // The second element tells a missing key from a stored null: [null, false] here, [null, true]
  // once null has been set below.
  EXPECT_EQ(page.ok("plugin:store|get", {{"rid", rid}, {"key", "k"}}), Json::parse("[null, false]"));
  page.ok("plugin:store|set", {{"rid", rid}, {"key", "k"}, {"value", nullptr}});
  EXPECT_EQ(page.ok("plugin:store|get", {{"rid", rid}, {"key", "k"}}), Json::parse("[null, true]"));
  page.ok("plugin:store|set", {{"rid", rid}, {"key", "n"}, {"value", 1}});
  EXPECT_EQ(page.ok("plugin:store|has", {{"rid", rid}, {"key", "n"}}), true);
  EXPECT_EQ(page.ok("plugin:store|keys", r), Json::parse(R"(["k", "n"])"));
  EXPECT_EQ(page.ok("plugin:store|values", r), Json::parse("[null, 1]"));
  EXPECT_EQ(page.ok("plugin:store|entries", r), Json::parse(R"([["k", null], ["n", 1]])"));
  EXPECT_EQ(page.ok("plugin:store|length", r), 2);
  EXPECT_EQ(page.ok("plugin:store|delete", {{"rid", rid}, {"key", "k"}}), true);
  EXPECT_EQ(page.ok("plugin:store|delete", {{"rid", rid}, {"key", "k"}}), false);
  page.ok("plugin:store|save", r);
  // Reset empties the store in memory and leaves the file alone. The reload below therefore brings
  // back "n", but not "k", which was deleted before the save.
  page.ok("plugin:store|reset", r);
  EXPECT_EQ(page.ok("plugin:store|length", r), 0);
  page.ok("plugin:store|reload", r);
  EXPECT_EQ(page.ok("plugin:store|entries", r), Json::parse(R"([["n", 1]])"));
  page.ok("plugin:store|clear", r);
  EXPECT_EQ(page.ok("plugin:store|length", r), 0);

  EXPECT_EQ(page.error("plugin:store|get", {{"rid", 4242}, {"key", "k"}}), "store not found");
  EXPECT_EQ(page.error("plugin:store|save", {{"rid", 4242}}), "store not found");
  for (const char* bad : {"/etc/passwd", "../.settings.dat", "sub/x.dat"})
    EXPECT_FALSE(page.error("plugin:store|load", {{"path", bad}}).empty()) << bad;
  // The place "../.settings.dat" would have reached from the data folder.
  EXPECT_FALSE(std::filesystem::exists(temp_.path().parent_path() / ".settings.dat"));
}

TEST_F(SettingsStoreTest, EncryptionIsAvailableOnlyWithTheKeyInTheSecretService) {
  using platform::KeyHome;
  using Opened = std::expected<std::shared_ptr<const platform::SecretProtection>, std::string>;
  platform::SecretProtection::Key key{};
  struct Case {
    const char* name;
    ProtectionSource source;
    bool available;
  } cases[] = {
      {"key in the Secret Service",
       [&] { return Opened(std::make_shared<const platform::SecretProtection>(key, KeyHome::SecretService)); }, true},
      {"key file in the data folder",
       [key_file = temp_.path() / ".settings.key"] {
         // This source does yield a working key, yet the expected answer is false: the command
         // reports where the key lives, not whether secrets can be protected.
         return platform::open_secret_protection(key_file, platform::KeyPlace::FileOnly);
       },
       false},
      {"no key at all", [] { return Opened(std::unexpected(std::string("no key"))); }, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    plugin_testing::PluginHarness page;
    page.states().manage(std::make_shared<StoreRegistry>(temp_.path(), c.source));
    webview::plugins::register_store_plugin(page.plugins());
    EXPECT_EQ(page.ok("plugin:store|is_encryption_available", Json::object()), c.available);
  }
  // With no registry managed at all, the command must still answer false and not fail.
  plugin_testing::PluginHarness page;
  webview::plugins::register_store_plugin(page.plugins());
  EXPECT_EQ(page.ok("plugin:store|is_encryption_available", Json::object()), false);
}

// The application's own key look-up against a real keyring. Run by the
// "keyring_cases" test inside a session bus of its own with gnome-keyring's
// login keyring unlocked by the password below; skipped anywhere else.
class KeyringSettingsStore : public SettingsStoreTest {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so the keyring commands below are
    // not reached in an ordinary run.
    if (!std::getenv("ZELMO_TEST_KEYRING"))
      GTEST_SKIP() << "needs a private keyring: run through the keyring_cases test (dbus-run-session, gnome-keyring)";
  }

  static void lock_keyring() {
    ASSERT_EQ(std::system("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
                          "--method org.freedesktop.Secret.Service.Lock "
                          "\"[objectpath '/org/freedesktop/secrets/aliases/default']\" >/dev/null"),
              0);
  }

  // Unlocking asks for the password; a daemon started anew with it on
  // standard input opens the same keyring from disk.
  static void unlock_keyring() {
    // The exit status is that of the daemon command, as the last one in the pipe, and the pause
    // follows only if it succeeded, giving the new daemon time to appear on the bus.
    ASSERT_EQ(std::system("printf zelmo-keyring | gnome-keyring-daemon --replace --daemonize --unlock "
                          "--components=secrets >/dev/null 2>&1 && sleep 1"),
              0);
    secret_service_disconnect();  // the old daemon's session is gone
  }
};

TEST_F(KeyringSettingsStore, LockedKeyringKeepsSecretsUntilUnlocked) {
  // Unlocked: the key goes to the keyring, nothing to the data folder.
  auto first = application_stores(temp_.path());
  // The rest of the test means nothing if the key went to a file, so it stops here in that case.
  ASSERT_EQ(first->protection()->home(), platform::KeyHome::SecretService);
  auto store = first->load(".settings.dat")->second;
  store->set("settings", Json{{"simklAccessToken", "simkl-secret"}, {"theme", "dark"}});
  ASSERT_TRUE(store->save());
  Json stored = read_settings_file();
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / ".settings.key"));
  std::string record;
  std::getline(std::ifstream(temp_.path() / ".settings.keyhome"), record);
  EXPECT_EQ(record, "secret-service");

  // Locked at start: the secret is kept as stored and reported locked, and a
  // save neither drops it nor makes a new key.
  lock_keyring();
  auto second = application_stores(temp_.path());
  EXPECT_EQ(second->protection(), nullptr);
  EXPECT_EQ(read_setting(*second, "simklAccessToken"), std::nullopt);
  plugin_testing::PluginHarness page;
  page.states().manage(second);
  webview::plugins::register_store_plugin(page.plugins());
  EXPECT_EQ(page.ok("plugin:store|is_encryption_available", Json::object()), false);
  auto locked_store = second->load(".settings.dat")->second;
  auto settings = locked_store->get("settings").value();
  // Compared with what the first run wrote, which shows that the sealed text passed through the
  // locked store unchanged.
  EXPECT_EQ(settings["simklAccessToken"], stored["settings"]["simklAccessToken"]);
  settings["theme"] = "light";
  locked_store->set("settings", settings);
  ASSERT_TRUE(locked_store->save());
  EXPECT_EQ(read_settings_file()["settings"]["simklAccessToken"], stored["settings"]["simklAccessToken"]);
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / ".settings.key"));

  // Unlocked again: the same store reads the secret at its next reload.
  unlock_keyring();
  // This registry started with no protection, so the reload has to look for the key again as well
  // as read the file.
  locked_store->reload();
  EXPECT_EQ(read_setting(*second, "simklAccessToken"), Json("simkl-secret"));
  // The theme saved while the keyring was locked is there beside the recovered secret, so that
  // save lost neither.
  EXPECT_EQ(read_setting(*second, "theme"), Json("light"));
  // The page was set up while the keyring was locked. Its answer changes without registering the
  // plugin again, because it asks the registry at each call.
  EXPECT_EQ(page.ok("plugin:store|is_encryption_available", Json::object()), true);
}

}  // namespace
}  // namespace zelmo::store
