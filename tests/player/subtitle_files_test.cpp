// Subtitle files handed to the player next to the stream: Jellyfin delivery
// URLs copied into the private folder first, on both engines with real mpv.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/address_rules.hpp"
#include "platform/folders.hpp"
#include "platform/fs_scope.hpp"
#include "player/mpv_core.hpp"
#include "player/mpv_sidecar.hpp"
#include "player/subtitle_files.hpp"
#include "player/video_output.hpp"
#include "support/file_text.hpp"
#include "support/log_lines.hpp"
#include "support/player_fixture.hpp"
#include "support/scoped_environment.hpp"

namespace zelmo::player::subtitle_files_test {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zelmo::testing::LoopbackHttpServer;
namespace fs = std::filesystem;

// Lines end in CR LF, so comparing a copy with this text also shows whether its line ends were
// left alone.
const std::string kSrt = "1\r\n00:00:01,000 --> 00:00:04,000\r\nHello\r\n";

// Answers both the desktop's own fetch and a player that opens the link itself. The match is on
// the exact spelling of the path, so a request whose path had been lowercased on the way would get
// the 404.
LoopbackHttpServer::Response subtitle_route(const LoopbackHttpServer::Request& request) {
  LoopbackHttpServer::Response response;
  // Cuts the query off. Without a '?' find gives npos, and substr(0, npos) is the whole target.
  std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/Videos/1/2/Subtitles/3/0/Stream.SRT" || path == "/subtitles/plain" || path == "/plain.srt") {
    response.body = kSrt;
  } else if (path == "/subtitles/stall") {
    // Meant for a caller with a short time limit; SubtitleCopy lowers its own to 2 s before asking
    // for this path.
    response.silent = true;
  } else if (path == "/subtitles/huge") {
    // 11 * 1024 * 1024 is 11534336 bytes, just over the 10485760 that the size warning names.
    response.body = std::string(11 * 1024 * 1024, 'a');
  } else {
    // /subtitles/missing and the like need no entry of their own: whatever is not listed above
    // ends here.
    response.status = 404;
    response.reason = "Not Found";
  }
  return response;
}

// Binary mode keeps CR LF as stored, which the comparisons with kSrt depend on. A file that cannot
// be opened reads as an empty string, so a missing copy shows up as a failed comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs each test against a real player, with the engine's name as the parameter. The fixture's
// server_ delivers the stream and subtitles_ the subtitle files, so the requests counted on
// subtitles_ are never those for the stream.
class SubtitleFiles : public zelmo::testing::PlayerFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    // Set before the player is set up, so that the private folder of the copies lies inside this
    // test's temporary folder. private_folder() rebuilds the same path and has to change along
    // with it.
    setenv("XDG_RUNTIME_DIR", (folder_.path() / "run").c_str(), 1);
    fs::create_directories(folder_.path() / "run");
    set_up_player(GetParam());
    // A fatal assertion inside set_up_player() returns only from that function, so SetUp has to
    // look for the failure itself before it goes on.
    if (HasFatalFailure()) return;
    set_settings({{"playerEngine", GetParam()}, {"allowLanSources", true}});
    if (GetParam() == "LibMpv") {
      harness_.states.manage(std::make_shared<MpvCoreState>());
      // The template argument registers the null output under the VideoOutput type, not under its
      // own class.
      harness_.states.manage<VideoOutput>(std::make_shared<NullVideoOutput>());
    } else {
      harness_.states.manage(std::make_shared<SidecarState>());
    }
  }

  // Starts the engine and loads the stream, because a subtitle track needs a loaded file to belong
  // to. An ASSERT that fails here ends play() only; the test that called it goes on.
  void play() {
    auto started = call("init_mpv", {{"args", Json::array({"--vo=null", "--ao=null"})}});
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(call("mpv_load", {{"url", server_.url("/ten.ts")}}));
    // The load command can answer before the file is open, so the event is what tells that tracks
    // can be added.
    ASSERT_TRUE(log_.wait_for("mpv-file-loaded", 15s));
  }

  // Gives the path or URL the command says it handed to the player: the private copy for a
  // delivery URL, otherwise the argument itself. A failure is recorded without ending the test,
  // and the result is then empty. Calls that are meant to be refused go through call() directly.
  std::string add(Json args) {
    auto added = call("mpv_add_subtitle", std::move(args));
    EXPECT_TRUE(added) << added.error();
    return added && added->is_string() ? added->get<std::string>() : std::string();
  }

  // Asks the player for its tracks anew on each call and compares the external file name exactly,
  // so the argument must be the string the player was given, not the URL a copy was made from. The
  // result is null when no track matches, and also when the list could not be read.
  Json external_track(const std::string& path) {
    auto tracks = call("mpv_get_track_list", Json::object());
    if (tracks && tracks->is_array())
      for (const auto& track : *tracks)
        if (track.value("external", false) && track.value("external-filename", "") == path) return track;
    return nullptr;
  }

  // Only names the folder. Whether it exists is itself checked: a subtitle that is passed on as it
  // is must not create it.
  fs::path private_folder() const { return folder_.path() / "run" / "com.vantrel.player" / "jellyfin-subs"; }

  LoopbackHttpServer subtitles_{subtitle_route};
};

