// The recording task: ffmpeg's argument lists for each kind of input, and
// whole recordings with Debian's ffmpeg against streams served on 127.0.0.1
// (a live HLS list, a finite TS file, HLS with ".jpg" segments, an rtmp
// port nobody serves), written into a real library with the events a page
// would hear.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dvr/dvr_commands.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_storage.hpp"
#include "dvr/recording_task.hpp"
#include "dvr/scheduler.hpp"
#include "dvr/stream_probe.hpp"
#include "platform/address_rules.hpp"
#include "support/command_harness.hpp"
#include "support/dvr_library_test.hpp"
#include "support/local_sources_store.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_port.hpp"
#include "support/recordings_folder_record.hpp"
#include "support/stream_fixtures.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using zelmo::testing::have_debian_ffmpeg;
using zelmo::testing::media_seconds;

// ---- argument lists ----

using Args = std::vector<std::string>;

RecorderCommand command(std::string url, bool is_hls, bool catch_up, ReconnectStrategy strategy) {
  return {.url = std::move(url),
          .user_agent = "UA/1",
          .is_hls = is_hls,
          .catch_up = catch_up,
          .strategy = strategy,
          .extra_input = {},
          .extra_output = {},
          .permissive_hls = false,
          .time_limit = 3630,
          .output_path = "/r/a.ts"};
}

TEST(RecorderArguments, EachKindOfInput) {
  struct Case {
    const char* name;
    RecorderCommand command;
    Args args;
  };
  auto permissive = command("https://h/live.m3u8", true, false, ReconnectStrategy::auto_);
  permissive.permissive_hls = true;
  auto until_stopped = command("http://h/1.ts", false, false, ReconnectStrategy::auto_);
  until_stopped.time_limit = std::nullopt;
  auto extras = command("http://h/1.ts", false, false, ReconnectStrategy::off);
  extras.extra_input = {"-probesize", "32"};
  extras.extra_output = {"-map", "0"};
  const Case cases[] = {
      {"live HLS over https, auto",
       command("https://h/live.m3u8", true, false, ReconnectStrategy::auto_),
       {"-stats", "-user_agent", "UA/1", "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error",
        "1", "-reconnect_streamed", "1", "-live_start_index", "-1", "-http_persistent", "0", "-timeout", "30000000",
        "-i", "https://h/live.m3u8", "-c", "copy", "-fflags", "+flush_packets", "-t", "3630", "-y", "/r/a.ts"}},
      {"live TS reconnects at its end",
       command("http://h/1.ts", false, false, ReconnectStrategy::auto_),
       {"-stats", "-user_agent", "UA/1", "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error",
        "1", "-reconnect_streamed", "1", "-reconnect_at_eof", "1", "-timeout", "30000000", "-i", "http://h/1.ts", "-c",
        "copy", "-fflags", "+flush_packets", "-t", "3630", "-y", "/r/a.ts"}},
      {"catch-up HLS",
       command("http://h/a.m3u8?utc=1", true, true, ReconnectStrategy::auto_),
       {"-stats", "-user_agent", "UA/1", "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error",
        "1", "-live_start_index", "0", "-http_persistent", "1", "-timeout", "30000000", "-i", "http://h/a.m3u8?utc=1",
        "-c", "copy", "-fflags", "+flush_packets", "-t", "3630", "-y", "/r/a.ts"}},
      {"strategy off, with the user's extra arguments",
       extras,
       {"-stats", "-user_agent", "UA/1", "-probesize", "32", "-timeout", "30000000", "-i", "http://h/1.ts", "-c",
        "copy", "-fflags", "+flush_packets", "-map", "0", "-t", "3630", "-y", "/r/a.ts"}},
      {"rtmp: no user agent, no reconnect, an I/O timeout that does not listen",
       command("rtmp://h/app/key", false, false, ReconnectStrategy::aggressive),
       {"-stats", "-rw_timeout", "30000000", "-i", "rtmp://h/app/key", "-c", "copy", "-fflags", "+flush_packets", "-t",
        "3630", "-y", "/r/a.ts"}},
      {"until stopped has no -t",
       until_stopped,
       {"-stats", "-user_agent", "UA/1", "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error",
        "1", "-reconnect_streamed", "1", "-reconnect_at_eof", "1", "-timeout", "30000000", "-i", "http://h/1.ts", "-c",
        "copy", "-fflags", "+flush_packets", "-y", "/r/a.ts"}},
      {"permissive HLS",
       permissive,
       {"-stats", "-user_agent", "UA/1", "-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error",
        "1", "-reconnect_streamed", "1", "-allowed_segment_extensions", "ALL", "-extension_picky", "0",
        "-live_start_index", "-1", "-http_persistent", "0", "-timeout", "30000000", "-i", "https://h/live.m3u8", "-c",
        "copy", "-fflags", "+flush_packets", "-t", "3630", "-y", "/r/a.ts"}},
  };
  for (const auto& c : cases) EXPECT_EQ(recorder_arguments(c.command), c.args) << c.name;
}

