// The DVR's life: set-up and `init_dvr` through the dispatcher (null and
// `dvr:ready`, or the wait's failure), rows a killed run left, and the stop
// at "Stop recording & quit" with real child processes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dvr/dvr_commands.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_parts.hpp"
#include "platform/child_process.hpp"
#include "support/command_harness.hpp"
#include "support/dvr_library_test.hpp"
#include "support/recordings_folder_record.hpp"
#include "support/stream_fixtures.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(DvrLifecycle, InitDvrAnswersNullAndSendsReady) {
  zelmo::testing::TempFolder folder;
  zelmo::testing::CommandHarness harness;
  register_dvr_commands(harness.table);
  std::atomic<int> ready = 0;
  harness.events.listen_desktop("dvr:ready", [&](const commands::Json& payload) {
    // Counts only a payload that is exactly `true`, so the check below covers what the event
    // carries as well as that it came.
    if (payload == commands::Json(true)) ++ready;
  });
  ASSERT_TRUE(start_dvr_database(harness.app, folder.path()).has_value());
  // This puts the RecordingManager among the application's states, where the test then looks it
  // up. It is done before init_dvr, so the way to stop the DVR is in place before anything runs.
  manage_dvr_shutdown(harness.app);
  auto exit_view = harness.states.try_get<RecordingManager>();
  ASSERT_TRUE(exit_view);
  EXPECT_TRUE(exit_view->active_recordings().empty());
  auto answer = harness.call("init_dvr", commands::Json::object());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(ready.load(), 1);
  auto state = harness.states.try_get<DvrState>();
  ASSERT_TRUE(state && state->scheduler);
  EXPECT_TRUE(state->scheduler->running());
  // The manager reaches the scheduler although it was registered before init_dvr started it. With
  // no recordings there is nothing to wait for, but the scheduler must still end.
  exit_view->stop_dvr_system(DvrStopCause::user_quit);  // "Stop recording & quit" with nothing recording
  EXPECT_FALSE(state->scheduler->running());
}

// The page calls it at every load: a reload must not start a second cleanup
// loop or show refresh.
TEST(DvrLifecycle, ASecondInitDvrStartsNothingMore) {
  zelmo::testing::TempFolder folder;
  zelmo::testing::CommandHarness harness;
  register_dvr_commands(harness.table);
  std::atomic<int> ready = 0;
  harness.events.listen_desktop("dvr:ready", [&](const commands::Json&) { ++ready; });
  // The counter is shared with the callback, so it stays valid however long the refresh holds on
  // to it.
  auto refreshes = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(start_dvr_database(harness.app, folder.path(), {}, [refreshes](store::DvrDatabase) { ++*refreshes; })
                  .has_value());
  ASSERT_TRUE(harness.call("init_dvr", commands::Json::object()).has_value());
  ASSERT_TRUE(harness.call("init_dvr", commands::Json::object()).has_value());
  EXPECT_EQ(ready.load(), 2);  // each caller hears that the DVR is ready
  // A second refresh would be started by the second call and might run a little later. The pause
  // gives it time to show, and gives the first one time to finish.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(refreshes->load(), 1);
  harness.states.try_get<DvrState>()->scheduler->stop();
}

TEST(DvrLifecycle, InitDvrFailsWhenTheSetUpFailed) {
  zelmo::testing::TempFolder folder;
  // "plain" is an ordinary file, so a data folder below it cannot be created and the set-up fails.
  std::ofstream(folder.path() / "plain") << "x";
  zelmo::testing::CommandHarness harness;
  EXPECT_FALSE(start_dvr_database(harness.app, folder.path() / "plain" / "data").has_value());
  // Called directly and not through the dispatcher, so that the test can give a wait of 300 ms.
  // The failed set-up left nothing to wait for, so init_dvr runs into that limit and reports it.
  auto answer = init_dvr(harness.app, 300ms);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "DVR failed to initialize in time");
}

class DvrLeftRowsTest : public zelmo::testing::DvrLibraryTest {};

