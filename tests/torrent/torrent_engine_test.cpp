// The torrent engine: the file choice and the URL as pure functions, then the
// whole prepare against the fake TorrServer on 127.0.0.1 (started by the
// engine from a PATH of the test's own, or found running).

#include "torrent/torrent_engine.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http_client.hpp"
#include "support/fake_torrserver.hpp"

extern char** environ;

namespace zelmo::torrent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeTorrServerFolder;

// Forty hex digits in upper case. Tests pass this form in and expect kLowerHash back, so a step
// that forgets to lower-case the hash shows up.
constexpr std::string_view kHash = "0123456789ABCDEF0123456789ABCDEF01234567";
constexpr std::string_view kLowerHash = "0123456789abcdef0123456789abcdef01234567";

// The arguments run path, length, id. In the case tables the last number is therefore the id and
// not the size: file("Movie.MKV", 700, 4) is 700 bytes long with id 4.
TorrentFile file(std::optional<std::string> path, std::uint64_t length, std::uint64_t id) {
  return TorrentFile{std::move(path), length, id};
}

// Covers both ways of choosing. Without a file index the largest video wins and its id becomes the
// stream index. With one, the entry at that position is taken and the position itself becomes the
// index, so position 1 with id 41 gives 1. An error is recognised by the error field alone,
// because the last case succeeds with an empty name.
TEST(TorrentFileChoice, PicksTheFileAndNamesIt) {
  struct Case {
    const char* what;
    std::vector<TorrentFile> files;
    std::optional<std::uint64_t> file_index;
    std::string name;  // empty with an error
    std::uint64_t index;
    std::string error;
  };
  // In the first case the 9000-byte big.nfo is no video and drops out, then the two 700-byte
  // videos tie and sample.mkv, listed later, wins with id 9. The explicit index is 64 bits wide: 1
  // << 63 must be refused as it is, since a narrowing before the range check would turn it into 0
  // and pick the first file.
  const std::vector<Case> cases = {
      {"a tie on the largest video goes to the later entry",
       {file("Movie.MKV", 700, 4), file("sample.mkv", 700, 9), file("big.nfo", 9000, 1)}, std::nullopt,
       "sample.mkv", 9, ""},
      {"the largest video, its id as index",
       {file("a/small.mp4", 10, 0), file("a/large.webm", 20, 7), file("a/mid.avi", 15, 3)}, std::nullopt,
       "large.webm", 7, ""},
      {"only text files", {file("readme.nfo", 10, 0), file("notes.txt", 20, 1)}, std::nullopt, "", 0,
       std::string(kNoVideoFile)},
      {"no path and no name", {file(std::nullopt, 5, 2)}, 0, "video.mp4", 0, ""},
      {"the file index is the position, not the id", {file("x.txt", 1, 40), file("y.mkv", 2, 41)}, 1, "y.mkv", 1, ""},
      {"a file index past the end", {file("x.mkv", 1, 0), file("y.mkv", 2, 1)}, 2, "", 0,
       std::string(kFileIndexOutOfRange)},
      {"a file index far past the end", {file("x.mkv", 1, 0)}, std::uint64_t{1} << 63, "", 0,
       std::string(kFileIndexOutOfRange)},
      {"backslashes separate too", {file("Show\\S01\\e1.m2ts", 1, 3)}, std::nullopt, "e1.m2ts", 3, ""},
      {"a path ending in a separator", {file("folder/", 1, 0)}, 0, "", 0, ""},
  };
  for (const auto& c : cases) {
    auto chosen = choose_file(c.files, c.file_index);
    // A failed choice holds no value, so the loop has to go on here before the checks below
    // dereference it.
    if (!c.error.empty()) {
      ASSERT_FALSE(chosen.has_value()) << c.what;
      EXPECT_EQ(chosen.error(), c.error) << c.what;
      continue;
    }
    // The text streamed after an assertion is evaluated only when it fails. That makes error()
    // correct here, as it may not be called on a result that holds a value.
    ASSERT_TRUE(chosen.has_value()) << c.what << ": " << chosen.error();
    EXPECT_EQ(chosen->display_name, c.name) << c.what;
    EXPECT_EQ(chosen->index, c.index) << c.what;
  }
}

