// Where `download_media` writes, through the command as the page calls it: a
// path out of the download folder is refused before anything is fetched or
// made, a link or a file already in the folder is never written through or
// over (the name gets the next number), names are cleaned, and a resume
// finds the file its download was given. The media comes from a server on
// 127.0.0.1.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include "base/utf8.hpp"
#include "downloads/download_commands.hpp"
#include "downloads/download_files.hpp"
#include "downloads/download_manager.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::downloads {
namespace download_files_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using zelmo::testing::read_text;

// The test server answers each request with these bytes whatever path is asked, so a file holding
// them came from a download, while the files the tests plant hold other texts.
constexpr std::string_view kBody = "media bytes from the server";

// The final events of the downloads, by id, each taken once.
class Finals : public commands::EventSink {
 public:
  // Any status other than "downloading" counts as an end and is stored under its id; a second end
  // of the same id replaces one not yet taken. The lock is released before the notify, so a woken
  // waiter can take the mutex at once.
  void deliver(const std::string& event, const commands::Json& payload) override {
    if (event != kDownloadEvent || payload["status"] == "downloading") return;
    {
      std::lock_guard lock(mutex_);
      finals_[payload["id"].get<std::string>()] = payload;
    }
    changed_.notify_all();
  }
  // The predicate looks in the map, so an end that arrived before the call is found without
  // waiting; after 30 s without one the answer is empty. Erasing the entry matters for the resume
  // test, which waits for a second end under the same id and would otherwise be handed the first
  // again.
  std::optional<Json> take(const std::string& id) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 30s, [&] { return finals_.contains(id); })) return std::nullopt;
    Json found = std::move(finals_[id]);
    finals_.erase(id);
    return found;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Json> finals_;
};

// Every entry below `folder`, links as "name -> target", with file contents.
std::set<std::string> tree_of(const fs::path& folder) {
  std::set<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), folder).string();
    // The link test has to come first: is_regular_file() follows links, so a link to a file would
    // otherwise be listed as that file's contents. The iterator does not descend into linked
    // folders by default, so what lies behind a link stays out of the set.
    if (it->is_symlink())
      entries.insert(name + " -> " + fs::read_symlink(it->path()).string());
    else if (it->is_regular_file())
      entries.insert(name + " = " + read_text(it->path()));
    else
      entries.insert(name + "/");
  }
  return entries;
}

class DownloadFilesTest : public ::testing::Test {
 protected:
  // The download folder sits one level below the temporary home, which leaves room beside it for
  // files that a stray write would change or create. The sink is attached and listening before a
  // test can start a download, so no end is missed.
  void SetUp() override {
    fs::create_directory(downloads_);
    std::ofstream(home_.path() / ".bashrc") << "the user's own";
    DownloadCommandOptions options;
    options.setup = [](const commands::AppHandle& app) {
      DownloadTaskSetup task{DownloadSetup::of_app(app), PostProcessLimits{}};
      task.transfer.network.addresses.allow_local_network = true;
      // The finder answers nothing, so these tests do not depend on an installed yt-dlp.
      task.transfer.find_ytdlp = [] { return std::optional<fs::path>(); };
      return task;
    };
    options.folder = [this](const commands::AppHandle&) { return std::expected<fs::path, std::string>(downloads_); };
    register_download_commands(harness_.table, options);
    auto id = harness_.events.attach("main", finals_);
    ASSERT_TRUE(harness_.events.listen(id, std::string(kDownloadEvent)).has_value());
  }

  // Answers what the command returned: the chosen path as a JSON string, or the error. Keys in
  // `extra` replace those of the base request, which is how a test adds "resume".
  commands::CommandResult start(const std::string& id, const std::string& save_path, Json extra = Json::object()) {
    Json request = {{"id", id}, {"title", "Film"}, {"url", server_.url("/media/" + id)}, {"save_path", save_path}};
    request.update(extra);
    return harness_.call("download_media", {{"request", request}});
  }