TEST(RecorderArguments, TimeLimitRunsPastTheDeadlineOnlyForLiveRecordings) {
  // Started 45 s before a padded hour: ffmpeg's limit lies 30 s past the end.
  EXPECT_EQ(recording_time_limit(false, false, 3600, 10'000 + 3645, 10'000), 3675);
  EXPECT_EQ(recording_time_limit(false, true, 3600, 5'000, 10'000), 3600);
  EXPECT_EQ(recording_time_limit(true, false, 3600, 10'000 + 3'153'600'000, 10'000), std::nullopt);
  EXPECT_EQ(recording_time_limit(false, false, 3600, 9'990, 10'000), 30);
}

TEST(RecorderArguments, ACleanExitNearTheEndIsTheEnd) {
  EXPECT_EQ(clean_exit_reason(false, 1'000, 1'100), StopReason::stream_ended);
  EXPECT_EQ(clean_exit_reason(false, 1'070, 1'100), StopReason::completed);
  EXPECT_EQ(clean_exit_reason(false, 1'130, 1'100), StopReason::completed);  // ffmpeg's own "-t"
  EXPECT_EQ(clean_exit_reason(true, 1'000, 1'100), StopReason::completed);
  EXPECT_EQ(to_text(StopReason::stream_ended), "stream_ended");
  EXPECT_EQ(to_text(StopReason::stopped_by_user), "stopped_by_user");
}

TEST(RecorderArguments, ALateStartIsOnePastTheGraceWithItsEndAhead) {
  struct Case {
    std::int64_t start, end, end_padding;
    bool late;
  };
  const std::int64_t now = 10'000;
  for (const auto& c : {Case{now - 300, now + 600, 0, false}, Case{now - 301, now + 600, 0, true},
                        Case{now - 301, 0, 0, false}, Case{now - 900, now - 100, 300, true},
                        Case{now - 900, now - 100, 100, false}, Case{now + 60, now + 600, 0, false}}) {
    DvrSchedule schedule;
    schedule.scheduled_start = c.start;
    schedule.scheduled_end = c.end;
    schedule.end_padding_sec = c.end_padding;
    EXPECT_EQ(is_late_start(schedule, now), c.late) << c.start << " " << c.end << " +" << c.end_padding;
  }
  EXPECT_EQ(to_text(StopReason::started_late), "started_late");
}

TEST(RecorderArguments, OnlyNetworkSchemesAreRecorded) {
  for (const char* url : {"http://h/a", "https://h/a", "rtmp://h/a", "rtmps://h/a", "rtsp://h/a", "udp://239.0.0.1:1234"})
    EXPECT_TRUE(is_recordable_stream_url(url)) << url;
  for (const char* url : {"file:///etc/passwd", "/etc/passwd", "lavfi:testsrc", "concat:a.ts|b.ts", "subfile,,start,0,end,0,,:/x",
                          "stalker_http://h/a", "ftp://h/a", "", "HTTP2://h"})
    EXPECT_FALSE(is_recordable_stream_url(url)) << url;
}

TEST(DvrResolveUrlRequest, Json) {
  EXPECT_EQ((DvrResolveUrlRequest{7, "s_12", "s"}.to_json().dump()),
            R"({"schedule_id":7,"channel_id":"s_12","source_id":"s"})");
}

struct EventLines : commands::EventSink {
  void deliver(const std::string& event, const commands::Json& payload) override {
    std::lock_guard lock(mutex);
    seen.push_back(event + " " + payload.dump());
  }
  std::mutex mutex;
  std::vector<std::string> seen;
};

TEST(RecordingTaskEnv, AsksEveryWindowAndHearsTheCommandsAnswers) {
  zelmo::testing::CommandHarness harness;
  auto state = std::make_shared<DvrState>();
  harness.states.manage(state);
  auto sink = std::make_shared<EventLines>();
  auto window = harness.events.attach("main", sink);
  ASSERT_TRUE(harness.events.listen(window, "dvr:resolve_url_now").has_value());
  auto env = recording_task_env(harness.app);
  EXPECT_EQ(env.answers, state->stream_url_answers);
  ASSERT_TRUE(env.emit_resolve_url({7, "s_12", "s"}).has_value());
  ASSERT_EQ(sink->seen.size(), 1u);
  EXPECT_EQ(sink->seen[0], R"(dvr:resolve_url_now {"channel_id":"s_12","schedule_id":7,"source_id":"s"})");
  // No settings store yet: as when it cannot be opened.
  EXPECT_EQ(env.user_agent("s"), "VLC/3.0.18 LibVLC/3.0.18");
  EXPECT_EQ(env.user_agent("stalker_1"), kSetTopBoxUserAgent);
}

// ---- whole recordings ----

struct Events {
  std::mutex mutex;
  std::vector<DvrEventPayload> seen;
};

class RecordingTaskTest : public zelmo::testing::DvrLibraryTest {
 protected:
  void SetUp() override {
    DvrLibraryTest::SetUp();
    if (!have_debian_ffmpeg()) GTEST_SKIP() << "Debian's ffmpeg is not installed";
    fs::create_directories(media_);
    const char* path = std::getenv("PATH");
    env_.search_path = path ? path : "";
    env_.user_agent = [](std::string_view) { return std::string("VLC/3.0.18 LibVLC/3.0.18"); };
    env_.probe = [this](const std::string& url, const std::string& agent) {
      return probe_stream_kind(net::network_on(http_, {}, {.allow_local_network = true}),
                               StreamProbe{.url = url, .user_agent = agent});
    };
    env_.emit_resolve_url = [this](const DvrResolveUrlRequest& request) -> std::expected<void, std::string> {
      std::lock_guard lock(asked_mutex_);
      asked_.push_back(request.to_json().dump());
      return {};
    };
    manager_ = build(FfmpegSearch::current());
  }

  std::shared_ptr<Recorder> build(const FfmpegSearch& search) {
    auto built = Recorder::create(
        db(),
        [events = events_](const DvrEventPayload& payload) -> std::expected<void, std::string> {
          std::lock_guard lock(events->mutex);
          events->seen.push_back(payload);
          return {};
        },
        search, folder_.path() / "rec");
    EXPECT_TRUE(built) << built.error();
    return built ? *built : nullptr;
  }

  void channel(const std::string& stream_id, const std::string& direct_url) {
    exec("INSERT INTO channels (stream_id, source_id, name, direct_url) VALUES ('" + stream_id + "', 's', 'Ch " +
         stream_id + "', '" + direct_url + "')");
  }
  void setting(const std::string& key, const std::string& value) {
    exec("INSERT OR REPLACE INTO dvr_settings (key, value) VALUES ('" + key + "', '" + value + "')");
  }

  // A schedule of `channel_id` starting `start_in` seconds from now for
  // `length` seconds, without paddings, as the scheduler hands it over.
  DvrSchedule schedule(const std::string& channel_id, std::int64_t start_in, std::int64_t length,
                       std::optional<std::string> stream_url = std::nullopt) {
    const auto now = unix_now();
    ScheduleRequest request{.source_id = "s", .channel_id = channel_id, .channel_name = "News 24",
                            .program_title = "Evening: Live?", .scheduled_start = now + start_in,
                            .scheduled_end = length == 0 ? 0 : now + start_in + length, .start_padding_sec = 0,
                            .end_padding_sec = 0, .stream_url = std::move(stream_url)};
    auto id = add_schedule(db(), request);
    EXPECT_TRUE(id);
    EXPECT_TRUE(update_schedule_status(db(), *id, ScheduleStatus::recording));
    return get_schedule(db(), *id).value().value();
  }

  // The test's one recording row (the first id of a fresh table).
  std::optional<DvrRecording> only_recording() {
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings"), "1");
    auto row = get_recording(db(), 1);
    return row ? *row : std::nullopt;
  }

  // The length the desktop stored with the row, against the file's own.
  void expect_stored_length(const DvrRecording& row) {
    const std::string stored = rows("SELECT duration_sec FROM dvr_recordings WHERE id = " + std::to_string(row.id));
    ASSERT_NE(stored, "NULL") << "no length stored";
    EXPECT_NEAR(std::stod(stored), media_seconds(row.file_path), 1.5);
  }

  std::vector<std::string> event_kinds() {
    manager_.reset();  // the queue hands on what it holds
    std::lock_guard lock(events_->mutex);
    std::vector<std::string> kinds;
    for (const auto& event : events_->seen) kinds.push_back(event.event_type);
    return kinds;
  }

  // Waits until the running recording has written data.
  void wait_for_data(std::int64_t schedule_id) {
    for (int i = 0; i < 200; ++i) {
      for (const auto& active : manager_->active())
        if (active.schedule_id == schedule_id && active.progress_bytes > 0) return;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the recording wrote nothing";
  }

  fs::path media_ = folder_.path() / "media";
  platform::HttpClient http_;
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  RecordingTaskEnv env_;
  std::shared_ptr<Recorder> manager_;
  std::mutex asked_mutex_;
  std::vector<std::string> asked_;
};

TEST_F(RecordingTaskTest, ALiveHlsSlotRecordsToItsEndAndCompletes) {
  zelmo::testing::LiveHlsMaker live(media_, "live");
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/live.m3u8"));
  auto plan = schedule("s_1", 1, 8);

  auto done = run_recording(*manager_, env_, plan);
  ASSERT_TRUE(done) << done.error();

  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::completed);
  EXPECT_EQ(row->stop_reason, "completed");
  EXPECT_EQ(row->stream_type, "hls");
  EXPECT_EQ(row->reconnect_strategy, "auto");
  EXPECT_EQ(row->error_message, std::nullopt);
  EXPECT_TRUE(std::regex_match(row->filename, std::regex(R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d_Ch s_1_Evening_ Live_\.ts)")))
      << row->filename;
  EXPECT_EQ(row->file_path, (folder_.path() / "rec" / row->filename).string());
  EXPECT_EQ(row->size_bytes, static_cast<std::int64_t>(fs::file_size(row->file_path)));
  EXPECT_GE(media_seconds(row->file_path), 6.0);
  expect_stored_length(*row);
  EXPECT_EQ(get_schedule(db(), plan.id).value()->status, ScheduleStatus::completed);
  EXPECT_TRUE(manager_->active().empty());
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"started", "completed"}));
  EXPECT_EQ(events_->seen[1], dvr_event_completed(plan, row->id));
  std::lock_guard lock(asked_mutex_);
  EXPECT_TRUE(asked_.empty());  // a channel link, not a portal's
}

TEST_F(RecordingTaskTest, ALateStartRecordsTheRestAndEndsPartialStartedLate) {
  zelmo::testing::LiveHlsMaker live(media_, "live");
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/live.m3u8"));
  auto plan = schedule("s_1", -600, 605);  // began 10 minutes ago, 5 seconds left

  auto done = run_recording(*manager_, env_, plan);
  ASSERT_TRUE(done) << done.error();

  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::partial);
  EXPECT_EQ(row->stop_reason, "started_late");
  EXPECT_EQ(row->error_message, std::nullopt);
  EXPECT_GT(row->size_bytes.value_or(0), 0);
  const double seconds = media_seconds(row->file_path);
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 60.0);  // the rest only, not the whole slot
  EXPECT_EQ(get_schedule(db(), plan.id).value()->status, ScheduleStatus::completed);
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"started", "completed"}));
}

