// The transfer engines against a python3 file server on 127.0.0.1: HTTP with
// resume, wrong ranges, errors, pause and a silent server; Debian's yt-dlp
// and ffmpeg on HLS made by ffmpeg; and small stand-in programs where the
// exact lines an engine reads matter.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "commands/app_handle.hpp"
#include "downloads/download_stream.hpp"
#include "platform/program_search.hpp"
#include "support/command_harness.hpp"
#include "support/download_fixture_server.hpp"
#include "support/shell_command.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::downloads {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zelmo::testing::read_text;

// The events an engine sent, with the instant each arrived.
class HeardEvents {
 public:
  // The instant is taken under the lock, so the order of the list and the order of the times agree
  // when the engine sends from a thread of its own. The waiter is woken after the lock is released
  // and need not block on it again.
  void hear(const DownloadProgress& progress) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({Clock::now(), progress});
    }
    changed_.notify_all();
  }
  // Hands out a copy, so a test can walk the events while an engine is still sending more.
  std::vector<std::pair<Clock::time_point, DownloadProgress>> all() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Events that came before the call count too, because the predicate is checked under the lock
  // before the first sleep. A false result means the timeout passed with fewer than `count`
  // events, which is why callers assert on it.
  bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<Clock::time_point, DownloadProgress>> events_;
};

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // The values run from 0 to 250. Since 7 * 251 is a multiple of 251, the first term alone would
  // repeat after 251 bytes; adding i / 251 shifts each such row by one, so byte 0 is 0 and byte
  // 251 is 1. Bytes written at a wrong offset therefore show when a test compares whole files.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 251);
  return bytes;
}

void write_file(const fs::path& file, std::string_view bytes) {
  // The length is passed along because the pattern holds zero bytes, beginning with its first,
  // where a C string would end. What the file held before is replaced.
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A stand-in program: a shell script that records its arguments, one a
// line, beside itself in "<name>.args".
fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
  fs::create_directories(folder);
  fs::path file = folder / name;
  // The shell's printf repeats its format for each argument, which gives the one-per-line form
  // that lines_of reads back. The redirection truncates, so the record holds the latest run alone,
  // and it comes before `body`, so even a script that exits at once leaves it. The stream is a
  // temporary and closes at the end of this statement; a file still open for writing could not be
  // executed on Linux.
  std::ofstream(file) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (folder / (name + ".args")).string() << "'\n"
                      << body;
  ::chmod(file.c_str(), 0755);
  return file;
}

// A file that does not exist gives an empty list, the same as an empty file. Line ends are
// removed.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using testing::run_quietly;

// Made once: a 10,000-byte file and a 20 s VOD HLS stream, with a copy of
// its playlist whose segments come late ("slow.m3u8").
class DownloadMedia {
 public:
  static DownloadMedia& get() {
    // A local static is built at the first call and kept to the end of the process, so the tests
    // share one ffmpeg run and the folder outlives each server that serves it.
    static DownloadMedia media;
    return media;
  }
  const fs::path& folder() const { return folder_.path(); }
  bool made() const { return made_; }
  const std::string& file_bytes() const { return bytes_; }

 private:
  DownloadMedia() : bytes_(pattern_bytes(10000)) {
    write_file(folder() / "file.bin", bytes_);
    // At 10 frames a second, -g 10 puts a key frame at every second, so ffmpeg can cut right at
    // the 2 s asked for: 20 s make ten segments. -hls_list_size 0 keeps all of them in the
    // playlist, where the default would drop the early ones.
    made_ = run_quietly("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=160x120:rate=10:duration=20 "
                        "-c:v mpeg2video -g 10 -f hls -hls_time 2 -hls_list_size 0 -hls_playlist_type vod "
                        "-hls_segment_filename " + (folder() / "vod%03d.ts").string() + " " +
                        (folder() / "vod.m3u8").string());
    std::string playlist = read_text(folder() / "vod.m3u8"), slow;
    // Copies the playlist line by line and changes just the segment names: "vod000.ts" becomes
    // "slow/vod000.ts", while the tag lines, which begin with '#', pass unchanged. A last line
    // without a newline ends the loop through npos.
    for (std::size_t at = 0; at < playlist.size();) {
      auto end = playlist.find('\n', at);
      std::string line = playlist.substr(at, end == std::string::npos ? std::string::npos : end - at);
      slow += (line.starts_with("vod") ? "slow/" + line : line) + "\n";
      at = end == std::string::npos ? playlist.size() : end + 1;
    }
    std::ofstream(folder() / "slow.m3u8") << slow;
  }
  zelmo::testing::TempFolder folder_;
  std::string bytes_;
  bool made_ = false;
};

class DownloadStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DownloadMedia::get().made()) << "ffmpeg could not make the test media";
    ASSERT_TRUE(server_.started()) << "python3 server did not start";
    // The engine may call this from the thread that start() makes, which is why HeardEvents locks.
    setup_.emit = [this](const DownloadProgress& progress) { heard_.hear(progress); };
    setup_.network.http = std::make_shared<platform::HttpClient>();
    setup_.network.addresses.allow_local_network = true;
    // No yt-dlp and no ffmpeg unless a test hands them in.
    setup_.find_ytdlp = [] { return std::optional<fs::path>(); };
    setup_.find_ffmpeg = [] { return std::expected<fs::path, std::string>(std::unexpected(std::string("none here"))); };
  }

  DownloadJob job(const std::string& url, const std::string& file_name) {
    // The id and title are fixed because the tests compare them in events. Resume, user agent and
    // duration keep their defaults until a test sets them, and the working file is not created
    // here.
    return DownloadJob{.id = "d1", .title = "Film", .url = url, .working_file = out_.path() / file_name};
  }

  DownloadOutcome run(const DownloadJob& download) {
    // The sender stays in scope until the download returns, so the engine sees an open channel on
    // which nothing arrives, as opposed to a closed one.
    auto [sender, receiver] = make_download_control();
    return download_stream(setup_, download, receiver);
  }

  // Runs on a thread of its own; the sender stays with the test.
  std::future<DownloadOutcome> start(const DownloadJob& download, DownloadControlSender& sender) {
    auto pair = make_download_control();
    sender = std::move(pair.sender);
    // The task shares ownership of the receiver, since this function returns while the download is
    // still running. The job is copied into the task for the same reason. `this` is not kept alive
    // by anything here, but a future from std::async waits in its destructor, so a test that
    // leaves early on a failed assertion still waits for the task before the fixture goes.
    auto receiver = std::make_shared<DownloadControlReceiver>(std::move(pair.receiver));
    return std::async(std::launch::async,
                      [this, download, receiver] { return download_stream(setup_, download, *receiver); });
  }

  // The server's lines reach us through a pipe, possibly after the client
  // already has its answer: wait (up to 5 s) until `at_least` have arrived.
  std::vector<std::string> server_lines_with(std::string_view text, std::size_t at_least = 0) {
    std::vector<std::string> found;
    for (int i = 0; i < 200; ++i) {
      // Each pass counts from nothing, so a line seen in an earlier pass is not counted twice.
      // With `at_least` 0 the first pass returns at once; otherwise 200 passes of 25 ms make up
      // the 5 s. After that the lines found so far are returned, and the caller's comparison is
      // what fails.
      found.clear();
      for (auto& line : server_.lines())
        if (line.find(text) != std::string::npos) found.push_back(line);
      if (found.size() >= at_least) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return found;
  }

  // Members are built before SetUp runs, so for the first test this initialiser is also where the
  // media is made. If that failed, SetUp is where it is reported.
  zelmo::testing::DownloadFixtureServer server_{DownloadMedia::get().folder()};
  zelmo::testing::TempFolder out_;
  HeardEvents heard_;
  DownloadSetup setup_;
};

std::string bin_url(zelmo::testing::DownloadFixtureServer& server, const std::string& mods) {
  // `mods` is a leading path part that selects how the server behaves, such as "/trickle" for a
  // slow body, which gives "/trickle/file.bin". An empty one asks for the plain file.
  return server.url(mods + "/file.bin");
}

// ---- HTTP ---------------------------------------------------------------

