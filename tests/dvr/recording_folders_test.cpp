// The recorder's commands on rows that name files elsewhere: the library's
// rows can be written by the page, so delete, the thumbnail, the conversion,
// the thumbnail maker and the start-up's size reading must touch only
// regular files inside the recordings folder, reached with no link followed.
// Every file outside lies in a folder this test owns; a recording of the
// folder still works beside them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dvr/dvr_commands.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_extras.hpp"
#include "support/command_harness.hpp"
#include "support/dvr_library_test.hpp"
#include "support/recordings_folder_record.hpp"
#include "support/stream_fixtures.hpp"

namespace zelmo::dvr {
// This file's own namespace: the tests of a folder compile as one unit.
namespace recording_folders_test {

namespace fs = std::filesystem;

// Reads raw bytes with whitespace kept. A file that can't be opened gives an empty string, so a
// comparison with expected text also fails when the file is gone.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the content of an existing file. The temporary stream closes at the end of the
// statement, so the bytes are on disk when the function returns.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class RecordingFoldersTest : public zelmo::testing::DvrLibraryTest {
 protected:
  void SetUp() override {
    DvrLibraryTest::SetUp();
    // A fatal assertion in the base set-up only leaves that function, so without this check the
    // steps below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    fs::create_directories(rec_);
    fs::create_directories(outside_);
    exec("INSERT INTO dvr_settings (key, value) VALUES ('storage_path', '" + rec_.string() + "')");
    // A folder link inside the recordings folder that leads out of it.
    fs::create_directory_symlink(outside_, rec_ / "out");
    // This record and the storage_path row above name the same folder, so the two sources can't
    // disagree about where recordings belong.
    state_->folder_record = zelmo::testing::desktop_set_folder(rec_);
    state_->library = std::make_shared<store::LibraryDatabase>(store::LibraryDatabase{db()});
    harness_.states.manage(state_);
    register_dvr_commands(harness_.table);
  }

  // A finished row as the page could write it through the SQL plugin.
  void row(std::int64_t id, const fs::path& file, const std::optional<fs::path>& thumbnail = std::nullopt,
           const std::string& status = "completed") {
    // The paths are pasted into the SQL unchecked, which lets a test store any location. A path
    // with a single quote would break the statement.
    exec("INSERT INTO dvr_recordings (id, schedule_id, file_path, filename, channel_name, program_title, "
         "scheduled_start, scheduled_end, actual_start, created_at, status, thumbnail_path) VALUES (" +
         std::to_string(id) + ", 1, '" + file.string() + "', 'f', 'c', 't', 1, 2, 1, 1, '" + status + "', " +
         (thumbnail ? "'" + thumbnail->string() + "'" : std::string("NULL")) + ")");
  }

  bool has_row(std::int64_t id) const {
    return rows("SELECT COUNT(*) FROM dvr_recordings WHERE id = " + std::to_string(id)) == "1";
  }

  commands::CommandResult call(const std::string& name, nlohmann::json args) {
    return harness_.call(name, std::move(args));
  }

  // The base class is built first, so folder_ is ready for these initialisers. rec_ and outside_
  // must stay siblings, because the tests with ".." climb out of rec_ and down into outside_.
  fs::path rec_ = folder_.path() / "rec";
  fs::path outside_ = folder_.path() / "outside";
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<DvrState> state_ = std::make_shared<DvrState>();
};

TEST_F(RecordingFoldersTest, DeleteRemovesOnlyFilesOfTheRecordingsFolderAndTheRowAlways) {
  struct Case {
    fs::path media;
    std::optional<fs::path> thumbnail;
    std::vector<fs::path> survivors;  // files that must still be there
  };
  write_file(outside_ / "movie.mp4", "someone's film");
  write_file(outside_ / ".thumbnails" / "1.jpg", "someone's picture");
  write_file(outside_ / "passwd", "root:x:0:0");
  write_file(outside_ / "via-link.mkv", "film");
  write_file(outside_ / "dotdot.ts", "film");
  write_file(outside_ / "4.jpg", "picture");
  write_file(rec_ / "plain.ts", "recording");
  write_file(rec_ / ".thumbnails" / "6.jpg", "its picture");
  // The target is the same film that the first case names directly, so it has to survive both
  // being named and being linked to.
  fs::create_symlink(outside_ / "movie.mp4", rec_ / "link.ts");
  const Case cases[] = {
      // A video file outside, with a thumbnail in its own ".thumbnails".
      {outside_ / "movie.mp4", outside_ / ".thumbnails" / "1.jpg",
       {outside_ / "movie.mp4", outside_ / ".thumbnails" / "1.jpg"}},
      {outside_ / "passwd", outside_ / "passwd", {outside_ / "passwd"}},
      // Through a folder link inside the recordings folder.
      {rec_ / "out" / "via-link.mkv", rec_ / "out" / "4.jpg", {outside_ / "via-link.mkv", outside_ / "4.jpg"}},
      {rec_ / ".." / "outside" / "dotdot.ts", std::nullopt, {outside_ / "dotdot.ts"}},
      // A file link inside: neither it nor its target goes.
      {rec_ / "link.ts", std::nullopt, {outside_ / "movie.mp4", rec_ / "link.ts"}},
  };
  std::int64_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.media.string());
    // The ids run from 1 to 5 here, which leaves 6 free for the genuine recording below.
    row(id, c.media, c.thumbnail);
    auto answer = call("delete_recording", {{"id", id}, {"deleteFile", true}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, nullptr);
    // The command succeeds and drops the row even though it refuses the file, so a row with a
    // foreign path doesn't stay in the library.
    EXPECT_FALSE(has_row(id));
    // symlink_status looks at the entry itself. A check that follows links would report on
    // movie.mp4 when asked about link.ts and miss that the link had been removed.
    for (const auto& survivor : c.survivors)
      EXPECT_NE(fs::symlink_status(survivor).type(), fs::file_type::not_found) << survivor;
    ++id;
  }
  EXPECT_EQ(read_file(outside_ / "movie.mp4"), "someone's film");