TEST_F(RecordingTaskTest, AFiniteStreamWithAggressiveReconnectsIsRecordedPastItsEnd) {
  ASSERT_TRUE(zelmo::testing::make_finite_ts(media_ / "finite.ts", 20));
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/finite.ts"));
  setting("reconnect_strategy", "aggressive");
  auto plan = schedule("s_1", 0, 6);

  auto done = run_recording(*manager_, env_, plan);
  ASSERT_TRUE(done) << done.error();
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::completed);
  EXPECT_EQ(row->stop_reason, "completed");  // the end of the slot, not of the file
  EXPECT_EQ(row->stream_type, "direct");
  EXPECT_EQ(row->reconnect_strategy, "aggressive");
  EXPECT_TRUE(server.saw_line("GET /finite.ts", 2)) << ::testing::PrintToString(server.requests());
}

TEST_F(RecordingTaskTest, AFiniteStreamWithoutReconnectsEndsAsStreamEnded) {
  ASSERT_TRUE(zelmo::testing::make_finite_ts(media_ / "finite.ts", 20));
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/finite.ts"));
  setting("reconnect_strategy", "off");
  auto plan = schedule("s_1", 0, 120);

  auto started = std::chrono::steady_clock::now();
  auto done = run_recording(*manager_, env_, plan);
  ASSERT_TRUE(done) << done.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::completed);
  EXPECT_EQ(row->stop_reason, "stream_ended");
  EXPECT_EQ(row->reconnect_strategy, "off");
  EXPECT_NEAR(media_seconds(row->file_path), 20.0, 1.0);
  auto requests = server.requests();
  EXPECT_EQ(std::ranges::count(requests, std::string("GET /finite.ts")), 1);
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"started", "completed"}));
}

