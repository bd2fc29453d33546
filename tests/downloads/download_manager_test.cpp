// The download commands through the command harness, with Debian's yt-dlp
// and ffmpeg against a python3 file server on 127.0.0.1 serving HLS streams
// that ffmpeg made: the MKV post-processing, the working-file rule, pause,
// resume and cancel with what each leaves on disk, a stalled subtitle
// extraction, and what `delete_download_file` removes and refuses.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "downloads/download_commands.hpp"
#include "support/command_harness.hpp"
#include "support/download_fixture_server.hpp"
#include "support/log_lines.hpp"
#include "support/shell_command.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::downloads {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

using testing::run_quietly;

// Answers one line for each stream in file order, such as "video\naudio\n". If the pipe cannot be
// opened or ffprobe finds nothing, the text is empty and the caller's comparison fails. The path
// is put between single quotes for the shell, so it must not contain one.
std::string probe_streams(const fs::path& file) {
  std::string out;
  FILE* pipe = ::popen(("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file.string() + "'").c_str(),
                       "r");
  if (!pipe) return out;
  // One codec type a line; side data of a stream adds blank lines.
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == ',')) line.pop_back();
    if (!line.empty()) out += line + "\n";
  }
  ::pclose(pipe);
  return out;
}

// Answers 0 when ffprobe gives no line, which fails a caller's minimum length instead of passing
// unnoticed.
double probe_seconds(const fs::path& file) {
  FILE* pipe = ::popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'").c_str(), "r");
  if (!pipe) return 0;
  char buffer[64] = {};
  const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
  ::pclose(pipe);
  return read ? std::atof(buffer) : 0;
}

// Lists one level, files and folders alike, and throws if the folder is missing. Comparing the
// whole set shows leftovers as well as missing files.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Made once: "av.m3u8", 10 s of video and audio in 1 s MPEG-TS segments;
// "data.bin", 10,000 bytes for the HTTP engine;
// "subs.m3u8" (and a copy, "subs_b.m3u8"), whose one segment is an MKV with
// an SRT stream (Debian's ffmpeg does not read WebVTT renditions of a
// playlist); "junk.m3u8", whose segment is no media.
class ManagerMedia {
 public:
  static ManagerMedia& get() {
    // A function-local static is built at the first call, even with several threads, and lasts
    // until the process ends, so ffmpeg makes the media once for all the tests sharing that
    // process.
    static ManagerMedia media;
    return media;
  }
  const fs::path& folder() const { return folder_.path(); }
  bool made() const { return made_; }
  // The 10,000 bytes of "data.bin".
  const std::string& data() const { return data_; }

 private:
  // Runs both ffmpeg commands and then writes the playlists by hand. A failing command does not
  // throw: made_ stays false and SetUp stops the test with a message.
  ManagerMedia() {
    const std::string at = folder().string() + "/";
    std::ofstream(at + "s.srt") << "1\n00:00:00,500 --> 00:00:02,000\nHello\n\n2\n00:00:02,500 --> 00:00:03,500\nWorld\n";
    // At 10 frames a second, -g 10 puts a key frame at each full second, which is where -hls_time
    // 1 can cut. -hls_list_size 0 keeps all the segments in the playlist; by default ffmpeg lists
    // just the last few.
    made_ = run_quietly("ffmpeg -nostdin -y -f lavfi -i testsrc=size=160x120:rate=10:duration=10 -f lavfi -i "
                        "sine=duration=10 -c:v mpeg2video -g 10 -c:a mp2 -f hls -hls_time 1 -hls_list_size 0 "
                        "-hls_playlist_type vod -hls_segment_filename " + at + "av%03d.ts " + at + "av.m3u8") &&
            run_quietly("ffmpeg -nostdin -y -f lavfi -i testsrc=size=160x120:rate=10:duration=4 -f lavfi -i "
                        "sine=duration=4 -i " + at + "s.srt -map 0 -map 1 -map 2 -c:v mpeg2video -c:a mp2 -c:s srt " +
                        at + "seg.mkv");
    // The common head of the hand-written playlists; each adds its segment's name and
    // #EXT-X-ENDLIST, which marks the stream as finished so that a client does not poll for more
    // segments.
    const std::string one_segment =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:4.0,\n";
    std::ofstream(at + "subs.m3u8") << one_segment << "seg.mkv\n#EXT-X-ENDLIST\n";
    std::ofstream(at + "subs_b.m3u8") << one_segment << "seg.mkv\n#EXT-X-ENDLIST\n";
    std::ofstream(at + "junk.m3u8") << one_segment << "junk.bin\n#EXT-X-ENDLIST\n";
    std::ofstream(at + "junk.bin") << std::string(5000, 'j');
    // The values shift by one after each 251 bytes: byte 0 is 0 and byte 251 is 1. Data put at the
    // wrong offset therefore shows: byte 5000 is 130, so a resume that started from byte 0 again
    // would not match.
    for (int i = 0; i < 10000; ++i) data_ += static_cast<char>((i * 7 + i / 251) % 251);
    std::ofstream(at + "data.bin", std::ios::binary) << data_;
  }
  zelmo::testing::TempFolder folder_;
  std::string data_;
  bool made_ = false;
};

