// The MKV post-processing of HLS downloads: the readers of ffmpeg's lines,
// the remux command line, and real ffmpeg runs on .ts files it made, with
// subtitle sidecars beside them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <limits>

#include "downloads/download_postprocess.hpp"
#include "support/log_lines.hpp"
#include "support/shell_command.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::downloads {
namespace {

namespace fs = std::filesystem;

// The three readings stand alone: a missing or unreadable value leaves only its own field empty.
// The bitrate is turned from kilobits into bytes per second, so 1500.0kbits/s becomes 1500 * 1000
// / 8 = 187500.
TEST(PostProcessProgressTest, ReadsTimeSpeedAndBitrate) {
  struct Case {
    const char* line;
    FfmpegProgressSample sample;
  };
  // The odd inputs fix the edges. A time may be plain seconds (12.25), but two parts such as 00:00
  // are refused. A speed of zero counts as no speed, and text after the first x is ignored, so 2xx
  // reads as 2.0. A negative bitrate becomes 0, one too large for the integer stops at its
  // maximum, and the unit must read kbits/s, so kbit/s gives nothing.
  const Case cases[] = {
      {"size=  1kB time=00:01:30.50 bitrate= 1500.0kbits/s speed=1.5x", {90.5, 1.5, 187500}},
      {"time=N/A bitrate=N/A speed=N/A", {}},
      {"time=12.25 speed=0.0x", {12.25, std::nullopt, std::nullopt}},
      {"time=00:00 speed=   2xx", {std::nullopt, 2.0, std::nullopt}},
      {"time=aa:00:01.0 bitrate=kbits/s", {}},
      {"speed=1.5x", {std::nullopt, 1.5, std::nullopt}},
      {"bitrate=-5.0kbits/s", {std::nullopt, std::nullopt, 0}},
      {"bitrate=1e30kbits/s", {std::nullopt, std::nullopt, std::numeric_limits<std::uint64_t>::max()}},
      {"bitrate=100.0kbit/s", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ffmpeg_postprocess_progress(c.line), c.sample) << c.line;
}

// What Debian's ffmpeg 5.1 prints for an HLS stream whose segment is an MKV
// with a subtitle, and for a .ts.
constexpr const char* kHlsReport =
    "Input #0, hls, from 'http://127.0.0.1:8765/subs.m3u8':\r\n"
    "  Duration: 00:00:04.00, start: 0.000000, bitrate: 0 kb/s\r\n"
    "  Program 0 \n"
    "  Stream #0:0: Video: h264 (High 4:4:4 Predictive), yuv444p(tv, progressive), 160x120, 10 fps\n"
    "  Stream #0:1: Audio: aac (LC), 44100 Hz, mono, fltp\n"
    "  Stream #0:2: Subtitle: subrip\n"
    "  Stream #0:3(fre): Subtitle: webvtt\r\n"
    "    Metadata:\n"
    "      title : Subtitle: forced\n"
    "At least one output file must be specified\n";
// The counterpart to the HLS report: no subtitle stream, and a start that is not zero, so a reader
// that falls back to 0 would be caught.
constexpr const char* kTsReport =
    "Input #0, mpegts, from 'Show.mkv.temp.ts':\n"
    "  Duration: 00:00:04.00, start: 2.000989, bitrate: 68 kb/s\n"
    "  Program 1 \n"
    "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p, 160x120, 10 fps\n";

TEST(PostProcessProgressTest, CountsSubtitleStreamsAndReadsTheStart) {
  // Streams 0:2 and 0:3(fre) count, with or without a language and with either line ending. The
  // metadata title also contains "Subtitle:", and counting it would give 3.
  EXPECT_EQ(count_subtitle_streams(kHlsReport), 2u);
  EXPECT_EQ(count_subtitle_streams(kTsReport), 0u);
  EXPECT_EQ(count_subtitle_streams(""), 0u);

  EXPECT_EQ(parse_ffmpeg_start_secs(kTsReport), 2.000989);
  EXPECT_EQ(parse_ffmpeg_start_secs(kHlsReport), 0.0);
  // A Duration line whose start is N/A does not end the search: the next one supplies 3.5, with
  // the extra space before the number skipped.
  EXPECT_EQ(parse_ffmpeg_start_secs("  Duration: N/A, start: N/A, bitrate: N/A\n  Duration: 1, start:  3.5 \n"), 3.5);
  // A start with no Duration before it is not taken for the input's start.
  EXPECT_EQ(parse_ffmpeg_start_secs("start: 1.0\n"), std::nullopt);
}

TEST(PostProcessRemuxTest, LanguageTagsOfSidecars) {
  struct Case {
    const char* name;
    std::optional<std::string> tag;
  };
  // The tag is the piece after the input's full name, cut at a hyphen, so pt-BR gives pt. A word
  // such as English is no tag. The name must match up to a dot: Other.mkv fails at once, and
  // temp.tsx fails although it begins with temp.ts.
  const Case cases[] = {
      {"Show.mkv.temp.ts.en.vtt", "en"},     {"Show.mkv.temp.ts.pt-BR.srt", "pt"},
      {"Show.mkv.temp.ts.English.srt", {}},  {"Show.mkv.temp.ts.srt", "srt"},
      {"Other.mkv.temp.ts.en.vtt", {}},      {"Show.mkv.temp.tsx.en.vtt", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(subtitle_language_tag("Show.mkv.temp.ts", c.name), c.tag) << c.name;
}

TEST(PostProcessRemuxTest, CommandLines) {
  const fs::path input = "/d/Show.mkv.temp.ts";
  const fs::path en = "/d/Show.mkv.temp.ts.en.vtt", fr = "/d/Show.mkv.temp.ts.fr.vtt",
                 plain = "/d/Show.mkv.temp.ts.English.srt";
  using Args = std::vector<std::string>;
  // ffmpeg applies options to the file that follows them, so these come after the last input and
  // just before the output. Video and audio are copied untouched, subtitles become srt, and -y
  // lets an existing output be replaced without a question.
  const Args tail = {"-c:v", "copy", "-c:a", "copy", "-c:s", "srt", "-y", "/d/Show.mkv"};
  // Takes its list by value, so each case gets its own copy to extend. The paths in the lists turn
  // into strings through the implicit conversion of fs::path.
  auto with_tail = [&](Args args) {
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  };
  struct Case {
    RemuxPlan plan;
    Args args;
  };
  // -itsoffset affects only the next input, so it is repeated before each sidecar. Inputs count
  // from 0 with the .ts first, so the second sidecar is -map 2, yet its language goes to s:s:1,
  // because output subtitles have their own count from 0. Without sidecars the input's own
  // subtitles are mapped. In the last case a container is given, and both the sidecar and the 10.5
  // s start drop out of the command. The ? keeps a missing stream kind from being an error.
  const Case cases[] = {
      {{input, "/d/Show.mkv", {en, fr}, std::nullopt, 2.001},
       with_tail({"-i", input, "-itsoffset", "-2.001", "-i", en, "-itsoffset", "-2.001", "-i", fr, "-map", "0:v?",
                  "-map", "0:a?", "-map", "1", "-metadata:s:s:0", "language=en", "-map", "2", "-metadata:s:s:1",
                  "language=fr"})},
      {{input, "/d/Show.mkv", {plain}, std::nullopt, std::nullopt},
       with_tail({"-i", input, "-i", plain, "-map", "0:v?", "-map", "0:a?", "-map", "1"})},
      {{input, "/d/Show.mkv", {}, std::nullopt, std::nullopt},
       with_tail({"-i", input, "-map", "0:v?", "-map", "0:a?", "-map", "0:s?"})},
      {{input, "/d/Show.mkv", {en}, "/d/Show.mkv.temp.hls-subs.mkv", 10.5},
       with_tail({"-i", input, "-i", "/d/Show.mkv.temp.hls-subs.mkv", "-map", "0:v?", "-map", "0:a?", "-map", "1:s?"})},
  };
  for (const Case& c : cases) EXPECT_EQ(remux_arguments(c.plan), c.args);
  // Only the final .ts is replaced, so the container lies beside the input and shares its name up
  // to .temp.
  EXPECT_EQ(subtitle_container_path(input), fs::path("/d/Show.mkv.temp.hls-subs.mkv"));
}

// ---- real ffmpeg ------------------------------------------------------------

using testing::run_quietly;

// A 4 s .ts whose first frame is at `start` seconds (audio would start
// earlier, by its encoder's priming).
bool make_ts(const fs::path& file, const std::string& start) {
  // Dividing the start by the time base gives ticks: 2.001 s is 180090 ticks of 1/90000 s. The
  // encoder needs the same fine base, since steps of one frame at 10 fps would round 2.001 to 2.0.
  // The zero mux delay and preload keep the muxer from adding its own time to the start, and -bf 0
  // avoids frame reordering.
  return run_quietly("ffmpeg -nostdin -y -f lavfi -i testsrc=size=160x120:rate=10:duration=4 -vf settb=1/90000,setpts=PTS+" +
                     start + "/TB -enc_time_base:v 1:90000 -c:v libx264 -bf 0 -muxdelay 0 -muxpreload 0 -f mpegts '" +
                     file.string() + "'");
}

// Gives one line per stream, its type followed by its language if it has one, such as
// "subtitle,en". If ffprobe cannot be started the result is empty, which fails the caller's
// comparison.
std::string probe_streams_and_languages(const fs::path& file) {
  std::string out;
  FILE* pipe = ::popen(("ffprobe -v error -show_entries stream=codec_type:stream_tags=language -of csv=p=0 '" +
                        file.string() + "'")
                           .c_str(),
                       "r");
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  return out;
}

void write_vtt(const fs::path& file, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is on disk before ffmpeg
  // opens the file.
  std::ofstream(file) << "WEBVTT\n\n00:00:00.500 --> 00:00:01.500\n" << text << "\n";
}

// Runs the step on files in a temporary folder and gathers what it emits. Tests may replace
// find_ffmpeg after SetUp, because setup_ is handed over only when run is called.
class PostProcessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_.emit = [this](const DownloadProgress& progress) { events_.push_back(progress); };
    setup_.find_ffmpeg = [] { return std::expected<fs::path, std::string>(fs::path("/usr/bin/ffmpeg")); };
  }
  // Has no source_url, so a job skips the subtitle extraction unless the test sets one.
  PostProcessJob job(const std::string& name) {
    return PostProcessJob{.id = "p1",
                          .title = "Show",
                          .input = folder_.path() / (name + ".mkv.temp.ts"),
                          .output = folder_.path() / (name + ".mkv")};
  }
  std::expected<PostProcessEnd, std::string> run(const PostProcessJob& job) {
    // The sender is unused but must stay in scope: dropping it would close the channel during the
    // run. As nothing is sent, the control stays at Run.
    auto [sender, receiver] = make_download_control();
    return post_process_download(setup_, job, receiver);
  }

  zelmo::testing::TempFolder folder_;
  DownloadSetup setup_;
  std::vector<DownloadProgress> events_;
};

TEST_F(PostProcessRunTest, TheStartOfTheTsMovesSidecarsOnlyPastTwoSeconds) {
  struct Case {
    std::string start;
    bool offset;
  };
  // The two starts lie on either side of the limit: 2.0 exactly must not shift the subtitles,
  // 2.001 must.
  for (const Case& c : {Case{"2.001", true}, Case{"2.0", false}}) {
    const std::string name = "Show" + c.start;
    PostProcessJob post = job(name);
    ASSERT_TRUE(make_ts(post.input, c.start));
    // The tolerance is half of the millisecond between the two cases, so a reading of one start
    // cannot pass for the other.
    EXPECT_NEAR(probe_ts_video_start_secs("/usr/bin/ffmpeg", post.input), std::stod(c.start), 0.0005);
    const fs::path en = folder_.path() / (name + ".mkv.temp.ts.en.vtt");
    const fs::path fr = folder_.path() / (name + ".mkv.temp.ts.fr.vtt");
    // Written in the reverse of the expected order: en must still come before fr in the command
    // and in the output, whichever file was made first.
    write_vtt(fr, "Bonjour");
    write_vtt(en, "Hello");
    std::ofstream(folder_.path() / (name + ".mkv.temp.ts.de.vtt"));                // empty: ignored
    std::ofstream(folder_.path() / (name + ".mkv.temp.ts.txt")) << "not a subtitle";  // kept as it is

    // Log and events start afresh for each start. The second case expects no -itsoffset at all,
    // which a line kept from the first would spoil.
    zelmo::testing::LogLines log;
    events_.clear();
    ASSERT_EQ(run(post), PostProcessEnd::Completed) << c.start;
    const std::string shift = "-itsoffset -2.001 -i ";
    EXPECT_EQ(log.has(base::LogLevel::debug, shift + en.string() + " " + shift + fr.string()), c.offset) << c.start;
    EXPECT_EQ(log.has(base::LogLevel::debug, "-itsoffset"), c.offset) << c.start;
    // The test picture has no sound, so no audio line appears, and the empty de file must not add
    // a third subtitle.
    EXPECT_EQ(probe_streams_and_languages(post.output), "video\nsubtitle,en\nsubtitle,fr\n") << c.start;
    // After a successful remux the input and the sidecars that went into the output are deleted.
    for (const fs::path& gone : {post.input, en, fr}) EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::exists(folder_.path() / (name + ".mkv.temp.ts.txt")));
    ASSERT_EQ(events_.size(), 1u) << "no source link: no extraction";
    // The step still reports "downloading" here. Its completion is told by the return value, not
    // by an event.
    EXPECT_EQ(events_[0], (DownloadProgress{.id = "p1",
                                             .title = "Show",
                                             .status = "downloading",
                                             .progress = 99.0,
                                             .file_path = post.output.string(),
                                             .status_text = "Remuxing into MKV..."}));
  }
}

TEST_F(PostProcessRunTest, ARemuxFailureLeavesEveryFileAndSaysWhy) {
  PostProcessJob post = job("Broken");
  std::ofstream(post.input) << "not a media file at all";
  const fs::path sidecar = folder_.path() / "Broken.mkv.temp.ts.en.srt";
  std::ofstream(sidecar) << "1\n00:00:00,500 --> 00:00:01,000\nHi\n";
  auto result = run(post);
  ASSERT_FALSE(result.has_value());
  // The error joins a fixed prefix with ffmpeg's own words, so both parts are checked.
  EXPECT_TRUE(result.error().starts_with("FFmpeg remux failed: ")) << result.error();
  EXPECT_NE(result.error().find("Invalid data found when processing input"), std::string::npos) << result.error();
  EXPECT_TRUE(fs::exists(post.input));
  EXPECT_TRUE(fs::exists(sidecar));

  // The failed remux left the files in place, so the same job serves again for two earlier
  // failures: no ffmpeg found, and a path found that cannot be started. Each has its own message.
  setup_.find_ffmpeg = [] { return std::expected<fs::path, std::string>(std::unexpected(std::string("gone"))); };
  EXPECT_EQ(run(post), std::unexpected(std::string("FFmpeg not found: gone")));
  setup_.find_ffmpeg = [this] { return std::expected<fs::path, std::string>(folder_.path() / "no-ffmpeg"); };
  EXPECT_EQ(run(post), std::unexpected(std::string("Failed to run FFmpeg post-processor: No such file or directory")));
}

// A stand-in ffmpeg that answers each of the step's runs by its arguments
// and writes each command line, one argument a line, to "calls".
fs::path fake_ffmpeg(const fs::path& folder) {
  const fs::path file = folder / "ffmpeg";
  // The order of the patterns matters: the extraction also carries -rw_timeout, so it must be
  // matched first by its matroska format. The loop leaves the last argument, the output path, in
  // $last. Both probes exit with 1, as ffmpeg does when given no output, so the caller must read
  // their text regardless. The pauses set the samples apart, except for the one at 31 s, which
  // follows at once and must not be reported.
  std::ofstream(file) << "#!/bin/sh\n"
                         "printf '%s\\n' \"$@\" '--' >> '" << (folder / "calls").string() << "'\n"
                         "for last in \"$@\"; do :; done\n"
                         "case \"$*\" in\n"
                         "  *'-f matroska'*)\n"
                         "    sleep 0.6\n"
                         "    printf 'size=0kB time=00:00:30.00 bitrate=1500.0kbits/s speed=1.5x\\r' >&2\n"
                         "    printf 'size=0kB time=00:00:31.00 bitrate=1500.0kbits/s speed=1.5x\\r' >&2\n"
                         "    sleep 0.6; printf 'speed=2.0x\\n' >&2\n"
                         "    sleep 0.6; printf 'time=00:10:00.00\\n' >&2\n"
                         "    echo subs > \"$last\"; exit 0;;\n"
                         "  *-rw_timeout*) echo '  Stream #0:2: Subtitle: subrip' >&2; exit 1;;\n"
                         "  '-hide_banner -i '*) echo '  Stream #0:0: Subtitle: subrip' >&2; exit 1;;\n"
                         "  *) echo mkv > \"$last\"; exit 0;;\n"
                         "esac\n";
  ::chmod(file.c_str(), 0755);
  return file;
}

TEST_F(PostProcessRunTest, ExtractionProgressAndTheContainerInsteadOfSidecars) {
  const fs::path tools = folder_.path() / "bin";
  fs::create_directories(tools);
  const fs::path ffmpeg = fake_ffmpeg(tools);
  setup_.find_ffmpeg = [&] { return std::expected<fs::path, std::string>(ffmpeg); };
  PostProcessJob post = job("Show");
  post.source_url = "http://127.0.0.1:9/list.m3u8";
  // The spaces around the agent must be gone in the recorded commands.
  post.user_agent = "  Agent/1  ";
  post.duration_secs = 60;
  std::ofstream(post.input) << "ts";
  const fs::path sidecar = folder_.path() / "Show.mkv.temp.ts.en.vtt";
  write_vtt(sidecar, "Hello");

  ASSERT_EQ(run(post), PostProcessEnd::Completed);
  std::vector<std::tuple<double, std::uint64_t, std::string>> seen;
  for (const auto& event : events_) seen.emplace_back(event.progress, event.speed_bytes, event.status_text.value_or(""));
  const std::string extracting = "Video finished downloading. Extracting subtitles";
  // Extraction fills the range from 98 to 99.5: 30 s of 60 gives 98 + 1.5 * 0.5 = 98.75, and 600 s
  // of 60 is capped at 99.5. Each line is judged alone, so the one with only a speed shows 98.0
  // and no byte rate.
  EXPECT_EQ(seen, (std::vector<std::tuple<double, std::uint64_t, std::string>>{
                      {98.0, 0, extracting + " (1 stream(s) found)..."},
                      {98.75, 187500, extracting + " (Extracting 1 subtitle stream @ 1.5x speed)"},
                      {98.0, 0, extracting + " (Extracting 1 subtitle stream @ 2.0x speed)"},
                      {99.5, 0, extracting + " (Extracting 1 subtitle stream)"},
                      {99.0, 0, "Remuxing into MKV..."},
                  }));

  // Starts with one empty list, and each "--" opens the next, so the last separator leaves an
  // empty list that is removed after the loop.
  std::vector<std::vector<std::string>> calls(1);
  std::ifstream in(tools / "calls");
  for (std::string line; std::getline(in, line);) {
    if (line == "--")
      calls.emplace_back();
    else
      calls.back().push_back(line);
  }
  calls.pop_back();
  const std::string container = (folder_.path() / "Show.mkv.temp.hls-subs.mkv").string();
  using Args = std::vector<std::string>;
  // Four runs in order: probe the link, extract its subtitles, probe the container, remux with it.
  // The agent and timeout stand before -i because they belong to that input. The timeout is in
  // microseconds, so 30000000 is 30 s.
  EXPECT_EQ(calls, (std::vector<Args>{
                       {"-hide_banner", "-user_agent", "Agent/1", "-rw_timeout", "30000000", "-i", *post.source_url},
                       {"-hide_banner", "-nostdin", "-user_agent", "Agent/1", "-rw_timeout", "30000000", "-i",
                        *post.source_url, "-map", "0:s?", "-c:s", "srt", "-f", "matroska", "-y", container},
                       {"-hide_banner", "-i", container},
                       {"-i", post.input.string(), "-i", container, "-map", "0:v?", "-map", "0:a?", "-map", "1:s?",
                        "-c:v", "copy", "-c:a", "copy", "-c:s", "srt", "-y", post.output.string()},
                   }));
  // The sidecar goes too, although the container took its place in the remux.
  for (const fs::path& gone : {post.input, sidecar, fs::path(container)}) EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_TRUE(fs::exists(post.output));
}

}  // namespace
}  // namespace zelmo::downloads
