// The recording manager: built without ffmpeg it still works and leaves the
// user's home alone; its table drops an entry as a cancel while the dropped
// ffmpeg stays reachable until it exits; the running recordings' JSON; and
// `dvr:event` payloads reaching a listening web view in queue order.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "dvr/recording_manager.hpp"
#include "support/dvr_library_test.hpp"
#include "support/log_lines.hpp"

namespace zelmo::dvr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RecordingManagerTest : public zelmo::testing::DvrLibraryTest {
 protected:
  std::shared_ptr<Recorder> build(const FfmpegSearch& search, fs::path folder) {
    auto built = Recorder::create(db(), [](const DvrEventPayload&) -> std::expected<void, std::string> { return {}; },
                                  search, std::move(folder));
    EXPECT_TRUE(built.has_value()) << built.error();
    return built ? *built : nullptr;
  }
};

TEST_F(RecordingManagerTest, WithFfmpegHiddenTheManagerIsBuiltAndCreatesNoFolder) {
  zelmo::testing::LogLines log;
  auto empty = folder_.path() / "empty";
  fs::create_directories(empty);
  auto videos = folder_.path() / "home" / "Videos" / "IPTV-Recordings";
  auto manager = build({.executable_folder = empty, .resource_folder = std::nullopt, .path = empty.string()}, videos);
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->ffmpeg_path(), fs::path("ffmpeg"));
  EXPECT_EQ(manager->default_recordings_folder(), videos);
  EXPECT_FALSE(fs::exists(folder_.path() / "home"));
  EXPECT_TRUE(log.has(base::LogLevel::warn,
                      "[RecordingManager] WARNING: FFmpeg not found: FFmpeg not found. Please install FFmpeg or "
                      "ensure it's bundled with the app."));
  EXPECT_TRUE(log.has(base::LogLevel::warn, "[RecordingManager] Recording functionality will be disabled"));
  EXPECT_TRUE(manager->active_recordings().empty());
  EXPECT_TRUE(manager->active().empty());
}

TEST_F(RecordingManagerTest, WithFfmpegOnThePathTheDefaultFolderIsCreated) {
  zelmo::testing::LogLines log;
  auto bin = folder_.path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n";
  chmod((bin / "ffmpeg").c_str(), 0755);
  auto videos = folder_.path() / "home" / "Videos" / "IPTV-Recordings";
  auto manager = build({.executable_folder = std::nullopt, .resource_folder = std::nullopt, .path = bin.string()},
                       videos);
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->ffmpeg_path(), bin / "ffmpeg");
  EXPECT_TRUE(fs::is_directory(videos));
  EXPECT_FALSE(log.any_at_or_above(base::LogLevel::warn, "[RecordingManager]"));
}

TEST_F(RecordingManagerTest, NoHomeFolderFailsTheConstruction) {
  auto built = Recorder::create(db(), [](const DvrEventPayload&) -> std::expected<void, std::string> { return {}; },
                                {}, std::unexpected(std::string("Failed to get home directory")));
  EXPECT_EQ(built.error(), "Failed to get home directory");
}

TEST_F(RecordingManagerTest, ARemovedEntryReportsACancelAndKeepsItsProcessUntilItExits) {
  auto manager = build({}, folder_.path() / "rec");
  ASSERT_TRUE(manager);
  auto process = platform::ChildProcess::spawn({.program = "sleep", .args = {"30"}});
  ASSERT_TRUE(process.has_value()) << process.error();
  CancelReceiver cancel;
  DvrSchedule schedule{.id = 7, .channel_name = "One", .program_title = "News"};
  manager->insert(7, {.schedule = schedule, .process = *process, .file_path = "/r/a.ts",
                      .started = std::chrono::steady_clock::now(), .cancel = cancel.sender(),
                      .cells = std::make_shared<platform::ProgressCells>(), .recording_id = 3});
  std::weak_ptr<platform::ChildProcess> weak = *process;
  process->reset();
  EXPECT_EQ(manager->active_recordings(), std::vector<std::string>{"7"});
  EXPECT_FALSE(cancel.cancelled());

  EXPECT_TRUE(manager->remove(7));
  EXPECT_TRUE(cancel.wait_for(1s));
  EXPECT_TRUE(manager->active_recordings().empty());
  ASSERT_FALSE(weak.expired());  // still reachable, still running
  EXPECT_TRUE(weak.lock()->running());
  EXPECT_EQ(manager->exiting_count(), 1u);
  EXPECT_FALSE(manager->remove(7));

  manager->stop_dvr_system(DvrStopCause::user_quit);
  EXPECT_EQ(manager->exiting_count(), 0u);
  EXPECT_TRUE(weak.expired());
}

