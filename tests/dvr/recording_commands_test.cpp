// Managing recordings through the bridge commands on a real library with
// Debian's ffmpeg: thumbnails and the automatic conversion after a
// recording, conversion that never overwrites or loses a file, the
// thumbnail bytes, delete, rename, and cancel and the running list of a
// recording that ffmpeg writes from a stream served on 127.0.0.1.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvr/dvr_commands.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_commands.hpp"
#include "dvr/recording_conversion.hpp"
#include "dvr/recording_extras.hpp"
#include "dvr/recording_files.hpp"
#include "dvr/recording_task.hpp"
#include "support/command_harness.hpp"
#include "support/dvr_library_test.hpp"
#include "support/recordings_folder_record.hpp"
#include "support/log_lines.hpp"
#include "support/stream_fixtures.hpp"

namespace zelmo::dvr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using zelmo::testing::have_debian_ffmpeg;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// ffprobe's answer for the first video stream: "codec,width,height".
std::string video_shape(const fs::path& file) {
  auto out = std::make_shared<std::string>();
  auto mutex = std::make_shared<std::mutex>();
  auto probe = platform::ChildProcess::spawn(
      {.program = zelmo::testing::kDebianFfprobe,
       .args = {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height", "-of",
                "csv=p=0", file.string()},
       .on_output =
           [out, mutex](std::string_view line) {
             std::lock_guard lock(*mutex);
             if (out->empty()) *out = line;
           },
       .on_exit = {}});
  if (!probe || !(*probe)->wait_for(30s)) return "";
  std::this_thread::sleep_for(50ms);
  std::lock_guard lock(*mutex);
  std::string shape = *out;
  while (shape.ends_with(',')) shape.pop_back();  // empty fields after the asked ones
  return shape;
}

// A stand-in ffmpeg (a shell script) for what the real one will not do on
// cue: hang, fail with a link in its message, or prove it was not run.
FfmpegSearch fake_ffmpeg(const fs::path& folder, const std::string& body) {
  fs::create_directories(folder);
  write_file(folder / "ffmpeg", "#!/bin/sh\n" + body + "\n");
  fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
  return {.executable_folder = folder, .resource_folder = std::nullopt, .path = ""};
}

class RecordingCommandsTest : public zelmo::testing::DvrLibraryTest {
 protected:
  static void SetUpTestSuite() {
    if (!have_debian_ffmpeg()) return;
    fixtures_ = new zelmo::testing::TempFolder();
    ASSERT_TRUE(zelmo::testing::make_finite_ts(fixtures_->path() / "20s.ts", 20));
    ASSERT_TRUE(zelmo::testing::make_finite_ts(fixtures_->path() / "3s.ts", 3));
  }
  static void TearDownTestSuite() {
    delete fixtures_;
    fixtures_ = nullptr;
  }

  void SetUp() override {
    DvrLibraryTest::SetUp();
    if (!have_debian_ffmpeg()) GTEST_SKIP() << "Debian's ffmpeg is not installed";
    fs::create_directories(rec_);
    setting("storage_path", rec_.string());
    state_->folder_record = zelmo::testing::desktop_set_folder(rec_);
    state_->library = std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{db()});
    harness_.states.manage(state_);
    register_dvr_commands(harness_.table);
    window_ = harness_.events.attach("main", sink_);
    ASSERT_TRUE(harness_.events.listen(window_, "dvr:event").has_value());
  }

  // A finished recording row with id `id` whose file is a copy of a fixture
  // (or the given content) at `rec_/name`.
  fs::path recording(std::int64_t id, const std::string& name, const std::string& fixture,
                     const std::string& status = "completed") {
    const fs::path file = rec_ / name;
    if (fixture.ends_with(".ts"))
      fs::copy_file(fixtures_->path() / fixture, file, fs::copy_options::overwrite_existing);
    else
      write_file(file, fixture);
    exec("INSERT INTO dvr_recordings (id, schedule_id, file_path, filename, channel_name, program_title, "
         "scheduled_start, scheduled_end, actual_start, created_at, status, size_bytes) VALUES (" +
         std::to_string(id) + ", 1, '" + file.string() + "', '" + name + "', 'News 24', 'Evening', 100, 200, 100, "
         "100, '" + status + "', " + std::to_string(fs::file_size(file)) + ")");
    return file;
  }

  void setting(const std::string& key, const std::string& value) {
    exec("INSERT OR REPLACE INTO dvr_settings (key, value) VALUES ('" + key + "', '" + value + "')");
  }

  RecordingsFolders folders() const { return RecordingsFolders({rec_}); }

  DvrRecording row(std::int64_t id) { return get_recording(db(), id).value().value(); }

  FinishedRecording finished(std::int64_t id, const fs::path& file, bool partial = false) {
    DvrSchedule schedule;
    schedule.id = 1;
    schedule.channel_name = "News 24";
    schedule.program_title = "Evening";
    return {.file_path = file.string(), .folder = rec_.string(), .schedule = schedule, .recording_id = id,
            .partial = partial};
  }

  RecordingExtrasEnv extras_env() {
    return {.database = db(), .search = FfmpegSearch::current(), .emit = emit_dvr_event(harness_.events)};
  }

  std::vector<std::string> dvr_events() {
    std::lock_guard lock(sink_->mutex);
    return sink_->seen;
  }

  commands::CommandResult call(const std::string& name, nlohmann::json args) {
    return harness_.call(name, std::move(args));
  }

  struct Sink : commands::EventSink {
    void deliver(const std::string& event, const commands::Json& payload) override {
      std::lock_guard lock(mutex);
      seen.push_back(event + " " + payload.dump());
    }
    std::mutex mutex;
    std::vector<std::string> seen;
  };

  static inline zelmo::testing::TempFolder* fixtures_ = nullptr;
  fs::path rec_ = folder_.path() / "rec";
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<DvrState> state_ = std::make_shared<DvrState>();
  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
  commands::EventHub::SinkId window_ = 0;
};

