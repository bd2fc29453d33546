// What the media stage reads of ffmpeg's error output, and the arguments it
// runs ffmpeg with.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "probe/ffmpeg_probe.hpp"
#include "probe/probe_records.hpp"

namespace zelmo::probe {
namespace {

// The bracketed parts hold decoys such as 0x100 and 0x001B, which look like WIDTHxHEIGHT. The
// parser has to pass over them and settle on 1920x1080. Each constant ends in its own newline, so
// the two can be appended to other lines as they are.
constexpr const char* kVideo1080 =
    "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(progressive), 1920x1080 [SAR 1:1 "
    "DAR 16:9], 25 fps, 25 tbr, 90k tbn\n";
constexpr const char* kAudio51 =
    "  Stream #0:1[0x101](und): Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, 5.1(side), fltp, 391 kb/s\n";

TEST(FfmpegOutput, UsualStreamLines) {
  // The first two lines end in CR LF and the stream lines in LF alone, so both endings have to be
  // accepted within one text.
  const std::string text = std::string("Input #0, mpegts, from 'http://127.0.0.1:9/live.ts':\r\n") +
                           "  Duration: 00:00:20.00, start: 1.400000, bitrate: 4500 kb/s\r\n" + kVideo1080 + kAudio51;
  // The whole struct is compared, so a field left unset here, such as hdr_format, has to come back
  // empty from the parser too.
  FfmpegStreamInfo expected;
  expected.video_codec = "H264";
  expected.width = 1920;
  expected.height = 1080;
  expected.quality_label = "1080p";
  expected.resolution = "1080p";
  expected.fps = 25.0;
  expected.audio_codec = "AAC";
  expected.audio_channels = "5.1";
  // The 4500 comes from the Duration line; the 391 kb/s on the audio line belongs to one stream
  // and must not replace it.
  expected.bitrate_kbps = 4500;
  EXPECT_EQ(parse_ffmpeg_stream_info(text), expected);
}

TEST(FfmpegOutput, SizeAndHdrOnlyFromVideoStreamLines) {
  // A decoder's coded size, a size and HDR words in the URL: none is the stream's.
  const std::string text =
      "Input #0, mpegts, from 'http://127.0.0.1:9/hdr10/1280x720/x.ts':\n"
      "[h264 @ 0x55] Reinit context to 1920x1088, pix_fmt: yuv420p\n"
      "  Duration: N/A, start: 1.4, bitrate: N/A\n"
      "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(tv, bt709, progressive), "
      "1920x1080, 50 fps, 50 tbr, 90k tbn\n";
  auto info = parse_ffmpeg_stream_info(text);
  EXPECT_EQ(info.width, 1920u);
  // H.264 codes pictures in blocks of 16 rows, so 1080 rows are stored as 1088 (68 x 16). Taking
  // the decoder's line would report a height that viewers never see.
  EXPECT_EQ(info.height, 1080u);
  EXPECT_EQ(info.hdr_format, std::nullopt);
  // "N/A" after "bitrate:" gives no value at all, not a zero.
  EXPECT_EQ(info.bitrate_kbps, std::nullopt);
}

TEST(FfmpegOutput, HdrKinds) {
  struct Case {
    std::string text;
    std::optional<std::string> hdr;
  };
  const std::string hevc = "  Stream #0:0: Video: hevc (Main 10), ";
  // The transfer name decides: smpte2084 gives HDR10 and arib-std-b67 gives HLG. The third case
  // carries smpte2084 and dovi together, so Dolby Vision has to win over HDR10. The fifth is
  // 10-bit video without a transfer name and stays empty, so bit depth alone is no sign of HDR.
  const std::vector<Case> cases = {
      {hevc + "yuv420p10le(tv, bt2020nc/bt2020/smpte2084), 3840x2160, 25 fps\n", "HDR10"},
      {hevc + "yuv420p10le(tv, bt2020nc/bt2020/arib-std-b67), 3840x2160, 25 fps\n", "HLG"},
      {hevc + "yuv420p10le(tv, bt2020nc/bt2020/smpte2084), dovi, 3840x2160\n", "Dolby Vision"},
      // Side data under the video stream is read; a later stream's is not.
      {hevc + "yuv420p10le(tv), 3840x2160, 25 fps\n    Side data:\n      DOVI configuration record: version: 1.0, "
              "profile: 5\n",
       "Dolby Vision"},
      {hevc + "yuv420p10le(tv), 3840x2160\n  Stream #0:1: Data: bin_data\n    Side data:\n      dovi\n", std::nullopt},
      {"  Metadata:\n    title           : HDR10 sample\n" + hevc + "yuv420p(tv), 1280x720\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ffmpeg_stream_info(c.text).hdr_format, c.hdr) << c.text;
}

TEST(FfmpegOutput, FrameRatesAndLayouts) {
  auto video = [](const std::string& rates) {
    return parse_ffmpeg_stream_info("  Stream #0:0: Video: h264, yuv420p, 1280x720, " + rates + "\n").fps;
  };
  // Rates are rounded to one decimal: 59.94 becomes 59.9, and 23.976 becomes 24.0. The second case
  // has no fps entry, so its tbr value is used.
  EXPECT_EQ(video("59.94 fps, 59.94 tbr"), 59.9);
  EXPECT_EQ(video("23.976 tbr, 90k tbn"), 24.0);
  // A rate out of range is dropped, not clamped. In the next case a printed "0 fps" also ends the
  // matter: the 30 tbr beside it does not step in.
  EXPECT_EQ(video("1000 fps, 90k tbn"), std::nullopt);
  EXPECT_EQ(video("0 fps, 30 tbr"), std::nullopt);

  auto layout = [](const std::string& printed) {
    return parse_ffmpeg_stream_info("  Stream #0:1: Audio: ac3, 48000 Hz, " + printed + ", fltp, 384 kb/s\n")
        .audio_channels;
  };
  EXPECT_EQ(layout("5.1(side)"), "5.1");
  // A bare channel count is translated to the usual layout name, six channels giving 5.1, whereas
  // a layout name without a special form, such as quad below, passes through as printed.
  EXPECT_EQ(layout("6 channels"), "5.1");
  EXPECT_EQ(layout("7.1"), "7.1");
  EXPECT_EQ(layout("stereo"), "Stereo");
  EXPECT_EQ(layout("mono"), "Mono");
  EXPECT_EQ(layout("quad"), "quad");
}

TEST(FfmpegOutput, OverallBitrateOnlyOnTheDurationLine) {
  // The word "bitrate:" on a stream line is ignored, even when the text has no Duration line to
  // take it from.
  EXPECT_EQ(parse_ffmpeg_stream_info("  Stream #0:0: Video: h264, 640x360, bitrate: 900 kb/s\n").bitrate_kbps,
            std::nullopt);
  // 99999999999 does not fit in 32 bits, so the first line yields nothing. The search goes on, and
  // the second Duration line supplies 7.
  EXPECT_EQ(
      parse_ffmpeg_stream_info("  Duration: 00:01:00.00, bitrate: 99999999999 kb/s\n  Duration: x, bitrate: 7 kb/s\n")
          .bitrate_kbps,
      7u);
}

TEST(FfmpegOutput, OversizedLineIsReadOnlyAtItsStart) {
  // Four million commas follow the useful fields. Refusing the line for its length would lose the
  // 720x576 at its start.
  const std::string text =
      "  Stream #0:0: Video: mpeg2video, yuv420p, 720x576, 25 fps" + std::string(4'000'000, ',') + "\n";
  auto info = parse_ffmpeg_stream_info(text);
  EXPECT_EQ(info.width, 720u);
  EXPECT_EQ(info.quality_label, "SD");
}

TEST(MeasuredBitrate, RoundedAndHeld) {
  // Bytes become kilobits per second: 9,000,000 x 8 / 8 s / 1000 = 9000.
  EXPECT_EQ(measured_kbps(9'000'000, 8.0), 9000u);
  // No bytes means nothing was measured, so the answer is empty and not 0; a zero duration, next,
  // is refused before it can divide.
  EXPECT_EQ(measured_kbps(0, 8.0), std::nullopt);
  EXPECT_EQ(measured_kbps(1000, 0.0), std::nullopt);
  EXPECT_EQ(measured_kbps(21'375, 2.0), 86u);  // 85.5, half away from zero
  // 21,374 x 8 / 2 / 1000 = 85.496, just under the half, so it rounds down.
  EXPECT_EQ(measured_kbps(21'374, 2.0), 85u);
  // The product is far beyond 32 bits and is held at the largest value they can carry, where a
  // plain cast would not keep it.
  EXPECT_EQ(measured_kbps(std::numeric_limits<std::uint64_t>::max(), 1.0), 4294967295u);
}

TEST(QualityLabel, WidthOrHeightDecides) {
  // One side is enough: 1600 rows are far short of 2160, but the width of 3840 earns 4K. In the
  // third case 720 rows earn 720p at a width of only 960. The last has 720 as its width, which
  // does not count as 720 rows.
  EXPECT_EQ(quality_label_for_size(3840, 1600), "4K");
  EXPECT_EQ(quality_label_for_size(1920, 800), "1080p");
  EXPECT_EQ(quality_label_for_size(960, 720), "720p");
  EXPECT_EQ(quality_label_for_size(720, 576), "SD");
}

TEST(ProbeRecords, KeysInOrderAndFpsAsNumberOrNull) {
  ProbeResult result;
  result.url = "http://h/x.ts";
  result.status = "alive";
  result.fps = 29.97;
  // Comparing the dumped text fixes the order of the keys as well as their values. Unset ids are
  // written as empty strings, while the other unset fields are written as null.
  EXPECT_EQ(result.to_json().dump(),
            R"({"stream_id":"","source_id":"","name":"","url":"http://h/x.ts","category_id":null,)"
            R"("category_name":null,"status":"alive","http_status":null,"latency_ms":null,"resolution":null,)"
            R"("width":null,"height":null,"fps":29.97,"video_codec":null,"hdr_format":null,"audio_codec":null,)"
            R"("audio_channels":null,"quality_label":null,"bitrate_kbps":null,"video_bitrate_kbps":null,)"
            R"("audio_bitrate_kbps":null,"screenshot_path":null,"error_reason":null})");
  // JSON has no way to write NaN. The check looks at the value itself, so the null has to be there
  // before the record is dumped.
  result.fps = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(result.to_json()["fps"].is_null());
  EXPECT_EQ((FfmpegProbeStatus{true, "/usr/bin/ffmpeg", "ffmpeg version 5"}.to_json().dump()),
            R"({"available":true,"binary_path":"/usr/bin/ffmpeg","version":"ffmpeg version 5"})");
}

TEST(VideoProbeArguments, VerbosityAndSampleText) {
  // The blank user agent counts as none and gives way to the default one. The 8000 ms limit turns
  // into 8000000, since rw_timeout is in microseconds.
  FfmpegProbeInput input{
      "/usr/bin/ffmpeg", "http://h/x.ts", std::string("   "), std::chrono::milliseconds(8000), 1.0, {}};
  // Order matters to ffmpeg: options before -i apply to the input, those after it to the output.
  // So -t limits the sample that is written, and "-c copy" passes the packets on without decoding
  // them.
  EXPECT_EQ(video_probe_arguments(input), (std::vector<std::string>{"-nostdin",
                                                                    "-v",
                                                                    "verbose",
                                                                    "-user_agent",
                                                                    "VLC/3.0.18 LibVLC/3.0.18",
                                                                    "-analyzeduration",
                                                                    "3000000",
                                                                    "-probesize",
                                                                    "3000000",
                                                                    "-rw_timeout",
                                                                    "8000000",
                                                                    "-i",
                                                                    "http://h/x.ts",
                                                                    "-t",
                                                                    "1",
                                                                    "-map",
                                                                    "0:v:0",
                                                                    "-c",
                                                                    "copy",
                                                                    "-f",
                                                                    "data",
                                                                    "-"}));
  // With 1.5 seconds the verbosity changes from verbose to debug. Indexes 2 and 14 are the values
  // after -v and -t, so an argument inserted earlier in the list shifts them.
  input.sample_seconds = 1.5;
  auto args = video_probe_arguments(input);
  EXPECT_EQ(args[2], "debug");
  EXPECT_EQ(args[14], "1.5");
}

}  // namespace
}  // namespace zelmo::probe