// Follows one copy through its whole life: fetched, stored under a private name, added as a track
// with title and language, then deleted together with that track.
TEST_P(SubtitleFiles, ADeliveryUrlIsPlayedFromAPrivateCopyAndItsFileGoesWithTheTrack) {
  play();
  // The scheme and path in capitals still count; the api_key stays out of the log.
  zelmo::testing::LogLines lines;
  std::string url = subtitles_.url("/Videos/1/2/Subtitles/3/0/Stream.SRT?api_key=secret1");
  // Replaces the first four characters, "http", and leaves the rest as the server gave it. The
  // path keeps its capitals because subtitle_route compares it exactly.
  url.replace(0, 4, "HTTP");
  std::string path = add({{"filePath", url}, {"title", "English"}, {"lang", "eng"}});
  EXPECT_EQ(fs::path(path).parent_path(), private_folder());
  // The process id in the name tells the copies of one running instance from those of another.
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("jf-" + std::to_string(getpid()) + "-"));
  // The URL ends in ".SRT" before its query; the copy gets the extension in lower case.
  EXPECT_TRUE(path.ends_with(".srt")) << path;
  EXPECT_EQ(read_file(path), kSrt);
  // The mode is masked with 0777 to drop the file type bits. 0700 means that neither the group nor
  // others can list or enter the folder.
  struct stat info {};
  ASSERT_EQ(::stat(private_folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  Json track = external_track(path);
  ASSERT_TRUE(track.is_object());
  EXPECT_EQ(track.value("title", ""), "English");
  EXPECT_EQ(track.value("lang", ""), "eng");

  // Removal takes the path that add() returned, not the URL. The file and the track are checked
  // separately, since either could be left behind without the other.
  auto removed = call("mpv_remove_subtitle", {{"filePath", path}});
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_TRUE(removed->is_null());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(external_track(path).is_null());
  // A path never added: nothing happens.
  EXPECT_EQ(*call("mpv_remove_subtitle", {{"filePath", "/nowhere/jf-1.srt"}}), nullptr);
}

// Covers what is not copied: a plain URL is passed through, a local file is passed through only
// once picked, and the rest is refused.
TEST_P(SubtitleFiles, OtherUrlsAndLocalFilesGoToThePlayerAsTheyAre) {
  play();
  // "/plain.srt" has no subtitles folder in its path, so it is no delivery URL, even with an
  // api_key in the query.
  const std::string other = subtitles_.url("/plain.srt?api_key=x");
  EXPECT_EQ(add({{"filePath", other}, {"flag", "cached"}}), other);
  EXPECT_TRUE(external_track(other).is_object());
  // The private folder comes into being with the first copy, so its absence shows that nothing was
  // copied.
  EXPECT_FALSE(fs::exists(private_folder()));
  // The folder's name resembles that of a copy folder on purpose. Removing the track deletes only
  // the player's own copies, and a loose match on the name would delete the user's file here.
  const fs::path own = folder_.path() / "zelmo-jellyfin-subs-old" / "a.srt";
  fs::create_directories(own.parent_path());
  std::ofstream(own) << kSrt;
  // The user's own file, once picked in the dialog.
  platform::add_picked_path(own);
  EXPECT_EQ(add({{"filePath", own.string()}, {"title", "   "}, {"lang", "eng"}}), own.string());
  // A title of spaces is no title, and then no language either.
  Json track = external_track(own.string());
  ASSERT_TRUE(track.is_object());
  EXPECT_FALSE(track.contains("lang") && track["lang"].is_string()) << track.dump();
  EXPECT_FALSE(track.contains("title") && track["title"] == "   ") << track.dump();
  // Removing the user's own file's track keeps the file.
  ASSERT_TRUE(call("mpv_remove_subtitle", {{"filePath", own.string()}}));
  EXPECT_TRUE(external_track(own.string()).is_null());
  EXPECT_TRUE(fs::exists(own));
  // Nothing else local reaches the player: another file, a folder named as a subtitle, a relative path, mpv's
  // own sources.
  const fs::path notes = folder_.path() / "notes.txt";
  std::ofstream(notes) << kSrt;
  const fs::path folder_named_srt = folder_.path() / "dir.srt";
  fs::create_directories(folder_named_srt);
  // Some of these exist and some do not: notes.txt holds valid subtitle text under another
  // extension, dir.srt is a folder, and missing.srt was never created.
  for (const std::string refused : {notes.string(), folder_named_srt.string(), std::string("a.srt"),
                                    std::string("edl://") + own.string(), std::string("lavfi://sine"),
                                    (folder_.path() / "missing.srt").string()}) {
    auto answer = call("mpv_add_subtitle", {{"filePath", refused}});
    ASSERT_FALSE(answer) << refused;
    EXPECT_TRUE(external_track(refused).is_null()) << refused;
  }
  // A delivery URL the server refuses reaches the player itself, which refuses it too.
  auto missing = call("mpv_add_subtitle", {{"filePath", subtitles_.url("/subtitles/missing")}});
  // The copy fails with a 404 and the URL is then handed over unchanged. The player gets the same
  // 404, so the command fails in the end.
  ASSERT_FALSE(missing);
  // Only the engine inside the process is held to this wording: mpv's error codes are negative
  // numbers, hence the minus sign.
  if (GetParam() == "LibMpv") {
    EXPECT_TRUE(missing.error().starts_with("sub-add error: -")) << missing.error();
  }
}

// A file of this computer is read as a subtitle only when the user picked it
// or it is one of the subtitle cache; any other, however named, stays out.
TEST_P(SubtitleFiles, OnlyAPickedOrCachedFileIsRead) {
  // Must stand before app_data_folder() is asked below, so that the subtitle cache lies in the
  // temporary folder. The object has to live until the end of the test.
  zelmo::testing::ScopedEnvironment data_home{{"XDG_DATA_HOME", (folder_.path() / "data").string()}};
  play();
  const fs::path elsewhere = folder_.path() / "notes" / "diary.srt";
  fs::create_directories(elsewhere.parent_path());
  std::ofstream(elsewhere) << kSrt;
  const fs::path data = platform::app_data_folder().value();
  const fs::path cached = data / "subtitles" / "subtitle-00000000000001.srt";
  fs::create_directories(cached.parent_path());
  std::ofstream(cached) << kSrt;
  // A link in the cache leads out: refused, as is a path that climbs out of it.
  const fs::path link = data / "subtitles" / "link.srt";
  // The link has an accepted extension and lies directly in the cache; only resolving it shows
  // that it leads to diary.srt outside.
  fs::create_symlink(elsewhere, link);
  // The third path leads back to the cached file itself, which is accepted below under its plain
  // path. So a ".." is refused for being there, wherever it leads.
  for (const std::string refused : {elsewhere.string(), link.string(),
                                    (data / "subtitles" / ".." / "subtitles" / cached.filename()).string(),
                                    (data / "subtitles" / ".." / ".." / "notes" / "diary.srt").string()}) {
    auto answer = call("mpv_add_subtitle", {{"filePath", refused}});
    ASSERT_FALSE(answer) << refused;
    EXPECT_TRUE(answer.error().starts_with("Refusing subtitle: not a subtitle file picked in the dialog")) << answer.error();
    EXPECT_TRUE(external_track(refused).is_null()) << refused;
  }
  EXPECT_EQ(add({{"filePath", cached.string()}}), cached.string());
  EXPECT_TRUE(external_track(cached.string()).is_object());
  // Picked in the dialog: read, and a folder picked admits its files.
  platform::add_picked_path(elsewhere.parent_path());
  // The same file was refused above. What changed in between is that its parent folder was picked.
  EXPECT_EQ(add({{"filePath", elsewhere.string()}}), elsewhere.string());
  EXPECT_TRUE(external_track(elsewhere.string()).is_object());
}

// A subtitle link is judged as a stream is, before the desktop's own copy is
// fetched, and a copy the address rules refused is never handed to the
// player to fetch itself.
TEST_P(SubtitleFiles, ALinkTheAddressRulesRefuseIsNeitherFetchedNorHandedOver) {
  play();
  LoopbackHttpServer own{subtitle_route};
  std::string own_port = own.url("/").substr(std::string("http://127.0.0.1:").size());
  own_port.pop_back();
  // Holds `own` by reference, so `own` has to be declared first and outlive this server. The
  // redirect leads from an allowed port to a forbidden one.
  LoopbackHttpServer redirecting{[&](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response response;
    response.status = 302;
    response.reason = "Found";
    response.headers = {{"Location", own.url("/subtitles/plain")}};
    return response;
  }};
  // Only the port of `own` is registered. The redirecting server and subtitles_ share its address
  // but not its port, so they can still be reached.
  auto own_ports = std::make_shared<platform::OwnListeningPorts>();
  own_ports->add(static_cast<std::uint16_t>(std::stoi(own_port)));
  harness_.states.manage(own_ports);
  struct Case {
    std::string link;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {own.url("/subtitles/plain"), "is the desktop's own service"},
      {"http://2130706433:" + own_port + "/plain.srt", "is the desktop's own service"},
      {"http://[::ffff:127.0.0.1]:" + own_port + "/subtitles/plain", "is the desktop's own service"},
      {redirecting.url("/subtitles/moved"), "is the desktop's own service"},
  };
  for (const auto& [link, reason] : cases) {
    auto answer = call("mpv_add_subtitle", {{"filePath", link}});
    ASSERT_FALSE(answer) << link;
    EXPECT_NE(answer.error().find(reason), std::string::npos) << link << ": " << answer.error();
    EXPECT_TRUE(external_track(link).is_null()) << link;
  }
  // No request at all may arrive here, neither from the copy nor from the player. The redirecting
  // server sees exactly one, from the copy; a second would mean that the player had been given the
  // link after all.
  EXPECT_TRUE(own.requests().empty());
  EXPECT_EQ(redirecting.requests().size(), 1u);
  // With local sources off, the fake server of this test is out of reach too.
  set_settings({{"playerEngine", GetParam()}, {"allowLanSources", false}});
  // The first link would go to the player as it is and the second would be copied; both ways must
  // be stopped by the setting.
  for (const std::string link : {subtitles_.url("/plain.srt"), subtitles_.url("/subtitles/plain")}) {
    auto answer = call("mpv_add_subtitle", {{"filePath", link}});
    ASSERT_FALSE(answer) << link;
    EXPECT_NE(answer.error().find("is a local address"), std::string::npos) << answer.error();
  }
  // Holds for the whole test, since none of the earlier cases points at this server.
  EXPECT_TRUE(subtitles_.requests().empty());
}

// play() is left out on purpose: the copy needs only the network and the private folder, and the
// command answers with the path even though no track can be made yet.
TEST_P(SubtitleFiles, TheCopyIsMadeEvenBeforeThePlayerRuns) {
  if (GetParam() != "LibMpv") GTEST_SKIP() << "the external engine starts mpv for any command";
  const std::string url = subtitles_.url("/subtitles/plain");
  std::string path = add({{"filePath", url}});
  EXPECT_EQ(fs::path(path).parent_path(), private_folder());
  EXPECT_EQ(read_file(path), kSrt);
  // Without a player there is no track to take away, so the copy stays for the sweep.
  EXPECT_EQ(*call("mpv_remove_subtitle", {{"filePath", path}}), nullptr);
}

// Each string reaches the tests as GetParam(). It is both the stored playerEngine value and what
// SetUp compares to choose the engine's state.
INSTANTIATE_TEST_SUITE_P(BothEngines, SubtitleFiles, ::testing::Values("LibMpv", "sidecar"));

// The copy itself, without a player.
class SubtitleCopy : public ::testing::Test {
 protected:
  // The folder is only named here, not created. Tests that put something into it beforehand call
  // prepare_private_folder() first.
  void SetUp() override {
    where_.folder = folder_.path() / "run" / "jellyfin-subs";
    where_.owner = ::getuid();
  }
  // Local addresses are allowed because server_ listens on loopback. The network is built on
  // http_, a member that lives as long as the test.
  net::Network network() {
    return net::network_on(http_, {}, platform::AddressPolicy{.allow_local_network = true});
  }

  zelmo::testing::TempFolder folder_;
  platform::HttpClient http_;
  LoopbackHttpServer server_{subtitle_route};
  SubtitleDownload where_;
};

// Whatever goes wrong, the function gives the URL back unchanged instead of an error, so the
// caller can still offer it to the player.
TEST_F(SubtitleCopy, ARefusalAStallOrAnOversizedBodyLeavesTheUrl) {
  zelmo::testing::LogLines lines;
  where_.limit = 2s;  // the command's limit is 30 s; a shorter one keeps the test quick
  for (const char* path : {"/subtitles/missing?api_key=secret2", "/subtitles/stall?api_key=secret2",
                           "/subtitles/huge?api_key=secret2"}) {
    const std::string url = server_.url(path);
    EXPECT_EQ(download_subtitle_to_temp(network(), url, where_), url);
  }
  EXPECT_TRUE(lines.has(base::LogLevel::warn, "HTTP 404"));
  EXPECT_TRUE(lines.has(base::LogLevel::warn, "larger than 10485760 bytes"));
  // Each of the three URLs carried this key, so it would show if any warning quoted the query.
  EXPECT_FALSE(lines.has(base::LogLevel::warn, "secret2"));
  // Three failed fetches have not even created the folder: it is prepared only for a body worth
  // storing.
  EXPECT_FALSE(fs::exists(where_.folder));
  // Only http and https are fetched.
  EXPECT_EQ(download_subtitle_to_temp(network(), "ftp://127.0.0.1/subtitles/a.srt", where_),
            "ftp://127.0.0.1/subtitles/a.srt");
}

TEST_F(SubtitleCopy, AHostOnlyUrlGetsVttAndOtherExtensionsFollowTheirRules) {
  // The extension comes from the path without query or fragment, in lower case. The third URL has
  // dots only in its host, and ".org" must not be taken for an extension. One letter, nine letters
  // and a name with a hyphen are no extensions either, and all of these fall back to ".vtt".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://h/Videos/1/Subtitles/3/Stream.SRT?api_key=x", ".srt"},
      {"https://h/subtitles/a.ass#x", ".ass"},
      {"https://sub.example.org/subtitles/", ".vtt"},
      {"https://h/subtitles/a.subtitles", ".vtt"},
      {"https://h/subtitles/a.s", ".vtt"},
      {"https://h/subtitles/a.s-t", ".vtt"},
  };
  for (const auto& [url, extension] : cases) EXPECT_EQ(subtitle_extension(url), extension) << url;
  // The same fallback on a real download: "/subtitles/plain" has no dot, so the copy is named .vtt
  // although its text is SRT.
  std::string copied = download_subtitle_to_temp(network(), server_.url("/subtitles/plain"), where_).value();
  EXPECT_TRUE(copied.ends_with(".vtt")) << copied;
  // Two things are needed: a subtitles folder in the path, which the first lacks, and an http or
  // https scheme, which the second lacks.
  EXPECT_FALSE(is_subtitle_delivery_url("http://h/Videos/1/Stream.srt"));
  EXPECT_FALSE(is_subtitle_delivery_url("/home/u/subtitles/a.srt"));
}

