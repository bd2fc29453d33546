// The recorder's ffmpeg (Debian's) against a live HLS stream served on
// 127.0.0.1: its progress fills the cells, "q" on stdin ends it cleanly, and
// the wait ends on a cancel, on the end the row moved to, and when the table
// entry goes; an end already past when it starts never fires.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ffmpeg_progress.hpp"
#include "dvr/recorder_tools.hpp"
#include "dvr/recording_manager.hpp"
#include "dvr/recording_wait.hpp"
#include "support/dvr_library_test.hpp"
#include "support/python_fixture_server.hpp"

namespace zelmo::dvr {
namespace {

using namespace std::chrono_literals;

// A live stream: ffmpeg makes a sliding-window HLS list in the temporary
// folder, and python3 serves the folder on 127.0.0.1 (a free port it names
// on its first line).
class LiveHls {
 public:
  explicit LiveHls(const std::filesystem::path& folder) {
    auto maker = platform::ChildProcess::spawn(
        {.program = ffmpeg_,
         .args = {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                  "-c:v", "mpeg2video", "-g", "10", "-f", "hls", "-hls_time", "1", "-hls_list_size", "4",
                  "-hls_flags", "delete_segments", (folder / "live.m3u8").string()},
         .on_output = {},
         .on_exit = {},
         .on_error_bytes = {},
         .pipe_input = false,
         .die_with_parent = true});
    EXPECT_TRUE(maker) << maker.error();
    if (maker) maker_ = *maker;
    auto server = platform::ChildProcess::spawn(
        {.program = zelmo::testing::kDebianPython,
         .args = {"-c",
                  "import functools,http.server,sys\n"
                  "h=functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[1])\n"
                  "h.func.log_message=lambda *a:None\n"
                  "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),h)\n"
                  "print(s.server_address[1],flush=True)\n"
                  "s.serve_forever()\n",
                  folder.string()},
         .on_output =
             [this](std::string_view line) {
               std::lock_guard lock(mutex_);
               if (port_.empty()) port_ = line;
             },
         .on_exit = {},
         .on_error_bytes = {},
         .pipe_input = false,
         .die_with_parent = true});
    EXPECT_TRUE(server) << server.error();
    if (server) server_ = *server;
    for (int i = 0; i < 100 && (port().empty() || !std::filesystem::exists(folder / "live.m3u8")); ++i)
      std::this_thread::sleep_for(100ms);
  }

  std::string port() {
    std::lock_guard lock(mutex_);
    return port_;
  }
  std::string url() { return "http://127.0.0.1:" + port() + "/live.m3u8"; }
  static inline const std::string ffmpeg_ = "/usr/bin/ffmpeg";

 private:
  std::mutex mutex_;
  std::string port_;
  std::shared_ptr<platform::ChildProcess> maker_, server_;
};

class FfmpegRecordingTest : public zelmo::testing::DvrLibraryTest {
 protected:
  void SetUp() override {
    DvrLibraryTest::SetUp();
    if (!std::filesystem::exists(LiveHls::ffmpeg_)) GTEST_SKIP() << "Debian's ffmpeg is not installed";
  }

  void schedule(std::int64_t end, std::int64_t end_padding) {
    exec("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
         "scheduled_end, start_padding_sec, end_padding_sec, status, created_at) VALUES ('s', 's_1', 'One', "
         "'Show', 1, " + std::to_string(end) + ", 0, " + std::to_string(end_padding) + ", 'recording', 1)");
  }