  // Starts a download, waits for it to complete and answers the file it wrote.
  fs::path download(const std::string& id, const std::string& save_path) {
    auto answer = start(id, save_path);
    EXPECT_TRUE(answer && answer->is_string()) << save_path << ": " << (answer ? answer->dump() : answer.error());
    // ASSERT macros need a function returning void, so a failed start is reported by the EXPECT
    // above and ends here with an empty path, without waiting 30 s for an end that cannot come.
    if (!answer || !answer->is_string()) return {};
    auto end = finals_->take(id);
    EXPECT_TRUE(end && (*end)["status"] == "completed") << save_path << ": " << (end ? end->dump() : "no end");
    if (end) {
      // The path answered at the start and the one in the final event must agree, since the page
      // learns of the file from both.
      EXPECT_EQ((*end)["file_path"], *answer);
    }
    return fs::path(answer->get<std::string>());
  }

  zelmo::testing::LoopbackHttpServer server_{[](const zelmo::testing::LoopbackHttpServer::Request&) {
    zelmo::testing::LoopbackHttpServer::Response response;
    response.body = std::string(kBody);
    return response;
  }};
  zelmo::testing::TempFolder home_;
  // Built from home_, so it must stay declared after it. The harness comes later still and is
  // therefore destroyed first, while the folder and the server its downloads use are still there.
  const fs::path downloads_ = home_.path() / "Downloads";
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<Finals> finals_ = std::make_shared<Finals>();
};

TEST_F(DownloadFilesTest, APathOutOfTheDownloadFolderIsRefusedBeforeAnythingIsFetchedOrMade) {
  const std::string home = home_.path().string();
  // The paths fail in different ways: absolute ones outside the folder, ones that climb out
  // through "..", one with no file name ("Movies/") and an empty one. The "-other" path begins
  // with the same characters as the download folder, so a plain string prefix check would accept
  // it.
  const std::string refused[] = {
      home + "/.bashrc",
      home + "/x.mp4",
      home + "/.config/autostart/Evil.desktop",
      downloads_.string() + "/../.bashrc",
      downloads_.string() + "-other/Film.mp4",
      "/etc/Film.mp4",
      "../.bashrc",
      "Movies/../../Film.mp4",
      "Movies/",
      "",
  };
  // The snapshot holds file contents and link targets as well as names, so the later comparison
  // catches a changed .bashrc as much as a new file or folder.
  const auto before = tree_of(home_.path());
  for (const std::string& path : refused)
    EXPECT_EQ(start("out", path), std::unexpected(std::string(kRefusedDownloadPath) + path)) << path;
  EXPECT_EQ(tree_of(home_.path()), before);
  EXPECT_TRUE(server_.requests().empty()) << "nothing was fetched";
}

TEST_F(DownloadFilesTest, ALinkOrAFileAlreadyInTheFolderIsNeverWrittenThroughOrOver) {
  std::ofstream(downloads_ / "Film.mp4") << "the user's film";
  std::ofstream(home_.path() / "outside.mp4") << "outside";
  fs::create_symlink(home_.path() / "outside.mp4", downloads_ / "Clip.mp4");
  // This link dangles: its target, seen from the download folder, is made-outside.mp4 in the home
  // folder and does not exist. A check that follows links would call the name free, and opening it
  // for writing would create the file outside.
  fs::create_symlink("../made-outside.mp4", downloads_ / "Gone.mp4");
  fs::create_symlink(home_.path() / ".bashrc", downloads_ / "Show.mp4.part");
  struct Case {
    std::string asked, written;
  };
  // The order counts: the last case asks for Film.mp4 again and gets " (3)" because the first case
  // already took " (2)".
  const Case cases[] = {
      {"Film.mp4", "Film (2).mp4"},
      {(downloads_ / "Clip.mp4").string(), "Clip (2).mp4"},
      {"Gone.mp4", "Gone (2).mp4"},
      {"Show.mp4", "Show (2).mp4"},  // a companion of the name is taken
      {"Film.mp4", "Film (3).mp4"},  // this run gave out " (2)" already
  };
  int number = 0;
  for (const Case& c : cases) {
    // A fresh id for each case ("taken1", "taken2" and so on) keeps one download's end from being
    // taken for another's.
    const fs::path file = download("taken" + std::to_string(++number), c.asked);
    EXPECT_EQ(file, downloads_ / c.written) << c.asked;
    EXPECT_EQ(read_text(file), kBody) << c.asked;
  }
  EXPECT_EQ(read_text(downloads_ / "Film.mp4"), "the user's film");
  EXPECT_EQ(read_text(home_.path() / "outside.mp4"), "outside");
  EXPECT_EQ(read_text(home_.path() / ".bashrc"), "the user's own");
  EXPECT_FALSE(fs::exists(home_.path() / "made-outside.mp4"));

  // A sub-folder planted as a link leads nowhere.
  fs::create_directory(home_.path() / "elsewhere");
  fs::create_symlink(home_.path() / "elsewhere", downloads_ / "Series");
  // The refusal names the link itself, not the full path asked, and comes before the "Show" folder
  // is made behind it.
  auto answer = start("linked-folder", "Series/Show/Episode.ts");
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Refused to save a download in " + (downloads_ / "Series").string()))
      << answer.error();
  EXPECT_TRUE(fs::is_empty(home_.path() / "elsewhere"));
}

