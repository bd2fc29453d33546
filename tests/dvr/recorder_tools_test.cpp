// The recorder's ffmpeg locator over temporary folders, and the JSON of the
// `dvr:event` payloads.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "dvr/recorder_tools.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr {
namespace {

TEST(FindFfmpeg, BesideTheProgramThenResourcesThenPath) {
  zelmo::testing::TempFolder temp;
  auto exe = temp.path() / "exe", resources = temp.path() / "res", on_path = temp.path() / "path",
       empty = temp.path() / "empty";
  for (const auto& folder : {exe, resources / "bin", on_path, empty}) std::filesystem::create_directories(folder);
  auto make = [](const std::filesystem::path& file, mode_t mode) {
    std::ofstream(file) << "#!/bin/sh\n";
    chmod(file.c_str(), mode);
  };
  make(exe / "ffmpeg", 0644);  // exists is enough beside the program
  make(resources / "bin" / "ffmpeg", 0644);
  make(on_path / "ffmpeg", 0755);
  std::string path = empty.string() + ":" + on_path.string();

  EXPECT_EQ(find_ffmpeg(exe, resources, path), exe / "ffmpeg");
  EXPECT_EQ(find_ffmpeg(empty, resources, path), resources / "bin" / "ffmpeg");
  EXPECT_EQ(find_ffmpeg(std::nullopt, std::nullopt, path), on_path / "ffmpeg");
  chmod((on_path / "ffmpeg").c_str(), 0644);  // on PATH it must run
  EXPECT_EQ(find_ffmpeg(empty, std::nullopt, path),
            std::unexpected(std::string("FFmpeg not found. Please install FFmpeg or ensure it's bundled with the app.")));
  EXPECT_TRUE(executable_folder().has_value());
}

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
