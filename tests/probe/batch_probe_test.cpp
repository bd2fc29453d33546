// The batch channel scan through its commands, against loopback channels:
// alive MPEG-TS made by ffmpeg, missing files, a geoblocked answer, known
// placeholders, DRM playlists and a closed port. A recorder keeps every
// event the scan emits, so the tests read the reports as a window does.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "probe/batch_probe.hpp"
#include "probe/probe_fixture.hpp"
#include "support/loopback_http_server.hpp"
#include "support/stream_fixtures.hpp"

namespace zelmo::probe::batch_scan_test {

using Json = nlohmann::json;
using testing::LoopbackHttpServer;
using namespace std::chrono_literals;

struct Event {
  std::string name;
  Json payload;
};

// Every scan event, in the order the hub delivered them.
class EventRecorder {
 public:
  explicit EventRecorder(commands::EventHub& hub) {
    for (auto name : {kProbeProgressEvent, kProbeBatchEvent, kProbeFinishedEvent})
      hub.listen_desktop(std::string(name), [this, name](const Json& payload) {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(name), payload});
        changed_.notify_all();
      });
  }

  // Waits for the `probe:finished` of `scan_id`; false when none came in time.
  bool wait_finished(const std::string& scan_id, std::chrono::seconds limit = 60s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& e : events_)
        if (e.name == kProbeFinishedEvent && e.payload.value("scan_id", "") == scan_id) return true;
      return false;
    });
  }

  std::vector<Event> of_scan(const std::string& scan_id) const {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const auto& e : events_) {
      const bool mine = e.name == kProbeBatchEvent
                            ? !e.payload.empty() && e.payload[0].value("scan_id", "") == scan_id
                            : e.payload.value("scan_id", "") == scan_id;
      if (mine) out.push_back(e);
    }
    return out;
  }

  std::vector<Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

LoopbackHttpServer::Response status_route(const LoopbackHttpServer::Request& request) {
  LoopbackHttpServer::Response r;
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path.starts_with("/status/")) {
    r.status = std::stoi(path.substr(8));
    r.reason = "Status";
  } else if (path.starts_with("/drm/")) {
    r.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
    r.body = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\","
             "KEYFORMAT=\"com.apple.streamingkeydelivery\"\n#EXTINF:6.0,\nseg0.ts\n";
  } else if (path == "/silent") {
    r.silent = true;
  } else {
    r.status = 404;
    r.reason = "Not Found";
  }
  return r;
}

unsigned short closed_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

Json channel(const std::string& id, const std::string& url) {
  return {{"stream_id", "src_" + id}, {"source_id", "src"}, {"name", "Channel " + id}, {"url", url}};
}

class BatchProbe : public ::testing::Test {
 protected:
  void TearDown() override {
    // No scan outlives its test into the next one's control slot.
    (void)harness_.harness.call("cancel_channel_probe", Json::object());
  }

  commands::CommandResult start(const Json& channels, Json options) {
    return harness_.harness.call("start_channel_probe", {{"channels", channels}, {"options", std::move(options)}});
  }

  testing::ProbeHarness harness_{testing::locator_in("/usr/bin")};
  EventRecorder recorder_{harness_.harness.events};
};