// ---- thumbnails and the steps after a recording ----

TEST_F(RecordingCommandsTest, ACompletedRecordingGetsAThumbnailOfItsSize) {
  const auto file = recording(7, "a.ts", "20s.ts");
  finish_recording_extras(extras_env(), finished(7, file));
  const fs::path thumbnail = rec_ / ".thumbnails" / "7.jpg";
  EXPECT_EQ(row(7).thumbnail_path, thumbnail.string());
  EXPECT_EQ(video_shape(thumbnail), "mjpeg,320,240");
  EXPECT_TRUE(read_file(thumbnail).starts_with("\xFF\xD8"));
  EXPECT_TRUE(dvr_events().empty());  // no conversion asked
}

TEST_F(RecordingCommandsTest, AFileShorterThanTheSeekGetsItsFirstFrame) {
  const auto file = recording(8, "short.ts", "3s.ts");
  // An image left from an earlier recording of this id must not pass for it.
  fs::create_directories(rec_ / ".thumbnails");
  write_file(rec_ / ".thumbnails" / "8.jpg", "stale");
  finish_partial_recording(extras_env(), finished(8, file, true));
  const fs::path thumbnail = rec_ / ".thumbnails" / "8.jpg";
  EXPECT_EQ(row(8).thumbnail_path, thumbnail.string());
  EXPECT_EQ(video_shape(thumbnail), "mjpeg,320,240");
}

TEST_F(RecordingCommandsTest, AnEmptyOrMissingFileRunsNoFfmpeg) {
  const fs::path marker = folder_.path() / "ran";
  auto search = fake_ffmpeg(folder_.path() / "bin", "touch '" + marker.string() + "'");
  const auto empty = recording(9, "empty.ts", "");
  zelmo::testing::LogLines logs;
  EXPECT_EQ(generate_thumbnail(search, empty.string(), rec_.string(), 9), std::nullopt);
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "Cannot generate thumbnail - video file is empty"));
  EXPECT_EQ(generate_thumbnail(search, (rec_ / "gone.ts").string(), rec_.string(), 9), std::nullopt);
  EXPECT_TRUE(logs.has(base::LogLevel::warn, "Cannot generate thumbnail - video file not found: " +
                                                 (rec_ / "gone.ts").string()));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(row(9).thumbnail_path, std::nullopt);
}

TEST_F(RecordingCommandsTest, AThumbnailFfmpegPastItsLimitIsKilled) {
  const fs::path pid_file = folder_.path() / "pid";
  auto search = fake_ffmpeg(folder_.path() / "bin", "echo $$ > '" + pid_file.string() + "'; exec sleep 60");
  const auto file = recording(10, "a.ts", "3s.ts");
  auto made = generate_thumbnail(search, file.string(), rec_.string(), 10, 1s);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "Thumbnail generation timed out");
  const pid_t pid = std::stoi(read_file(pid_file));
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << "ffmpeg still runs";
}