TEST_F(DownloadStreamTest, HttpResumeAsksForTheRestAndCountsTheWholeFile) {
  const std::string& bytes = DownloadMedia::get().file_bytes();
  auto download = job(bin_url(server_, "/trickle"), "file.bin");
  download.resume = true;
  // The first 1000 bytes are the real ones, so the comparison after the run holds only if the rest
  // was appended right behind them.
  write_file(download.working_file, bytes.substr(0, 1000));

  EXPECT_EQ(run(download), DownloadOutcome::completed());
  EXPECT_EQ(read_text(download.working_file), bytes);
  // The whole list is compared, so this also shows that a single ranged request was enough. Byte
  // positions count from 0: with 1000 bytes on disk the next one wanted is number 1000.
  EXPECT_EQ(server_lines_with("Range:", 1), std::vector<std::string>{"HEADER Range: bytes=1000-"});
  auto events = heard_.all();
  ASSERT_FALSE(events.empty()) << "a body of 1.35 s gives events";
  // The count starts from what was already on disk; had it started from this answer's body, the
  // first event could be below 1000.
  EXPECT_GE(events.front().second.bytes_written, 1000u);
  for (auto& [at, event] : events) {
    EXPECT_EQ(event.total_bytes, 10000u);
    EXPECT_EQ(event.status, "downloading");
    EXPECT_EQ(event.file_path, download.working_file.string());
    // With a total of 10000, bytes / 10000 * 100 is bytes / 100: 2500 bytes written must read as
    // 25.0.
    EXPECT_DOUBLE_EQ(event.progress, static_cast<double>(event.bytes_written) / 100.0);
  }
}

TEST_F(DownloadStreamTest, HttpRestartsFromZeroWhenTheServerAnswersAnotherRange) {
  const std::string& bytes = DownloadMedia::get().file_bytes();
  struct Case {
    const char* mods;
    std::size_t requests;
  };
  // For "/wrongrange" the first answer is of no use and a second request, without a range, fetches
  // the file. For "/norange" the answer to the ranged request already is the whole file, so it is
  // written from zero and no second request follows.
  for (const Case& c : {Case{"/wrongrange", 2}, Case{"/norange", 1}}) {
    server_.clear();
    auto download = job(bin_url(server_, c.mods), std::string("file") + (c.mods + 1) + ".bin");
    download.resume = true;
    // These bytes are not the file's own, so any of them left in place after the restart would
    // break the comparison below.
    write_file(download.working_file, std::string(1000, 'x'));
    EXPECT_EQ(run(download), DownloadOutcome::completed()) << c.mods;
    EXPECT_EQ(read_text(download.working_file), bytes) << c.mods;
    EXPECT_EQ(server_lines_with("GET", c.requests).size(), c.requests) << c.mods;
    EXPECT_EQ(server_lines_with("Range:").size(), 1u) << c.mods << ": only the first asks for a range";
  }
}

TEST_F(DownloadStreamTest, HttpWithoutAPartialFileAsksForNoRange) {
  // Two ways to have nothing to resume: a resume whose file is empty, which must not ask for
  // "bytes=0-", and a new download. The new one goes into a folder that does not exist yet, so the
  // engine has to make it.
  for (bool resume : {true, false}) {
    server_.clear();
    auto download = job(bin_url(server_, ""), resume ? "empty.bin" : "missing/new.bin");
    download.resume = resume;
    if (resume) write_file(download.working_file, "");
    EXPECT_EQ(run(download), DownloadOutcome::completed());
    EXPECT_EQ(read_text(download.working_file), DownloadMedia::get().file_bytes());
    EXPECT_TRUE(server_lines_with("Range:").empty());
  }
}