TEST_F(DvrLeftRowsTest, RowsLeftRecordingAreFinishedAndASeriesGoesOn) {
  exec("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '" + folder_.path().string() + "')");
  const auto with_data = (folder_.path() / "a.ts").string();
  std::ofstream(with_data) << "data";
  exec("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
       "scheduled_end, start_padding_sec, end_padding_sec, status, created_at, started_at, recurrence) VALUES "
       "('s', 's_1', 'One', 'Show', 1000, 2000, 60, 300, 'recording', 1, 940, 'daily'),"
       "('s', 's_1', 'One', 'Other', 1000, 2000, 60, 300, 'completed', 1, 940, NULL)");
  // Both recordings belong to schedule 1, one with a file of four bytes and one whose file does
  // not exist. The first makes the row partial, the second failed.
  for (const auto& path : {with_data, (folder_.path() / "missing.ts").string()})
    ASSERT_TRUE(add_recording(db(), {.schedule_id = 1, .file_path = path, .filename = "f", .channel_name = "One",
                                     .program_title = "Show", .scheduled_start = 1000, .scheduled_end = 2000}));
  // The clock stands well after the slot, so the schedule cannot be reopened. The next day's show,
  // 1000 + 86400 = 87400, has also ended before 100000, even with its padding.
  SchedulerEnv env{.now = [] { return std::int64_t{100'000}; }};
  mark_left_recordings(db(), env, "ffmpeg", zelmo::testing::desktop_set_folder(folder_.path()).get());
  EXPECT_EQ(rows("SELECT status, size_bytes FROM dvr_recordings ORDER BY id"), "partial|4;failed|0");
  // One recording with data is enough for schedule 1 to count as completed. The daily series goes
  // on in a new row at the first day still ahead, 1000 + 2 * 86400 = 173800, passing over the
  // missed day. Schedule 2 was completed already and has no recurrence, so it stays as it was.
  EXPECT_EQ(rows("SELECT id, status, scheduled_start FROM dvr_schedules ORDER BY id"),
            "1|completed|1000;2|completed|1000;3|scheduled|" + std::to_string(1000 + 2 * 86400));
}

// A kill -9 while a recording that had come back from an outage wrote its
// second part: the next start joins that part (cut mid-packet, as a killed
// ffmpeg leaves it) into the recording's file, drops an empty one, and
// reopens the schedule for the rest of its slot. When the parts cannot be
// joined they stay beside the file, named in the row, and nothing more is
// recorded into it.
TEST_F(DvrLeftRowsTest, TheNextStartJoinsThePartsAKilledRunLeftIntoTheRecordingsFile) {
  if (!zelmo::testing::have_debian_ffmpeg()) GTEST_SKIP() << "Debian's ffmpeg is not installed";
  exec("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '" + folder_.path().string() + "')");
  const auto record = zelmo::testing::desktop_set_folder(folder_.path());
  const SchedulerEnv env{.now = [] { return std::int64_t{1500}; }};  // within the slot
  struct Case {
    const char* name;
    std::string ffmpeg;
    bool joined;
  };
  // The second case names a program that does not exist, so joining fails for certain and the path
  // that keeps the parts is taken.
  const Case cases[] = {{"joined", zelmo::testing::kDebianFfmpeg, true},
                        {"no ffmpeg to join them", (folder_.path() / "no-ffmpeg").string(), false}};
  for (const auto& [name, ffmpeg, joined] : cases) {
    SCOPED_TRACE(name);
    // Both rounds use the same database and folder. Rows or .ts files of the first would otherwise
    // turn up in the lists that the second compares in full.
    exec("DELETE FROM dvr_recordings; DELETE FROM dvr_schedules;");
    for (const auto& entry : fs::directory_iterator(folder_.path()))
      if (entry.path().extension() == ".ts") fs::remove(entry.path());
    exec("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
         "scheduled_end, start_padding_sec, end_padding_sec, status, created_at, started_at) VALUES "
         "('s', 's_1', 'One', 'Show', 1000, 2000, 0, 0, 'recording', 1, 1000)");
    // Read back and not assumed to be 1, because the rows of an earlier round were deleted and the
    // numbering may have gone on.
    const std::int64_t schedule = std::stoll(rows("SELECT id FROM dvr_schedules"));
    const fs::path file = folder_.path() / "a.ts";
    const auto id = add_recording(db(), {.schedule_id = schedule, .file_path = file.string(), .filename = "a.ts",
                                         .channel_name = "One", .program_title = "Show", .scheduled_start = 1000,
                                         .scheduled_end = 2000});
    ASSERT_TRUE(id);
    // Parts after the first have names made from the recording's id and a number. The first part
    // is the recording's file itself, so the numbers begin at 2.
    const fs::path second = part_path(file, *id, 2);
    ASSERT_TRUE(zelmo::testing::make_finite_ts(file, 3));
    ASSERT_TRUE(zelmo::testing::make_finite_ts(second, 4));
    // Transport stream packets are 188 bytes long, and 1001 is five packets and 61 bytes, so the
    // file ends inside a packet.
    fs::resize_file(second, fs::file_size(second) - 1001);  // not on a packet's edge
    std::ofstream(part_path(file, *id, 3)).flush();         // a start that never found its server
    // Another recording's part ("12" beside "1") is not this one's.
    const fs::path another = part_path(file, *id * 10 + 2, 2);
    ASSERT_TRUE(zelmo::testing::make_finite_ts(another, 1));

    mark_left_recordings(db(), env, ffmpeg, record.get());

    const std::string message = rows("SELECT error_message FROM dvr_recordings");
    // The size in the row is compared with the file after the call. It must be that of the joined
    // file in the first case and that of the untouched first part in the second.
    EXPECT_EQ(rows("SELECT status, size_bytes FROM dvr_recordings"),
              "partial|" + std::to_string(fs::file_size(file)));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path()))
      if (entry.path().extension() == ".ts") names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to match the expected
    // lists.
    std::sort(names.begin(), names.end());
    const double seconds = zelmo::testing::media_seconds(file);
    if (joined) {
      EXPECT_EQ(message, "The application ended during the recording");
      // The parts are 3 s and 4 s long. A result near 3 s would mean that the second was left out,
      // and the upper bound rules out a part joined twice.
      EXPECT_GT(seconds, 6.0);  // both parts, the second less its cut end
      EXPECT_LT(seconds, 7.5);
      // The joined part and the empty one are gone, and the other recording's part is left alone.
      EXPECT_EQ(names, (std::vector<std::string>{another.filename().string(), "a.ts"}));
      // The slot still has time to run, so the schedule goes back to waiting, and its start time
      // is cleared as if it had not begun.
      EXPECT_EQ(rows("SELECT status, started_at IS NULL FROM dvr_schedules"), "scheduled|1");
    } else {
      EXPECT_TRUE(message.starts_with("The application ended during the recording; the parts could not be joined ("))
          << message;
      EXPECT_TRUE(message.ends_with("kept beside it as " + second.filename().string())) << message;
      EXPECT_NEAR(seconds, 3.0, 0.5);
      // The empty part is removed here too, since it holds nothing worth keeping.
      EXPECT_EQ(names, (std::vector<std::string>{second.filename().string(), another.filename().string(), "a.ts"}));
      // Its first part plays: the schedule did not fail.
      EXPECT_EQ(rows("SELECT status FROM dvr_schedules"), "completed");
    }
  }
}

TEST_F(DvrLeftRowsTest, ShutdownStopsEveryRecorderAndWritesItsRows) {
  auto built = Recorder::create(db(), [](const DvrEventPayload&) -> std::expected<void, std::string> { return {}; },
                                {}, folder_.path() / "rec");
  ASSERT_TRUE(built.has_value()) << built.error();
  auto recorder = *built;
  exec("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
       "scheduled_end, start_padding_sec, end_padding_sec, status, created_at, started_at, recurrence) VALUES "
       "('s', 's_1', 'One', 'Show', 1000, 2000, 60, 300, 'recording', 1, 940, 'daily'),"
       "('s', 's_2', 'Two', 'Deaf', 1000, 2000, 60, 300, 'recording', 1, 940, NULL)");
  const auto file = (folder_.path() / "a.ts").string();
  std::ofstream(file) << "data";
  // One child stops at "q" as ffmpeg does; the other ignores it.
  auto listening = platform::ChildProcess::spawn(
      {.program = "sh", .args = {"-c", "read line; [ \"$line\" = q ] && exit 0; sleep 30"}, .pipe_input = true});
  // sleep never reads its input, so it stands for a recorder that does not react to "q" and has to
  // be ended by other means.
  auto deaf = platform::ChildProcess::spawn({.program = "sleep", .args = {"30"}, .pipe_input = true});
  ASSERT_TRUE(listening && deaf);
  std::int64_t ids[2];
  for (int i = 0; i < 2; ++i)
    ids[i] = add_recording(db(), {.schedule_id = i + 1, .file_path = i == 0 ? file : file + ".none",
                                  .filename = "f", .channel_name = "One", .program_title = "Show",
                                  .scheduled_start = 1000, .scheduled_end = 2000})
                 .value_or(0);
  // Declared here so that the receiving ends outlive the shutdown, which works with the senders
  // stored in the recorder.
  CancelReceiver cancel_one, cancel_two;
  recorder->insert(1, {.schedule = DvrSchedule{.id = 1}, .process = *listening, .file_path = file,
                       .started = std::chrono::steady_clock::now(), .cancel = cancel_one.sender(),
                       .cells = std::make_shared<platform::ProgressCells>(), .recording_id = ids[0]});
  recorder->insert(2, {.schedule = DvrSchedule{.id = 2}, .process = *deaf, .file_path = file + ".none",
                       .started = std::chrono::steady_clock::now(), .cancel = cancel_two.sender(),
                       .cells = std::make_shared<platform::ProgressCells>(), .recording_id = ids[1]});
  DvrState state{std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{db()})};
  state.recorder = recorder;
  const auto started = std::chrono::steady_clock::now();
  shutdown_dvr(state, DvrStopCause::user_quit);
  // Both children would otherwise run for up to 30 s, so an end within 8 s shows that the shutdown
  // did not simply wait for the deaf one.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
  EXPECT_FALSE((*listening)->running());
  EXPECT_FALSE((*deaf)->running());
  EXPECT_TRUE(recorder->active_recordings().empty());
  // The stop reason is the same for both, while the status follows the file: the first has data
  // and is partial, the second path was never written and is failed.
  EXPECT_EQ(rows("SELECT status, stop_reason FROM dvr_recordings ORDER BY id"),
            "partial|stopped_by_user;failed|stopped_by_user");
  // A quit by the user cancels both schedules. There are still just two rows, so the daily series
  // gets no new one here, unlike after a killed run.
  EXPECT_EQ(rows("SELECT status FROM dvr_schedules ORDER BY id"), "canceled;canceled");
}

}  // namespace
}  // namespace zelmo::dvr