// Keeps each download event it hears and removes none, so a test can wait for one event and later
// look back over the whole course of a download.
class HeardDownloads : public commands::EventSink {
 public:
  void deliver(const std::string& event, const commands::Json& payload) override {
    if (event != kDownloadEvent) return;
    {
      std::lock_guard lock(mutex_);
      events_.push_back(payload);
    }
    changed_.notify_all();
  }
  // Answers a copy made under the lock, in order of arrival, so the caller can walk it while more
  // events come in.
  std::vector<Json> of(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::vector<Json> found;
    for (const auto& event : events_)
      if (event["id"] == id) found.push_back(event);
    return found;
  }
  // The first event of `id` that `pick` accepts, waiting for it.
  std::optional<Json> wait_for(const std::string& id, const std::function<bool(const Json&)>& pick,
                               std::chrono::seconds timeout = 60s) {
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    // The predicate goes through the stored events from the start at each wake-up, so an event
    // that arrived before the call is found too. `pick` runs with the mutex held and must not call
    // back into this object.
    changed_.wait_for(lock, timeout, [&] {
      for (const auto& event : events_)
        if (event["id"] == id && pick(event)) {
          found = event;
          return true;
        }
      return false;
    });
    return found;
  }
  // Finds the earliest end of the id. When the same id is started a second time, the first end is
  // still stored and would be answered again, so such a test needs a new sink or has to wait for a
  // particular status.
  std::optional<Json> final_of(const std::string& id, std::chrono::seconds timeout = 60s) {
    return wait_for(id, [](const Json& event) { return event["status"] != "downloading"; }, timeout);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> events_;
};

// Builds the complete event, so comparing with it also checks that byte counts and speed are back
// at 0, that total, error and status text are null, and that no key was added. A test changes the
// few fields that differ in its case.
Json final_event(const std::string& id, const std::string& status, const fs::path& file, double progress = 100.0) {
  return Json{{"id", id},         {"title", "Film"},  {"status", status},
              {"progress", progress}, {"bytes_written", 0}, {"total_bytes", nullptr},
              {"speed_bytes", 0}, {"file_path", file.string()}, {"error", nullptr},
              {"status_text", nullptr}, {"resumable", false}};
}

class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ManagerMedia::get().made()) << "ffmpeg could not make the test media";
    ASSERT_TRUE(server_.started()) << "python3 server did not start";
    ASSERT_TRUE(fs::exists("/usr/bin/yt-dlp")) << "Debian's yt-dlp";
    // The media outlives a test when the cases share one process.
    fs::remove(gate());
    DownloadCommandOptions options;
    // The lambdas capture the fixture and read limits_ and with_ytdlp_ when they run, not when
    // they are registered. That is why a test can still change them after SetUp, and even between
    // two downloads.
    options.setup = [this](const commands::AppHandle& app) {
      DownloadTaskSetup task{DownloadSetup::of_app(app), limits_};
      task.transfer.network.addresses.allow_local_network = true;
      task.transfer.find_ytdlp = [this] {
        return with_ytdlp_ ? std::optional<fs::path>("/usr/bin/yt-dlp") : std::nullopt;
      };
      task.transfer.find_ffmpeg = [] { return std::expected<fs::path, std::string>(fs::path("/usr/bin/ffmpeg")); };
      return task;
    };
    // The temporary folder stands in for the user's download folder, so the save paths in these
    // tests have to lie below it.
    options.folder = [this](const commands::AppHandle&) { return std::expected<fs::path, std::string>(out_.path()); };
    register_download_commands(harness_.table, options);
    auto id = harness_.events.attach("main", heard_);
    ASSERT_TRUE(harness_.events.listen(id, std::string(kDownloadEvent)).has_value());
  }

  // The answer tells only that the download was accepted and where it will be written; how it went
  // comes later as an event.
  commands::CommandResult start(const std::string& id, const std::string& url, const fs::path& save_path,
                                Json extra = Json::object()) {
    Json request = {{"id", id}, {"title", "Film"}, {"url", url}, {"save_path", save_path.string()}};
    request.update(extra);
    return harness_.call("download_media", {{"request", request}});
  }
  commands::CommandResult call(const std::string& name, Json args) { return harness_.call(name, std::move(args)); }

  // The "gated/" streams are slow until this file is there.
  static fs::path gate() { return ManagerMedia::get().folder() / "gate-open"; }
  static void open_gate() { std::ofstream(gate()) << "open"; }

  // The status text is null in many events, and get<std::string>() would throw on null, so the
  // type is checked first.
  static bool has_text(const Json& event, const std::string& text) {
    return event["status_text"].is_string() &&
           event["status_text"].get<std::string>().find(text) != std::string::npos;
  }

  PostProcessLimits limits_;
  // When false, the finder answers no yt-dlp and an HLS link is fetched by ffmpeg instead.
  bool with_ytdlp_ = true;
  // The initializer asks for the media folder, so the media is made before the server starts and
  // before SetUp runs. The harness is declared after the server and out_, and so is destroyed
  // before them.
  zelmo::testing::DownloadFixtureServer server_{ManagerMedia::get().folder()};
  zelmo::testing::TempFolder out_;
  zelmo::testing::CommandHarness harness_;
  std::shared_ptr<HeardDownloads> heard_ = std::make_shared<HeardDownloads>();
};

