#include "player/player_options.hpp"

#include "base/mpv_args.hpp"
#include "base/player_option_rule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelmo::player {
namespace {

using List = std::vector<std::string>;

List build(const Json& settings) { return build_mpv_args(Json{{"settings", settings}}, std::nullopt); }

// The entries after the three that every build has (vo, hwdec, cache) are
// where a rule's own entries show.
List tail_after_defaults(const Json& settings) {
  List list = build(settings);
  List defaults = {"--vo=gpu", "--hwdec=auto", "--cache=yes"};
  for (const auto& d : defaults) std::erase(list, d);
  return list;
}

TEST(PlayerOptions, EmptyStoreGivesTheDefaultsOnly) {
  EXPECT_EQ(build_mpv_args(Json::object(), std::nullopt), (List{"--vo=gpu", "--hwdec=auto", "--cache=yes"}));
  EXPECT_EQ(build(Json::object()), (List{"--vo=gpu", "--hwdec=auto", "--cache=yes"}));
}

TEST(PlayerOptions, UserParamsAreLinesWithoutCommentsAndBlanks) {
  List list = build({{"mpvParams", "  --foo=1\r\n# note\r\n\r\n--bar \r\n"}});
  EXPECT_EQ(list, (List{"--vo=gpu", "--hwdec=auto", "--foo=1", "--bar", "--cache=yes"}));
  // Older stores keep the key at the top level.
  EXPECT_EQ(build_mpv_args(Json{{"mpvParams", "--foo=1"}}, std::nullopt),
            (List{"--vo=gpu", "--hwdec=auto", "--foo=1", "--cache=yes"}));
}

TEST(PlayerOptions, HardwareDecodingAndVideoOutputRules) {
  struct Case {
    Json settings;
    List front;
  };
  const Case cases[] = {
      {{{"mpvParams", "--hwdec=vaapi"}}, {"--vo=gpu", "--hwdec=vaapi"}},
      {{{"hardwareAcceleration", false}, {"mpvParams", "--vo=gpu-next"}}, {"--hwdec=no", "--vo=gpu-next"}},
      {{{"mpvHwdecEnabled", false}}, {"--hwdec=no", "--cache=yes"}},
      {{{"hardwareAcceleration", true}, {"mpvHwdecEnabled", false}}, {"--vo=gpu", "--hwdec=auto"}},
      {{{"hardwareAcceleration", false}, {"mpvParams", "--hwdec=vaapi"}}, {"--hwdec=vaapi", "--cache=yes"}},
      // A longer option that begins with the name sets another option.
      {{{"mpvParams", "--hwdec-codecs=all\n--vo-null-fps=5"}}, {"--vo=gpu", "--hwdec=auto", "--hwdec-codecs=all"}},
  };
  for (const auto& c : cases) {
    List list = build(c.settings);
    ASSERT_GE(list.size(), c.front.size()) << c.settings.dump();
    EXPECT_EQ(List(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(c.front.size())), c.front)
        << c.settings.dump();
  }
}

TEST(PlayerOptions, CacheAndTimeshiftRules) {
  struct Case {
    Json settings;
    List tail;
  };
  const Case cases[] = {
      {{{"mpvParams", "--cache-secs=10"}}, {"--cache-secs=10"}},
      {{{"timeshiftEnabled", true}, {"timeshiftCacheBytes", 268435456}},
       {"--demuxer-max-back-bytes=268435456", "--demuxer-max-bytes=268435456"}},
      {{{"timeshiftEnabled", true}, {"timeshiftCacheBytes", 1.5e8}},
       {"--demuxer-max-back-bytes=1073741824", "--demuxer-max-bytes=1073741824"}},
      // Below the smallest size the screen offers: no buffer of 0 bytes.
      {{{"timeshiftEnabled", true}, {"timeshiftCacheBytes", 0}},
       {"--demuxer-max-back-bytes=1073741824", "--demuxer-max-bytes=1073741824"}},
      {{{"timeshiftEnabled", true}, {"timeshiftCacheBytes", 16777215}},
       {"--demuxer-max-back-bytes=1073741824", "--demuxer-max-bytes=1073741824"}},
      {{{"timeshiftEnabled", true}, {"timeshiftCacheBytes", 16777216}},
       {"--demuxer-max-back-bytes=16777216", "--demuxer-max-bytes=16777216"}},
      {{{"timeshiftEnabled", false}, {"timeshiftCacheBytes", 268435456}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tail_after_defaults(c.settings), c.tail) << c.settings.dump();
}

TEST(PlayerOptions, SubtitleStyleOptions) {
  struct Case {
    Json subtitles;
    List tail;
  };
  const List strip = {"--sub-ass-override=strip", "--sub-ass-scale-with-window=yes", "--sub-clear-on-seek=yes"};
  auto with_strip = [&](List before, List after = {}) {
    before.insert(before.end(), strip.begin(), strip.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  const Case cases[] = {
      {Json::object(), strip},
      {{{"defaultLanguage", "en"},
        {"defaultAudioLanguage", "default"},
        {"defaultSize", 35},
        {"subColor", "#FFFFFF"},
        {"subOutlineColor", "#000000"},
        {"subVerticalOffset", 90},
        {"subAssOverride", "yes"},
        {"subAlign", "center"},
        {"subDelay", 0},
        {"subBackgroundEnabled", false},
        {"audioDevice", "auto"},
        {"audioNormalize", false},
        {"audioProfile", "off"},
        {"audioDownmixStereo", false},
        {"audioMaxVolume", 100}},
       with_strip({"--slang=en", "--sub-font-size=35", "--sub-scale=1.00", "--sub-color=#FFFFFF",
                   "--sub-border-color=#000000", "--sub-pos=90"},
                  {"--sub-align-x=center", "--sub-justify=center"})},
      {{{"defaultSize", 70}, {"subAssOverride", "scale"}},
       {"--sub-font-size=70", "--sub-scale=2.00", "--sub-ass-override=scale", "--sub-ass-scale-with-window=yes",
        "--sub-clear-on-seek=yes"}},
      {{{"defaultSize", 200}, {"subAssOverride", "scale"}},
       {"--sub-font-size=200", "--sub-scale=3.00", "--sub-ass-override=scale", "--sub-ass-scale-with-window=yes",
        "--sub-clear-on-seek=yes"}},
      {{{"defaultSize", 3}, {"subAssOverride", "scale"}},
       {"--sub-font-size=3", "--sub-scale=0.20", "--sub-ass-override=scale", "--sub-ass-scale-with-window=yes",
        "--sub-clear-on-seek=yes"}},
      {{{"subAssOverride", "no"}}, {"--sub-ass-override=no", "--sub-clear-on-seek=yes"}},
      {{{"subDelay", -1}}, with_strip({}, {"--sub-delay=-1"})},
      {{{"subDelay", 0.5}}, with_strip({}, {"--sub-delay=0.5"})},
      {{{"subBackgroundEnabled", true}, {"subBackgroundColor", "#000000"}, {"subBackgroundOpacity", 80}},
       with_strip({}, {"--sub-back-color=#CC000000"})},
      {{{"subBackgroundEnabled", true}, {"subBackgroundColor", "#000000"}, {"subBackgroundOpacity", 100}},
       with_strip({}, {"--sub-back-color=#FF000000"})},
      {{{"subBackgroundEnabled", true}, {"subBackgroundColor", "#abcdef"}, {"subBackgroundOpacity", 50}},
       with_strip({}, {"--sub-back-color=#80abcdef"})},
      {{{"subBackgroundEnabled", true}, {"subBackgroundColor", "#000000"}}, with_strip({}, {"--sub-back-color=#CC000000"})},
      {{{"subBackgroundEnabled", true}, {"subBackgroundColor", "#FFF"}}, strip},
      {{{"audioMaxVolume", 150}}, with_strip({}, {"--volume-max=150"})},
      {{{"audioMaxVolume", 150.0}}, strip},
      {{{"audioDownmixStereo", true}, {"audioDevice", "pulse/sink"}},
       with_strip({}, {"--audio-channels=stereo", "--audio-device=pulse/sink"})},
  };
  for (const auto& c : cases) EXPECT_EQ(tail_after_defaults({{"subtitleSettings", c.subtitles}}), c.tail) << c.subtitles.dump();
}

TEST(PlayerOptions, AudioFilterChain) {
  struct Case {
    Json subtitles;
    std::string chain;  // empty: no --af entry
  };
  const Case cases[] = {
      {{{"audioNormalize", true}, {"audioProfile", "night"}},
       "dynaudnorm=f=500:g=31:p=0.9:m=4,lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB],"
       "lavfi=[alimiter=limit=0.97]"},
      {{{"audioProfile", "bass"}}, "lavfi=[bass=g=7:f=110:w=0.6],lavfi=[alimiter=limit=0.97]"},
      {{{"audioProfile", "bass-reduce"}}, "lavfi=[bass=g=-8:f=110:w=0.6],lavfi=[alimiter=limit=0.97]"},
      {{{"audioProfile", "voice"}},
       "lavfi=[equalizer=f=300:t=q:w=1:g=-3,equalizer=f=2800:t=q:w=1:g=5],lavfi=[alimiter=limit=0.97]"},
      {{{"audioNormalize", true}}, "dynaudnorm=f=500:g=31:p=0.9:m=4,lavfi=[alimiter=limit=0.97]"},
      {{{"audioNormalize", false}, {"audioProfile", "off"}}, ""},
      {{{"audioProfile", "Night"}}, ""},
  };
  for (const auto& c : cases) {
    List list = build({{"subtitleSettings", c.subtitles}});
    List af;
    for (const auto& e : list)
      if (e.starts_with("--af=")) af.push_back(e);
    EXPECT_EQ(af, c.chain.empty() ? List{} : List{"--af=" + c.chain}) << c.subtitles.dump();
  }
}

TEST(PlayerOptions, QualityHdrSupportAndVolume) {
  EXPECT_EQ(tail_after_defaults({{"mpvQuality", "quality"}}),
            (List{"--profile=gpu-hq", "--deband-iterations=2", "--hdr-compute-peak=yes"}));
  EXPECT_EQ(tail_after_defaults({{"mpvQuality", "performance"}}).size(), 8u);
  EXPECT_EQ(tail_after_defaults({{"mpvQuality", "Quality"}}), List{});
  EXPECT_EQ(live_quality_table("quality").size(), 10u);
  EXPECT_EQ(live_quality_table("performance").front(), (std::pair<std::string, std::string>{"scale", "bilinear"}));
  EXPECT_TRUE(live_quality_table("Quality").empty());

  List hdr = tail_after_defaults({{"hdrTonemapToSdr", true}});
  ASSERT_EQ(hdr.size(), 9u);
  EXPECT_EQ(hdr.front(), "--tone-mapping=spline");
  EXPECT_EQ(tail_after_defaults({{"hdrTonemapToSdr", true}, {"mpvParams", "--tone-mapping=bt.2390"}}),
            List{"--tone-mapping=bt.2390"});

  EXPECT_EQ(tail_after_defaults({{"supportModeEnabled", true}}), List{"--msg-level=all=v"});
  EXPECT_EQ(build_mpv_args(Json::object(), "TRUE"), (List{"--vo=gpu", "--hwdec=auto", "--msg-level=all=v", "--cache=yes"}));
  EXPECT_EQ(build_mpv_args(Json::object(), "yes").size(), 3u);

  EXPECT_EQ(tail_after_defaults({{"savedVolume", 55.9}}), List{"--volume=55"});
  EXPECT_EQ(tail_after_defaults({{"savedVolume", 120}}), List{});
  EXPECT_EQ(tail_after_defaults({{"savedVolume", -1}}), List{});
  EXPECT_EQ(tail_after_defaults({{"savedVolume", 55}, {"mpvParams", "--volume=30"}}), List{"--volume=30"});
  // A longer option that begins with "volume" is no volume.
  EXPECT_EQ(tail_after_defaults({{"savedVolume", 55}, {"mpvParams", "--volume-max=200"}}),
            (List{"--volume-max=200", "--volume=55"}));
}

TEST(PlayerOptions, ReceivedArgumentsReplaceWholeOptionsOnly) {
  List base = {"--vo=gpu", "--volume=100", "--volume-max=150", "--cache=yes"};
  EXPECT_EQ(merge_mpv_args(base, {"--volume=40"}), (List{"--vo=gpu", "--volume-max=150", "--cache=yes", "--volume=40"}));
  EXPECT_EQ(merge_mpv_args(base, {"--volume=40", "--volume=60"}),
            (List{"--vo=gpu", "--volume-max=150", "--cache=yes", "--volume=60"}));
  EXPECT_EQ(merge_mpv_args(base, {}), base);
  EXPECT_EQ(merge_mpv_args({"--cache=yes", "--cache-secs=10"}, {"--cache=no"}), (List{"--cache-secs=10", "--cache=no"}));
  EXPECT_EQ(merge_mpv_args({"--demuxer-max-back-bytes=1", "--demuxer-max-bytes=2"}, {"--demuxer-max-back-bytes=5"}),
            (List{"--demuxer-max-bytes=2", "--demuxer-max-back-bytes=5"}));
}

TEST(PlayerOptions, FilterDropsMalformedAndBlockedEntries) {
  EXPECT_EQ(filter_mpv_args({"vo=direct3d", "--vo=direct3d", "--vo=direct3d11", "--VO=direct3d", "--vo", "-", ""}),
            (List{"--vo=direct3d11", "--VO=direct3d", "--vo"}));
}

TEST(PlayerOptions, StreamLavfOptionsFoldIntoOneEntry) {
  EXPECT_EQ(filter_mpv_args({"--cache=yes", "--stream-lavf-o=reconnect=1", "--network-timeout=10",
                             "--stream-lavf-o=reconnect_streamed=1", "--stream-lavf-o=reconnect_delay_max=5"}),
            (List{"--cache=yes", "--network-timeout=10",
                  "--stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_delay_max=5"}));
  // A later value of the same key stands.
  EXPECT_EQ(filter_mpv_args({"--stream-lavf-o=reconnect=1,timeout=5", "--stream-lavf-o=reconnect=0"}),
            (List{"--stream-lavf-o=timeout=5,reconnect=0"}));
  EXPECT_EQ(filter_mpv_args({"--stream-lavf-o-append=reconnect=1"}), (List{"--stream-lavf-o-append=reconnect=1"}));
}

TEST(PlayerOptions, EntriesAsTheEmbeddedEngineSetsThem) {
  using Pair = std::optional<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_option_entry("  # --vo=x"), Pair{});
  EXPECT_EQ(parse_option_entry("   "), Pair{});
  EXPECT_EQ(parse_option_entry("--sub-pos = 90 "), (Pair{{"sub-pos", "90"}}));
  EXPECT_EQ(parse_option_entry("--fullscreen"), (Pair{{"fullscreen", "yes"}}));
  EXPECT_EQ(parse_option_entry("--sub-pos 90"), (Pair{{"sub-pos", "90"}}));
  EXPECT_EQ(parse_option_entry("--stream-lavf-o=a=1,b=2"), (Pair{{"stream-lavf-o", "a=1,b=2"}}));
}

TEST(PlayerOptions, DownloaderPathCheck) {
  EXPECT_FALSE(mpv_args_have_ytdl_path({}));
  EXPECT_TRUE(mpv_args_have_ytdl_path({"--ytdl-path=/usr/bin/yt-dlp"}));
  EXPECT_TRUE(mpv_args_have_ytdl_path({"--script-opts=ytdl_hook-ytdl_path=/x"}));
  EXPECT_FALSE(mpv_args_have_ytdl_path({"--script-opts=other=1"}));
}

TEST(PlayerOptions, PlainNumbers) {
  EXPECT_EQ(plain_number(5400), "5400");
  EXPECT_EQ(plain_number(12.25), "12.25");
  EXPECT_EQ(plain_number(0), "0");
  EXPECT_EQ(plain_number(1e21), "1000000000000000000000");
  EXPECT_EQ(plain_number(0.1), "0.1");
}

TEST(PlayerOptions, ThePageSetsPlayingPropertiesButNoneThatReachFilesOrPrograms) {
  for (const char* allowed : {"volume", "mute", "pause", "user-agent", "sid", "aid", "audio-delay", "sub-delay", "speed",
                              "af", "ytdl-format", "sub-ass-scale-with-window", "options/volume"})
    EXPECT_TRUE(base::page_may_set_player_property(allowed)) << allowed;
  for (const char* refused : {"stream-record", "options/stream-record", "file-local-options/stream-record",
                              "--stream-record", "screenshot-directory", "input-ipc-server", "log-file", "o",
                              "scripts", "scripts-append", "script-opts-add", "ytdl-raw-options-append",
                              "ytdl-path", "demuxer-cache-dir", "watch-later-dir", "include"})
    EXPECT_FALSE(base::page_may_set_player_property(refused)) << refused;
}

}  // namespace
}  // namespace zelmo::player
