// The pop-out's argument list: the user's parameter lines, the defaults put
// in front of them, the fixed arguments, and what the stored settings would
// give as parameters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popout/popout_args.hpp"

namespace zelmo::popout {
namespace {

using Json = nlohmann::json;
using Lines = std::vector<std::string>;

// Runs the two steps as a chain: the text is split into trimmed lines, then the defaults are put
// in front and the filter is applied.
TEST(PopoutArgs, ParameterLinesGiveTheUserArguments) {
  struct Case {
    const char* name;
    std::string text;
    // Whether hardware decoding is on. It decides between --hwdec=auto and --hwdec=no when the
    // user names no hwdec, and without it no --vo=gpu is added.
    bool hwdec;
    Lines expected;
  };
  // Which options the user has named is settled before the filter runs, so a line that gets
  // dropped still keeps its default out. A name ends at '=' or at a blank, which is why "--vo x11"
  // counts as vo. The bytes C2 A0 and E3 80 80 are the no-break space and the ideographic space in
  // UTF-8.
  const Case cases[] = {
      // Blanks and CR LF around the first line, an empty line, a comment; an
      // explicit vo keeps "--vo=gpu" out, and the user's volume comes after
      // the fixed one, so it wins.
      {"trimmed lines, comment, explicit vo", "  --volume=50  \r\n\n# a note\n--vo=gpu-next", true,
       {"--hwdec=auto", "--volume=50", "--vo=gpu-next"}},
      {"defaults alone", "", true, {"--vo=gpu", "--hwdec=auto"}},
      {"decoding off: no gpu output", "--cache-secs=20", false, {"--hwdec=no", "--cache-secs=20"}},
      // Written without dashes it still names hwdec, then fails the filter.
      {"bare hwdec is explicit and dropped", "hwdec=no", true, {"--vo=gpu"}},
      // Names compare case-sensitively: HWDEC is some other option.
      {"capital HWDEC is not hwdec", "--HWDEC=no", true, {"--vo=gpu", "--hwdec=auto", "--HWDEC=no"}},
      {"capital HWDEC, decoding off", "--HWDEC=no", false, {"--hwdec=no", "--HWDEC=no"}},
      // direct3d names vo (nothing injected) and is blocked by the filter.
      {"vo=direct3d dropped", "--vo=direct3d", true, {"--hwdec=auto"}},
      {"a line is never split at blanks", "--script-opts=a=b c", true,
       {"--vo=gpu", "--hwdec=auto", "--script-opts=a=b c"}},
      {"no-break spaces trimmed", "\xC2\xA0--mute=yes\xE3\x80\x80\r", true, {"--vo=gpu", "--hwdec=auto", "--mute=yes"}},
      {"hwdec with a blank", "--hwdec vaapi\n--vo x11", true, {"--hwdec vaapi", "--vo x11"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(inject_popout_defaults(split_mpv_param_lines(c.text), c.hwdec), c.expected) << c.name;
}

// Only the JSON value false turns decoding off. A missing value, null, the number 0 and the string
// "false" all leave it on, so a damaged setting falls back to the default.
TEST(PopoutArgs, HardwareDecodingIsOffOnlyWhenStoredFalse) {
  EXPECT_TRUE(popout_hwdec_enabled(std::nullopt));
  EXPECT_TRUE(popout_hwdec_enabled(Json(true)));
  EXPECT_TRUE(popout_hwdec_enabled(Json("false")));
  EXPECT_TRUE(popout_hwdec_enabled(Json(0)));
  EXPECT_TRUE(popout_hwdec_enabled(Json(nullptr)));
  EXPECT_FALSE(popout_hwdec_enabled(Json(false)));
}

TEST(PopoutArgs, TheFixedArgumentsComeFirstAndNoUrlOrProxyIsOnTheCommandLine) {
  // The volume appears twice in the result. mpv lets the later of two equal options win, so the
  // user's 40 has to come after the fixed 100.
  Lines user = {"--hwdec=auto", "--volume=40"};
  Lines expected = {"--input-ipc-server=/run/user/1/zelmo/mpv-popout-7-9.sock",
                    "--title=ZELMO_POPOUT",
                    "--force-window=immediate",
                    "--idle=yes",
                    "--keep-open=yes",
                    "--cache=yes",
                    "--volume=100",
                    "--mute=no",
                    "--no-border",
                    "--hwdec=auto",
                    "--volume=40"};
  EXPECT_EQ(popout_arguments("/run/user/1/zelmo/mpv-popout-7-9.sock", false, user), expected);
  auto on_top = popout_arguments("/s.sock", true, user);
  // Nine fixed arguments fill the positions 0 to 8, so --ontop comes next and still stands before
  // the user's own lines.
  EXPECT_EQ(on_top[9], "--ontop");
  EXPECT_EQ(on_top.back(), "--volume=40");
  for (const auto& argument : on_top) EXPECT_FALSE(argument.starts_with("--http-proxy")) << argument;
}

// The name joins the process id with the opening time in milliseconds, so a new player does not
// meet the socket of the one before it.
TEST(PopoutArgs, EveryOpenHasASocketOfItsOwn) {
  using namespace std::chrono;
  auto at = system_clock::time_point(milliseconds(1766200000123));
  EXPECT_EQ(popout_socket_path("/run/x", 4242, at), "/run/x/mpv-popout-4242-1766200000123.sock");
  // A time before 1970 is written as 0, which keeps a minus sign out of the file name.
  EXPECT_EQ(popout_socket_path("/run/x", 1, system_clock::time_point(milliseconds(-5))), "/run/x/mpv-popout-1-0.sock");
}

TEST(PopoutArgs, ParamsDebugReportsWhatTheStoredSettingsGive) {
  struct Case {
    const char* name;
    // The whole settings object as stored; nullopt stands for settings that were never saved.
    std::optional<Json> settings;
    Json expected;
  };
  // While enabled, dropped_count is the number of raw lines less the sanitized ones, such as 3 - 1
  // = 2 in the second case. While disabled the filter is not run, so the count is 0 although the
  // sanitized list is empty. Empty lists are spelled Json::array() because empty braces would make
  // a null.
  const Case cases[] = {
      {"disabled: nothing sanitized",
       Json{{"popoutMpvParamsEnabled", false}, {"popoutMpvParams", "--cache-secs=5\n--mute=yes"}},
       Json{{"enabled", false},
            {"raw_loaded", {"--cache-secs=5", "--mute=yes"}},
            {"sanitized", Json::array()},
            {"dropped_count", 0}}},
      {"enabled: a bare word and direct3d dropped",
       Json{{"popoutMpvParamsEnabled", true}, {"popoutMpvParams", "--cache-secs=5\nfullscreen\n--vo=direct3d"}},
       Json{{"enabled", true},
            {"raw_loaded", {"--cache-secs=5", "fullscreen", "--vo=direct3d"}},
            {"sanitized", {"--cache-secs=5"}},
            {"dropped_count", 2}}},
      {"enabled: a line the page may not set is dropped",
       Json{{"popoutMpvParamsEnabled", true}, {"popoutMpvParams", "--cache-secs=5\n--scripts=/tmp/page.lua"}},
       Json{{"enabled", true},
            {"raw_loaded", {"--cache-secs=5", "--scripts=/tmp/page.lua"}},
            {"sanitized", {"--cache-secs=5"}},
            {"dropped_count", 1}}},
      {"no settings", std::nullopt,
       Json{{"enabled", false}, {"raw_loaded", Json::array()}, {"sanitized", Json::array()}, {"dropped_count", 0}}},
      {"wrong types count as absent", Json{{"popoutMpvParamsEnabled", "yes"}, {"popoutMpvParams", 3}},
       Json{{"enabled", false}, {"raw_loaded", Json::array()}, {"sanitized", Json::array()}, {"dropped_count", 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(popout_params_debug(c.settings), c.expected) << c.name;
}

}  // namespace
}  // namespace zelmo::popout
