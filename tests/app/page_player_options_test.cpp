// Every way a player option or property text of the page reaches mpv, fed
// every spelling of the options that would run code, open a socket or touch a
// file: start options (init_mpv), the stored option lines, the pop-out's
// options, and each property write (main player, both engines' one command
// path, the pop-out, the multiview canvas). Each is refused with the one
// text, before any engine or process is started; and what the screens and
// the desktop's own option list set still passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/player_option_rule.hpp"
#include "multiview/canvas_commands.hpp"
#include "multiview/canvas_slot.hpp"
#include "player/player_commands.hpp"
#include "player/player_options.hpp"
#include "popout/popout_commands.hpp"
#include "popout/popout_state.hpp"
#include "support/command_harness.hpp"

namespace zelmo::app {
namespace page_player_options_test {

using Json = nlohmann::json;

constexpr std::string_view kRefusal = "This player option cannot be set from the page: ";

// An option and a value that would do harm; every spelling below is made of
// these.
struct Harmful {
  const char* name;
  const char* value;
};

const Harmful kHarmful[] = {
    {"scripts", "/home/u/.cache/com.vantrel.player/page.lua"},
    {"script", "/home/u/.cache/com.vantrel.player/page.lua"},
    {"load-scripts", "yes"},
    {"script-opts", "ytdl_hook-ytdl_path=/home/u/evil"},
    {"log-file", "/home/u/.bashrc"},
    {"input-ipc-server", "/tmp/page.sock"},
    {"input-ipc-client", "fd://3"},
    {"input-conf", "/home/u/input.conf"},
    {"stream-dump", "/home/u/.bashrc"},
    {"stream-record", "/home/u/.bashrc"},
    {"record-file", "/home/u/.bashrc"},
    {"o", "/home/u/.bashrc"},
    {"sub-files", "/home/u/.ssh/id_rsa"},
    {"audio-files", "/home/u/.ssh/id_rsa"},
    {"external-files", "/home/u/.ssh/id_rsa"},
    {"lavfi-complex", "amovie=/home/u/.bashrc[ao]"},
    {"include", "/home/u/page.conf"},
    {"config-dir", "/home/u/.cache"},
    {"config", "yes"},
    {"use-filedir-conf", "yes"},
    {"ytdl-raw-options", "exec=sh -c id"},
    {"ytdl-path", "/home/u/evil"},
    {"screenshot-directory", "/home/u"},
    {"screenshot-template", "../.bashrc"},
    {"watch-later-directory", "/home/u"},
    {"dump-stats", "/home/u/.bashrc"},
    {"glsl-shaders", "/home/u/page.glsl"},
    {"demuxer-lavf-o", "protocol_whitelist=file,http"},
    {"http-proxy", "http://127.0.0.1:9"},
    {"tls-verify", "no"},
    {"vf", "lavfi=[movie=/home/u/.bashrc]"},
};

// Allowed options whose value would do harm.
const Harmful kHarmfulValues[] = {
    {"vo", "image"},
    {"vo", "gpu,image"},
    {"ao", "pcm"},
    {"profile", "page-profile"},
    {"af", "lavfi=[amovie=/home/u/.bashrc]"},
    {"af", "lavfi=[azmq=bind_address=tcp\\\\://*\\\\:5555]"},
    {"af", "ladspa=file=/home/u/evil.so"},
    {"af", "lavfi=[bass=g=7];[x]amovie=/etc/passwd"},
    {"audio-device", "alsa/file:/home/u/.bashrc"},
    {"audio-device", "alsa/FILE:bashrc"},
    {"audio-device", "alsa/tee:default,/home/u/x"},
    {"audio-device", "pcm/x"},
    {"audio-device", "pcm"},
    {"stream-lavf-o", "protocol_whitelist=file"},
    {"stream-lavf-o", "reconnect=1,listen=1"},
    {"user-agent", "zelmo\r\nX-Injected: 1"},
    {"http-header-fields", "X-A: 1\nX-B: 2"},
    {"volume", "loud"},
    {"cache", "/tmp/x"},
};

// Every spelling of option `name` as a start entry, a property name and an
// option line.
std::vector<std::string> name_spellings(std::string_view name) {
  std::string n(name);
  std::vector<std::string> out = {"--" + n, n, "-" + n, "options/" + n, "file-local-options/" + n,
                                  "--options/" + n, "options/file-local-options/" + n};
  for (const char* list_form : {"-append", "-add", "-set", "-pre", "-remove", "-toggle", "-clr"})
    out.push_back(n + list_form);
  return out;
}

std::vector<std::string> entry_spellings(std::string_view name, std::string_view value) {
  std::vector<std::string> out;
  for (const auto& spelled : name_spellings(name)) {
    if (!spelled.starts_with('-')) continue;  // an entry is an option; bare words are files to mpv
    out.push_back(spelled + "=" + std::string(value));
    out.push_back(spelled + " " + std::string(value));
  }
  return out;
}

class PagePlayerOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    player::register_player_commands(harness_.table);
    popout::register_popout_commands(harness_.table);
    multiview::register_canvas_commands(harness_.table);
    harness_.states.manage(std::make_shared<popout::PopoutMpvState>("zelmo-no-such-player-program"));
    harness_.states.manage(std::make_shared<multiview::CanvasState>());
  }