// What follows the last dot decides, so a.mp4.txt is refused, and so is a bare "mkv" that has no
// dot. The non-ASCII bytes of É in front of the extension must not disturb the comparison.
TEST(TorrentFileChoice, VideoNamesAreMatchedInAnyCase) {
  for (const char* name : {"a.mp4", "A.MKV", "x.Ts", "ÉPISODE.M2TS", "clip.WebM", "b.m4v", "c.wmv", "d.mov"})
    EXPECT_TRUE(is_video_file_name(name)) << name;
  for (const char* name : {"a.mp4.txt", "mkv", "a.mp3", "sample.nfo", ""}) EXPECT_FALSE(is_video_file_name(name)) << name;
}

TEST(TorrentStreamUrl, EncodesTheNameAndCarriesTheLowerCasedHash) {
  // É is the two UTF-8 bytes C3 89, and each byte is escaped by itself. A space becomes %20 and
  // not a plus sign, which would stay a plus in a path.
  EXPECT_EQ(percent_encode_path_segment("Épisode 01.mkv"), "%C3%89pisode%2001.mkv");
  // The slash is escaped as well, because the name has to remain one path segment; left as it is,
  // h/i would split into two.
  EXPECT_EQ(percent_encode_path_segment("a-b_c.d~e&f?g#h/i"), "a-b_c.d~e%26f%3Fg%23h%2Fi");
  // The folder part "Season 1/" is dropped from the display name, and with no index given the id 5
  // ends up as index=5 in the URL.
  auto chosen = choose_file({file("Season 1/Épisode 01.mkv", 1, 5)}, std::nullopt);
  ASSERT_TRUE(chosen.has_value());
  auto hash = normalize_info_hash(kHash);
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(stream_url("http://127.0.0.1:8090", *chosen, *hash),
            "http://127.0.0.1:8090/stream/%C3%89pisode%2001.mkv?link=" + std::string(kLowerHash) + "&index=5&play");
}

// Two forms pass, 40 hex digits or 32 base32 characters, and both come back in lower case.
TEST(TorrentInfoHash, OnlyHexOrBase32HashesAreTaken) {
  EXPECT_EQ(normalize_info_hash(kHash).value_or(""), kLowerHash);
  EXPECT_EQ(normalize_info_hash("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567").value_or(""), "abcdefghijklmnopqrstuvwxyz234567");
  // Most of these miss a valid hash by one detail: 39 or 41 digits, a g among 40 characters, the
  // digit 1 that base32 does not have, or a space as the fortieth character. The first would bring
  // its own index parameter into the stream URL if it were let through.
  for (std::string_view refused :
       {std::string_view("x&index=9#"), std::string_view("../.."), kHash.substr(0, 39),
        std::string_view("0123456789abcdef0123456789abcdef012345678"), std::string_view(""),
        std::string_view("0123456789abcdef0123456789abcdef0123456g"), std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ234561"),
        std::string_view("0123456789abcdef0123456789abcdef0123456 ")}) {
    auto checked = normalize_info_hash(refused);
    ASSERT_FALSE(checked.has_value()) << refused;
    EXPECT_EQ(checked.error(), kInvalidInfoHash);
  }
}

