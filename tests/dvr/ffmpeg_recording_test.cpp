// The recorder's ffmpeg (Debian's) against a live HLS stream served on
// 127.0.0.1: its progress fills the cells, "q" on stdin ends it cleanly, and
// the wait ends on a cancel.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "dvr/ffmpeg_progress.hpp"
#include "dvr/recorder_tools.hpp"
#include "dvr/recording_wait.hpp"
#include "support/dvr_library_test.hpp"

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
        {.program = "python3",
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

class FfmpegRecordingTest : public zelmo::testing::DvrLibraryTest {};

TEST_F(FfmpegRecordingTest, CellsRiseAndQuitEndsItCleanlyOnCancel) {
  if (!std::filesystem::exists(LiveHls::ffmpeg_)) GTEST_SKIP() << "Debian's ffmpeg is not installed";
  LiveHls live(folder_.path());
  ASSERT_FALSE(live.port().empty());
  exec("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
       "scheduled_end, start_padding_sec, end_padding_sec, status, created_at) VALUES ('s', 's_1', 'One', 'Show', 1, " +
       std::to_string(unix_now() + 600) + ", 0, 0, 'recording', 1)");

  auto cells = std::make_shared<ProgressCells>();
  auto reader = std::make_shared<FfmpegStderrReader>(cells, 1);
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

}  // namespace
}  // namespace zelmo::dvr