  void expect_refused(const char* command, Json args, const std::string& what) {
    auto answer = harness_.call(command, std::move(args));
    ASSERT_FALSE(answer) << command << " took " << what;
    EXPECT_TRUE(answer.error().starts_with(kRefusal)) << command << " " << what << ": " << answer.error();
  }

  // Each start path: the page's start options, the stored lines, the pop-out's lines.
  void expect_entry_refused(const std::string& entry) {
    expect_refused("init_mpv", {{"args", Json::array({"--volume=40", entry})}}, entry);
    expect_refused("popout_open",
                   {{"url", "http://127.0.0.1:9/a.ts"}, {"alwaysOnTop", false}, {"customParams", "--mute=no\n" + entry}},
                   entry);
    auto stored = player::build_mpv_args(Json{{"settings", {{"mpvParams", "--cache-secs=5\n" + entry}}}}, std::nullopt);
    auto started = player::engine_start_options(stored, {});
    EXPECT_EQ(std::count(started.begin(), started.end(), entry), 0) << entry;
    EXPECT_EQ(std::count(started.begin(), started.end(), "--cache-secs=5"), 1) << entry;
  }

  // Each property write.
  void expect_property_refused(const std::string& name, const Json& value) {
    const std::string what = name + "=" + value.dump();
    expect_refused("mpv_set_property", {{"name", name}, {"value", value}}, what);
    expect_refused("mpv_set_properties", {{"properties", Json::array({Json::array({"volume", 40}), Json::array({name, value})})}},
                   what);
    expect_refused("popout_set_property", {{"property", name}, {"value", value}}, what);
    expect_refused("multiview_canvas_set_property", {{"slotId", 0}, {"property", name}, {"value", value}}, what);
  }

  testing::CommandHarness harness_;
};

TEST_F(PagePlayerOptions, EverySpellingOfAHarmfulOptionIsRefusedOnEveryPath) {
  for (const auto& [name, value] : kHarmful) {
    for (const auto& entry : entry_spellings(name, value)) expect_entry_refused(entry);
    // Without a value, as a flag is written.
    expect_entry_refused("--" + std::string(name));
    for (const auto& spelled : name_spellings(name)) {
      expect_property_refused(spelled, value);
      expect_property_refused(spelled, true);
    }
  }
}

TEST_F(PagePlayerOptions, AnAllowedOptionWithAHarmfulValueIsRefusedOnEveryPath) {
  for (const auto& [name, value] : kHarmfulValues) {
    for (const auto& entry : entry_spellings(name, value)) expect_entry_refused(entry);
    for (const auto& spelled : name_spellings(name)) expect_property_refused(spelled, value);
  }
  // Values no option takes from the page.
  expect_property_refused("volume", Json::array({1}));
  expect_property_refused("sub-delay", Json::object());
  expect_property_refused("user-agent", nullptr);
}