// The list can sit directly in file_stats or inside data, which is a string holding JSON of its
// own and needs a second parse. An array in file_stats settles the answer even when it is empty;
// data is read only when file_stats is absent or is no array.
TEST(TorrentFileList, FoundInFileStatsOrInTheDataText) {
  // json::array fixes the outer level as an array of one object, where plain nested braces could
  // be read in another way.
  const json files = json::array({{{"id", 3}, {"path", "a.mkv"}, {"length", 10}}});
  const std::string data = json{{"TorrServer", {{"Files", files}}}}.dump();
  struct Case {
    const char* what;
    json answer;
    bool found;
  };
  const std::vector<Case> cases = {
      {"file_stats", {{"file_stats", files}}, true},
      {"the data text", {{"data", data}}, true},
      {"an empty file_stats hides data", {{"file_stats", json::array()}, {"data", data}}, false},
      {"file_stats not an array: data is read", {{"file_stats", nullptr}, {"data", data}}, true},
      {"data that is not JSON", {{"data", "{not json"}}, false},
      {"data without the list", {{"data", json{{"TorrServer", json::object()}}.dump()}}, false},
      {"an empty list in data", {{"data", json{{"TorrServer", {{"Files", json::array()}}}}.dump()}}, false},
      {"nothing", json::object(), false},
      {"not an object", json::array({1}), false},
  };
  for (const auto& c : cases) {
    auto list = file_list_of(c.answer);
    EXPECT_EQ(list.has_value(), c.found) << c.what;
    // Cases that expect no list end with the check above, as there is nothing to dereference.
    if (list) {
      ASSERT_EQ(list->size(), 1u) << c.what;
      EXPECT_EQ((*list)[0].path.value_or(""), "a.mkv");
      EXPECT_EQ((*list)[0].id, 3u);
      EXPECT_EQ((*list)[0].length, 10u);
    }
  }
  // Members of another type read as missing.
  auto odd = file_list_of({{"file_stats", json::array({{{"path", 7}, {"name", "n.mkv"}, {"length", -1}, {"id", "x"}}})}});
  // The path 7 is dropped and the name member does not stand in for it. A length of -1 becomes 0
  // and does not wrap round to a huge unsigned size, which would win any choice by size.
  ASSERT_TRUE(odd.has_value());
  EXPECT_FALSE((*odd)[0].path.has_value());
  EXPECT_EQ((*odd)[0].length, 0u);
  EXPECT_EQ((*odd)[0].id, 0u);
}

// An engine whose TorrServer is the fake, found in a PATH of the test's own
// and started on a free port, with its lines kept and short waits.
class TorrentEngineWithFake : public ::testing::Test {
 protected:
  // settings() runs while the members are still being initialised. It reads fake_ and port_, which
  // works because both are declared before engine_.
  TorrentEngineWithFake() : port_(testing::free_loopback_port()), engine_(settings()) {}

  TorrentEngineSettings settings() {
    TorrentEngineSettings settings;
    settings.port = port_;
    settings.resource_folder = fake_.root() / "app";  // no bin folder there
    settings.search_path = fake_.folder().string();
    // The callback keeps a pointer to the fixture and copies the line, since it arrives as a view.
    // The lock lets a line come in while the test reads the others.
    settings.say = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
    // Short rounds let the tests that need several gets finish well inside the metadata deadline
    // of 10 seconds.
    settings.round_interval = 50ms;
    settings.request_timeout = 2s;
    settings.metadata_deadline = 10s;
    settings.stop_grace = 1s;
    return settings;
  }