TEST_F(RecordingCommandsTest, AThumbnailFfmpegFailureIsLoggedWithoutItsLinks) {
  auto search = fake_ffmpeg(folder_.path() / "bin",
                            "echo 'http://user:secret@203.0.113.9/live/user/secret/1.ts: 403 Forbidden' >&2; exit 1");
  const auto file = recording(11, "a.ts", "3s.ts");
  zelmo::testing::LogLines logs;
  EXPECT_EQ(generate_thumbnail(search, file.string(), rec_.string(), 11), std::nullopt);
  EXPECT_TRUE(logs.has(base::LogLevel::error, "FFmpeg failed to generate thumbnail: "));
  EXPECT_TRUE(logs.has(base::LogLevel::error, "403 Forbidden"));
  EXPECT_FALSE(logs.any_at_or_above(base::LogLevel::debug, "secret"));
}

TEST_F(RecordingCommandsTest, AutomaticConversionFollowsTheSetting) {
  struct Case {
    const char* value;
    const char* extension;  // none: no conversion
  };
  const Case cases[] = {{"MKV", ".mkv"}, {"mp4", ".mp4"}, {"avi", nullptr}, {" mp4", nullptr}, {"none", nullptr}};
  std::int64_t id = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setting("auto_convert_format", c.value);
    const std::string stem = "rec" + std::to_string(id);
    const auto file = recording(id, stem + ".ts", "3s.ts");
    const auto before = dvr_events().size();
    finish_recording_extras(extras_env(), finished(id, file));
    const auto stored = row(id);
    EXPECT_EQ(stored.thumbnail_path, (rec_ / ".thumbnails" / (std::to_string(id) + ".jpg")).string());
    if (c.extension) {
      const fs::path output = rec_ / (stem + c.extension);
      EXPECT_FALSE(fs::exists(file));
      EXPECT_EQ(stored.file_path, output.string());
      EXPECT_EQ(stored.filename, output.filename().string());
      EXPECT_EQ(stored.size_bytes, static_cast<std::int64_t>(fs::file_size(output)));
      EXPECT_EQ(video_shape(output), "mpeg2video,320,240");
      auto events = dvr_events();
      ASSERT_EQ(events.size(), before + 1);
      EXPECT_EQ(events.back(), R"(dvr:event {"channel_name":"News 24","event_type":"completed","message":null,)"
                               R"("program_title":"Evening","recording_id":)" +
                                   std::to_string(id) + R"(,"schedule_id":1})");
    } else {
      EXPECT_TRUE(fs::exists(file));
      EXPECT_EQ(stored.file_path, file.string());
      EXPECT_EQ(dvr_events().size(), before);
    }
    ++id;
  }
}

TEST_F(RecordingCommandsTest, APartialRecordingIsNeverConverted) {
  setting("auto_convert_format", "mp4");
  const auto file = recording(30, "p.ts", "3s.ts", "partial");
  finish_partial_recording(extras_env(), finished(30, file, true));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(row(30).file_path, file.string());
  EXPECT_TRUE(row(30).thumbnail_path.has_value());
  EXPECT_TRUE(dvr_events().empty());
}