TEST_F(BatchProbe, TwentyChannelsReportEachChannelInBatchesAndOneSummary) {
  ASSERT_TRUE(testing::have_debian_ffmpeg());
  testing::TempFolder media;
  ASSERT_TRUE(testing::make_finite_ts(media.path() / "alive.ts", 3));
  testing::StreamServer streams(media.path());
  ASSERT_TRUE(streams.started());
  LoopbackHttpServer statuses(status_route);
  const std::string dead_port = "http://127.0.0.1:" + std::to_string(closed_port());

  Json channels = Json::array();
  std::map<std::string, std::string> expected_status;
  auto add = [&](const std::string& id, const std::string& url, const std::string& status) {
    channels.push_back(channel(id, url));
    expected_status["src_" + id] = status;
  };
  for (int i = 0; i < 8; ++i) add("alive" + std::to_string(i), streams.url("/alive.ts?n=" + std::to_string(i)), "alive");
  for (int i = 0; i < 3; ++i) add("missing" + std::to_string(i), streams.url("/missing" + std::to_string(i) + ".ts"), "dead");
  for (int i = 0; i < 3; ++i) add("geo" + std::to_string(i), statuses.url("/status/451"), "geoblocked");
  add("black", statuses.url("/black.ts"), "placeholder");
  add("null", streams.url("/null.ts"), "placeholder");
  add("drm0", statuses.url("/drm/0.m3u8"), "drm");
  add("drm1", statuses.url("/drm/1.m3u8"), "drm");
  add("closed0", dead_port + "/a.ts", "dead");
  add("closed1", dead_port + "/b.ts", "dead");
  ASSERT_EQ(channels.size(), 20u);
  // The array form of one input is read as the object form.
  channels[19] = Json::array({"src_closed1", "src", "Channel closed1", dead_port + "/b.ts", nullptr, nullptr, nullptr});

  auto answer = start(channels, {{"concurrency", 4}, {"scan_id", "scan-a"}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, "Probe started");
  ASSERT_TRUE(recorder_.wait_finished("scan-a"));

  const auto events = recorder_.all();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, kProbeFinishedEvent) << "the summary comes after the last batch";
  std::set<std::uint64_t> currents;
  std::map<std::string, std::string> reported;
  std::size_t progress = 0, finished = 0;
  for (const auto& e : events) {
    if (e.name == kProbeProgressEvent) {
      ++progress;
      EXPECT_EQ(e.payload["scan_id"], "scan-a");
      EXPECT_EQ(e.payload["total"], 20);
      currents.insert(e.payload["current"].get<std::uint64_t>());
    } else if (e.name == kProbeBatchEvent) {
      EXPECT_GE(e.payload.size(), 1u);
      EXPECT_LE(e.payload.size(), kProbeBatchSize);
      for (const auto& result : e.payload) {
        EXPECT_EQ(result["scan_id"], "scan-a");
        EXPECT_TRUE(reported.emplace(result["stream_id"], result["status"]).second) << result["stream_id"];
        EXPECT_TRUE(result["screenshot_path"].is_null());
        if (result["status"] == "alive") {
          EXPECT_EQ(result["width"], 320) << result.dump();
          EXPECT_EQ(result["height"], 240);
          EXPECT_EQ(result["quality_label"], "SD");
        }
      }
    } else {
      ++finished;
    }
  }
  EXPECT_EQ(progress, 20u);
  EXPECT_EQ(currents.size(), 20u);
  EXPECT_EQ(*currents.rbegin(), 20u);
  EXPECT_EQ(finished, 1u);
  EXPECT_EQ(reported, expected_status);

  const Json& summary = events.back().payload;
  EXPECT_EQ(summary["scan_id"], "scan-a");
  EXPECT_EQ(summary["total"], 20);
  EXPECT_EQ(summary["alive"], 8);
  EXPECT_EQ(summary["dead"], 5);
  EXPECT_EQ(summary["geoblocked"], 3);
  EXPECT_EQ(summary["drm"], 2);
  EXPECT_EQ(summary["placeholder"], 2);
  EXPECT_EQ(summary["quality_sd"], 8);
  EXPECT_EQ(summary["quality_720p"], 0);
  EXPECT_TRUE(summary["avg_latency_ms"].is_number_unsigned());
  const double score = summary["health_score"].get<double>();
  EXPECT_GE(score, 0.0);
  EXPECT_LE(score, 10.0);
}