TEST_F(DownloadFilesTest, NamesAndSubFoldersAreCleanedInsideTheFolder) {
  struct Case {
    std::string asked, written;
  };
  // Leading dots become underscores one by one, in folder names too. Control characters and
  // backslashes become one underscore each, and the two bytes C2 9B are one character, so they
  // give a single one. An ending such as ".desktop" is kept but followed by ".mp4", while ".MP4"
  // passes with its case unchanged. The split literals stop a hex escape from swallowing the next
  // letter.
  const Case cases[] = {
      {".bashrc", "_bashrc.mp4"},
      {"Evil.desktop", "Evil.desktop.mp4"},
      {"..hidden.mkv", "__hidden.mkv"},
      {"a\x01" "b\x7f\nc\\d.MP4", "a_b__c_d.MP4"},
      {"x\xC2\x9B" "y.ts", "x_y.ts"},
      {" \t Padded.mp4 ", "Padded.mp4"},
      {"Series/.config/autostart/Show.mp4", "Series/_config/autostart/Show.mp4"},
      {downloads_.string() + "/Movies/./A\x1b[2Jb.mp4", "Movies/A_[2Jb.mp4"},
  };
  int number = 0;
  for (const Case& c : cases) {
    const fs::path file = download("clean" + std::to_string(++number), c.asked);
    EXPECT_EQ(file, downloads_ / c.written) << c.asked;
    EXPECT_EQ(read_text(file), kBody);
  }
  EXPECT_FALSE(fs::exists(home_.path() / ".config")) << "nothing outside the download folder";

  // Each é takes two bytes, so the stem alone is 600 bytes long.
  std::string overlong;
  for (int i = 0; i < 300; ++i) overlong += "\xC3\xA9";  // é
  const fs::path file = download("long", overlong + ".mkv");
  const std::string name = file.filename().string();
  EXPECT_LE(name.size(), kMaxDownloadNameBytes);
  // The name may fall at most five bytes short of the limit, so the stem is cut no further than
  // needed and the ending survives.
  EXPECT_GT(name.size(), kMaxDownloadNameBytes - 6);
  EXPECT_TRUE(name.ends_with(".mkv"));
  EXPECT_TRUE(base::is_valid_utf8(name)) << "cut on a character boundary";
}

// Calls the naming function directly; the addresses are parsed for their ending but nothing is
// fetched from them.
TEST_F(DownloadFilesTest, TheFileNameRules) {
  struct Case {
    std::string text, url, name;
  };
  // An accepted ending in the text wins; without one, an .m3u8 address gives ".ts" and the others
  // here give ".mp4". ".mp4" alone becomes "_mp4.mp4", because its leading dot is replaced and no
  // ending is left. The explicit length 6 keeps the NUL inside "a\0b.ts", which would otherwise
  // end the string after "a".
  const Case cases[] = {
      {"Live", "http://127.0.0.1:1/live.m3u8", "Live.ts"},
      {"Live.mkv", "http://127.0.0.1:1/live.m3u8", "Live.mkv"},
      {"Film", "http://127.0.0.1:1/film", "Film.mp4"},
      {".mp4", "http://127.0.0.1:1/film", "_mp4.mp4"},
      {"...", "http://127.0.0.1:1/film", "___.mp4"},
      {"", "http://127.0.0.1:1/film", "_.mp4"},
      {"run.sh", "http://127.0.0.1:1/film", "run.sh.mp4"},
      {std::string("a\0b.ts", 6), "http://127.0.0.1:1/film", "a_b.ts"},
      {"bad\xFF" "byte.ts", "http://127.0.0.1:1/film", "bad_byte.ts"},
  };
  for (const Case& c : cases) EXPECT_EQ(download_file_name(c.text, c.url), c.name) << c.text;
}