// The same URL gives the same name within a process, so a repeated download lands on the same
// file. URLs that differ only in case must not share a name, as a server may hold two files there.
TEST_F(SubtitleCopy, TheNameFollowsTheUrlExactlyAsGiven) {
  const std::string prefix = "jf-" + std::to_string(getpid()) + "-";
  const std::string upper = downloaded_subtitle_name("http://h/subtitles/A", ".srt");
  EXPECT_TRUE(upper.starts_with(prefix) && upper.ends_with(".srt")) << upper;
  EXPECT_EQ(upper, downloaded_subtitle_name("http://h/subtitles/A", ".srt"));
  EXPECT_NE(upper, downloaded_subtitle_name("http://h/subtitles/a", ".srt"));
}

TEST_F(SubtitleCopy, WebVttIsCleanedAndOtherTextsKeptAsTheyAre) {
  // Has a byte order mark, CR LF line ends, two region definitions in the header, a region setting
  // on the cue and, after the cue has begun, a spoken line that starts with "region:".
  const std::string vtt =
      "\xEF\xBB\xBFWEBVTT\r\nRegion: id=fred width=40%\r\n  region: id=bill\r\n\r\n"
      "00:00:01.000 --> 00:00:04.000 region:fred align:left\r\nHi\r\nregion: kept\r\n";
  // The mark, the definitions and "region:fred" go, CR LF becomes LF and the text ends in an empty
  // line. "align:left" stays, and so does "region: kept", because definitions are dropped only in
  // the header.
  EXPECT_EQ(process_downloaded_subtitle(vtt),
            "WEBVTT\n\n00:00:01.000 --> 00:00:04.000 align:left\nHi\nregion: kept\n\n");
  // Text without the WEBVTT signature loses only the mark; its CR LF line ends stay.
  EXPECT_EQ(process_downloaded_subtitle("\xEF\xBB\xBF" + kSrt), kSrt);
  // 0xE9 followed by 't' is not valid UTF-8. Such a text is returned byte for byte, with its
  // Region line, although it begins with WEBVTT.
  const std::string latin = "WEBVTT\r\nRegion: \xE9t\xE9\r\n";
  EXPECT_EQ(process_downloaded_subtitle(latin), latin);
}