TEST(BatchProbeOptions, AppliedWithinTheirBounds) {
  struct Case {
    const char* json;
    std::size_t concurrency;
    std::chrono::milliseconds timeout;
    std::uint32_t retries;
    double sample;
    std::chrono::milliseconds media_limit;
  };
  const std::vector<Case> cases = {
      {"{}", 6, 8000ms, 0, 8.0, 8000ms},
      {R"({"concurrency":0})", 1, 8000ms, 0, 8.0, 8000ms},
      {R"({"concurrency":100})", 32, 8000ms, 0, 8.0, 8000ms},
      {R"({"max_retries":50})", 6, 8000ms, 10, 8.0, 8000ms},
      {R"({"timeout_secs":0.5})", 6, 2000ms, 0, 8.0, 2000ms},
      {R"({"timeout_secs":60})", 6, 30000ms, 0, 8.0, 30000ms},
      {R"({"bitrate_sample_secs":1,"measure_bitrate":true})", 6, 8000ms, 0, 3.0, 8000ms},
      {R"({"bitrate_sample_secs":40,"measure_bitrate":true})", 6, 8000ms, 0, 15.0, 17000ms},
      // A short limit gives way to the sample and two seconds.
      {R"({"timeout_secs":5,"measure_bitrate":true})", 6, 5000ms, 0, 8.0, 10000ms},
  };
  for (const auto& c : cases) {
    auto document = base::JsonDocument::open(c.json);
    ASSERT_TRUE(document.has_value());
    auto root = (*document)->root();
    auto read = ProbeOptions::json_reader().read(root);
    ASSERT_TRUE(read.has_value()) << read.error();
    const AppliedProbeOptions applied = apply_probe_options(*read);
    EXPECT_EQ(applied.concurrency, c.concurrency) << c.json;
    EXPECT_EQ(applied.timeout, c.timeout) << c.json;
    EXPECT_EQ(applied.max_retries, c.retries) << c.json;
    EXPECT_EQ(applied.bitrate_sample_secs, c.sample) << c.json;
    EXPECT_EQ(applied.media_limit(), c.media_limit) << c.json;
  }
}

TEST_F(BatchProbe, RefusesWrongTypesAndAnEmptyList) {
  auto text = start(Json::array({channel("a", "http://127.0.0.1:1/a.ts")}), {{"concurrency", "four"}});
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().find("invalid type: string \"four\", expected u64"), std::string::npos) << text.error();
  auto empty = start(Json::array(), Json::object());
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "No channels provided to probe");
  // Nothing was started: there is nothing to pause.
  auto pause = harness_.harness.call("pause_channel_probe", Json::object());
  ASSERT_FALSE(pause.has_value());
  EXPECT_EQ(pause.error(), "No active scan to pause");
}