TEST_F(DownloadManagerTest, AnHlsLinkSavedAsMkvIsRemuxedFromItsWorkingFile) {
  // The folder "new" does not exist yet; the download has to make it.
  const fs::path save = out_.path() / "new" / "X.mkv";
  ASSERT_EQ(start("mkv1", server_.url("/av.m3u8"), save), commands::AnswerJson(save.string()));
  auto end = heard_->final_of("mkv1");
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, final_event("mkv1", "completed", save));
  EXPECT_EQ(probe_streams(save), "video\naudio\n");
  EXPECT_EQ(names_in(save.parent_path()), std::set<std::string>{"X.mkv"}) << "intermediates are gone";

  // How many progress events arrive depends on timing, so the loop asks for at least one of each
  // kind and checks the values of those it finds.
  bool transfer_into_work_file = false, remux = false;
  for (const auto& event : heard_->of("mkv1")) {
    if (event["status"] != "downloading") continue;
    if (event["file_path"] == save.string() + ".temp.ts") {
      transfer_into_work_file = true;
      // The transfer stops at 98 so that progress does not run backwards: extraction reports 98,
      // the remux 99 and the end 100.
      EXPECT_LE(event["progress"].get<double>(), 98.0);
    }
    if (event["file_path"] == save.string() && event["status_text"] == "Remuxing into MKV...") {
      remux = true;
      EXPECT_EQ(event["progress"], 99.0);
    }
  }
  EXPECT_TRUE(transfer_into_work_file);
  EXPECT_TRUE(remux);
  // A finished download has left the registry, so its id is as unknown as one that was never
  // started.
  EXPECT_EQ(call("pause_download", {{"id", "mkv1"}}), std::unexpected(std::string(kDownloadNotFound)));
}