  // Hands out a copy made under the lock, so callers can walk it freely. Two calls give two
  // separate vectors, whose iterators must not be mixed.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The fake notes a request as its kind, a space and its argument. Callers pass the kind with the
  // space, as in "get ", so that a longer word with the same start is not counted.
  std::size_t requests_of(std::string_view kind) {
    auto requests = fake_.requests();
    return std::ranges::count_if(requests, [&](const std::string& r) { return r.starts_with(kind); });
  }
  // By default the upper-case hash goes in, so the tests that compare URLs also show that
  // prepare() lower-cases it.
  std::expected<PreparedTorrentStream, std::string> prepare(std::optional<std::uint64_t> index = std::nullopt,
                                                            std::string_view hash = kHash) {
    return engine_.prepare(http_, environment_, hash, index);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  testing::PrivateRuntimeFolder runtime_;
  FakeTorrServerFolder fake_;
  std::uint16_t port_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  platform::HttpClient http_;
  // This PATH does not name the fake's folder. Finding the server therefore rests on search_path
  // in settings(), not on the environment handed to the child.
  std::vector<std::string> environment_{"PATH=/usr/bin:/bin"};
  // Has to stay the last member. It is built after the members its settings read, and destroyed
  // before mutex_, lines_ and the fake's folder, which its callback and its server may still use
  // until then.
  TorrentEngine engine_;
};

TEST_F(TorrentEngineWithFake, StartsTheServerAndAnswersTheStreamOfTheListedVideo) {
  // Two videos of 700 bytes tie, so the later one with id 2 is expected; the 90000-byte info.nfo
  // is larger but no video.
  fake_.script({{"get",
                 {{{"status", 200},
                   {"json",
                    {{"file_stats",
                      {{{"id", 1}, {"path", "Season 1/sample.mkv"}, {"length", 700}},
                       {{"id", 2}, {"path", "Season 1/Épisode 01.mkv"}, {"length", 700}},
                       {{"id", 3}, {"path", "Season 1/info.nfo"}, {"length", 90000}}}}}}}}}});
  auto prepared = prepare();
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  // Compares the serialised text with an ordered object, so the order of the keys, url before
  // file_index, is checked too.
  EXPECT_EQ(prepared->to_json().dump(),
            nlohmann::ordered_json({{"url", base() + "/stream/%C3%89pisode%2001.mkv?link=" + std::string(kLowerHash) +
                                                "&index=2&play"},
                                    {"file_index", 2}})
                .dump());
  EXPECT_EQ(lines().front(), "[engine] iniciando torrserver em " + fake_.program().string());
  auto requests = fake_.requests();
  // The size is asserted first because the next lines index into the list. It is a lower bound, as
  // the number of gets is not the point here.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0], "add magnet:?xt=urn:btih:" + std::string(kLowerHash));
  EXPECT_EQ(requests[1], "get " + std::string(kLowerHash));

  // The server started here is used again without a second start, and with
  // an index the entry at that position is streamed.
  auto again = prepare(0);
  ASSERT_TRUE(again.has_value()) << again.error();
  // Position 0 has id 1, yet the URL says index=0: an index from the caller is passed on and not
  // translated into the id.
  EXPECT_EQ(again->url, base() + "/stream/sample.mkv?link=" + std::string(kLowerHash) + "&index=0&play");
  EXPECT_EQ(fake_.pids().size(), 1u);
  // The list has three entries, so 3 is the first position outside it.
  auto out_of_range = prepare(3);
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error(), kFileIndexOutOfRange);
}

// The server is started with its port alone; one that then listens on every
// interface (as the fake does here, on its own port) is stopped at once and
// no torrent reaches it.
TEST_F(TorrentEngineWithFake, AServerThatListensBeyondThisComputerIsStopped) {
  fake_.script({{"listen", "0.0.0.0"}});
  auto prepared = prepare();
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error(), std::string(kTorrServerBeyondLoopback) + " (0.0.0.0:" + std::to_string(port_) +
                                  "); it was stopped");
  ASSERT_EQ(fake_.pids().size(), 1u);
  // The returned error alone would not prove that the server ended, so its process is watched
  // until it has gone.
  EXPECT_TRUE(testing::wait_gone(fake_.pids().front()));
  EXPECT_EQ(requests_of("add "), 0u);
  // Kept in a variable because find() and end() must refer to the same copy.
  auto said = lines();
  EXPECT_NE(std::ranges::find(said, "[engine] " + prepared.error()), said.end());

  // Listening on the loopback alone, the next start is kept.
  fake_.script(json::object());
  auto again = prepare();
  ASSERT_TRUE(again.has_value()) << again.error();
  // The fake's pid list grows with each start and keeps the ended servers, so 2 here means one new
  // start.
  EXPECT_EQ(fake_.pids().size(), 2u);
}