TEST_F(BatchProbe, ADeadChannelIsRetriedAndCountedOnce) {
  LoopbackHttpServer statuses(status_route);
  auto answer = start(Json::array({channel("gone", statuses.url("/status/404"))}),
                      {{"max_retries", 3}, {"scan_id", "retry"}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_TRUE(recorder_.wait_finished("retry"));
  EXPECT_EQ(statuses.requests().size(), 4u);
  const auto events = recorder_.of_scan("retry");
  // Its progress and its batch (in either order: the retries outlast the
  // batch interval, so its result flushes on arrival), then the summary.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::set<std::string>({events[0].name, events[1].name}),
            std::set<std::string>({std::string(kProbeProgressEvent), std::string(kProbeBatchEvent)}));
  EXPECT_EQ(events[2].name, kProbeFinishedEvent);
  const Json& summary = events[2].payload;
  EXPECT_EQ(summary["dead"], 1);
  EXPECT_EQ(summary["alive"], 0);
  EXPECT_TRUE(summary["avg_latency_ms"].is_null());
  EXPECT_EQ(summary["health_score"], 1.0) << "nothing alive scores the latency term alone";
}

TEST(BatchProbeScore, WeighsAvailabilityQualityAndLatency) {
  ProbeSummary example;
  example.total = 10;
  example.alive = 8;
  example.quality_1080p = 4;
  example.quality_sd = 4;
  example.avg_latency_ms = 300;
  EXPECT_DOUBLE_EQ(probe_health_score(example), 7.6);

  ProbeSummary perfect;
  perfect.total = perfect.alive = perfect.quality_4k = 3;
  perfect.avg_latency_ms = 0;
  EXPECT_DOUBLE_EQ(probe_health_score(perfect), 10.0);

  ProbeSummary empty;
  EXPECT_DOUBLE_EQ(probe_health_score(empty), 1.0);
}

TEST_F(BatchProbe, PauseHoldsTheWorkersAndCancelEndsTheScan) {
  LoopbackHttpServer statuses(status_route);
  Json channels = Json::array();
  for (int i = 0; i < 3; ++i) channels.push_back(channel("d" + std::to_string(i), statuses.url("/status/404")));
  ASSERT_TRUE(start(channels, {{"concurrency", 1}, {"max_retries", 2}, {"scan_id", "paused"}}).has_value());
  ASSERT_TRUE(harness_.harness.call("pause_channel_probe", Json::object()).has_value());
  std::this_thread::sleep_for(1200ms);
  EXPECT_TRUE(recorder_.of_scan("paused").empty()) << "a paused worker takes no next step";
  const std::size_t requests_while_paused = statuses.requests().size();
  EXPECT_LE(requests_while_paused, 1u);

  ASSERT_TRUE(harness_.harness.call("cancel_channel_probe", Json::object()).has_value());
  auto resume = harness_.harness.call("resume_channel_probe", Json::object());
  ASSERT_FALSE(resume.has_value());
  EXPECT_EQ(resume.error(), "No active scan to resume");
  ASSERT_TRUE(recorder_.wait_finished("paused", 10s));
  const auto events = recorder_.of_scan("paused");
  const Json& summary = events.back().payload;
  EXPECT_EQ(summary["total"], 3);
  // The channel in its retries when the cancel came is counted; the others never start.
  EXPECT_EQ(summary["dead"], requests_while_paused);
  EXPECT_EQ(statuses.requests().size(), requests_while_paused);
}

TEST_F(BatchProbe, ASecondStartCancelsTheFirstWhoseEventsKeepTheirOwnId) {
  LoopbackHttpServer statuses(status_route);
  Json slow = Json::array();
  for (int i = 0; i < 4; ++i) slow.push_back(channel("slow" + std::to_string(i), statuses.url("/silent")));
  Json quick = Json::array();
  for (int i = 0; i < 3; ++i) quick.push_back(channel("quick" + std::to_string(i), statuses.url("/status/451")));

  ASSERT_TRUE(start(slow, {{"concurrency", 1}, {"timeout_secs", 2}, {"scan_id", "first"}}).has_value());
  std::this_thread::sleep_for(300ms);  // the first channel is in flight
  ASSERT_TRUE(start(quick, {{"scan_id", "second"}}).has_value());
  ASSERT_TRUE(recorder_.wait_finished("second"));
  ASSERT_TRUE(recorder_.wait_finished("first", 10s));

  for (const auto& e : recorder_.of_scan("second")) {
    if (e.name != kProbeBatchEvent) continue;
    for (const auto& result : e.payload) {
      EXPECT_TRUE(result["stream_id"].get<std::string>().starts_with("src_quick")) << result.dump();
      EXPECT_EQ(result["scan_id"], "second");
    }
  }
  const auto first = recorder_.of_scan("first");
  ASSERT_FALSE(first.empty());
  const Json& summary = first.back().payload;
  EXPECT_EQ(first.back().name, kProbeFinishedEvent);
  EXPECT_EQ(summary["total"], 4);
  // Only the channel in flight at the restart finished; it timed out.
  EXPECT_EQ(summary["dead"], 1);
  for (const auto& e : first)
    if (e.name == kProbeBatchEvent)
      for (const auto& result : e.payload) EXPECT_EQ(result["scan_id"], "first");
  // Pausing after the scans ended still finds the last one's control.
  EXPECT_TRUE(harness_.harness.call("pause_channel_probe", Json::object()).has_value());
}

}  // namespace zelmo::probe::batch_scan_test