TEST_F(RecordingTaskTest, APortalChannelAsksTheInterfaceAndUsesALateAnswer) {
  zelmo::testing::PreparedLiveHls live(media_, "live");
  zelmo::testing::StreamServer server(media_);
  channel("s_9", "stalker_http://portal.invalid/ch/9");

  // The interface's answer arrives through the bridge command, 1.5 s late.
  zelmo::testing::CommandHarness harness;
  auto state = std::make_shared<DvrState>();
  state->library = std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{db()});
  harness.states.manage(state);
  register_dvr_commands(harness.table);
  env_.answers = state->stream_url_answers;
  auto plan = schedule("s_9", 2, 6);
  std::promise<void> asked;
  env_.emit_resolve_url = [&](const DvrResolveUrlRequest& request) -> std::expected<void, std::string> {
    {
      std::lock_guard lock(asked_mutex_);
      asked_.push_back(request.to_json().dump());
    }
    asked.set_value();
    return {};
  };
  std::thread interface([&] {
    asked.get_future().wait();
    std::this_thread::sleep_for(1500ms);
    auto answered = harness.call("update_dvr_stream_url",
                                 {{"scheduleId", plan.id}, {"streamUrl", server.url("/live.m3u8?token=fresh")}});
    EXPECT_TRUE(answered) << answered.error();
  });

  auto started = std::chrono::steady_clock::now();
  auto done = run_recording(*manager_, env_, plan);
  interface.join();
  ASSERT_TRUE(done) << done.error();
  {
    std::lock_guard lock(asked_mutex_);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], R"({"schedule_id":)" + std::to_string(plan.id) + R"(,"channel_id":"s_9","source_id":"s"})");
  }
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::completed);
  EXPECT_EQ(row->stream_type, "hls");
  // The seconds of the slot after the late answer, and the three segments behind the live edge that the
  // recorder starts from (about 7.5 s); the list moves on with the clock, whatever the machine's load, but
  // ffmpeg's own start on a loaded machine still costs a second or more of them (4.96 s seen beside the
  // other suites).
  EXPECT_GT(media_seconds(row->file_path), 4.0);
  EXPECT_EQ(get_schedule(db(), plan.id).value()->stream_url, server.url("/live.m3u8?token=fresh"));
  auto requests = server.requests();
  EXPECT_NE(std::ranges::find(requests, std::string("GET /live.m3u8?token=fresh")), requests.end());
  // The slot ended 8 s after the schedule was made; no fixed wait added to it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
}

TEST_F(RecordingTaskTest, AnHlsLinkIsRecordedAsStoredWithoutAskingTheInterface) {
  zelmo::testing::LiveHlsMaker live(media_, "live");
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/other.m3u8"));
  auto plan = schedule("s_1", 0, 5, server.url("/live.m3u8?token=stored"));

  // The interface answers portal links only: waiting for it here would start the recording late.
  auto started = std::chrono::steady_clock::now();
  auto done = run_recording(*manager_, env_, plan);
  ASSERT_TRUE(done) << done.error();
  {
    std::lock_guard lock(asked_mutex_);
    EXPECT_TRUE(asked_.empty());
  }
  // The five-second slot ends before a wait for the interface would have.
  EXPECT_LT(std::chrono::steady_clock::now() - started, env_.answer_timeout);
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::completed);
  auto requests = server.requests();
  EXPECT_NE(std::ranges::find(requests, std::string("GET /live.m3u8?token=stored")), requests.end());
  EXPECT_EQ(std::ranges::find(requests, std::string("GET /other.m3u8")), requests.end());
}

TEST_F(RecordingTaskTest, ACancelMidRunKeepsWhatWasRecorded) {
  zelmo::testing::LiveHlsMaker live(media_, "live");
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/live.m3u8"));
  auto plan = schedule("s_1", 0, 600);

  auto running = std::async(std::launch::async, [&] { return run_recording(*manager_, env_, plan); });
  // The entry appears once ffmpeg runs.
  wait_for_data(plan.id);
  auto sender = manager_->cancel_sender(plan.id);
  ASSERT_TRUE(sender);
  auto asked = std::chrono::steady_clock::now();
  sender->cancel();
  ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 6s);
  auto done = running.get();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Recording cancelled by user");

  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::partial);
  EXPECT_EQ(row->error_message, "Recording cancelled by user");
  EXPECT_EQ(row->stop_reason, "stopped_by_user");
  EXPECT_GT(row->size_bytes.value_or(0), 0);
  EXPECT_GT(media_seconds(row->file_path), 0.5);  // "q" let ffmpeg finish the file
  expect_stored_length(*row);
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"started", "failed"}));
  EXPECT_EQ(events_->seen[1], dvr_event_failed(plan, "Recording cancelled by user"));
}

TEST_F(RecordingTaskTest, ARecordingRefusedForTheSourcesOneConnectionStartsWhenTheOtherEnds) {
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/one.ts"));
  channel("s_2", server.url("/one.ts"));
  auto first = schedule("s_1", 0, 12);
  auto second = schedule("s_2", 0, 24);
  auto first_running = std::async(std::launch::async, [&] { return run_recording(*manager_, env_, first); });
  wait_for_data(first.id);
  auto second_running = std::async(std::launch::async, [&] { return run_recording(*manager_, env_, second); });

  auto first_done = first_running.get();
  ASSERT_TRUE(first_done) << first_done.error();
  auto second_done = second_running.get();
  ASSERT_TRUE(second_done) << second_done.error();
  const auto row = get_recording(db(), std::stoll(rows("SELECT id FROM dvr_recordings WHERE schedule_id = " +
                                                       std::to_string(second.id))));
  ASSERT_TRUE(row && *row);
  // It lacks the seconds it waited, and says so.
  EXPECT_EQ((*row)->status, RecordingStatus::partial);
  EXPECT_EQ((*row)->stop_reason, "started_late");
  std::smatch match;
  const std::string message = (*row)->error_message.value_or("");
  ASSERT_TRUE(std::regex_match(message, match, std::regex("waited (\\d+) s for a free connection of the source")))
      << message;
  EXPECT_GE(std::stoll(match[1]), 1);
  EXPECT_LE(std::stoll(match[1]), 13);
  // The rest of its slot once the first had ended.
  EXPECT_GT(media_seconds((*row)->file_path), 4.0);
  EXPECT_EQ(get_schedule(db(), second.id).value()->status, ScheduleStatus::completed);
  // The first, the refused start, and the start once the connection was free.
  auto requests = server.requests();
  EXPECT_GE(std::ranges::count(requests, std::string("GET /one.ts")), 3);
}

// ---- a stream that drops mid-slot ----

// A recording run in the background, ended in any case when the test is: a
// stop of the DVR cancels it, and its future is waited for, so that a failed
// assertion never leaves a recording running.
struct BackgroundRecording {
  std::shared_ptr<Recorder> manager;
  std::future<std::expected<void, std::string>> done;
  ~BackgroundRecording() {
    while (done.valid() && done.wait_for(100ms) != std::future_status::ready) manager->stop_dvr_system(DvrStopCause::user_quit);
  }
};