// Five answers of 404 come before the list, which makes six gets. Three of them lead to a new add,
// so with the first add there are four, and the other two 404s are only waited out.
TEST_F(TorrentEngineWithFake, AnUnknownHashIsAddedAgainThreeTimesThenOnlyAwaited) {
  json not_found = {{"status", 404}, {"body", "not found"}};
  fake_.script({{"get",
                 {not_found, not_found, not_found, not_found, not_found,
                  {{"status", 200}, {"json", {{"file_stats", {{{"id", 4}, {"path", "m.mp4"}, {"length", 1}}}}}}}}}});
  auto prepared = prepare();
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  EXPECT_EQ(prepared->file_index, 4u);
  EXPECT_EQ(requests_of("get "), 6u);
  EXPECT_EQ(requests_of("add "), 4u) << "the first add and three more";
  EXPECT_EQ(std::ranges::count(lines(), std::string("[engine] 404 no get -> re-add")), 3);
}

// The first round already carries the full list in data, but the empty file_stats beside it hides
// it, so the engine keeps waiting. The 500 in the second round does not end the prepare either.
// The third answer has data alone and supplies the file, which makes three gets.
TEST_F(TorrentEngineWithFake, AnEmptyFileStatsKeepsWaitingUntilTheDataTextHasTheList) {
  json files = {{"TorrServer", {{"Files", {{{"id", 8}, {"path", "d/from-data.mkv"}, {"length", 3}}}}}}};
  fake_.script({{"get",
                 {{{"status", 200}, {"json", {{"file_stats", json::array()}, {"data", files.dump()}}}},
                  {{"status", 500}, {"body", "busy"}},
                  {{"status", 200}, {"json", {{"data", files.dump()}}}}}}});
  auto prepared = prepare();
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  EXPECT_EQ(prepared->url, base() + "/stream/from-data.mkv?link=" + std::string(kLowerHash) + "&index=8&play");
  EXPECT_EQ(requests_of("get "), 3u);
}

// Shows which answers are final. A get answered with 200 and unreadable JSON ends the prepare,
// unlike the 500 that the test above waits out; a refused add ends it with the body of the answer
// as text.
TEST_F(TorrentEngineWithFake, FailuresOfTheServerEndThePrepareWithTheirText) {
  struct Case {
    const char* what;
    json script;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"a get answer that is not JSON", {{"get", {{{"status", 200}, {"body", "<html>"}}}}},
       std::string(kDecodeErrorPrefix)},
      {"a refused add", {{"add", {{{"status", 500}, {"body", "disk full"}}}}}, "add: disk full"},
      {"a list without videos",
       {{"get", {{{"status", 200}, {"json", {{"file_stats", {{{"path", "a.nfo"}}, {{"path", "b.txt"}}}}}}}}}},
       std::string(kNoVideoFile)},
  };
  for (const auto& c : cases) {
    fake_.script(c.script);
    auto prepared = prepare();
    ASSERT_FALSE(prepared.has_value()) << c.what;
    // Only the start is compared, as the decode error goes on with details that the case table
    // does not fix.
    EXPECT_TRUE(prepared.error().starts_with(c.error_start)) << c.what << ": " << prepared.error();
  }
  auto refused = prepare(std::nullopt, "x&index=9#");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kInvalidInfoHash);
}

// Uses settings of its own because the fixture's deadline of 10 seconds would make the wait long.
TEST(TorrentEngineDeadline, AGetThatNeverAnswersTimesOutAndTheWaitEndsAtTheDeadline) {
  testing::PrivateRuntimeFolder runtime;
  FakeTorrServerFolder fake;
  fake.script({{"get", {{{"hang", true}}}}});
  TorrentEngineSettings settings;
  settings.port = testing::free_loopback_port();
  settings.resource_folder = fake.root() / "app";
  settings.search_path = fake.folder().string();
  settings.say = [](std::string_view) {};
  settings.request_timeout = 700ms;
  settings.metadata_deadline = 1500ms;
  settings.round_interval = 50ms;
  TorrentEngine engine(settings);
  platform::HttpClient http;
  // Starts the server ahead of the clock, so the time measured below is that of prepare() alone
  // and not of the start. It also allows the empty environment in the call that follows, since
  // nothing is started there.
  ASSERT_TRUE(engine.ensure_running(http, {"PATH=/usr/bin:/bin"}).has_value());
  auto started = std::chrono::steady_clock::now();
  auto prepared = engine.prepare(http, {}, kHash, std::nullopt);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(prepared.has_value());
  // The text is that of the metadata deadline: a single get running into its own limit is not
  // reported as the failure.
  EXPECT_EQ(prepared.error(), kMetadataTimedOut);
  // Two gets cut off at 700 ms, the second by the deadline; none waits longer.
  EXPECT_GE(fake.requests().size(), 3u);
  // Far above the deadline of 1.5 seconds to leave room for a slow machine, yet low enough to
  // catch a wait without an end.
  EXPECT_LT(took, 5s);
}