  // The recording's own files still go.
  row(6, rec_ / "plain.ts", rec_ / ".thumbnails" / "6.jpg");
  // The counterpart to the cases above: it shows that those files survived because of where they
  // lie, not because deleteFile does nothing.
  ASSERT_TRUE(call("delete_recording", {{"id", 6}, {"deleteFile", true}}));
  EXPECT_FALSE(fs::exists(rec_ / "plain.ts"));
  EXPECT_FALSE(fs::exists(rec_ / ".thumbnails" / "6.jpg"));
  EXPECT_FALSE(has_row(6));
}

TEST_F(RecordingFoldersTest, TheThumbnailIsOnlyTheRecordingsOwnImage) {
  write_file(outside_ / "passwd", "root:x:0:0");
  write_file(outside_ / ".settings.key", "secret key");
  write_file(outside_ / "3.jpg", "outside picture");
  // The folder must exist for the fifth path to resolve: .thumbnails/.. is rec_, the next .. is
  // its parent, and outside/passwd is a real file there. Otherwise the null answer would only mean
  // a missing file.
  fs::create_directories(rec_ / ".thumbnails");
  fs::create_symlink(outside_ / "passwd", rec_ / ".thumbnails" / "4.jpg");
  const std::pair<std::int64_t, fs::path> forged[] = {
      {1, outside_ / "passwd"},
      {2, outside_ / ".settings.key"},
      {3, rec_ / "out" / "3.jpg"},
      {4, rec_ / ".thumbnails" / "4.jpg"},  // a link to a file outside
      {5, rec_ / ".thumbnails" / ".." / ".." / "outside" / "passwd"},
  };
  for (const auto& [id, thumbnail] : forged) {
    SCOPED_TRACE(thumbnail.string());
    // x.ts is never written, so the answer depends on the thumbnail path alone.
    row(id, rec_ / "x.ts", thumbnail);
    auto answer = call("get_recording_thumbnail", {{"recordingId", id}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, nullptr);  // as for a missing file
    exec("DELETE FROM dvr_recordings");
  }
  write_file(rec_ / ".thumbnails" / "9.jpg", std::string("\xFF\xD8\x01", 3));
  row(9, rec_ / "x.ts", rec_ / ".thumbnails" / "9.jpg");
  auto own = call("get_recording_thumbnail", {{"recordingId", 9}});
  ASSERT_TRUE(own) << own.error();
  // The image is returned as a JSON array of byte values: FF D8 01 becomes 255, 216, 1.
  EXPECT_EQ(own->dump(), "[255,216,1]");
}

TEST_F(RecordingFoldersTest, ConversionReadsAndWritesOnlyInTheRecordingsFolder) {
  if (!zelmo::testing::have_debian_ffmpeg()) GTEST_SKIP() << "Debian's ffmpeg is not installed";
  ASSERT_TRUE(zelmo::testing::make_finite_ts(outside_ / "movie.ts", 2));
  const std::string original = read_file(outside_ / "movie.ts");
  // The copy has the same bytes as the outside film, so the refusals below and the success at the
  // end differ only in how the file is reached.
  fs::copy_file(outside_ / "movie.ts", rec_ / "own.ts");
  fs::create_symlink(outside_ / "movie.ts", rec_ / "link.ts");
  const fs::path forged[] = {outside_ / "movie.ts", rec_ / "out" / "movie.ts", rec_ / "link.ts"};
  std::int64_t id = 1;
  for (const auto& media : forged) {
    SCOPED_TRACE(media.string());
    row(id, media);
    auto answer = call("convert_recording", {{"recordingId", id}, {"targetFormat", "mkv"}});
    ASSERT_FALSE(answer);
    // The refusal uses the text for a missing file and repeats the path as the row holds it, not
    // the place it resolves to.
    EXPECT_EQ(answer.error(), "Failed to convert recording: Recording file does not exist on disk: " + media.string());
    ++id;
  }
  EXPECT_EQ(read_file(outside_ / "movie.ts"), original);
  EXPECT_TRUE(fs::is_symlink(rec_ / "link.ts"));
  // Covers two cases at once, since rec_/out/movie.mkv would be this same file.
  EXPECT_FALSE(fs::exists(outside_ / "movie.mkv"));
  EXPECT_FALSE(fs::exists(rec_ / "link.mkv"));

  row(10, rec_ / "own.ts");
  auto answer = call("convert_recording", {{"recordingId", 10}, {"targetFormat", "mkv"}});
  ASSERT_TRUE(answer) << answer.error();
  // After a conversion the row must point to the new file, because the source is removed.
  EXPECT_EQ(rows("SELECT file_path FROM dvr_recordings WHERE id = 10"), (rec_ / "own.mkv").string());
  EXPECT_TRUE(fs::is_regular_file(rec_ / "own.mkv"));
  EXPECT_FALSE(fs::exists(rec_ / "own.ts"));
}

TEST_F(RecordingFoldersTest, TheThumbnailMakerTakesOnlyAFileOfItsFolderAndWritesNoLink) {
  // A stand-in ffmpeg that notes what it was handed and writes its output.
  const fs::path bin = folder_.path() / "bin";
  const fs::path handed = folder_.path() / "handed";
  // The script appends its arguments to the handed file, so that file exists only once the script
  // has run. The empty loop leaves the last argument in $last, which is taken as the output path
  // and receives the text "image".
  write_file(bin / "ffmpeg", "#!/bin/sh\necho \"$@\" >> '" + handed.string() +
                                 "'\nfor last; do :; done\necho image > \"$last\"\n");
  // A file written through a stream has no execute permission, so the script couldn't be started
  // without this.
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const FfmpegSearch search{.executable_folder = bin, .resource_folder = std::nullopt, .path = ""};
  write_file(outside_ / "movie.ts", "film");
  fs::create_symlink(outside_ / "movie.ts", rec_ / "link.ts");
  for (const fs::path& video : {outside_ / "movie.ts", rec_ / "out" / "movie.ts", rec_ / "link.ts"}) {
    SCOPED_TRACE(video.string());
    auto made = generate_thumbnail(search, video.string(), rec_.string(), 1);
    ASSERT_TRUE(made) << made.error();
    // A refused video is a success without a path, not an error.
    EXPECT_EQ(*made, std::nullopt);
  }
  // Stronger than a missing image: the tool was never started, so it was never given an outside
  // path.
  EXPECT_FALSE(fs::exists(handed)) << read_file(handed);

  // ".thumbnails" a link out of the folder: nothing is written there.
  write_file(rec_ / "own.ts", "recording");
  // This throws if .thumbnails already exists, so it also relies on the refused calls above not
  // having created the folder.
  fs::create_directory_symlink(outside_, rec_ / ".thumbnails");
  auto through_link = generate_thumbnail(search, (rec_ / "own.ts").string(), rec_.string(), 2);
  // Either an error or an empty result is accepted here; only a returned path fails.
  EXPECT_FALSE(through_link && *through_link);
  EXPECT_FALSE(fs::exists(outside_ / "2.jpg"));
  EXPECT_FALSE(fs::exists(handed)) << read_file(handed);

  // Removes the link itself and leaves outside_ alone. The next call then has to make a real
  // .thumbnails folder, as the test creates none.
  fs::remove(rec_ / ".thumbnails");
  auto own = generate_thumbnail(search, (rec_ / "own.ts").string(), rec_.string(), 3);
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(*own, rec_ / ".thumbnails" / "3.jpg");
  EXPECT_EQ(read_file(rec_ / ".thumbnails" / "3.jpg"), "image\n");
}

TEST_F(RecordingFoldersTest, RowsLeftRecordingAreMeasuredOnlyInTheRecordingsFolder) {
  // The text is 12 bytes long, so a size of 12 in the result would show that the outside file had
  // been measured.
  write_file(outside_ / "secret", "twelve bytes");
  write_file(rec_ / "own.ts", "data");
  row(1, outside_ / "secret", std::nullopt, "recording");
  row(2, rec_ / "out" / "secret", std::nullopt, "recording");
  row(3, rec_ / "own.ts", std::nullopt, "recording");
  // The clock is fixed at 100000, far past the scheduled end of 2 that row() stores, so all three
  // recordings are long over.
  mark_left_recordings(db(), SchedulerEnv{.now = [] { return std::int64_t{100'000}; }}, "ffmpeg",
                       state_->folder_record.get());
  // Rows 1 and 2 count as having no data, which makes them failed with size 0. Row 3 has the 4
  // bytes of "data" in the folder and is kept as partial.
  EXPECT_EQ(rows("SELECT id, status, size_bytes FROM dvr_recordings ORDER BY id"),
            "1|failed|0;2|failed|0;3|partial|4");
}

}  // namespace recording_folders_test
}  // namespace zelmo::dvr