TEST_F(DownloadManagerTest, SubtitlesOfThePlaylistAreExtractedIntoTheMkv) {
  const fs::path save = out_.path() / "S.mkv";
  // The four seconds match the length of the playlist's one segment.
  ASSERT_EQ(start("subs1", server_.url("/subs.m3u8"), save, {{"duration_secs", 4}}),
            commands::AnswerJson(save.string()));
  auto end = heard_->final_of("subs1");
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, final_event("subs1", "completed", save));
  EXPECT_EQ(probe_streams(save), "video\naudio\nsubtitle\n");
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"S.mkv"});
  // The download is already over, so the event is either stored or missing; the short limit just
  // keeps a failure quick.
  EXPECT_TRUE(heard_->wait_for("subs1", [&](const Json& event) {
    return event["status_text"] == "Video finished downloading. Extracting subtitles (1 stream(s) found)..." &&
           event["progress"] == 98.0 && event["file_path"] == save.string();
  }, 1s));
}

TEST_F(DownloadManagerTest, OtherNamesAreWrittenDirectlyAndNeverPostProcessed) {
  // "B.MKV" shows that the ending is compared with its case: only a lower-case ".mkv" goes through
  // the working file and the remux.
  for (const char* name : {"A.mp4", "B.MKV"}) {
    const std::string id = std::string("direct-") + name;
    const fs::path save = out_.path() / name;
    ASSERT_EQ(start(id, server_.url("/av.m3u8"), save), commands::AnswerJson(save.string()));
    auto end = heard_->final_of(id);
    ASSERT_TRUE(end) << name;
    EXPECT_EQ(*end, final_event(id, "completed", save)) << name;
    // An HLS playlist is a few hundred bytes of text, so this size rules out that the playlist
    // itself was saved in place of the media.
    EXPECT_GT(fs::file_size(save), 10000u) << name;
    // Each event must already name the final file and carry no status text; a working file or a
    // post-processing step would show up in one of them.
    for (const auto& event : heard_->of(id)) {
      EXPECT_EQ(event["file_path"], save.string()) << name;
      EXPECT_TRUE(event["status_text"].is_null()) << name;
    }
  }
  EXPECT_EQ(names_in(out_.path()), (std::set<std::string>{"A.mp4", "B.MKV"}));
}