class InterruptedRecordingTest : public RecordingTaskTest {
 protected:
  BackgroundRecording start(const DvrSchedule& plan) {
    return {manager_, std::async(std::launch::async, [this, plan] { return run_recording(*manager_, env_, plan); })};
  }
  std::optional<ActiveRecording> active(std::int64_t schedule_id) {
    for (const auto& active : manager_->active())
      if (active.schedule_id == schedule_id) return active;
    return std::nullopt;
  }
  // Waits until the recording holds `seconds` of the stream: the recorder
  // takes a drop for an interruption only once ffmpeg's time has moved (a
  // first start that never delivered is the recording's failure), and a busy
  // machine may take seconds to get there.
  void wait_for_media(std::int64_t schedule_id, double seconds) {
    for (int i = 0; i < 600; ++i) {
      if (auto now = active(schedule_id); now && now->progress_seconds >= seconds) return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the recording did not reach " << seconds << " s";
  }
  // What the folder of recordings holds besides the recording's file.
  std::vector<std::string> other_files(const std::string& file) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path() / "rec"))
      if (entry.path() != file) names.push_back(entry.path().filename().string());
    return names;
  }
  // The row of a recording interrupted once that ran to its end, and the
  // seconds its message names as missing (-1 when it is not the gap's).
  std::pair<std::optional<DvrRecording>, std::int64_t> ended_interrupted(BackgroundRecording& running) {
    if (running.done.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "the recording did not end";
      return {std::nullopt, -1};
    }
    ended_at_ = unix_now();
    auto done = running.done.get();
    EXPECT_TRUE(done) << done.error();
    auto row = only_recording();
    if (!row) return {std::nullopt, -1};
    EXPECT_EQ(row->status, RecordingStatus::partial);
    EXPECT_EQ(row->stop_reason, "interrupted");
    std::smatch match;
    const std::string text = row->error_message.value_or("");
    const bool named = std::regex_match(text, match, std::regex("interrupted 1 time, (\\d+) s missing"));
    EXPECT_TRUE(named) << text;
    return {row, named ? std::stoll(match[1]) : -1};
  }

  void SetUp() override {
    RecordingTaskTest::SetUp();
    if (IsSkipped()) return;
    // A dropped server is noticed within about a second (ffmpeg's own
    // reconnects), and the back-off is a fifth of the shipped one (0.2, 0.4,
    // 0.8, then every 1 s), so an outage of seconds shows the whole course.
    env_.reconnect_delay_max_seconds = 1;
    env_.restart_step = 200ms;
    live_.emplace(media_, "live");
    server_.emplace(media_, port_);
  }

  std::optional<zelmo::testing::LiveHlsMaker> live_;
  std::uint16_t port_ = zelmo::testing::free_loopback_port();
  std::optional<zelmo::testing::StreamServer> server_;
  std::int64_t ended_at_ = 0;
};

TEST_F(InterruptedRecordingTest, AServerGoneForSecondsGivesOneFileWithoutTheOutageAndAPartialRow) {
  constexpr std::int64_t kSlot = 12;
  constexpr std::int64_t kOutage = 4;
  channel("s_1", server_->url("/live.m3u8"));
  auto plan = schedule("s_1", 0, kSlot);
  auto running = start(plan);
  wait_for_media(plan.id, 2.0);
  const auto before = active(plan.id);
  ASSERT_TRUE(before);

  server_.reset();
  std::this_thread::sleep_for(std::chrono::seconds(kOutage));
  server_.emplace(media_, port_);
  // The next part's figures go on from the first part's.
  bool grew = false;
  for (int i = 0; i < 200 && !grew; ++i) {
    std::this_thread::sleep_for(100ms);
    auto now = active(plan.id);
    ASSERT_TRUE(now);
    EXPECT_GE(now->progress_bytes, before->progress_bytes);
    grew = now->progress_bytes > before->progress_bytes + 100'000 && now->progress_seconds > before->progress_seconds;
    EXPECT_GE(now->elapsed_seconds, before->elapsed_seconds);
  }
  EXPECT_TRUE(grew) << "the figures did not go on after the stream came back";

  auto [row, missing] = ended_interrupted(running);
  ASSERT_TRUE(row);
  // The outage (less the segment a new start reads from behind the live
  // edge, and a second ffmpeg may have had buffered), and at most one
  // back-off step (1 s here) and ffmpeg's start after it.
  EXPECT_GE(missing, kOutage - 2) << row->error_message.value_or("");
  EXPECT_LE(missing, kOutage + 4) << row->error_message.value_or("");
  // One playable file of the slot without the gap; the parts are gone.
  EXPECT_NEAR(media_seconds(row->file_path), static_cast<double>(kSlot - missing), 4.0);
  EXPECT_EQ(row->size_bytes, static_cast<std::int64_t>(fs::file_size(row->file_path)));
  expect_stored_length(*row);  // of the joined file, not of its last part
  EXPECT_EQ(other_files(row->file_path), std::vector<std::string>{});
  EXPECT_EQ(get_schedule(db(), plan.id).value()->status, ScheduleStatus::completed);
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"started", "completed"}));
}

TEST_F(InterruptedRecordingTest, AServerThatNeverComesBackEndsPartialAtTheSlotsEnd) {
  constexpr std::int64_t kSlot = 11;
  channel("s_1", server_->url("/live.m3u8"));
  auto plan = schedule("s_1", 0, kSlot);
  auto running = start(plan);
  wait_for_media(plan.id, 3.0);
  server_.reset();

  auto [row, missing] = ended_interrupted(running);
  ASSERT_TRUE(row);
  // Tried again until the slot's end, not past it.
  EXPECT_GE(ended_at_, plan.scheduled_end - 1);
  EXPECT_LE(ended_at_, plan.scheduled_end + 3);
  EXPECT_GE(missing, kSlot - 8) << row->error_message.value_or("");
  EXPECT_LE(missing, kSlot - 3) << row->error_message.value_or("");
  // About the seconds held when the server went, plus the segments ffmpeg had
  // fetched by then (up to three under load), never the whole slot.
  const double seconds = media_seconds(row->file_path);
  EXPECT_GT(seconds, 2.0);
  EXPECT_LT(seconds, static_cast<double>(kSlot - 3));
  // The starts that found no server left no files.
  EXPECT_EQ(other_files(row->file_path), std::vector<std::string>{});
}

