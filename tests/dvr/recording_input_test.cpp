// The recorder's input rules: the verdict from the URL, the reconnect
// arguments, the reconnect setting and the user's extra ffmpeg arguments
// (from the vector file the interface's check shares).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "dvr/recording_input.hpp"
#include "support/test_paths.hpp"

namespace zelmo::dvr {
namespace {

TEST(RecordingInputTest, UrlVerdictLooksAtThePathOnly) {
  struct Case {
    const char* url;
    std::optional<StreamKind> kind;
  };
  const StreamKind hls{"path contains .m3u8", 0, true, StreamEvidence::url_extension};
  const Case cases[] = {
      {"http://h/live/index.m3u8?x=1", hls},
      {"http://h/hls/chunk.m3u8/segment", hls},
      {"HTTP://H/LIVE/INDEX.M3U8", hls},
      {"http://h/play?format=.m3u8", std::nullopt},
      {"http://h/play#.m3u8", std::nullopt},
      {"http://H/LIVE/U/P/1.TS", StreamKind{"path ends with .ts", 0, false, StreamEvidence::url_extension}},
      {"http://h/movie.mpeg?token=1", StreamKind{"path ends with .mpeg", 0, false, StreamEvidence::url_extension}},
      {"http://h/live/u/p/12345", std::nullopt},
      {"rtmp://h/app/stream", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_stream_url(c.url), c.kind) << c.url;
}

TEST(RecordingInputTest, VerdictsDescribeThemselvesInOneLine) {
  EXPECT_EQ(describe_stream_kind(*classify_stream_url("http://h/a.m3u8")), "hls via url-extension (path contains .m3u8)");
  EXPECT_EQ(describe_stream_kind({"content-type 'application/vnd.apple.mpegurl'", 153, true, StreamEvidence::content_type}),
            "hls via content-type (content-type 'application/vnd.apple.mpegurl', 153ms)");
  EXPECT_EQ(describe_stream_kind({"", 12, false, StreamEvidence::probe_failed}), "direct via probe-failed (12ms)");
  EXPECT_EQ(describe_stream_kind({"", 0, false, StreamEvidence::not_http}), "direct via not-http");
}

TEST(RecordingInputTest, ReconnectArgumentsFollowStrategyInputAndCatchUp) {
  using S = ReconnectStrategy;
  const std::vector<std::string> base = {"-reconnect", "1", "-reconnect_delay_max", "5", "-reconnect_on_network_error", "1"};
  auto with = [&](std::vector<std::string> more) {
    auto all = base;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  struct Case {
    S strategy;
    bool is_hls, catch_up;
    std::vector<std::string> flags;
  };
  const Case cases[] = {
      {S::off, true, false, {}},
      {S::off, false, true, {}},
      {S::auto_, true, true, base},
      {S::aggressive, false, true, base},
      {S::auto_, true, false, with({"-reconnect_streamed", "1"})},
      {S::auto_, false, false, with({"-reconnect_streamed", "1", "-reconnect_at_eof", "1"})},
      {S::aggressive, true, false, with({"-reconnect_streamed", "1", "-reconnect_at_eof", "1"})},
      {S::aggressive, false, false, with({"-reconnect_streamed", "1", "-reconnect_at_eof", "1"})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reconnect_flags(c.strategy, c.is_hls, c.catch_up), c.flags)
        << to_text(c.strategy) << " hls=" << c.is_hls << " catch_up=" << c.catch_up;
}

TEST(RecordingInputTest, ReconnectSettingIsTrimmedAndCaseBlind) {
  const std::pair<const char*, ReconnectStrategy> cases[] = {
      {" Always ", ReconnectStrategy::aggressive}, {"on", ReconnectStrategy::aggressive},
      {"AGGRESSIVE", ReconnectStrategy::aggressive}, {"OFF", ReconnectStrategy::off},
      {"\tnone\n", ReconnectStrategy::off},         {"Disabled", ReconnectStrategy::off},
      {"yes", ReconnectStrategy::auto_},            {"", ReconnectStrategy::auto_},
      {"auto", ReconnectStrategy::auto_},           {"of f", ReconnectStrategy::auto_},
  };
  for (const auto& [text, strategy] : cases) EXPECT_EQ(parse_reconnect_strategy(text), strategy) << '"' << text << '"';
}

TEST(RecordingInputTest, ExtraArgumentsFollowTheSharedVectorFile) {
  std::ifstream file(zelmo::testing::fixtures_dir() / "dvr" / "extra_args_cases.json");
  ASSERT_TRUE(file) << "the shared vector file";
  auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string name = c.at("name");
    auto split = split_extra_args(c.at("text").get<std::string>());
    if (c.contains("args")) {
      ASSERT_TRUE(split.has_value()) << name << ": " << split.error().message;
      EXPECT_EQ(*split, c.at("args").get<std::vector<std::string>>()) << name;
    } else {
      ASSERT_FALSE(split.has_value()) << name;
      EXPECT_EQ(to_text(split.error().kind), c.at("error").get<std::string>()) << name;
      EXPECT_EQ(split.error().message, c.at("message").get<std::string>()) << name;
      if (c.contains("option")) {
        EXPECT_EQ(split.error().option, c.at("option").get<std::string>()) << name;
      }
    }
  }
}

TEST(RecordingInputTest, RecorderDropsARefusedSettingWhole) {
  std::vector<std::pair<base::LogLevel, std::string>> lines;
  auto previous = base::set_log_sink([&](base::LogLevel level, std::string_view line) { lines.emplace_back(level, line); });
  auto refused = split_recorder_extra_args("extra_input_args", "-probesize 10M -T=60");
  auto kept = split_recorder_extra_args("extra_output_args", "-bsf:a aac_adtstoasc");
  base::set_log_sink(std::move(previous));
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(kept, (std::vector<std::string>{"-bsf:a", "aac_adtstoasc"}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, base::LogLevel::error);
  EXPECT_NE(lines[0].second.find("[DVR Recorder] Ignoring extra_input_args from settings: -t is managed by the app"),
            std::string::npos)
      << lines[0].second;
}

}  // namespace
}  // namespace zelmo::dvr