TEST_F(SubtitleCopy, ALinkAtThePredictedNameIsReplacedNotFollowed) {
  // The folder has to exist before the link can be planted in it.
  ASSERT_TRUE(prepare_private_folder(where_.folder, where_.owner));
  const std::string url = server_.url("/subtitles/plain");
  const fs::path victim = folder_.path() / "victim.txt";
  std::ofstream(victim) << "keep";
  // The name can be worked out from the URL and the extension, so a file or link may already be
  // there. Writing through this link would replace the "keep" in victim.txt.
  fs::create_symlink(victim, where_.folder / downloaded_subtitle_name(url, ".vtt"));
  std::string copied = download_subtitle_to_temp(network(), url, where_).value();
  EXPECT_EQ(copied, (where_.folder / downloaded_subtitle_name(url, ".vtt")).string());
  EXPECT_FALSE(fs::is_symlink(copied));
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(read_file(copied), kSrt);
}

// The answer decides whether removing a track also deletes its file. None of the jf- files exists
// here: the folder and the name are enough to decide.
TEST_F(SubtitleCopy, OnlyCopiesInTheOwnFolderCountAsOurs) {
  ASSERT_TRUE(prepare_private_folder(where_.folder, where_.owner));
  const fs::path look_alike = folder_.path() / "zelmo-jellyfin-subs-old";
  fs::create_directories(look_alike);
  fs::create_symlink(where_.folder, folder_.path() / "via-link");
  EXPECT_TRUE(is_downloaded_subtitle((where_.folder / "jf-1-ab.srt").string(), where_.folder));
  // Reaches the real folder through a link, so the folders are compared after resolving them and
  // not as text.
  EXPECT_TRUE(is_downloaded_subtitle((folder_.path() / "via-link" / "jf-1-ab.srt").string(), where_.folder));
  EXPECT_FALSE(is_downloaded_subtitle((where_.folder / "a.srt").string(), where_.folder));
  EXPECT_FALSE(is_downloaded_subtitle((look_alike / "jf-1-ab.srt").string(), where_.folder));
  EXPECT_FALSE(is_downloaded_subtitle("jf-1-ab.srt", where_.folder));
}