TEST_F(InterruptedRecordingTest, ACancelOrADvrStopDuringTheBackOffEndsTheRecordingAtOnce) {
  // A back-off far longer than the stop may take, so that only a stop that
  // cuts it short passes.
  env_.restart_step = 20s;
  zelmo::testing::LogLines log;
  channel("s_1", server_->url("/live.m3u8"));
  struct Case {
    const char* name;
    std::function<void(std::int64_t schedule_id)> stop;
  };
  const Case cases[] = {
      {"cancel", [this](std::int64_t id) { manager_->cancel_sender(id)->cancel(); }},
      {"DVR stop", [this](std::int64_t) { manager_->stop_dvr_system(DvrStopCause::user_quit); }},
  };
  for (const auto& [name, stop] : cases) {
    SCOPED_TRACE(name);
    server_.emplace(media_, port_);
    auto plan = schedule("s_1", 0, 600);
    auto running = start(plan);
    wait_for_media(plan.id, 1.0);
    const auto stopped_before = log.count(base::LogLevel::warn, "the stream stopped");
    server_.reset();
    // The first ffmpeg gives up within a second or two; the back-off follows.
    for (int i = 0; i < 600 && log.count(base::LogLevel::warn, "the stream stopped") == stopped_before; ++i)
      std::this_thread::sleep_for(50ms);
    ASSERT_GT(log.count(base::LogLevel::warn, "the stream stopped"), stopped_before) << "ffmpeg did not give up";
    ASSERT_NE(running.done.wait_for(0ms), std::future_status::ready);
    ASSERT_TRUE(manager_->cancel_sender(plan.id));
    const auto asked = std::chrono::steady_clock::now();
    stop(plan.id);
    ASSERT_EQ(running.done.wait_for(20s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    auto done = running.done.get();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Recording cancelled by user");
    auto row = get_recording(db(), std::stoll(rows("SELECT id FROM dvr_recordings WHERE schedule_id = " +
                                                   std::to_string(plan.id))));
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->status, RecordingStatus::partial);
    EXPECT_EQ((*row)->stop_reason, "stopped_by_user");
    EXPECT_GT(media_seconds((*row)->file_path), 0.5);
    EXPECT_TRUE(manager_->active().empty());
  }
}

// The program was killed (kill -9) a few seconds into a slot and started
// again within it: the start reopens the schedule, the scheduler's first poll
// records the rest into the same row's parts, and the end joins them into the
// file the killed run wrote. A stream still away then is waited for to the
// slot's end, as after an outage, unless reconnects are off; either way what
// was recorded plays and the schedule does not fail.
TEST_F(InterruptedRecordingTest, AStartWithinTheSlotOfAKilledRunRecordsTheRestIntoTheSameRow) {
  constexpr std::int64_t kLeft = 10;  // seconds of the slot ahead at the restart
  setting("storage_path", (folder_.path() / "rec").string());
  const auto record = zelmo::testing::desktop_set_folder(folder_.path() / "rec");
  channel("s_1", server_->url("/live.m3u8"));
  struct Case {
    const char* name;
    bool stream_there;
    const char* reconnect;
  };
  const Case cases[] = {{"the stream is there", true, "auto"},
                        {"the stream is still away", false, "auto"},
                        {"the stream is still away, reconnects off", false, "off"}};
  for (const auto& [name, stream_there, reconnect] : cases) {
    SCOPED_TRACE(name);
    if (stream_there) server_.emplace(media_, port_); else server_.reset();
    setting("reconnect_strategy", reconnect);
    const bool waits = std::string_view(reconnect) != "off";
    auto plan = schedule("s_1", -2, 2 + kLeft);
    // What the killed run left: its row "recording", and 3 s in its file.
    const fs::path file = folder_.path() / "rec" / (std::to_string(plan.id) + ".ts");
    ASSERT_TRUE(zelmo::testing::make_finite_ts(file, 3));
    const auto id = add_recording(db(), {.schedule_id = plan.id, .file_path = file.string(), .filename = "left.ts",
                                         .channel_name = "Ch s_1", .program_title = plan.program_title,
                                         .scheduled_start = plan.scheduled_start,
                                         .scheduled_end = plan.scheduled_end});
    ASSERT_TRUE(id);

    std::future<void> resumed;
    SchedulerEnv env{.now = unix_now,
                     .run_recording = [this](DvrSchedule schedule) { return run_recording(*manager_, env_, schedule); },
                     .spawn = [&resumed](std::function<void()> task) {
                       resumed = std::async(std::launch::async, std::move(task));
                     }};
    mark_left_recordings(db(), env, zelmo::testing::kDebianFfmpeg, record.get());
    ASSERT_TRUE(dvr_scheduler_job_poll(db(), env));
    ASSERT_TRUE(resumed.valid()) << "the schedule was not started again";
    ASSERT_EQ(resumed.wait_for(60s), std::future_status::ready);

    const std::string sid = std::to_string(plan.id);
    EXPECT_EQ(rows("SELECT id FROM dvr_recordings WHERE schedule_id = " + sid), std::to_string(*id));
    auto row = get_recording(db(), *id);
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->status, RecordingStatus::partial);
    const std::string text = (*row)->error_message.value_or("");
    const double seconds = media_seconds(file);
    if (!waits) {
      // Its one try failed: an ffmpeg error, and the killed run's media kept.
      EXPECT_EQ((*row)->stop_reason, "ffmpeg_error");
      EXPECT_TRUE(text.starts_with("FFmpeg exited with code")) << text;
      EXPECT_NEAR(seconds, 3.0, 0.5);
    } else {
      EXPECT_EQ((*row)->stop_reason, "interrupted");
      std::smatch match;
      ASSERT_TRUE(std::regex_match(text, match, std::regex("interrupted 1 time, (\\d+) s missing"))) << text;
      const std::int64_t missing = std::stoll(match[1]);
      if (stream_there) {
        // The killed run's 3 s and the rest of the slot, less ffmpeg's start
        // and the live edge a start reads from (seconds on a busy machine).
        EXPECT_LE(missing, kLeft - 4) << text;
        EXPECT_GT(seconds, 3.0 + 2.0);
      } else {
        EXPECT_GE(missing, kLeft - 3) << text;
        EXPECT_NEAR(seconds, 3.0, 0.5);
      }
    }
    EXPECT_EQ((*row)->size_bytes, static_cast<std::int64_t>(fs::file_size(file)));
    EXPECT_EQ(other_files(file.string()), std::vector<std::string>{}) << "the parts were not joined";
    EXPECT_EQ(get_schedule(db(), plan.id).value()->status, ScheduleStatus::completed);
    fs::remove(file);
  }
}

