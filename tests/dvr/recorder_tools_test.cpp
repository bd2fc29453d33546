// The JSON of the `dvr:event` payloads.

#include <gtest/gtest.h>

#include <fstream>

#include "dvr/recorder_tools.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr {
namespace {

TEST(DvrEventPayload, JsonInOrderWithNulls) {
  DvrSchedule schedule{.id = 4, .channel_name = "One", .program_title = "News"};
  EXPECT_EQ(dvr_event_started(schedule, 9).to_json().dump(),
            R"({"event_type":"started","schedule_id":4,"recording_id":9,"channel_name":"One","program_title":"News","message":null})");
  EXPECT_EQ(dvr_event_completed(schedule, 9).event_type, "completed");
  EXPECT_EQ(dvr_event_failed(schedule, "FFmpeg not found").to_json().dump(),
            R"({"event_type":"failed","schedule_id":4,"recording_id":null,"channel_name":"One","program_title":"News","message":"FFmpeg not found"})");
}

}  // namespace
}  // namespace zelmo::dvr

namespace zelmo::dvr {
namespace {

TEST(RecorderUserAgent, TheSixRulesOverASettingsFile) {
  const std::string stb(kSetTopBoxUserAgent);
  EXPECT_EQ(stb,
            "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 "
            "Safari/533.3");
  const std::string sources =
      R"("sources": [7, {"id": 3}, {"id": "own", "user_agent": "Own/1", "type": "stalker"},
         {"id": "portal", "user_agent": "", "type": "stalker"}, {"id": "xt", "user_agent": "", "type": "xtream"}])";
  struct Case {
    std::string file, source, agent;
  } cases[] = {
      {"{" + sources + R"(, "settings": {"globalLiveTvUserAgent": "Global/2"}})", "own", "Own/1"},
      {"{" + sources + R"(, "settings": {"globalLiveTvUserAgent": "Global/2"}})", "portal", stb},
      {"{" + sources + R"(, "settings": {"globalLiveTvUserAgent": "Global/2"}})", "xt", "Global/2"},
      {"{" + sources + R"(, "settings": {"globalLiveTvUserAgent": "Global/2"}})", "stalker_9", stb},
      {"{" + sources + R"(, "globalLiveTvUserAgent": "Top/3"})", "xt", "Top/3"},
      {"{" + sources + R"(, "settings": {"globalLiveTvUserAgent": ""}})", "xt", "VLC/3.0.18 LibVLC/3.0.18"},
      {R"({"sources": {"id": "xt"}, "settings": 5})", "xt", "VLC/3.0.18 LibVLC/3.0.18"},
  };
  for (const auto& c : cases) {
    zelmo::testing::TempFolder temp;
    std::ofstream(temp.path() / ".settings.dat") << c.file;
    store::StoreRegistry stores(temp.path(), [] { return std::unexpected(std::string("no key here")); });
    EXPECT_EQ(recorder_user_agent(stores, c.source), c.agent) << c.file << " / " << c.source;
  }
}

}  // namespace
}  // namespace zelmo::dvr