// A task that was starting its ffmpeg while the recorder stopped would
// otherwise record on, unseen, until its slot ends, and hold up the exit.
TEST_F(RecordingManagerTest, AnEntryInsertedAfterTheStopHearsItsCancelAtOnce) {
  auto manager = build({}, folder_.path() / "rec");
  ASSERT_TRUE(manager);
  EXPECT_FALSE(manager->stopping());
  manager->stop_dvr_system(DvrStopCause::shutdown);
  EXPECT_EQ(manager->stopping(), DvrStopCause::shutdown);
  CancelReceiver cancel;
  manager->insert(8, {.schedule = DvrSchedule{.id = 8}, .process = nullptr, .file_path = "/r/b.ts",
                      .started = std::chrono::steady_clock::now(), .cancel = cancel.sender(),
                      .cells = std::make_shared<platform::ProgressCells>(), .recording_id = 4});
  EXPECT_TRUE(cancel.cancelled());
  manager->stop_dvr_system(DvrStopCause::user_quit);
  EXPECT_EQ(manager->stopping(), DvrStopCause::shutdown);  // the first cause stands
}

TEST(ActiveRecording, JsonInOrderWithANullProgressWhenNotFinite) {
  ActiveRecording active{.schedule_id = 7, .recording_id = 3, .channel_name = "One", .program_title = "News",
                         .elapsed_seconds = 65, .scheduled_duration = 3600, .file_path = "/r/a.ts",
                         .progress_seconds = 64.5, .progress_bytes = 2097152, .speed_bytes = 32768};
  EXPECT_EQ(active.to_json().dump(),
            R"({"schedule_id":7,"recording_id":3,"channel_name":"One","program_title":"News","elapsed_seconds":65,)"
            R"("scheduled_duration":3600,"file_path":"/r/a.ts","progress_seconds":64.5,"progress_bytes":2097152,)"
            R"("speed_bytes":32768})");
  active.progress_seconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(active.to_json().dump().find(R"("progress_seconds":null,)"), std::string::npos);

  DvrSchedule schedule{.id = 7, .channel_name = "One", .program_title = "News", .scheduled_start = 1000,
                       .scheduled_end = 4600};
  CancelReceiver cancel;
  auto cells = std::make_shared<platform::ProgressCells>();
  cells->seconds = 12.0;
  cells->bytes = 4096;
  cells->speed = 512;
  const auto now = std::chrono::steady_clock::now();
  RecordingHandle handle{.schedule = schedule, .process = nullptr, .file_path = "/r/a.ts", .started = now - 90s,
                         .cancel = cancel.sender(), .cells = cells, .recording_id = 3};
  EXPECT_EQ(active_recording(handle, now).to_json().dump(),
            R"({"schedule_id":7,"recording_id":3,"channel_name":"One","program_title":"News","elapsed_seconds":90,)"
            R"("scheduled_duration":3600,"file_path":"/r/a.ts","progress_seconds":12.0,"progress_bytes":4096,)"
            R"("speed_bytes":512})");
}

struct RecordingSink : commands::EventSink {
  void deliver(const std::string& event, const commands::Json& payload) override {
    std::lock_guard lock(mutex);
    seen.push_back(event + " " + payload.dump());
  }
  std::mutex mutex;
  std::vector<std::string> seen;
};

TEST_F(RecordingManagerTest, DvrEventsReachAListeningWebViewInQueueOrder) {
  commands::EventHub hub;
  auto sink = std::make_shared<RecordingSink>();
  auto id = hub.attach("main", sink);
  ASSERT_TRUE(hub.listen(id, "dvr:event").has_value());
  {
    auto manager = Recorder::create(db(), emit_dvr_event(hub), {}, folder_.path() / "rec");
    ASSERT_TRUE(manager.has_value());
    DvrSchedule schedule{.id = 0, .channel_name = "One", .program_title = "News"};
    for (int i = 0; i < 150; ++i) {
      schedule.id = i;
      (*manager)->send_event(i % 3 == 2 ? dvr_event_failed(schedule, "boom") : dvr_event_started(schedule, i));
    }
  }  // the queue hands on what it holds before the manager goes
  ASSERT_EQ(sink->seen.size(), 150u);
  for (int i = 0; i < 150; ++i) {
    DvrSchedule schedule{.id = i, .channel_name = "One", .program_title = "News"};
    auto expected = i % 3 == 2 ? dvr_event_failed(schedule, "boom") : dvr_event_started(schedule, i);
    EXPECT_EQ(sink->seen[static_cast<std::size_t>(i)], "dvr:event " + commands::Json(expected.to_json()).dump());
  }
  EXPECT_EQ(sink->seen[2],
            R"(dvr:event {"channel_name":"One","event_type":"failed","message":"boom","program_title":"News",)"
            R"("recording_id":null,"schedule_id":2})");
}

}  // namespace
}  // namespace zelmo::dvr