TEST_F(DownloadManagerTest, CancelRemovesWhatYtdlpKeptAndPauseKeepsItForTheResume) {
  const fs::path canceled = out_.path() / "C.mkv";
  // The gated stream is slow, so the cancel reaches a transfer that is still running.
  ASSERT_EQ(start("cancel1", server_.url("/gated/av.m3u8"), canceled), commands::AnswerJson(canceled.string()));
  ASSERT_TRUE(heard_->wait_for("cancel1", [](const Json& event) { return event["status"] == "downloading"; }));
  bool part_data = false;
  // A prefix match, because yt-dlp adds more to the name for single fragments; either form shows
  // that data is on disk for the cancel to remove.
  for (const auto& name : names_in(out_.path())) part_data = part_data || name.starts_with("C.mkv.temp.ts.part");
  EXPECT_TRUE(part_data) << "yt-dlp keeps its data beside the working file";
  EXPECT_EQ(call("cancel_download", {{"id", "cancel1"}}), commands::AnswerJson(nullptr));
  // The command answers before the task has stopped, so the folder may be looked at only after the
  // final event.
  auto end = heard_->final_of("cancel1");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["status"], "canceled");
  EXPECT_EQ((*end)["file_path"], canceled.string());
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{}) << "work file, .ytdl, .part and fragments removed";

  const fs::path paused = out_.path() / "P.mkv";
  ASSERT_EQ(start("pause1", server_.url("/gated/av.m3u8"), paused), commands::AnswerJson(paused.string()));
  ASSERT_TRUE(heard_->wait_for("pause1", [](const Json& event) { return event["status"] == "downloading"; }));
  EXPECT_EQ(call("pause_download", {{"id", "pause1"}}), commands::AnswerJson(nullptr));
  end = heard_->final_of("pause1");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["status"], "paused");
  const auto kept = names_in(out_.path());
  // yt-dlp notes in the .ytdl file which fragment it has reached; without it the next run could
  // not carry on from there.
  EXPECT_TRUE(kept.contains("P.mkv.temp.ts.ytdl")) << "the resume record stays";
  // A paused transfer must not go on to the remux, which would leave an incomplete file under the
  // final name.
  EXPECT_FALSE(kept.contains("P.mkv"));
  EXPECT_EQ(call("pause_download", {{"id", "pause1"}}), std::unexpected(std::string(kDownloadNotFound)));

  // The stream was slow only so that the pause found it running; the resume
  // fetches the rest at once.
  open_gate();
  // The old sink still holds the "paused" end of this id, and final_of() would answer it at once;
  // a new sink hears just the resumed run.
  heard_ = std::make_shared<HeardDownloads>();
  auto id = harness_.events.attach("again", heard_);
  ASSERT_TRUE(harness_.events.listen(id, std::string(kDownloadEvent)).has_value());
  ASSERT_EQ(start("pause1", server_.url("/gated/av.m3u8"), paused, {{"resume", true}}),
            commands::AnswerJson(paused.string()));
  end = heard_->final_of("pause1");
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, final_event("pause1", "completed", paused));
  EXPECT_EQ(probe_streams(paused), "video\naudio\n");
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"P.mkv"});
}

TEST_F(DownloadManagerTest, ADroppedHttpDownloadKeepsItsPartAndTheResumeFetchesTheRest) {
  const std::string& source = ManagerMedia::get().data();
  const fs::path save = out_.path() / "D.mp4";
  // The server breaks this transfer off after 5,000 of the 10,000 bytes, hence the 50.0 percent
  // below.
  ASSERT_EQ(start("drop1", server_.url("/cut/data.bin"), save), commands::AnswerJson(save.string()));
  auto end = heard_->final_of("drop1");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["status"], "failed");
  ASSERT_TRUE((*end)["error"].is_string());
  EXPECT_TRUE((*end)["error"].get<std::string>().starts_with("Network error: ")) << (*end)["error"];
  EXPECT_EQ((*end)["resumable"], true);
  EXPECT_EQ((*end)["bytes_written"], 5000);
  EXPECT_EQ((*end)["total_bytes"], 10000);
  EXPECT_EQ((*end)["progress"], 50.0);
  EXPECT_EQ((*end)["file_path"], save.string());
  // The plain HTTP download writes straight to the final name, so the first half lies in D.mp4
  // itself and the resume appends to it. Comparing inside EXPECT_TRUE keeps the binary bytes out
  // of a failure message.
  EXPECT_TRUE(testing::read_text(save) == source.substr(0, 5000)) << "the part fetched stays";

  // Drops the lines of the first transfer, so a Range header found below belongs to the resume.
  server_.clear();
  ASSERT_EQ(start("drop1", server_.url("/cut/data.bin"), save, {{"resume", true}}),
            commands::AnswerJson(save.string()));
  // Waits for "completed" by name, because the "failed" end of the same id is still stored and
  // final_of() would return that one.
  end = heard_->wait_for("drop1", [](const Json& event) { return event["status"] == "completed"; });
  ASSERT_TRUE(end);
  EXPECT_TRUE(testing::read_text(save) == source) << "the resumed file is the source, byte for byte";
  // The server's lines reach the test through a pipe, perhaps after the download's end.
  bool ranged = false;
  // Looks up to 100 times with 50 ms between, about five seconds at most, and stops as soon as the
  // line is there.
  for (int i = 0; i < 100 && !ranged; ++i) {
    // Offsets count from 0, so with 5,000 bytes on disk the first missing one is byte 5000.
    for (const auto& line : server_.lines()) ranged = ranged || line == "HEADER Range: bytes=5000-";
    if (!ranged) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ranged) << "the resume asks for the rest only";
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"D.mp4"});
}