TEST_F(TorrentEngineWithFake, AKilledServerIsStartedAgainAndWasReaped) {
  ASSERT_TRUE(prepare().has_value());
  ASSERT_EQ(fake_.pids().size(), 1u);
  pid_t first = fake_.pids()[0];
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  // Gone altogether: the engine's child is reaped, not left a zombie.
  EXPECT_TRUE(testing::wait_gone(first));
  // Nothing tells the engine of the kill; the next prepare has to notice that its server is gone
  // and start another on the same port.
  auto again = prepare();
  ASSERT_TRUE(again.has_value()) << again.error();
  ASSERT_EQ(fake_.pids().size(), 2u);
  EXPECT_EQ(std::ranges::count_if(lines(), [](const std::string& l) { return l.starts_with("[engine] iniciando"); }),
            2);
  pid_t second = fake_.pids()[1];
  engine_.stop();
  EXPECT_TRUE(testing::wait_gone(second, 5s));
  EXPECT_TRUE(port_is_free(port_));
}

TEST_F(TorrentEngineWithFake, AServerFoundRunningIsUsedOnlyWhenItAnswersAsTorrServer) {
  {
    // Lives only in this block. Its end gives the port back, which the fake started further down
    // needs.
    testing::PlainListener other(port_);
    ASSERT_TRUE(other.listening());
    auto refused = engine_.ensure_running(http_, environment_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "port " + std::to_string(port_) + " is used by another program");
    EXPECT_TRUE(fake_.pids().empty()) << "nothing is started beside another program";
  }
  // Another program that answers /echo, though not with TorrServer's version text.
  fake_.script({{"echo", "OK"}});
  auto outside = platform::ChildProcess::spawn(
      {.program = fake_.program().string(), .args = {"-p", std::to_string(port_)}, .on_error_bytes = {}});
  ASSERT_TRUE(outside.has_value()) << outside.error();
  // Spawning returns before the server listens, so this waits up to 200 times 25 ms, 5 seconds,
  // for the port to be taken. On a port still free the engine would start a server of its own and
  // the refusal would not be tested.
  for (int i = 0; i < 200 && port_is_free(port_); ++i) std::this_thread::sleep_for(25ms);
  auto refused = engine_.ensure_running(http_, environment_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "port " + std::to_string(port_) + " is used by another program");
  // A TorrServer started elsewhere: used, never started over nor stopped.
  fake_.script(json::object());
  auto prepared = prepare();
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  // front() runs only when the check fails, and then there is a line to show.
  EXPECT_TRUE(lines().empty()) << lines().front();
  engine_.stop();
  EXPECT_TRUE((*outside)->running());
  // The one pid is that of the server started by the test, so the engine added none.
  EXPECT_EQ(fake_.pids().size(), 1u);
}