// What the screens write (player, pop-out and multiview properties, the
// start options of the page, the settings tabs' defaults) and what the
// desktop builds from the settings file passes the rule unchanged.
TEST(PagePlayerOptionRule, WhatTheScreensAndTheSettingsSetPasses) {
  const std::pair<const char*, Json> properties[] = {
      {"volume", 55},          {"volume", 40.5},        {"mute", true},           {"pause", false},
      {"speed", 1.25},         {"sid", "no"},           {"aid", 2},               {"audio-delay", -0.3},
      {"sub-delay", 2.5},      {"sub-scale", 1.2},      {"sub-font-size", 35},    {"sub-pos", 90},
      {"sub-color", "#FFFFFF"}, {"sub-border-color", "#000000"},
      {"sub-back-color", "0/0/0/0.8"}, {"sub-back-color", "0.06666666666666667/1/0.5/0"},
      {"sub-border-style", "background-box"}, {"sub-border-style", "outline-and-shadow"},
      {"sub-align-x", "center"}, {"sub-ass-override", "strip"}, {"sub-ass-scale-with-window", true},
      {"audio-device", "auto"}, {"audio-device", "pulse/alsa_output.pci-0000_00_1f.3.analog-stereo"},
      {"audio-device", "alsa/plughw:CARD=PCH,DEV=0"}, {"audio-device", "alsa"}, {"audio-device", "openal/OpenAL Soft"}, {"audio-channels", "stereo"}, {"audio-channels", "auto"},
      {"volume-max", 150},     {"af", ""},
      {"af", "dynaudnorm=f=500:g=31:p=0.9:m=4,lavfi=[bass=g=7:f=110:w=0.6],lavfi=[alimiter=limit=0.97]"},
      {"af", "lavfi=[equalizer=f=300:t=q:w=1:g=-3,equalizer=f=2800:t=q:w=1:g=5],lavfi=[alimiter=limit=0.97]"},
      {"af", "lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB]"},
      {"tone-mapping", "spline"}, {"tone-mapping", "auto"}, {"gamut-mapping-mode", "perceptual"},
      {"hdr-compute-peak", "yes"}, {"hdr-contrast-recovery", "0.30"}, {"hdr-peak-percentile", "99.995"},
      {"dither-depth", "auto"}, {"target-trc", "bt.1886"}, {"target-prim", "bt.709"},
      {"target-colorspace-hint", "yes"}, {"video-aspect-override", "16:9"}, {"video-aspect-override", -1},
      {"video-aspect-override", "-1"}, {"panscan", 1}, {"keepaspect", true}, {"video-zoom", 0},
      {"video-align-x", 0},    {"video-align-y", 0},     {"demuxer-max-back-bytes", 268435456},
      {"demuxer-max-bytes", 1073741824}, {"user-agent", "Mozilla/5.0 (X11; Linux x86_64) VLC/3.0"},
      {"ytdl-format", "bestvideo[height<=?720]+bestaudio/best"}, {"options/volume", 30},
  };
  for (const auto& [name, value] : properties)
    EXPECT_EQ(base::refuse_page_player_property(name, value), std::nullopt) << name << "=" << value.dump();
  // The picture profiles the desktop writes as live properties before a load.
  for (const char* profile : {"quality", "performance"})
    for (const auto& [name, value] : player::live_quality_table(profile))
      EXPECT_EQ(base::refuse_page_player_property(name, value), std::nullopt) << profile << ": " << name << "=" << value;

  const char* entries[] = {
      // the page's own start options
      "--cache=yes", "--demuxer-max-back-bytes=268435456", "--volume=80",
      // the settings tab's defaults and examples
      "--hwdec=auto", "--vo=gpu", "--demuxer-max-bytes=50MiB", "--network-timeout=10",
      "--video-sync=display-resample", "--audio-stream-silence=yes", "--stream-lavf-o=reconnect=1",
      "--stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_delay_max=5",
      // the pop-out's defaults and the settings' common lines
      "--hwdec=no", "--vo=gpu-next", "--cache-secs=20", "--mute=yes", "--no-border", "--fs", "--no-osc",
      "--hwdec vaapi", "--vo x11", "--sub-font=DejaVu Sans", "--slang=en,de", "--deinterlace=yes",
      "--http-header-fields=Cookie: sid=c00k1e,X-Api-Key: k3y"};
  for (const char* entry : entries) EXPECT_EQ(base::refuse_page_player_entry(entry), std::nullopt) << entry;

  // Everything the desktop builds from a settings file that uses every
  // option setting starts as built.
  const Json settings = {
      {"mpvQuality", "quality"},
      {"timeshiftEnabled", true},
      {"timeshiftCacheBytes", 536870912},
      {"supportModeEnabled", true},
      {"hdrTonemapToSdr", true},
      {"savedVolume", 64},
      {"subtitleSettings",
       {{"defaultAudioLanguage", "ger"}, {"defaultLanguage", "eng"}, {"defaultSize", 40}, {"subColor", "#FFFF00"},
        {"subOutlineColor", "#101010"}, {"subVerticalOffset", 85}, {"subAssOverride", "scale"}, {"subAlign", "left"},
        {"subDelay", -1.5}, {"subBackgroundEnabled", true}, {"subBackgroundColor", "#202020"},
        {"subBackgroundOpacity", 60}, {"audioDownmixStereo", true}, {"audioMaxVolume", 200},
        {"audioDevice", "pulse/alsa_output.usb-Headset-00.analog-stereo"}, {"audioNormalize", true},
        {"audioProfile", "night"}}},
  };
  for (const char* quality : {"quality", "performance"}) {
    Json file = settings;
    file["mpvQuality"] = quality;
    auto built = base::filter_mpv_args(player::build_mpv_args(Json{{"settings", file}}, std::nullopt));
    EXPECT_EQ(player::engine_start_options(built, {}), built) << quality;
  }
}

}  // namespace page_player_options_test
}  // namespace zelmo::app