TEST_F(DownloadManagerTest, AnFfmpegPauseReportsNoProgressAndItsResumeStartsOver) {
  // Set before the start, so that the transfer finds no yt-dlp and falls to ffmpeg.
  with_ytdlp_ = false;
  const fs::path save = out_.path() / "Q.ts";
  ASSERT_EQ(start("ff1", server_.url("/gated/av.m3u8"), save), commands::AnswerJson(save.string()));
  ASSERT_TRUE(heard_->wait_for("ff1", [](const Json& event) { return event["status"] == "downloading"; }));
  EXPECT_EQ(call("pause_download", {{"id", "ff1"}}), commands::AnswerJson(nullptr));
  auto end = heard_->final_of("ff1");
  ASSERT_TRUE(end);
  // Progress is reported as 0 although ffmpeg had written data, since the resume begins from the
  // start; the status text tells the user so.
  Json expected = final_event("ff1", "paused", save, 0.0);
  expected["status_text"] = std::string(kRestartsOnResume);
  EXPECT_EQ(*end, expected) << "what ffmpeg wrote is not kept by its resume";

  open_gate();
  heard_ = std::make_shared<HeardDownloads>();
  auto id = harness_.events.attach("again", heard_);
  ASSERT_TRUE(harness_.events.listen(id, std::string(kDownloadEvent)).has_value());
  ASSERT_EQ(start("ff1", server_.url("/gated/av.m3u8"), save, {{"resume", true}}), commands::AnswerJson(save.string()));
  end = heard_->final_of("ff1");
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, final_event("ff1", "completed", save));
  // The source is 10 s long. Half a second is left for how the container counts its duration,
  // while a file holding just the rest of the stream would be too short.
  EXPECT_GE(probe_seconds(save), 9.5) << "the whole stream, fetched again";
}

TEST_F(DownloadManagerTest, AStalledExtractionIsCutAndACancelStopsPostProcessing) {
  // The extraction never ends (the server stops answering): a short limit cuts it.
  limits_.extraction = 1s;
  // Has to exist before the download starts in order to catch the warning it logs.
  zelmo::testing::LogLines log;
  const fs::path save = out_.path() / "T.mkv";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(start("stall1", server_.url("/lavfonce/subs.m3u8"), save), commands::AnswerJson(save.string()));
  auto end = heard_->final_of("stall1");
  ASSERT_TRUE(end);
  // Losing the subtitles does not fail the download: it ends as completed, with the warning below
  // as the trace of what was cut.
  EXPECT_EQ(*end, final_event("stall1", "completed", save));
  // The lower bound shows that the extraction really ran into its limit and was not skipped.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_TRUE(log.any_at_or_above(base::LogLevel::warn, "HLS subtitle extraction did not finish in 1 s"));
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"T.mkv"}) << "no container left behind";

  const fs::path canceled = out_.path() / "U.mkv";
  // Ten minutes is far beyond the waits below, so what ends this extraction is the cancel and not
  // the limit.
  limits_.extraction = 10min;
  ASSERT_EQ(start("stall2", server_.url("/lavfonce/subs_b.m3u8"), canceled), commands::AnswerJson(canceled.string()));
  // Waiting for this text makes sure the transfer is over and post-processing has begun, which is
  // the state the next two calls are about.
  ASSERT_TRUE(heard_->wait_for("stall2", [](const Json& event) { return has_text(event, "Extracting subtitles"); }));
  // Post-processing cannot be paused and resumed, so a pause is answered as if the id were
  // unknown, while a cancel still goes through.
  EXPECT_EQ(call("pause_download", {{"id", "stall2"}}), std::unexpected(std::string(kDownloadNotFound)));
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(call("cancel_download", {{"id", "stall2"}}), commands::AnswerJson(nullptr));
  end = heard_->final_of("stall2", 20s);
  ASSERT_TRUE(end);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 15s) << "not the 30 s read time-out";
  EXPECT_EQ((*end)["status"], "canceled");
  EXPECT_EQ((*end)["file_path"], canceled.string());
  // T.mkv is the finished file of the first half; the canceled download leaves neither a working
  // file nor an extracted container.
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{"T.mkv"});
  EXPECT_EQ(call("cancel_download", {{"id", "stall2"}}), std::unexpected(std::string(kDownloadNotFound)));
}