TEST_F(DownloadStreamTest, HttpNeverWritesThroughALinkNorOverAFileOfANewDownload) {
  zelmo::testing::TempFolder elsewhere;
  const fs::path outside = elsewhere.path() / "outside.bin";
  write_file(outside, "outside");
  fs::create_symlink(outside, out_.path() / "linked.bin");
  write_file(out_.path() / "taken.bin", "the user's");
  struct Case {
    std::string name;
    bool resume;
    std::string error;
  };
  // The endings are the system's texts for EEXIST and ELOOP. A new download creates its file
  // exclusively, which refuses an existing name even when that name is a link. A resume has to
  // open an existing file, so there the link itself is what gets refused.
  const Case cases[] = {
      {"linked.bin", false, "Failed to open output file: File exists"},
      {"taken.bin", false, "Failed to open output file: File exists"},
      {"linked.bin", true, "Failed to open output file: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    auto download = job(bin_url(server_, ""), c.name);
    download.resume = c.resume;
    EXPECT_EQ(run(download), DownloadOutcome::failed(c.error)) << c.name;
  }
  EXPECT_EQ(read_text(outside), "outside");
  EXPECT_EQ(read_text(out_.path() / "taken.bin"), "the user's");
}

TEST_F(DownloadStreamTest, HttpRefusalsComeBeforeTheFileIsOpened) {
  struct Case {
    std::string url;
    std::optional<std::string> user_agent;
    std::string error;
    bool reaches_server;
  };
  // Only the 404 needs an answer from the server. The other cases are settled from the job alone:
  // by the link's scheme, or by a line break in the user agent, which would otherwise end the
  // header and start another.
  const Case cases[] = {
      {server_.url("/nothing.bin"), std::nullopt, "Server returned HTTP status 404 Not Found", true},
      {"ftp://127.0.0.1/file.bin", std::nullopt, "Unsupported download URL scheme", false},
      {"file:///etc/passwd", std::nullopt, "Unsupported download URL scheme", false},
      {bin_url(server_, ""), "UA\r\nX-Injected: 1", "Failed to build client: invalid value for header User-Agent",
       false},
      {bin_url(server_, ""), std::string("UA\nX"), "Failed to build client: invalid value for header User-Agent",
       false},
  };
  for (const Case& c : cases) {
    server_.clear();
    auto download = job(c.url, "refused.bin");
    download.user_agent = c.user_agent;
    EXPECT_EQ(run(download), DownloadOutcome::failed(c.error)) << c.url;
    EXPECT_FALSE(fs::exists(download.working_file)) << c.url;
    // The count is also how long to wait: 1 waits for the server's line to come through the pipe,
    // 0 looks once and goes on.
    const std::size_t expected = c.reaches_server ? 1u : 0u;
    EXPECT_EQ(server_lines_with("GET", expected).size(), expected) << c.url;
  }
}

TEST_F(DownloadStreamTest, HttpSendsTheUserAgentAsGiven) {
  struct Case {
    std::optional<std::string> user_agent;
    std::string line;
  };
  // Over HTTP a blank user agent is sent unchanged: the expected line is the separating space and
  // then the three given ones. The default stands in only when none is set. The yt-dlp and ffmpeg
  // engines differ here, as their tests give the same blank value and expect the default.
  const Case cases[] = {
      {"   ", "HEADER User-Agent:    "},
      {std::nullopt, "HEADER User-Agent: VLC/3.0.18 LibVLC/3.0.18"},
      {"Mine/1.0", "HEADER User-Agent: Mine/1.0"},
  };
  int number = 0;
  for (const Case& c : cases) {
    server_.clear();
    // A new download never writes over a file: each gets its own.
    auto download = job(bin_url(server_, ""), "agent" + std::to_string(++number) + ".bin");
    download.user_agent = c.user_agent;
    EXPECT_EQ(run(download), DownloadOutcome::completed());
    EXPECT_EQ(server_lines_with("User-Agent", 1), std::vector<std::string>{c.line});
  }
}

TEST_F(DownloadStreamTest, HttpPauseKeepsTheBytesWritten) {
  const std::string& bytes = DownloadMedia::get().file_bytes();
  auto download = job(bin_url(server_, "/trickle"), "paused.bin");
  DownloadControlSender sender(nullptr);
  auto running = start(download, sender);
  // Pausing after the first event makes sure that some bytes are written, while the trickled body
  // is still far from its end.
  ASSERT_TRUE(heard_.wait_for_count(1));
  sender.send(DownloadControl::Pause);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  DownloadOutcome outcome = running.get();
  EXPECT_EQ(outcome.kind, DownloadOutcome::Kind::Paused);
  EXPECT_EQ(outcome.total_bytes, 10000u);
  // More bytes may arrive between the first event and the pause, so the test can give bounds but
  // no exact count.
  EXPECT_GE(outcome.bytes_written, heard_.all().front().second.bytes_written);
  EXPECT_LT(outcome.bytes_written, 10000u);
  // The progress is the one last sent in an event and is not worked out again at the pause, so it
  // may lie a little behind bytes_written.
  EXPECT_DOUBLE_EQ(outcome.progress, heard_.all().back().second.progress);
  // The file holds exactly the bytes the outcome reports, neither fewer nor more, so a later
  // resume can go on from its end.
  EXPECT_EQ(read_text(download.working_file), bytes.substr(0, outcome.bytes_written));
}

TEST_F(DownloadStreamTest, CancelEndsADownloadThatTheServerNeverAnswers) {
  auto download = job(bin_url(server_, "/silent"), "silent.bin");
  DownloadControlSender sender(nullptr);
  auto running = start(download, sender);
  // The cancel must arrive while the request is waiting for its answer, so the test first waits up
  // to 2 s for the server to report it. Without a count server_lines_with returns at once, hence
  // the loop here.
  for (int i = 0; i < 200 && server_lines_with("GET").empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(server_lines_with("GET").empty());
  const auto sent = Clock::now();
  sender.send(DownloadControl::Cancel);
  // The stall limit is a minute: an end within seconds is the cancel's.
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  std::cout << "cancel took " << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()
            << " ms\n";
  // No response header ever came, so the total is unknown and not zero.
  EXPECT_EQ(running.get(), DownloadOutcome::stopped(DownloadControl::Cancel, 0, 0, std::nullopt));
  EXPECT_TRUE(heard_.all().empty());
}

TEST_F(DownloadStreamTest, AControlSentBeforeTheStartIsSeenAndAClosedChannelIsNot) {
  auto download = job(bin_url(server_, ""), "early.bin");
  auto [sender, receiver] = make_download_control();
  sender.send(DownloadControl::Pause);
  EXPECT_EQ(download_stream(setup_, download, receiver).kind, DownloadOutcome::Kind::Paused);

  // The inner block moves the sender out and destroys it, which closes the channel before the
  // download starts. The trickled body keeps the engine running over that closed channel for more
  // than a second, and the end of the channel must not be taken for a pause or a cancel.
  auto replaced = make_download_control();
  { DownloadControlSender dropped = std::move(replaced.sender); }
  EXPECT_EQ(download_stream(setup_, job(bin_url(server_, "/trickle"), "closed.bin"), replaced.receiver),
            DownloadOutcome::completed());
}

// ---- yt-dlp and ffmpeg ----------------------------------------------------

TEST_F(DownloadStreamTest, YtdlpFetchesTheVodStreamWithEventsHalfASecondApart) {
  auto ytdlp = platform::find_in_search_path("yt-dlp", "/usr/bin");
  ASSERT_TRUE(ytdlp) << "Debian's yt-dlp";
  setup_.find_ytdlp = [&] { return ytdlp; };
  setup_.find_ffmpeg = [] { return std::expected<fs::path, std::string>(fs::path("/usr/bin/ffmpeg")); };
  auto download = job(server_.url("/slow.m3u8"), "vod.ts");
  download.user_agent = "   ";

  EXPECT_EQ(run(download), DownloadOutcome::completed());
  ASSERT_TRUE(fs::exists(download.working_file));
  EXPECT_GT(fs::file_size(download.working_file), 10000u);
  auto events = heard_.all();
  ASSERT_GE(events.size(), 2u) << "ten segments 300 ms late each";
  // The gap is measured between neighbours from the second event on, since the first has nothing
  // before it.
  for (std::size_t i = 1; i < events.size(); ++i)
    EXPECT_GE(events[i].first - events[i - 1].first, 500ms) << "event " << i;
  for (auto& [at, event] : events) EXPECT_TRUE(event.progress >= 0 && event.progress <= 100);
  // yt-dlp fetches the playlist and the segments in separate requests; all those that reached the
  // server must carry the default agent in place of the blank one.
  auto agents = server_lines_with("User-Agent", 1);
  ASSERT_FALSE(agents.empty());
  for (auto& line : agents) EXPECT_EQ(line, "HEADER User-Agent: VLC/3.0.18 LibVLC/3.0.18");
}

TEST_F(DownloadStreamTest, FfmpegFetchesTheVodStreamWhenYtdlpIsNotInThePath) {
  // The search path is a folder with nothing but a link to ffmpeg, so the real lookup functions
  // find ffmpeg and miss yt-dlp even on a machine that has it. That miss is what sends the HLS
  // link to the ffmpeg engine.
  zelmo::testing::TempFolder bin;
  fs::create_symlink("/usr/bin/ffmpeg", bin.path() / "ffmpeg");
  const std::string search_path = bin.path().string();
  setup_.find_ytdlp = [&] { return platform::find_ytdlp_binary(std::nullopt, std::nullopt, search_path); };
  setup_.find_ffmpeg = [&] { return platform::find_ffmpeg(std::nullopt, std::nullopt, search_path); };
  auto download = job(server_.url("/slow.m3u8"), "vod.ts");

  EXPECT_EQ(run(download), DownloadOutcome::completed());
  ASSERT_TRUE(fs::exists(download.working_file));
  EXPECT_GT(fs::file_size(download.working_file), 10000u);
  auto events = heard_.all();
  ASSERT_FALSE(events.empty());
  for (auto& [at, event] : events) {
    // ffmpeg reports time and size so far but no final size, so the total stays unset and the
    // progress comes from the time.
    EXPECT_EQ(event.total_bytes, std::nullopt);
    EXPECT_TRUE(event.progress >= 0 && event.progress <= 100);
  }
  EXPECT_GT(events.back().second.progress, 0.0) << "the stream's 20 s came from its Duration line";
}

TEST_F(DownloadStreamTest, AnFfmpegPauseKeepsNoProgressAndItsResumeFetchesTheWholeStream) {
  setup_.find_ffmpeg = [] { return std::expected<fs::path, std::string>(fs::path("/usr/bin/ffmpeg")); };
  auto download = job(server_.url("/slow.m3u8"), "paused.ts");
  DownloadControlSender sender(nullptr);
  auto running = start(download, sender);
  ASSERT_TRUE(heard_.wait_for_count(1));
  sender.send(DownloadControl::Pause);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
  // An event has been heard by now, yet bytes and progress go back to 0: a resume fetches the
  // stream from its beginning, and the kept values would promise bytes that it does not use.
  DownloadOutcome paused = DownloadOutcome::stopped(DownloadControl::Pause, 0, 0, std::nullopt);
  paused.resumable = false;
  EXPECT_EQ(running.get(), paused) << "a resume of ffmpeg keeps none of it";

  // The paused run may have left a file under the same name. A new download hands ffmpeg -n, with
  // which it will not overwrite an existing file, so the resume flag is what lets this second run
  // reach its end.
  download.resume = true;
  EXPECT_EQ(run(download), DownloadOutcome::completed());
  EXPECT_GT(fs::file_size(download.working_file), 10000u);
}

TEST_F(DownloadStreamTest, YtdlpLinesBecomeScaledEventsAndAPauseKeepsTheEngineValues) {
  // The first line comes after the half second, so it is due; the line
  // without a percent leaves the next one due as well.
  fs::path fake = script(out_.path() / "bin", "yt-dlp",
                         "sleep 0.6\n"
                         "echo '[download] Destination: x'\n"
                         "printf '[download]  50.0%% of ~ 10.00MiB at 2.00MiB/s ETA 00:05 (frag 5/10)\\r\\n'\n"
                         "exec sleep 30\n");
  setup_.find_ytdlp = [&] { return std::optional<fs::path>(fake); };
  setup_.find_ffmpeg = [] { return std::expected<fs::path, std::string>(fs::path("/opt/tools/ffmpeg")); };
  auto download = job("http://127.0.0.1:9/list.m3u8?token=1", "Film.mkv.temp.ts");
  DownloadControlSender sender(nullptr);
  auto running = start(download, sender);
  ASSERT_TRUE(heard_.wait_for_count(1));
  sender.send(DownloadControl::Pause);
  ASSERT_EQ(running.wait_for(10s), std::future_status::ready);

  // 10.00MiB is 10 * 1048576 = 10485760 bytes, and 50% of that is 5242880. The outcome keeps the
  // 50.0 that yt-dlp printed, while the event below carries the scaled 49.0; comparing both keeps
  // the two from being mixed up.
  EXPECT_EQ(running.get(), DownloadOutcome::stopped(DownloadControl::Pause, 5242880, 50.0, 10485760));
  auto events = heard_.all();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, (DownloadProgress{.id = "d1",
                                                .title = "Film",
                                                .status = "downloading",
                                                .progress = 49.0,
                                                .bytes_written = 5242880,
                                                .total_bytes = 10485760,
                                                .speed_bytes = 2097152,
                                                .file_path = download.working_file.string()}));
  // --ffmpeg-location gets the folder of the ffmpeg that was found and not the program itself. The
  // "--" before the link ends the options, so whatever follows is read as a link. The order
  // matters here because the list is compared as a whole.
  EXPECT_EQ(lines_of(out_.path() / "bin" / "yt-dlp.args"),
            (std::vector<std::string>{"--user-agent", "VLC/3.0.18 LibVLC/3.0.18", "--newline", "--progress",
                                      "--hls-use-mpegts", "--no-check-formats", "--ignore-errors",
                                      "--ffmpeg-location", "/opt/tools", "-o", download.working_file.string(), "--",
                                      "http://127.0.0.1:9/list.m3u8?token=1"}));
}

TEST_F(DownloadStreamTest, YtdlpOutcomesFollowItsExitAndItsOutputNamesAreTakenLiterally) {
  struct Case {
    const char* body;
    DownloadOutcome outcome;
  };
  // The exit status alone decides: the first script writes no file and still counts as completed,
  // and the text the second prints as its error does not appear in the outcome.
  const Case cases[] = {
      {"exit 0\n", DownloadOutcome::completed()},
      {"echo 'ERROR: Unable to download' >&2\nexit 1\n", DownloadOutcome::failed("yt-dlp process failed")},
  };
  for (const Case& c : cases) {
    fs::path fake = script(out_.path() / "bin", "yt-dlp", c.body);
    setup_.find_ytdlp = [&] { return std::optional<fs::path>(fake); };
    auto download = job("https://127.0.0.1:9/mono.m3u8", "100% done.ts");
    EXPECT_EQ(run(download), c.outcome) << c.body;
    auto args = lines_of(out_.path() / "bin" / "yt-dlp.args");
    ASSERT_EQ(args.size(), 11u) << "no --ffmpeg-location without ffmpeg";
    // yt-dlp reads the value of -o as a template in which % starts a field, so a literal percent
    // sign must be doubled. Index 8 is the value after -o: seven arguments come before -o, as the
    // pair for ffmpeg's folder is left out.
    EXPECT_EQ(args[8], (out_.path() / "100%% done.ts").string());
  }
}

TEST_F(DownloadStreamTest, FfmpegProgressWaitsForTheDurationLine) {
  // Each sleep is longer than the half second between events, so none of the three lines is held
  // back. The status lines end in a bare carriage return, as ffmpeg's do, so the engine has to
  // split there as well as at newlines.
  fs::path fake = script(out_.path() / "bin", "ffmpeg",
                         "sleep 0.8\n"
                         "printf 'frame=1 size=       1kB time=00:00:30.00 bitrate=N/A\\r' >&2\n"
                         "sleep 0.8\n"
                         "printf 'Input #0, hls\\n  Duration: 00:10:00.00, start: 1.4\\n' >&2\n"
                         "sleep 0.8\n"
                         "printf 'frame=9 size=    2048kB time=00:01:00.00 bitrate=N/A\\r' >&2\n"
                         "exit 0\n");
  setup_.find_ffmpeg = [&] { return std::expected<fs::path, std::string>(fake); };
  auto download = job("http://127.0.0.1:9/live.m3u8", "Show.ts");
  download.user_agent = "   ";

  EXPECT_EQ(run(download), DownloadOutcome::completed());
  std::vector<std::pair<double, std::uint64_t>> seen;
  for (auto& [at, event] : heard_.all()) seen.emplace_back(event.progress, event.bytes_written);
  // The first status line has a size, 1 kB = 1024, but no duration to measure its 30 s against, so
  // progress is 0. The Duration line gives an event of its own, without bytes. After it, 60 s of
  // 600 s is 10%, and 2048 kB is 2097152 bytes.
  EXPECT_EQ(seen, (std::vector<std::pair<double, std::uint64_t>>{{0.0, 1024}, {0.0, 0}, {10.0, 2097152}}));
  EXPECT_EQ(lines_of(out_.path() / "bin" / "ffmpeg.args"),
            (std::vector<std::string>{"-user_agent", "VLC/3.0.18 LibVLC/3.0.18", "-stats", "-i",
                                      "http://127.0.0.1:9/live.m3u8", "-c", "copy", "-n",
                                      download.working_file.string()}));
}

TEST_F(DownloadStreamTest, FfmpegFailuresAndAGivenDuration) {
  fs::path fake = script(out_.path() / "bin", "ffmpeg",
                         "sleep 0.6\nprintf 'size=1kB time=00:00:30.00\\r' >&2\nexit 1\n");
  setup_.find_ffmpeg = [&] { return std::expected<fs::path, std::string>(fake); };
  auto download = job("http://127.0.0.1:9/live.m3u8", "Show.ts");
  // A duration given with the job takes the place of the Duration line, which this script never
  // prints: 30 s of 60 s is 50%. The event is still sent although the program then fails.
  download.duration_secs = 60;
  EXPECT_EQ(run(download), DownloadOutcome::failed("FFmpeg process failed"));
  ASSERT_EQ(heard_.all().size(), 1u);
  EXPECT_DOUBLE_EQ(heard_.all()[0].second.progress, 50.0);

  // The two ways to have no ffmpeg give different errors: a failed lookup passes its own reason
  // on, while a path that was found but does not exist fails at the start of the program with the
  // system's text.
  setup_.find_ffmpeg = [] { return std::expected<fs::path, std::string>(std::unexpected(std::string("gone"))); };
  EXPECT_EQ(run(download), DownloadOutcome::failed("FFmpeg not found: gone"));
  setup_.find_ffmpeg = [&] { return std::expected<fs::path, std::string>(out_.path() / "no-such-ffmpeg"); };
  EXPECT_EQ(run(download), DownloadOutcome::failed("Failed to spawn FFmpeg: No such file or directory"));
}

TEST_F(DownloadStreamTest, ALinkThatLooksLikeAnOptionIsRefusedBeforeAnyProgramRuns) {
  const fs::path planted = out_.path() / "x";
  fs::path fake = script(out_.path() / "bin", "yt-dlp", "exit 0\n");
  setup_.find_ytdlp = [&] { return std::optional<fs::path>(fake); };
  // The link contains ".m3u8", which is all is_hls_link looks for, so it would go to yt-dlp if the
  // scheme were not checked first.
  auto download = job("--exec=touch " + planted.string() + "#.m3u8", "x.ts");
  EXPECT_EQ(run(download), DownloadOutcome::failed("Unsupported download URL scheme"));
  EXPECT_FALSE(fs::exists(planted));
  // The script writes this record whenever it starts, so its absence shows that the program was
  // never run.
  EXPECT_FALSE(fs::exists(out_.path() / "bin" / "yt-dlp.args"));

  download = job("http://127.0.0.1:9/a.m3u8", "x.ts");
  // Here the agent would be a program argument and not a header written by this process, yet the
  // line break is refused with the same reason as over HTTP.
  download.user_agent = "UA\r\nX: 1";
  EXPECT_EQ(run(download), DownloadOutcome::failed("Failed to spawn yt-dlp: invalid value for header User-Agent"));
  EXPECT_FALSE(fs::exists(out_.path() / "bin" / "yt-dlp.args"));
}

// ---- the application's events -----------------------------------------------

struct SinkOfEvents : commands::EventSink {
  void deliver(const std::string& event, const commands::Json& payload) override {
    std::lock_guard lock(mutex);
    seen.push_back(event + " " + payload.dump());
  }
  std::mutex mutex;
  std::vector<std::string> seen;
};

TEST(DownloadSetupTest, TheApplicationsEventsGoToEveryListeningWindow) {
  zelmo::testing::CommandHarness harness;
  auto sink = std::make_shared<SinkOfEvents>();
  auto id = harness.events.attach("main", sink);
  ASSERT_TRUE(harness.events.listen(id, "download:event").has_value());
  auto setup = DownloadSetup::of_app(harness.app);
  // of_app has to supply the HTTP client itself; the fixture above builds its own.
  EXPECT_TRUE(setup.network.http);
  EXPECT_FALSE(setup.network.addresses.allow_local_network);
  setup.emit(DownloadProgress{.id = "d1", .title = "Film", .status = "downloading", .progress = 12.5,
                              .bytes_written = 5, .total_bytes = 40, .speed_bytes = 1, .file_path = "/v/a.mp4"});
  setup.emit(DownloadProgress{.id = "d2", .title = "\xff", .status = "downloading"});  // not UTF-8: dropped
  // One entry for two emits shows that the second was dropped without harm to the first. The keys
  // stand in sorted order, and the optional fields left unset are written as null and not omitted.
  EXPECT_EQ(sink->seen, std::vector<std::string>{
                            R"(download:event {"bytes_written":5,"error":null,"file_path":"/v/a.mp4","id":"d1",)"
                            R"("progress":12.5,"resumable":false,"speed_bytes":1,"status":"downloading","status_text":null,)"
                            R"("title":"Film","total_bytes":40})"});
}

TEST(HlsLinkTest, PlainSubstringTests) {
  EXPECT_TRUE(is_hls_link("http://h/a.m3u8?x=1"));
  EXPECT_TRUE(is_hls_link("http://h/live/mono.m3u8"));
  // The test is case-sensitive, so an upper-case ending counts as an ordinary file, while a query
  // after the ending does no harm.
  EXPECT_FALSE(is_hls_link("http://h/a.M3U8"));
  EXPECT_FALSE(is_hls_link("http://h/a.mp4"));
}

}  // namespace
}  // namespace zelmo::downloads