// A server an earlier run started and left behind (a build whose helpers
// outlived it) holds the port: its pid file names it, so it is ended and a
// server of this run takes its place. A pid file naming another program
// ends nothing.
TEST_F(TorrentEngineWithFake, AServerLeftByAnEarlierRunIsEndedAndStartedAfresh) {
  auto unrelated = platform::ChildProcess::spawn({.program = "/bin/sleep", .args = {"30"}, .on_error_bytes = {}});
  ASSERT_TRUE(unrelated.has_value()) << unrelated.error();
  // Plants a pid file for this port that names a living process of another kind. A pid alone is
  // thus not enough for the engine to end something.
  record_helper_pid(port_, (*unrelated)->pid());
  ASSERT_TRUE(engine_.ensure_running(http_, environment_).has_value());
  EXPECT_TRUE((*unrelated)->running());
  // Gives the port back, so that the server left behind in the next part can take it.
  engine_.stop();
  ASSERT_EQ(fake_.pids().size(), 1u);
  ASSERT_TRUE(testing::wait_gone(fake_.pids()[0], 5s));

  // Orphaned: the shell that started it has ended.
  auto shell = platform::ChildProcess::spawn({.program = "/bin/sh",
                                              .args = {"-c", "\"$0\" -p \"$1\" </dev/null >/dev/null 2>&1 &",
                                                       fake_.program().string(), std::to_string(port_)},
                                              .on_error_bytes = {}});
  // The words after the script of sh -c become $0 and $1, here the fake's path and the port. The &
  // puts the server in the background and the shell ends, so the server is no child of this test.
  ASSERT_TRUE(shell.has_value()) << shell.error();
  (*shell)->wait_for(5s);
  // The end of the shell says nothing about the server's start, so its pid is awaited for up to 10
  // seconds. It is the second pid, after the server that the engine stopped above.
  for (int i = 0; i < 400 && fake_.pids().size() < 2; ++i) std::this_thread::sleep_for(25ms);
  ASSERT_EQ(fake_.pids().size(), 2u);
  pid_t left = fake_.pids()[1];
  // Stands in for what the earlier run would have written. Without a matching pid file the engine
  // would take this server as one started elsewhere and simply use it.
  record_helper_pid(port_, left);

  auto prepared = prepare();
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  EXPECT_TRUE(testing::wait_gone(left, 5s));
  ASSERT_EQ(fake_.pids().size(), 3u) << "a server of this run took the port";
  // The pid file must now name the new server; with the old pid in it a later run could not find
  // the one to end.
  EXPECT_EQ(testing::read_text(helper_pid_file(port_)), std::to_string(fake_.pids()[2]) + "\n");
  EXPECT_TRUE(std::ranges::any_of(lines(), [&](const std::string& line) {
    return line == "[sidecar] encerrando TorrServer deixado na " + std::to_string(port_) + " (pid " +
                       std::to_string(left) + ")";
  }));
  engine_.stop();
  EXPECT_TRUE(testing::wait_gone(fake_.pids()[2], 5s));
  // Clears up when the engine did not end it: the server is an orphan, so no object of this test
  // would do so.
  if (testing::process_exists(left)) ::kill(left, SIGKILL);
}

// The whole body has to match once outer white space is cut: the exact "MatriX." in this case,
// then at least one character and no further words. What follows need not be a number, as
// MatriX.fake passes.
TEST(TorrentEchoAnswer, OnlyTorrServersVersionTextCounts) {
  struct Case {
    std::string_view body;
    bool torrserver;
  };
  for (const Case& c : {Case{"MatriX.135", true}, Case{" MatriX.fake\n", true}, Case{"MatriX.", false},
                        Case{"OK", false}, Case{"", false}, Case{"<html>MatriX.1</html>", false},
                        Case{"MatriX.1 and more", false}, Case{"matrix.135", false}})
    EXPECT_EQ(is_torrserver_echo(c.body), c.torrserver) << c.body;
}

TEST(TorrentEngineStart, AMissingProgramFailsWithTheSystemText) {
  testing::TempFolder empty;
  TorrentEngineSettings settings;
  settings.port = testing::free_loopback_port();
  // Both places the program could come from are the same empty folder, and the port is free, so
  // the engine has to try a start and fail.
  settings.resource_folder = empty.path();
  settings.search_path = empty.path().string();
  settings.say = [](std::string_view) {};
  TorrentEngine engine(settings);
  platform::HttpClient http;
  auto started = engine.ensure_running(http, {});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "falha ao subir torrserver: No such file or directory");
}

}  // namespace
}  // namespace zelmo::torrent