TEST_F(DownloadManagerTest, FailuresEndFailedAndLeaveNothing) {
  struct Case {
    std::string id, url, name, error_start;
  };
  // One failure for each stage: the first ends in the transfer with a 404, while the second
  // fetches its segment without error and fails when ffmpeg cannot read the bytes as media.
  const Case cases[] = {
      {"fail-http", server_.url("/missing.mp4"), "M.mp4", "Server returned HTTP status 404 Not Found"},
      {"fail-remux", server_.url("/junk.m3u8"), "J.mkv", "Post-processing failed: FFmpeg remux failed: "},
  };
  for (const Case& c : cases) {
    const fs::path save = out_.path() / c.name;
    ASSERT_EQ(start(c.id, c.url, save), commands::AnswerJson(save.string()));
    auto end = heard_->final_of(c.id);
    ASSERT_TRUE(end) << c.id;
    Json expected = final_event(c.id, "failed", save, 0.0);
    ASSERT_TRUE((*end)["error"].is_string()) << c.id;
    const std::string error = (*end)["error"];
    EXPECT_TRUE(error.starts_with(c.error_start)) << error;
    // The rest of the message depends on ffmpeg, so just its beginning is checked; copying the
    // real text in lets the remaining fields be compared in one go.
    expected["error"] = error;
    EXPECT_EQ(*end, expected);
  }
  EXPECT_EQ(names_in(out_.path()), std::set<std::string>{});
}

TEST_F(DownloadManagerTest, UnknownDownloadsAndArgumentErrors) {
  for (const char* command : {"pause_download", "cancel_download"})
    EXPECT_EQ(call(command, {{"id", "never-started"}}), std::unexpected(std::string(kDownloadNotFound))) << command;
  // The duration has to be a whole number of seconds, so 3600.5 is refused as an argument.
  EXPECT_FALSE(start("frac", server_.url("/av.m3u8"), out_.path() / "F.mkv", {{"duration_secs", 3600.5}}));
  // The request has an id but no title, address or save path.
  EXPECT_FALSE(call("download_media", {{"request", {{"id", "x"}}}}));
}