TEST_F(RecordingCommandsTest, TheProductionHookRunsTheStepsOnThePool) {
  setting("auto_convert_format", "mkv");
  const auto file = recording(31, "hook.ts", "3s.ts");
  auto hook = after_recording_steps(harness_.app);
  hook(finished(31, file));
  for (int i = 0; i < 300 && dvr_events().empty(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(dvr_events().size(), 1u);
  EXPECT_EQ(row(31).file_path, (rec_ / "hook.mkv").string());
  EXPECT_TRUE(row(31).thumbnail_path.has_value());
}

// ---- convert_recording ----

TEST_F(RecordingCommandsTest, ConvertRefusesWithTheUsersTexts) {
  recording(40, "x.mp4", "3s.ts");
  recording(41, "live.ts", "3s.ts", "recording");
  const auto gone = recording(42, "gone.ts", "3s.ts");
  fs::remove(gone);
  struct Case {
    std::int64_t id;
    const char* format;
    std::string error;
  };
  const Case cases[] = {
      {40, "avi", "Failed to convert recording: Unsupported conversion format: avi"},
      {40, " MP4", "Failed to convert recording: Unsupported conversion format:  mp4"},
      {40, "MP4", "Failed to convert recording: Input and output formats are the same: mp4"},
      {999, "mkv", "Failed to convert recording: Recording not found"},
      {42, "mp4", "Failed to convert recording: Recording file does not exist on disk: " + gone.string()},
      {41, "mp4", "Failed to convert recording: Recording is still in progress"},
  };
  for (const auto& c : cases) {
    auto answer = call("convert_recording", {{"recordingId", c.id}, {"targetFormat", c.format}});
    ASSERT_FALSE(answer) << c.id << " " << c.format;
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(fs::exists(rec_ / "live.ts"));
  EXPECT_TRUE(fs::exists(rec_ / "x.mp4"));
}

TEST_F(RecordingCommandsTest, ConvertLeavesAnUnrelatedFileOfTheSameNameAlone) {
  const auto file = recording(50, "X.ts", "3s.ts");
  write_file(rec_ / "X.mp4", "someone else's file");
  auto answer = call("convert_recording", {{"recordingId", 50}, {"targetFormat", "mp4"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  EXPECT_EQ(read_file(rec_ / "X.mp4"), "someone else's file");
  EXPECT_EQ(row(50).file_path, (rec_ / "X_1.mp4").string());
  EXPECT_EQ(row(50).filename, "X_1.mp4");
  EXPECT_EQ(video_shape(rec_ / "X_1.mp4"), "mpeg2video,320,240");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(rec_ / "X_1.part.mp4"));
}

TEST_F(RecordingCommandsTest, AFailedConversionKeepsTheRecordingAndShowsNoLink) {
  const auto file = recording(60, "f.ts", "3s.ts");
  auto search = fake_ffmpeg(folder_.path() / "bin",
                            "for last; do :; done; echo partial > \"$last\"; "
                            "echo 'Opening output' >&2; "
                            "echo 'http://user:secret@203.0.113.9/live/user/secret/1.ts: 403 Forbidden' >&2; exit 1");
  auto converted = convert_recording_file(db(), folders(), search, 60, "mkv");
  ASSERT_FALSE(converted);
  EXPECT_TRUE(converted.error().starts_with("FFmpeg conversion exited with error: ")) << converted.error();
  EXPECT_NE(converted.error().find("403 Forbidden"), std::string::npos);
  EXPECT_EQ(converted.error().find("secret"), std::string::npos) << converted.error();
  EXPECT_EQ(converted.error().find("Opening output"), std::string::npos);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(row(60).file_path, file.string());
  EXPECT_FALSE(fs::exists(rec_ / "f.part.mkv"));
  EXPECT_FALSE(fs::exists(rec_ / "f.mkv"));

  auto silent = fake_ffmpeg(folder_.path() / "bin2", "exit 1");
  auto quiet = convert_recording_file(db(), folders(), silent, 60, "mkv");
  ASSERT_FALSE(quiet);
  EXPECT_EQ(quiet.error(), "FFmpeg conversion exited with error: unknown error");
}

TEST_F(RecordingCommandsTest, OneConversionOfARecordingAtATime) {
  recording(70, "c.ts", "3s.ts");
  auto slow = fake_ffmpeg(folder_.path() / "bin", "sleep 2; exit 1");
  auto first = std::async(std::launch::async, [&] { return convert_recording_file(db(), folders(), slow, 70, "mkv"); });
  std::this_thread::sleep_for(500ms);
  auto second = convert_recording_file(db(), folders(), FfmpegSearch::current(), 70, "mkv");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Conversion already running");
  EXPECT_FALSE(first.get());
  EXPECT_TRUE(convert_recording_file(db(), folders(), FfmpegSearch::current(), 70, "mkv"));  // free again
}

// ---- thumbnail bytes, delete, rename ----

TEST_F(RecordingCommandsTest, ThumbnailBytesOrNull) {
  recording(80, "t.ts", "3s.ts");
  const std::string bytes("\xFF\xD8\x00\x7F\x80\xFF", 6);
  fs::create_directories(rec_ / ".thumbnails");
  write_file(rec_ / ".thumbnails" / "80.jpg", bytes);
  ASSERT_TRUE(update_recording_thumbnail(db(), 80, (rec_ / ".thumbnails" / "80.jpg").string()));
  auto answer = call("get_recording_thumbnail", {{"recordingId", 80}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), "[255,216,0,127,128,255]");

  fs::remove(rec_ / ".thumbnails" / "80.jpg");
  answer = call("get_recording_thumbnail", {{"recordingId", 80}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, nullptr);

  recording(81, "u.ts", "3s.ts");  // never got one
  EXPECT_EQ(call("get_recording_thumbnail", {{"recordingId", 81}}).value(), nullptr);
  auto unknown = call("get_recording_thumbnail", {{"recordingId", 999}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Recording not found");
}

// The page can write a row's thumbnail_path: only the recording's own
// picture in a recordings folder is answered.
TEST_F(RecordingCommandsTest, AThumbnailPathNamingAnotherFileAnswersNull) {
  recording(85, "v.ts", "3s.ts");
  fs::create_directories(rec_ / ".thumbnails");
  fs::create_directories(folder_.path() / "home");
  write_file(folder_.path() / "home" / "x.txt", "TOP-SECRET-BYTES");
  write_file(rec_ / "85.jpg", "jpeg");
  write_file(folder_.path() / "home" / "85.jpg", "jpeg");
  fs::create_symlink(folder_.path() / "home" / "85.jpg", rec_ / ".thumbnails" / "85.jpg");
  for (const fs::path& named : {folder_.path() / "home" / "x.txt", rec_ / "85.jpg", rec_ / ".thumbnails" / "85.jpg",
                                rec_ / ".thumbnails" / ".." / ".." / "home" / "x.txt"}) {
    SCOPED_TRACE(named.string());
    ASSERT_TRUE(update_recording_thumbnail(db(), 85, named.string()));
    auto answer = call("get_recording_thumbnail", {{"recordingId", 85}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, nullptr);
  }
}

TEST_F(RecordingCommandsTest, DeleteRemovesOnlyTheRecordingsOwnFiles) {
  fs::create_directories(rec_ / ".thumbnails");
  auto with_thumbnail = [&](std::int64_t id, const std::string& thumbnail) {
    write_file(thumbnail, "jpeg");
    ASSERT_TRUE(update_recording_thumbnail(db(), id, thumbnail));
  };
  // Kept on request.
  const auto kept = recording(90, "k.ts", "3s.ts");
  with_thumbnail(90, (rec_ / ".thumbnails" / "90.jpg").string());
  ASSERT_TRUE(call("delete_recording", {{"id", 90}, {"deleteFile", false}}));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(rec_ / ".thumbnails" / "90.jpg"));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings WHERE id = 90"), "0");

  // The media file already gone: the thumbnail still goes.
  const auto missing = recording(91, "m.ts", "3s.ts");
  with_thumbnail(91, (rec_ / ".thumbnails" / "91.jpg").string());
  fs::remove(missing);
  auto answer = call("delete_recording", {{"id", 91}, {"deleteFile", true}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  EXPECT_FALSE(fs::exists(rec_ / ".thumbnails" / "91.jpg"));

  // A row naming files that are not a recording's own leaves them.
  const fs::path notes = folder_.path() / "notes.txt";
  const fs::path picture = folder_.path() / "photo.jpg";
  write_file(notes, "mine");
  exec("INSERT INTO dvr_recordings (id, file_path, filename, channel_name, program_title, actual_start, created_at, "
       "status) VALUES (92, '" + notes.string() + "', 'notes.txt', 'c', 't', 1, 1, 'completed')");
  with_thumbnail(92, picture.string());
  ASSERT_TRUE(call("delete_recording", {{"id", 92}, {"deleteFile", true}}));
  EXPECT_EQ(read_file(notes), "mine");
  EXPECT_TRUE(fs::exists(picture));
  // A video file, but outside the recordings folders: kept, the row goes.
  const fs::path film = folder_.path() / "film.ts";
  write_file(film, "film");
  exec("INSERT INTO dvr_recordings (id, file_path, filename, channel_name, program_title, actual_start, created_at, "
       "status) VALUES (94, '" + film.string() + "', 'film.ts', 'c', 't', 1, 1, 'completed')");
  ASSERT_TRUE(call("delete_recording", {{"id", 94}, {"deleteFile", true}}));
  EXPECT_EQ(read_file(film), "film");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings WHERE id = 94"), "0");

  // Both files of a plain recording go.
  const auto plain = recording(93, "p.ts", "3s.ts");
  with_thumbnail(93, (rec_ / ".thumbnails" / "93.jpg").string());
  ASSERT_TRUE(call("delete_recording", {{"id", 93}, {"deleteFile", true}}));
  EXPECT_FALSE(fs::exists(plain));
  EXPECT_FALSE(fs::exists(rec_ / ".thumbnails" / "93.jpg"));

  EXPECT_EQ(call("delete_recording", {{"id", 999}, {"deleteFile", true}}).value(), nullptr);
}

TEST(RecordingFilesToDelete, OnlyRegularVideoFilesAndThumbnailsInTheirFolder) {
  zelmo::testing::TempFolder temp;
  const fs::path rec = temp.path() / "rec";
  fs::create_directories(rec / ".thumbnails");
  fs::create_directories(temp.path() / "other" / ".thumbnails");
  for (const char* name : {"a.ts", "b.MKV", "c.txt", ".thumbnails/1.jpg", ".thumbnails/3.jpg"})
    write_file(rec / name, "x");
  write_file(temp.path() / "other" / ".thumbnails" / "1.jpg", "x");
  fs::create_symlink(rec / "a.ts", rec / "link.ts");
  fs::create_symlink(rec / ".thumbnails" / "1.jpg", rec / ".thumbnails" / "2.jpg");
  fs::create_directory(rec / "folder.ts");
  const RecordingsFolders folders({rec});
  struct Case {
    fs::path path;
    std::int64_t thumbnail_of;  // 0: the media file
    FileRemoval removal;
  };
  const Case cases[] = {
      {rec / "a.ts", 0, FileRemoval::removed},
      {rec / "b.MKV", 0, FileRemoval::removed},
      {rec / "c.txt", 0, FileRemoval::kept},
      {rec / "link.ts", 0, FileRemoval::kept},
      {rec / "folder.ts", 0, FileRemoval::kept},
      {rec / "gone.ts", 0, FileRemoval::absent},
      {rec, 0, FileRemoval::kept},
      {rec / ".thumbnails" / "." / "1.jpg", 1, FileRemoval::removed},
      {rec / ".thumbnails" / "2.jpg", 2, FileRemoval::kept},  // a link
      {rec / ".thumbnails" / "3.jpg", 4, FileRemoval::kept},  // another recording's
      {rec / "c.txt", 5, FileRemoval::kept},
      {temp.path() / "other" / ".thumbnails" / "1.jpg", 1, FileRemoval::kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const bool existed = fs::symlink_status(c.path).type() != fs::file_type::not_found;
    const auto removal = c.thumbnail_of == 0 ? folders.remove_media_file(c.path.string())
                                             : folders.remove_thumbnail(c.path.string(), c.thumbnail_of);
    EXPECT_EQ(removal, c.removal);
    EXPECT_EQ(fs::symlink_status(c.path).type() != fs::file_type::not_found,
              existed && c.removal != FileRemoval::removed);
  }
  EXPECT_TRUE(fs::exists(rec / "c.txt"));
}

TEST_F(RecordingCommandsTest, RenameStoresTheTitle) {
  recording(95, "r.ts", "3s.ts");
  ASSERT_TRUE(call("update_recording_title", {{"id", 95}, {"programTitle", "Late News"}}));
  EXPECT_EQ(row(95).program_title, "Late News");
  EXPECT_EQ(call("update_recording_title", {{"id", 999}, {"programTitle", "x"}}).value(), nullptr);
}

// ---- cancel and the running list ----

TEST_F(RecordingCommandsTest, CancelOfAPlannedScheduleOnlyOnce) {
  ScheduleRequest request{.source_id = "s", .channel_id = "s_1", .channel_name = "News", .program_title = "Later",
                          .scheduled_start = unix_now() + 3600, .scheduled_end = unix_now() + 7200,
                          .start_padding_sec = 0, .end_padding_sec = 0, .stream_url = std::nullopt};
  const auto id = add_schedule(db(), request).value();
  EXPECT_EQ(call("cancel_recording", {{"id", id}}).value(), nullptr);
  EXPECT_EQ(get_schedule(db(), id).value()->status, ScheduleStatus::canceled);
  EXPECT_EQ(call("cancel_recording", {{"id", id}}).value(), nullptr);
  EXPECT_EQ(call("cancel_recording", {{"id", 999}}).value(), nullptr);
  ASSERT_TRUE(update_schedule_status(db(), id, ScheduleStatus::completed));
  EXPECT_EQ(call("cancel_recording", {{"id", id}}).value(), nullptr);
  EXPECT_EQ(get_schedule(db(), id).value()->status, ScheduleStatus::completed);
  EXPECT_EQ(call("get_active_recordings", nlohmann::json::object()).value().dump(), "[]");

  // A row left "recording" with nothing running: canceled all the same.
  auto built = Recorder::create(
      db(), [](const DvrEventPayload&) -> std::expected<void, std::string> { return {}; }, FfmpegSearch::current(),
      rec_);
  ASSERT_TRUE(built) << built.error();
  state_->recorder = *built;
  const auto left = add_schedule(db(), request).value();
  ASSERT_TRUE(update_schedule_status(db(), left, ScheduleStatus::recording));
  zelmo::testing::LogLines logs;
  EXPECT_EQ(call("cancel_recording", {{"id", left}}).value(), nullptr);
  EXPECT_EQ(get_schedule(db(), left).value()->status, ScheduleStatus::canceled);
  EXPECT_TRUE(logs.has(base::LogLevel::info, "No active recording found for schedule " + std::to_string(left)));
  EXPECT_EQ(call("get_active_recordings", nlohmann::json::object()).value().dump(), "[]");
}

TEST(ActiveRecordingSpeed, AverageUntilFfmpegReportsARate) {
  RecordingHandle handle{.schedule = {}, .process = nullptr, .file_path = "/r/a.ts", .started = {},
                         .cancel = CancelReceiver().sender(), .cells = std::make_shared<platform::ProgressCells>(),
                         .recording_id = 3};
  handle.started = std::chrono::steady_clock::now() - 4s;
  const auto now = handle.started + 4s;
  handle.cells->bytes = 1000;
  EXPECT_EQ(active_recording(handle, now).speed_bytes, 250u);
  handle.cells->speed = 77;
  EXPECT_EQ(active_recording(handle, now).speed_bytes, 77u);
  handle.cells->speed = 0;
  handle.cells->bytes = 0;
  EXPECT_EQ(active_recording(handle, now).speed_bytes, 0u);
  handle.cells->bytes = 10;
  EXPECT_EQ(active_recording(handle, handle.started).speed_bytes, 0u);  // no time passed
}

// A ten-minute recording that ffmpeg writes from a live HLS list on
// 127.0.0.1, run by the state's recorder; the events it sends and the
// after-recording steps it starts are kept.
class RunningRecordingTest : public RecordingCommandsTest {
 protected:
  void SetUp() override {
    RecordingCommandsTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(media_);
    live_.emplace(media_, "live");
    server_.emplace(media_);
    exec("INSERT INTO channels (stream_id, source_id, name, direct_url) VALUES ('s_1', 's', 'Ch 1', '" +
         server_->url("/live.m3u8") + "')");
    auto built = Recorder::create(
        db(),
        [this](const DvrEventPayload& payload) -> std::expected<void, std::string> {
          std::lock_guard lock(seen_mutex_);
          events_.push_back(payload.event_type);
          return {};
        },
        FfmpegSearch::current(), rec_);
    ASSERT_TRUE(built) << built.error();
    recorder_ = *built;
    state_->recorder = recorder_;
    const char* path = std::getenv("PATH");
    env_.search_path = path ? path : "";
    env_.user_agent = [](std::string_view) { return std::string("VLC/3.0.18 LibVLC/3.0.18"); };
    env_.after_recording = [this](const FinishedRecording&) {
      std::lock_guard lock(seen_mutex_);
      ++after_steps_;
    };

    const auto now = unix_now();
    ScheduleRequest request{.source_id = "s", .channel_id = "s_1", .channel_name = "News 24",
                            .program_title = "Evening", .scheduled_start = now, .scheduled_end = now + 600,
                            .start_padding_sec = 0, .end_padding_sec = 0, .stream_url = std::nullopt};
    id_ = add_schedule(db(), request).value();
    ASSERT_TRUE(update_schedule_status(db(), id_, ScheduleStatus::recording));
    const auto plan = get_schedule(db(), id_).value().value();
    running_ = std::async(std::launch::async, [this, plan] { return run_recording(*recorder_, env_, plan); });
  }

  // Whatever a test left running ends here: a stopped recorder also cancels
  // a task that only now gets to start its ffmpeg, so the ten-minute slot is
  // never waited out.
  void TearDown() override {
    if (recorder_) recorder_->stop_dvr_system(DvrStopCause::user_quit);
    if (running_.valid()) running_.wait();
    // The recorder goes while the members its event sink writes to still
    // live: its queue hands on what it holds as it ends.
    release_recorder();
    RecordingCommandsTest::TearDown();
  }

  void release_recorder() {
    state_->recorder.reset();
    recorder_.reset();
  }

  // The running list once ffmpeg has written data.
  nlohmann::ordered_json listed_with_data() {
    nlohmann::ordered_json listed;
    for (int i = 0; i < 200; ++i) {
      listed = call("get_active_recordings", nlohmann::json::object()).value();
      if (listed.size() == 1 && listed[0]["progress_bytes"].get<std::uint64_t>() > 0) break;
      std::this_thread::sleep_for(100ms);
    }
    return listed;
  }

  std::vector<std::string> seen_events() {
    release_recorder();  // the queue hands on what it holds
    std::lock_guard lock(seen_mutex_);
    return events_;
  }

  const fs::path media_ = folder_.path() / "media";
  std::optional<zelmo::testing::LiveHlsMaker> live_;
  std::optional<zelmo::testing::StreamServer> server_;
  std::shared_ptr<Recorder> recorder_;
  RecordingTaskEnv env_;
  std::int64_t id_ = 0;
  std::future<std::expected<void, std::string>> running_;
  std::mutex seen_mutex_;
  std::vector<std::string> events_;
  int after_steps_ = 0;
};

TEST_F(RunningRecordingTest, CancelOfARunningRecordingStopsItAndStandsAsCanceled) {
  const auto id = id_;
  auto& running = running_;
  const nlohmann::ordered_json listed = listed_with_data();
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  std::vector<std::string> keys;
  for (const auto& [key, value] : listed[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"schedule_id", "recording_id", "channel_name", "program_title",
                                            "elapsed_seconds", "scheduled_duration", "file_path", "progress_seconds",
                                            "progress_bytes", "speed_bytes"}));
  EXPECT_EQ(listed[0]["schedule_id"], id);
  EXPECT_EQ(listed[0]["scheduled_duration"], 600);
  EXPECT_GT(listed[0]["speed_bytes"].get<std::uint64_t>(), 0u);

  auto process = state_->recorder->process_of(id);
  ASSERT_TRUE(process);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(call("cancel_recording", {{"id", id}}).value(), nullptr);
  EXPECT_TRUE((*process)->wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       6s - (std::chrono::steady_clock::now() - asked)))
                  .has_value())
      << "ffmpeg still runs";
  ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(running.get());
  EXPECT_EQ(get_schedule(db(), id).value()->status, ScheduleStatus::canceled);
  const auto recorded = row(1);
  EXPECT_EQ(recorded.status, RecordingStatus::partial);
  EXPECT_EQ(recorded.stop_reason, "stopped_by_user");
  EXPECT_EQ(call("get_active_recordings", nlohmann::json::object()).value().dump(), "[]");
}

TEST_F(RunningRecordingTest, AShutdownStopsTheRecordingAsPartialAndStartsNothingAfterIt) {
  ASSERT_EQ(listed_with_data().size(), 1u);
  const auto asked = std::chrono::steady_clock::now();
  recorder_->stop_dvr_system(DvrStopCause::shutdown);
  ASSERT_EQ(running_.wait_for(20s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
  EXPECT_FALSE(running_.get());
  const auto recorded = row(1);
  EXPECT_EQ(recorded.status, RecordingStatus::partial);
  EXPECT_EQ(recorded.stop_reason, "stopped_by_shutdown");
  EXPECT_EQ(recorded.error_message.value_or(""), kStoppedByShutdown);
  EXPECT_GT(recorded.size_bytes.value_or(0), 0);
  std::lock_guard lock(seen_mutex_);
  EXPECT_EQ(after_steps_, 0);  // no thumbnail or conversion holds up the exit
}

TEST_F(RunningRecordingTest, DeleteOfARunningRecordingStopsItBeforeFileAndRowGo) {
  ASSERT_EQ(listed_with_data().size(), 1u);
  const fs::path file = row(1).file_path;
  ASSERT_TRUE(fs::exists(file));
  auto process = state_->recorder->process_of(id_);
  ASSERT_TRUE(process);

  EXPECT_EQ(call("delete_recording", {{"id", 1}, {"deleteFile", true}}).value(), nullptr);
  // Answered only once the recording had ended: nothing writes the file any more.
  EXPECT_FALSE((*process)->running()) << "ffmpeg still runs";
  // The task has returned its answer; its future is made ready a moment after.
  ASSERT_EQ(running_.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(running_.get());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings"), "0");
  EXPECT_EQ(get_schedule(db(), id_).value()->status, ScheduleStatus::canceled);
  EXPECT_EQ(call("get_active_recordings", nlohmann::json::object()).value().dump(), "[]");
  // Nothing announces or follows the row that is gone.
  EXPECT_EQ(seen_events(), (std::vector<std::string>{"started"}));
  std::lock_guard lock(seen_mutex_);
  EXPECT_EQ(after_steps_, 0);
}

TEST_F(RecordingCommandsTest, DeleteWhileTheRecordingIsConvertedIsRefused) {
  const fs::path file = recording(1, "a.ts", "3s.ts");
  {
    RecordingClaim conversion(1);  // what a running conversion holds
    ASSERT_TRUE(conversion);
    auto refused = call("delete_recording", {{"id", 1}, {"deleteFile", true}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The recording is being converted; try again when it is done.");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings"), "1");
  }
  EXPECT_EQ(call("delete_recording", {{"id", 1}, {"deleteFile", true}}).value(), nullptr);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace zelmo::dvr