TEST_F(SubtitleCopy, FilesOlderThanADayAreSwept) {
  ASSERT_TRUE(prepare_private_folder(where_.folder, where_.owner));
  const fs::path old_file = where_.folder / "jf-1-old.srt";
  const fs::path young = where_.folder / "jf-1-young.srt";
  std::ofstream(old_file) << "x";
  std::ofstream(young) << "x";
  const fs::path target = folder_.path() / "elsewhere.srt";
  std::ofstream(target) << "x";
  fs::create_symlink(target, where_.folder / "jf-1-link.srt");
  // Sets access and modification time to `seconds` ago. AT_SYMLINK_NOFOLLOW makes it change a
  // link's own times instead of those of its target.
  auto age = [](const fs::path& file, std::time_t seconds) {
    struct timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  // One minute to either side of the limit: 86460 seconds is swept, 86340 is kept.
  age(old_file, 86400 + 60);
  age(young, 86400 - 60);
  // Link and target are both well past a day old, so their age cannot be what saves them; the
  // sweep leaves links alone and does not reach through them.
  age(where_.folder / "jf-1-link.srt", 90000);
  age(target, 90000);
  // The sweep runs as part of a download. Finding the folder at position 0 shows that a copy was
  // really made, since a failed one would give the URL back.
  ASSERT_EQ(download_subtitle_to_temp(network(), server_.url("/subtitles/plain"), where_)->find(where_.folder.string()),
            0u);
  EXPECT_FALSE(fs::exists(old_file));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::is_symlink(where_.folder / "jf-1-link.srt"));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(SubtitleCopy, AFolderOfAnotherUserOrOpenToOthersIsRefused) {
  zelmo::testing::LogLines lines;
  const std::string url = server_.url("/subtitles/plain?api_key=secret3");
  fs::create_directories(where_.folder);
  // Set explicitly so that the umask has no say. With both folders at 0700, the owner is the only
  // thing left to object to.
  fs::permissions(where_.folder.parent_path(), fs::perms::owner_all);
  fs::permissions(where_.folder, fs::perms::owner_all);
  where_.owner = ::getuid() + 1;  // the folder is this process's, not the trusted user's
  EXPECT_EQ(download_subtitle_to_temp(network(), url, where_), url);
  EXPECT_TRUE(lines.has(base::LogLevel::warn, "belongs to another user"));
  EXPECT_FALSE(lines.has(base::LogLevel::warn, "secret3"));
  where_.owner = ::getuid();
  // Mode 0701: a single bit for others, and only the one to pass through, is enough for a refusal.
  fs::permissions(where_.folder, fs::perms::owner_all | fs::perms::others_exec);
  EXPECT_EQ(download_subtitle_to_temp(network(), url, where_), url);
  fs::permissions(where_.folder, fs::perms::owner_all);
  // The same folder and URL work once the mode is back at 0700, so the refusal above came from
  // that bit alone.
  EXPECT_NE(download_subtitle_to_temp(network(), url, where_), url);
}

}  // namespace zelmo::player::subtitle_files_test