TEST(DownloadRegistryTest, ReplacedEntriesStayAndExitPausesOnlyTransfers) {
  // Works on the registry alone, with no download running: the test holds the receivers and sees
  // directly what reaches each channel.
  DownloadRegistry registry;
  auto first = make_download_control();
  auto second = make_download_control();
  auto post = make_download_control();
  // The registry takes over the sender, and its receiver sees the channel close once that sender
  // is gone. The token tells this entry from a later one under the same id.
  const auto old_token = registry.insert("a", std::move(first.sender));
  const auto token = registry.insert("a", std::move(second.sender));
  EXPECT_TRUE(first.receiver.closed()) << "the earlier download of the id lost its channel";
  // This is what an earlier task does when it ends late. Its token no longer matches, so the entry
  // that replaced it stays; matching by id alone would leave the running download without control.
  registry.remove("a", old_token);
  EXPECT_TRUE(registry.contains("a")) << "the earlier task does not remove the later entry";

  const auto post_token = registry.insert("b", std::move(post.sender));
  registry.enter_post_processing("b", post_token);
  EXPECT_EQ(registry.send("b", DownloadControl::Pause), std::unexpected(std::string(kDownloadNotFound)));
  // The refused pause must not reach the channel either, or the remux would see it despite the
  // error answered.
  EXPECT_FALSE(post.receiver.changed());

  // Entry "a" is still transferring and gets the pause; "b" is marked as post-processing and is
  // passed over.
  registry.pause_all();
  EXPECT_EQ(second.receiver.current(), DownloadControl::Pause);
  EXPECT_FALSE(post.receiver.changed()) << "a remux is not stopped half-way";
  EXPECT_TRUE(registry.send("b", DownloadControl::Cancel).has_value());
  EXPECT_EQ(post.receiver.current(), DownloadControl::Cancel);
  // With the current token the entry does go, so the token check above does not simply block
  // removal.
  registry.remove("a", token);
  EXPECT_FALSE(registry.contains("a"));
}

TEST_F(DownloadManagerTest, DeleteDownloadFileRemovesOnlyWhatADownloadOfThisRunWrote) {
  // Files of the download folder that no download wrote, named like one.
  const fs::path planted = out_.path() / "Show.mkv";
  for (const char* suffix : {"", ".ytdl", ".part"}) std::ofstream(planted.string() + suffix) << "kept";
  // Besides files that no download wrote, the list holds other spellings of the planted file
  // ("a/../" and "//"). One path has a NUL inside, five characters with ".mp4" after it: a system
  // call would stop at the NUL and act on Show.mkv.
  const std::string refused[] = {
      planted.string(),
      (out_.path() / "Show.mkv.part").string(),
      "/etc/passwd",
      "relative.mp4",
      (out_.path() / "a" / ".." / "Show.mkv").string(),
      out_.path().string() + "//Show.mkv",
      planted.string() + std::string("\0.mp4", 5),
      "",
  };
  // The message must repeat the path exactly as sent, NUL included.
  for (const std::string& path : refused)
    EXPECT_EQ(call("delete_download_file", {{"path", path}}),
              std::unexpected("Refused to delete " + path + ": not a download file"))
        << path;
  EXPECT_EQ(names_in(out_.path()), (std::set<std::string>{"Show.mkv", "Show.mkv.part", "Show.mkv.ytdl"}));
  EXPECT_TRUE(fs::exists("/etc/passwd"));

  const fs::path clip = out_.path() / "Clip.ts";
  // A single segment of the stream, fetched as an ordinary file, is enough to have one name that a
  // download really wrote.
  ASSERT_EQ(start("clip", server_.url("/av000.ts"), clip), commands::AnswerJson(clip.string()));
  auto end = heard_->final_of("clip");
  ASSERT_TRUE(end);
  ASSERT_EQ((*end)["status"], "completed");
  // The first four suffixes are working files a download may leave beside its target and go with
  // it. ".nfo" is not one of them, so it must stay although it shares the name.
  for (const char* suffix : {".ytdl", ".part", ".temp.ts", ".temp.ts.ytdl", ".nfo"}) std::ofstream(clip.string() + suffix) << "x";
  EXPECT_EQ(call("delete_download_file", {{"path", clip.string()}}), commands::AnswerJson(nullptr));
  EXPECT_EQ(names_in(out_.path()), (std::set<std::string>{"Clip.ts.nfo", "Show.mkv", "Show.mkv.part", "Show.mkv.ytdl"}))
      << "the download and its companions only";
  EXPECT_EQ(call("delete_download_file", {{"path", clip.string()}}), commands::AnswerJson(nullptr)) << "nothing there";
}

}  // namespace
}  // namespace zelmo::downloads