TEST_F(DownloadFilesTest, AResumeFindsItsOwnFileAndOnlyThat) {
  std::ofstream(downloads_ / "Film.mp4") << "the user's film";
  const fs::path first = download("resumed", "Film.mp4");
  EXPECT_EQ(first, downloads_ / "Film (2).mp4");
  // The same id resumed: its own file, whatever path is asked now.
  EXPECT_EQ(start("resumed", "Other.mp4", {{"resume", true}}), commands::AnswerJson(first.string()));
  // Taking the end here makes sure the resumed download is over before the next one starts.
  ASSERT_TRUE(finals_->take("resumed"));
  // A resume of a download this run never placed gets a fresh name.
  EXPECT_EQ(start("stranger", "Film.mp4", {{"resume", true}}),
            commands::AnswerJson((downloads_ / "Film (3).mp4").string()));
  ASSERT_TRUE(finals_->take("stranger"));
  EXPECT_EQ(read_text(downloads_ / "Film.mp4"), "the user's film");
}

// What a download placed stays deletable after a restart, through the record
// in the data folder; nothing else is, and a deleted file leaves the record.
TEST(DownloadRecord, AFilePlacedInAnEarlierRunCanBeDeletedAndNothingElse) {
  zelmo::testing::TempFolder home;
  const fs::path downloads = home.path() / "Downloads";
  const fs::path record = home.path() / "share" / "com.vantrel.player" / "downloaded_files.list";
  // Just the download folder is made here; the folders above the record are left to DownloadFiles.
  fs::create_directories(downloads);
  std::ofstream(downloads / "Mine.mp4") << "the user's own";
  std::ofstream(home.path() / "outside.mp4") << "outside";

  fs::path film, linked;
  {
    // The inner scope ends this object before the next one is built on the same record, so what
    // the second run knows can come only from the file.
    DownloadFiles first_run(record);
    auto placed = first_run.place(downloads, {.id = "a", .url = "http://127.0.0.1:1/a", .save_path = "Film.mp4"});
    auto other = first_run.place(downloads, {.id = "b", .url = "http://127.0.0.1:1/b", .save_path = "Clip.mp4"});
    ASSERT_TRUE(placed && other);
    film = *placed;
    linked = *other;
  }
  std::ofstream(film) << "downloaded";
  std::ofstream(film.string() + ".part") << "downloaded";
  // Swapped for a link since: neither the link nor what it leads to goes.
  fs::create_symlink(home.path() / "outside.mp4", linked);

  DownloadFiles second_run(record);
  // Being in the download folder is not enough: Mine.mp4 was not placed by a download. The record
  // and the folder itself are refused as well.
  const std::string refused[] = {(downloads / "Mine.mp4").string(), (home.path() / "outside.mp4").string(),
                                 record.string(), downloads.string()};
  for (const std::string& path : refused)
    EXPECT_EQ(delete_download_file(second_run, path),
              std::unexpected("Refused to delete " + path + ": not a download file"));
  EXPECT_TRUE(delete_download_file(second_run, film.string()));
  // The answer is success although the link stays; the name still leaves the record, as the third
  // run shows.
  EXPECT_TRUE(delete_download_file(second_run, linked.string()));
  EXPECT_FALSE(fs::exists(film));
  EXPECT_FALSE(fs::exists(film.string() + ".part"));
  EXPECT_TRUE(fs::is_symlink(linked));
  EXPECT_EQ(read_text(home.path() / "outside.mp4"), "outside");
  EXPECT_EQ(read_text(downloads / "Mine.mp4"), "the user's own");

  // Deleted, the files are off the record: a later run refuses them, even
  // once the user puts a file of their own at the name.
  std::ofstream(film) << "the user's new film";
  DownloadFiles third_run(record);
  EXPECT_FALSE(delete_download_file(third_run, film.string()));
  EXPECT_FALSE(delete_download_file(third_run, linked.string()));
  EXPECT_EQ(read_text(film), "the user's new film");
  // The mask drops the file type and leaves the permission bits: owner read and write, which is
  // 0600. A missing record would fail here too.
  EXPECT_EQ((fs::status(record).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace download_files_test
}  // namespace zelmo::downloads