  // ffmpeg recording the live stream as the recorder runs it, with its
  // progress read into `cells_`.
  std::shared_ptr<platform::ChildProcess> record(LiveHls& live, std::vector<std::string> limit = {}) {
    std::vector<std::string> args = {"-hide_banner", "-i", live.url(), "-c", "copy"};
    args.insert(args.end(), limit.begin(), limit.end());
    args.insert(args.end(), {"-f", "mpegts", "-y", (folder_.path() / "out.ts").string()});
    auto reader = std::make_shared<platform::FfmpegStderrReader>(cells_, 1);
    auto recorder = platform::ChildProcess::spawn({.program = LiveHls::ffmpeg_,
                                                   .args = std::move(args),
                                                   .on_output = {},
                                                   .on_exit = {},
                                                   .on_error_bytes = [reader](std::string_view bytes) { reader->feed(bytes); },
                                                   .pipe_input = true,
                                                   .die_with_parent = true});
    EXPECT_TRUE(recorder) << recorder.error();
    if (!recorder) return nullptr;
    for (int i = 0; i < 200 && cells_->bytes.load() == 0; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_GT(cells_->bytes.load(), 0u);
    return *recorder;
  }

  static void quit(platform::ChildProcess& recorder) {
    EXPECT_TRUE(recorder.write_input("q\n"));
    auto exit = recorder.wait_for(5s);
    ASSERT_TRUE(exit) << "ffmpeg did not stop within 5 s of \"q\"";
    EXPECT_EQ(exit->code, 0);
  }

  std::shared_ptr<platform::ProgressCells> cells_ = std::make_shared<platform::ProgressCells>();
};

TEST_F(FfmpegRecordingTest, CellsRiseAndQuitEndsItCleanlyOnCancel) {
  LiveHls live(folder_.path());
  ASSERT_FALSE(live.port().empty());
  exec("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
       "scheduled_end, start_padding_sec, end_padding_sec, status, created_at) VALUES ('s', 's_1', 'One', 'Show', 1, " +
       std::to_string(unix_now() + 600) + ", 0, 0, 'recording', 1)");

  auto cells = std::make_shared<platform::ProgressCells>();
  auto reader = std::make_shared<platform::FfmpegStderrReader>(cells, 1);
  auto recorder = platform::ChildProcess::spawn(
      {.program = LiveHls::ffmpeg_,
       .args = {"-hide_banner", "-i", live.url() + "?token=zq7secret", "-c", "copy", "-f", "mpegts", "-y",
                (folder_.path() / "out.ts").string()},
       .on_output = {},
       .on_exit = {},
       .on_error_bytes = [reader](std::string_view bytes) { reader->feed(bytes); },
       .pipe_input = true,
       .die_with_parent = true});
  ASSERT_TRUE(recorder) << recorder.error();

  for (int i = 0; i < 200 && (cells->bytes.load() == 0 || cells->seconds.load() < 1.0); ++i)
    std::this_thread::sleep_for(100ms);
  auto first_bytes = cells->bytes.load();
  EXPECT_GT(first_bytes, 0u);
  for (int i = 0; i < 100 && cells->bytes.load() == first_bytes; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_GT(cells->bytes.load(), first_bytes);
  EXPECT_GT(cells->seconds.load(), 0.0);

  CancelReceiver cancel;
  auto sender = cancel.sender();
  std::thread user([sender] {
    std::this_thread::sleep_for(200ms);
    sender.cancel();
  });
  std::int64_t deadline = unix_now() + 600;
  auto end = await_recording_end(**recorder, cancel, deadline, db(), 1, 1);
  user.join();
  ASSERT_TRUE(std::holds_alternative<RecordingCancelled>(end));

  auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE((*recorder)->write_input("q\n"));
  auto exit = (*recorder)->wait_for(5s);
  ASSERT_TRUE(exit) << "ffmpeg did not stop within 5 s of \"q\"";
  EXPECT_EQ(exit->code, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  EXPECT_GT(std::filesystem::file_size(folder_.path() / "out.ts"), 0u);
  // ffmpeg prints the input URL; the kept tail has it only in its log form.
  recorder->reset();
  EXPECT_NE(reader->tail().find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(reader->tail().find("zq7secret"), std::string::npos);
}

TEST_F(FfmpegRecordingTest, MovingTheEndPaddingInTheRowMovesTheEnd) {
  LiveHls live(folder_.path());
  ASSERT_FALSE(live.port().empty());
  const std::int64_t end_at = unix_now() + 600;
  schedule(end_at, 0);
  auto recorder = record(live);
  ASSERT_TRUE(recorder);

  CancelReceiver cancel;
  auto sender = cancel.sender();
  std::int64_t deadline = end_at;
  std::chrono::steady_clock::time_point moved;
  std::thread editor([&] {
    std::this_thread::sleep_for(1s);
    // A negative end padding: the programme's end is now 1 s away.
    exec("UPDATE dvr_schedules SET end_padding_sec = " + std::to_string(unix_now() + 1 - end_at));
    moved = std::chrono::steady_clock::now();
  });
  auto end = await_recording_end(*recorder, cancel, deadline, db(), 1, 1);
  editor.join();
  EXPECT_TRUE(std::holds_alternative<RecordingDeadline>(end));
  // Seen at the next look at the row (every 5 s), then the second it had left.
  EXPECT_LT(std::chrono::steady_clock::now() - moved, 5s + 2s);
  EXPECT_LT(deadline, end_at);
  quit(*recorder);
}

TEST_F(FfmpegRecordingTest, AnEndAlreadyPastAtTheFirstLookNeverFires) {
  LiveHls live(folder_.path());
  ASSERT_FALSE(live.port().empty());
  schedule(unix_now() - 60, 0);
  // ffmpeg's own limit ends a programme that is over (read from an archive).
  auto recorder = record(live, {"-t", "4"});
  ASSERT_TRUE(recorder);
  CancelReceiver cancel;
  auto sender = cancel.sender();
  std::int64_t deadline = unix_now() - 60;
  auto end = await_recording_end(*recorder, cancel, deadline, db(), 1, 1);
  ASSERT_TRUE(std::holds_alternative<RecordingExited>(end));
  EXPECT_EQ(std::get<RecordingExited>(end).exit.code, 0);
  EXPECT_GE(cells_->seconds.load(), 3.0);
}

TEST_F(FfmpegRecordingTest, RemovingTheTableEntryReportsACancel) {
  LiveHls live(folder_.path());
  ASSERT_FALSE(live.port().empty());
  schedule(unix_now() + 600, 0);
  auto recorder = record(live);
  ASSERT_TRUE(recorder);
  auto manager = Recorder::create(db(), [](const DvrEventPayload&) -> std::expected<void, std::string> { return {}; },
                                  {}, folder_.path() / "rec");
  ASSERT_TRUE(manager) << manager.error();
  CancelReceiver cancel;
  (*manager)->insert(1, {.schedule = DvrSchedule{.id = 1}, .process = recorder, .file_path = folder_.path() / "out.ts",
                         .started = std::chrono::steady_clock::now(), .cancel = cancel.sender(), .cells = cells_,
                         .recording_id = 1});
  std::thread shutdown([&] {
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE((*manager)->remove(1));
  });
  std::int64_t deadline = unix_now() + 600;
  auto started = std::chrono::steady_clock::now();
  auto end = await_recording_end(*recorder, cancel, deadline, db(), 1, 1);
  shutdown.join();
  EXPECT_TRUE(std::holds_alternative<RecordingCancelled>(end));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  // Still running and still held by the manager until it has gone.
  EXPECT_TRUE(recorder->running());
  EXPECT_EQ((*manager)->exiting_count(), 1u);
  quit(*recorder);
  EXPECT_EQ((*manager)->exiting_count(), 0u);
}

}  // namespace
}  // namespace zelmo::dvr