// The rest of such a slot cannot start at all (here the address rules
// refuse the link): the killed run's row keeps its media and says why
// nothing followed, and its schedule does not fail.
TEST_F(RecordingTaskTest, ARestAfterAKilledRunThatCannotStartKeepsTheRowAndItsSchedule) {
  setting("storage_path", (folder_.path() / "rec").string());
  channel("s_1", "http://127.0.0.1:9/live.m3u8");
  env_.refuse_link = [](const std::string&) { return std::optional<std::string>("refused here"); };
  auto plan = schedule("s_1", -2, 60);
  const fs::path file = folder_.path() / "rec" / "left.ts";
  ASSERT_TRUE(zelmo::testing::make_finite_ts(file, 1));
  ASSERT_TRUE(add_recording(db(), {.schedule_id = plan.id, .file_path = file.string(), .filename = "left.ts",
                                   .channel_name = "Ch s_1", .program_title = plan.program_title,
                                   .scheduled_start = plan.scheduled_start, .scheduled_end = plan.scheduled_end}));
  std::vector<std::function<void()>> spawned;
  SchedulerEnv env{.now = unix_now,
                   .run_recording = [this](DvrSchedule schedule) { return run_recording(*manager_, env_, schedule); },
                   .spawn = [&spawned](std::function<void()> task) { spawned.push_back(std::move(task)); }};
  mark_left_recordings(db(), env, zelmo::testing::kDebianFfmpeg,
                       zelmo::testing::desktop_set_folder(folder_.path() / "rec").get());
  ASSERT_TRUE(dvr_scheduler_job_poll(db(), env));
  ASSERT_EQ(spawned.size(), 1u);
  spawned.front()();  // the scheduler's task, on this thread

  EXPECT_EQ(rows("SELECT status, size_bytes, error_message FROM dvr_recordings"),
            "partial|" + std::to_string(fs::file_size(file)) +
                "|The application ended during the recording; the rest could not be recorded: refused here");
  EXPECT_EQ(get_schedule(db(), plan.id).value()->status, ScheduleStatus::completed);
}

TEST_F(RecordingTaskTest, JpgSegmentsFailWhenStrictWithoutCredentialsInTheMessage) {
  zelmo::testing::LiveHlsMaker live(media_, "cam", "jpg");
  zelmo::testing::StreamServer server(media_);
  channel("s_1", "http://alice:pw7secret@127.0.0.1:" + server.port() + "/cam.m3u8?token=zq7secret");
  auto plan = schedule("s_1", 0, 15);

  auto done = run_recording(*manager_, env_, plan);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("FFmpeg exited with code 1: ")) << done.error();
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->status == RecordingStatus::partial || row->status == RecordingStatus::failed);
  EXPECT_EQ(row->stop_reason, "ffmpeg_error");
  EXPECT_EQ(row->error_message, done.error());
  for (const char* secret : {"zq7secret", "pw7secret", "alice"})
    EXPECT_EQ(done.error().find(secret), std::string::npos) << done.error();
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"started", "failed"}));
  EXPECT_EQ(events_->seen[1].message, done.error());
}

TEST_F(RecordingTaskTest, JpgSegmentsAreRecordedWhenPermissive) {
  zelmo::testing::LiveHlsMaker live(media_, "cam", "jpg");
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/cam.m3u8"));
  setting("allow_permissive_hls_extensions", "true");
  auto plan = schedule("s_1", 0, 8);

  auto done = run_recording(*manager_, env_, plan);
  ASSERT_TRUE(done) << done.error();
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::completed);
  EXPECT_GT(media_seconds(row->file_path), 4.0);
}

TEST_F(RecordingTaskTest, WithoutFfmpegNothingIsWrittenOrAnnounced) {
  auto empty = folder_.path() / "empty";
  fs::create_directories(empty);
  manager_ = build({.executable_folder = empty, .resource_folder = std::nullopt, .path = empty.string()});
  ASSERT_EQ(manager_->ffmpeg_path(), fs::path("ffmpeg"));
  env_.search_path = empty.string();
  channel("s_1", "http://127.0.0.1:9/live.ts");
  auto plan = schedule("s_1", 0, 60);

  auto done = run_recording(*manager_, env_, plan);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "FFmpeg is not available. Please install FFmpeg to use recording functionality.");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings"), "0");
  EXPECT_TRUE(event_kinds().empty());
}

TEST_F(RecordingTaskTest, AStoredLinkCannotMakeFfmpegReadALocalSource) {
  for (const char* link : {"lavfi:testsrc", "/etc/hostname", "file:///etc/hostname"}) {
    exec("DELETE FROM channels");
    channel("s_1", link);
    auto plan = schedule("s_1", 0, 60);
    auto done = run_recording(*manager_, env_, plan);
    ASSERT_FALSE(done) << link;
    EXPECT_EQ(done.error(), "Unsupported stream URL scheme") << link;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings"), "0");
}

// The stored link is the page's to write: ffmpeg is started only for one the
// address rules allow, as the application's recorder judges it.
TEST_F(RecordingTaskTest, AStoredLinkTheAddressRulesRefuseIsNotRecorded) {
  zelmo::testing::CommandHarness harness;
  zelmo::testing::TempFolder settings;
  auto stores = zelmo::testing::manage_local_sources_store(harness.states, settings.path(), {{"allowLanSources", false}});
  auto own_ports = std::make_shared<platform::OwnListeningPorts>();
  own_ports->add(8090);
  harness.states.manage(own_ports);
  env_.refuse_link = recording_task_env(harness.app).refuse_link;
  auto expect_refused = [&](const std::string& link, std::string_view reason) {
    exec("DELETE FROM channels");
    channel("s_1", link);
    auto done = run_recording(*manager_, env_, schedule("s_1", 0, 60));
    ASSERT_FALSE(done) << link;
    EXPECT_NE(done.error().find(reason), std::string::npos) << link << ": " << done.error();
  };
  for (const char* link : {"http://127.0.0.1:9/a.ts", "http://2130706433:9/a.ts", "rtmp://[::ffff:127.0.0.2]/live/a"})
    expect_refused(link, "is a local address");
  stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
  expect_refused("http://127.0.0.1:8090/stream/a", "is the desktop's own service");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings"), "0");
}

// ---- a folder that cannot take the recording ----

TEST(RecordingStorage, TheFaultIsReadFromTheFolderAndFromFfmpegsWords) {
  zelmo::testing::TempFolder temp;
  const fs::path folder = temp.path() / "rec";
  fs::create_directories(folder);
  const fs::path gone = temp.path() / "gone";
  fs::create_directories(gone);
  fs::remove(gone);
  const fs::path file = temp.path() / "file.ts";
  std::ofstream(file) << "x";
  struct Case {
    fs::path folder;
    const char* errors;
    std::optional<StorageFault> fault;
  };
  const Case cases[] = {
      {folder, "", std::nullopt},
      {folder, "[http @ 0x1] HTTP error 403 Forbidden\nServer returned 403 Forbidden (access denied)", std::nullopt},
      {folder, "av_interleaved_write_frame(): No space left on device\nConversion failed!", StorageFault::disk_full},
      {folder, "Error writing trailer of /r/a.ts: Disk quota exceeded", StorageFault::disk_full},
      {folder, "[out#0/mpegts @ 0x2] Error opening output /r/a.ts: Read-only file system", StorageFault::not_writable},
      {folder, "/r/a.ts: Permission denied", StorageFault::not_writable},
      {gone, "/r/a.ts: No such file or directory", StorageFault::folder_gone},
      {gone, "", StorageFault::folder_gone},
      {file, "", StorageFault::folder_gone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(storage_fault(c.folder, c.errors), c.fault) << c.folder << ": " << c.errors;
  EXPECT_EQ(storage_fault_text(StorageFault::disk_full), "The disk is full");
  EXPECT_EQ(storage_fault_text(StorageFault::folder_gone), "The recording folder is gone");
  EXPECT_EQ(storage_fault_text(StorageFault::not_writable), "The recording folder cannot be written");
}

constexpr const char* kSmallDiskVariable = "ZELMO_DVR_SMALL_DISK";

// Whole recordings into a small file system of their own: a tmpfs mounted
// over the recordings folder in the mount namespace that
// RecordingStorage.OnASmallDiskOfItsOwn runs them in, so that ffmpeg meets
// the system's own ENOSPC and EROFS.
class SmallDiskRecordingTest : public RecordingTaskTest {
 protected:
  void SetUp() override {
    if (!std::getenv(kSmallDiskVariable)) GTEST_SKIP() << "run by RecordingStorage.OnASmallDiskOfItsOwn";
    RecordingTaskTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(rec_);
    ASSERT_EQ(::mount("tmpfs", rec_.c_str(), "tmpfs", 0, "size=160k"), 0) << std::strerror(errno);
    env_.after_recording = [this](const FinishedRecording&) { after_steps_.fetch_add(1); };
  }

  fs::path rec_ = folder_.path() / "rec";
  std::atomic<int> after_steps_ = 0;
};

TEST_F(SmallDiskRecordingTest, AFullDiskEndsTheRecordingPartialAtOnceAndSaysSo) {
  zelmo::testing::LogLines log;
  zelmo::testing::LiveHlsMaker live(media_, "live");
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/live.m3u8"));
  auto plan = schedule("s_1", 0, 40);

  auto done = run_recording(*manager_, env_, plan);
  // The disk fills within seconds: the recording ends then, not at the
  // slot's end.
  EXPECT_LT(unix_now(), plan.scheduled_end - 15);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "The disk is full");
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::partial);
  EXPECT_EQ(row->error_message, "The disk is full");
  EXPECT_EQ(row->stop_reason, "storage_error");
  EXPECT_GT(row->size_bytes.value_or(0), 0);
  // ffmpeg ran once: no later part was tried on the full disk, and neither a
  // thumbnail nor a conversion.
  EXPECT_EQ(log.count(base::LogLevel::info, " part "), 0u);
  EXPECT_EQ(log.count(base::LogLevel::warn, "the stream stopped"), 0u);
  EXPECT_EQ(after_steps_.load(), 0);
  EXPECT_EQ(get_schedule(db(), plan.id).value()->status, ScheduleStatus::recording);  // the scheduler marks it failed
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"started", "failed"}));
  EXPECT_EQ(events_->seen[1], dvr_event_failed(plan, "The disk is full"));
}

TEST_F(SmallDiskRecordingTest, AFolderThatCannotBeWrittenFailsAtOnceAndSaysSo) {
  ASSERT_EQ(::mount("tmpfs", rec_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=160k"), 0) << std::strerror(errno);
  zelmo::testing::LiveHlsMaker live(media_, "live");
  zelmo::testing::StreamServer server(media_);
  channel("s_1", server.url("/live.m3u8"));
  auto plan = schedule("s_1", 0, 40);

  auto done = run_recording(*manager_, env_, plan);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "The recording folder cannot be written");
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::failed);
  EXPECT_EQ(row->error_message, "The recording folder cannot be written");
  EXPECT_EQ(row->stop_reason, "storage_error");
  EXPECT_EQ(after_steps_.load(), 0);
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"started", "failed"}));
}

TEST(RecordingStorage, OnASmallDiskOfItsOwn) {
  if (std::getenv(kSmallDiskVariable)) GTEST_SKIP();
  if (!have_debian_ffmpeg()) GTEST_SKIP() << "Debian's ffmpeg is not installed";
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user mount namespaces here";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command =
      std::string(kSmallDiskVariable) + "=1 unshare -rm \"" + self + "\" --gtest_filter='SmallDiskRecordingTest.*' 2>&1";
  std::string output;
  FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, got);
  EXPECT_EQ(::pclose(run), 0) << output;
  // Both ran there, none skipped.
  EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
}

bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

TEST_F(RecordingTaskTest, AnRtmpInputConnectsAndNeverListens) {
  const int port = testing::free_loopback_port();
  channel("s_1", "rtmp://127.0.0.1:" + std::to_string(port) + "/live/key");
  auto plan = schedule("s_1", 0, 30);

  auto running = std::async(std::launch::async, [&] { return run_recording(*manager_, env_, plan); });
  bool listened = false;
  auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until && running.wait_for(50ms) != std::future_status::ready)
    listened = listened || accepts_connections(port);
  if (running.wait_for(0ms) != std::future_status::ready)
    if (auto sender = manager_->cancel_sender(plan.id)) sender->cancel();
  auto done = running.get();
  EXPECT_FALSE(listened);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("FFmpeg exited with code ")) << done.error();
  auto row = only_recording();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, RecordingStatus::failed);
  EXPECT_EQ(row->stop_reason, "ffmpeg_error");
  EXPECT_EQ(row->stream_type, "direct");
}

}  // namespace
}  // namespace zelmo::dvr
