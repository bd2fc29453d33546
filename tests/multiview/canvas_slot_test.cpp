// Canvas slots against real libmpv on streams ffmpeg makes, served on
// 127.0.0.1; the frames land in a sink in memory.

#include "multiview/canvas_slot.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/page_channels.hpp"
#include "multiview/canvas_commands.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/local_sources_store.hpp"
#include "support/stream_fixtures.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::multiview {
namespace canvas_slot_test {

using namespace std::chrono_literals;
using Frame = std::vector<std::uint8_t>;

// What the page would receive; `accepting` false plays a page that is gone.
struct MemorySink : commands::ByteChannel {
  // Called by the slot's frame thread while the test thread looks on, which is why every method
  // here takes the mutex. False tells the sender that the page is gone; such a frame is counted in
  // refused but not kept.
  bool send(std::vector<std::uint8_t> bytes) override {
    std::lock_guard lock(mutex);
    if (!accepting) {
      ++refused;
      return false;
    }
    frames.push_back(std::move(bytes));
    changed.notify_all();
    return true;
  }
  // Waits for a total since the sink was made, not for that many new frames, and returns at once
  // when they are already there. Frames are never removed, so an index stays valid afterwards.
  // False means the time ran out.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return frames.size() >= count; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return frames.size();
  }
  // Hands out a copy, so the caller can read it without the lock while more frames arrive. An
  // index not yet reached throws, so wait_for comes first.
  Frame frame(std::size_t at) {
    std::lock_guard lock(mutex);
    return frames.at(at);
  }
  // Lets a slot learn that the page has gone without offering it a frame.
  bool alive() override {
    std::lock_guard lock(mutex);
    return accepting;
  }
  // Wakes nobody: the slot finds out at its next send() or when it asks alive().
  void refuse() {
    std::lock_guard lock(mutex);
    accepting = false;
  }
  int refusals() {
    std::lock_guard lock(mutex);
    return refused;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Frame> frames;
  bool accepting = true;
  int refused = 0;
};

// Reads four bytes, lowest first: 80 02 00 00 gives 0x80 + 0x02 * 256 = 640. The top byte is made
// unsigned before the shift, so a value of 0x80 or more does not land in the sign bit of an int.
std::uint32_t u32le(const Frame& f, std::size_t at) {
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24;
}

// Two 20-second streams, each made the first time a case asks for it (every
// case runs in a program of its own), small: the frames' size is the slot's,
// whatever the stream's.
struct Streams {
  // folder is declared before server, so it exists when its path is taken here and is removed only
  // after the server has stopped.
  Streams() : server(std::make_unique<testing::StreamServer>(folder.path())) {}
  std::string url(const std::string& name) {
    static const std::map<std::string, std::string> sources = {{"red.ts", "color=c=red:size=320x240"},
                                                               {"pattern.ts", "testsrc2=size=320x240"}};
    // Held while ffmpeg runs, so a second caller waits for the finished file instead of getting a
    // link to half of one.
    std::lock_guard lock(mutex);
    if (made.insert(name).second) {
      // The rate is appended to the source's options with ":", which works because each source
      // already carries one. 25 frames a second with -g 25 gives a key frame about every second,
      // so a player that joins can soon show a picture.
      const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + sources.at(name) +
                                  ":rate=25 -t 20 -c:v mpeg2video -q:v 4 -g 25 -f mpegts '" +
                                  (folder.path() / name).string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return server->url("/" + name);
  }

  testing::TempFolder folder;
  std::unique_ptr<testing::StreamServer> server;
  std::mutex mutex;
  std::set<std::string> made;
};

// Built on first use, so a skipped test starts no server. It lives until the program ends, so
// links stay good across calls.
Streams& streams() {
  static Streams made;
  return made;
}

class CanvasSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs, then on a state
    // without slots.
    if (!testing::have_debian_ffmpeg()) GTEST_SKIP() << "needs Debian's ffmpeg";
  }
  // Ends the frame threads while the state they work on still exists, also when a test stopped
  // halfway at a failed ASSERT.
  void TearDown() override { stop_all_canvas_slots(*state); }

  // The returned sink is shared with the slot, so its use count shows later whether the slot has
  // let go. A width and height of 0 ask for the default size. A failed start is reported with
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  std::shared_ptr<MemorySink> start(std::uint8_t slot, const std::string& stream, std::uint32_t w = 0,
                                    std::uint32_t h = 0) {
    auto sink = std::make_shared<MemorySink>();
    auto started = start_canvas_slot(*state, slot, streams().url(stream), w, h, sink);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    return sink;
  }
  // Frame threads can remove their own slot, so the map is read only under the lock.
  bool has_slot(std::uint8_t slot) {
    std::lock_guard lock(state->mutex);
    return state->slots.contains(slot);
  }

  std::shared_ptr<CanvasState> state = std::make_shared<CanvasState>();
};

TEST_F(CanvasSlots, TheFirstFrameGoesOutUnaskedAsRawRgba) {
  auto sink = start(2, "red.ts");
  ASSERT_TRUE(sink->wait_for(1, 3s)) << "no frame within 3 s";
  Frame frame = sink->frame(0);
  // A message is the width and the height, four bytes each, then four bytes per pixel: 8 + 640 *
  // 360 * 4 = 921608. The size is the slot's default and not the 320x240 of the stream.
  ASSERT_EQ(u32le(frame, 0), 640u);
  ASSERT_EQ(u32le(frame, 4), 360u);
  ASSERT_EQ(frame.size(), 8u + 640u * 360u * 4u);
  std::size_t opaque = 0;
  // The first alpha byte is at 8 + 3 = 11 and the others follow every four bytes. Summing the hits
  // gives one check instead of 230400.
  for (std::size_t alpha = 8 + 3; alpha < frame.size(); alpha += 4) opaque += frame[alpha] == 255;
  EXPECT_EQ(opaque, 640u * 360u);
  // The colour arrives as R, G, B in that order: the red stream's centre.
  const std::size_t centre = 8 + (180u * 640u + 320u) * 4u;
  // The tolerance leaves room for lossy MPEG-2 and the conversion from YUV, which do not give back
  // exactly 255, 0, 0.
  EXPECT_NEAR(frame[centre], 255, 16);
  EXPECT_NEAR(frame[centre + 1], 0, 16);
  EXPECT_NEAR(frame[centre + 2], 0, 16);
}

TEST_F(CanvasSlots, OneFrameWaitsForTheAckAtATime) {
  auto sink = start(3, "pattern.ts");
  ASSERT_TRUE(sink->wait_for(1, 3s));
  // About 25 frames of the stream go by in this second; they are not sent, and the next check
  // would see them if they were.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(sink->count(), 1u) << "a second frame went out without an ack";
  ack_canvas_slot(*state, 3);
  ASSERT_TRUE(sink->wait_for(2, 3s)) << "no frame after the ack";
  // Time for some seven more frames: one ack releases one frame, not a steady flow.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sink->count(), 2u);
}

TEST(CanvasSizes, AreEvenBoundedAndAtLeast64) {
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  struct Case {
    bool at_start;
    Size requested;
    Size used;
  };
  // Odd values go up to the next even one (101 to 102), then each side is held between 64 and its
  // maximum on its own, so the shape is not kept. 0x0 means the default only at a start; on a
  // resize it becomes the minimum. The largest 32-bit number is there because rounding it up
  // before limiting it would wrap round to 0 and end at 64 instead of 1280.
  const Case cases[] = {
      {true, {0, 0}, {640, 360}},       {true, {1920, 1080}, {1280, 720}}, {true, {101, 51}, {102, 64}},
      {true, {65, 64}, {66, 64}},       {false, {0, 0}, {64, 64}},         {false, {1921, 1081}, {1280, 720}},
      {false, {4294967295u, 1}, {1280, 64}},
  };
  for (const auto& c : cases) {
    Size used = c.at_start ? start_size(c.requested.first, c.requested.second)
                           : resize_size(c.requested.first, c.requested.second);
    EXPECT_EQ(used, c.used) << (c.at_start ? "start " : "resize ") << c.requested.first << "x" << c.requested.second;
  }
}

TEST_F(CanvasSlots, ARunningSlotTakesItsSizeAtStartAndOnResize) {
  auto sink = start(2, "pattern.ts", 1920, 1080);
  ASSERT_TRUE(sink->wait_for(1, 3s));
  EXPECT_EQ(u32le(sink->frame(0), 0), 1280u);
  EXPECT_EQ(u32le(sink->frame(0), 4), 720u);
  // Zero has no special meaning on a resize, so this asks for the smallest size, 64x64.
  resize_canvas_slot(*state, 2, 0, 0);
  // A frame already rendered may still carry the old size; the next carries the new one.
  for (std::size_t n = 2; n <= 4; ++n) {
    // Each frame needs its own ack. Three rounds bring frames 2 to 4, and only the last one is
    // checked.
    ack_canvas_slot(*state, 2);
    ASSERT_TRUE(sink->wait_for(n, 3s));
  }
  Frame last = sink->frame(3);
  EXPECT_EQ(u32le(last, 0), 64u);
  EXPECT_EQ(u32le(last, 4), 64u);
  EXPECT_EQ(last.size(), 8u + 64u * 64u * 4u);
}

TEST_F(CanvasSlots, PropertiesAreSetByTheirJsonType) {
  auto sink = start(4, "red.ts");
  // A first frame shows that the player is up before its properties are set.
  ASSERT_TRUE(sink->wait_for(1, 3s));
  struct Case {
    const char* property;
    nlohmann::json value;
    const char* read_back;
  };
  // The order matters: the ignored values at the end are checked against what earlier cases set,
  // "16:9" for title and 50 for volume. The texts are libmpv's own spelling, "yes" for true and
  // six decimals for numbers.
  const Case cases[] = {
      {"pause", true, "yes"},
      {"volume", 50, "50.000000"},
      {"speed", 0.5, "0.500000"},
      {"title", "16:9", "16:9"},
      // Ignored: what was set stays.
      {"title", nullptr, "16:9"},
      {"title", nlohmann::json::array({"x"}), "16:9"},
      {"volume", nlohmann::json::object({{"v", 1}}), "50.000000"},
  };
  for (const auto& c : cases) {
    // Setting reports nothing back, so the only way to see the effect is to read the property from
    // the player.
    set_canvas_slot_property(*state, 4, c.property, c.value);
    EXPECT_EQ(canvas_slot_property_text(*state, 4, c.property), std::optional<std::string>(c.read_back))
        << c.property << " = " << c.value.dump();
  }
  // A property the player does not have is ignored as well.
  set_canvas_slot_property(*state, 4, "no-such-property", 1);
  EXPECT_TRUE(has_slot(4));
}

TEST_F(CanvasSlots, AStartOnAnOccupiedSlotSilencesTheOldSink) {
  auto first = start(2, "red.ts");
  ASSERT_TRUE(first->wait_for(1, 3s));
  auto second = start(2, "pattern.ts");
  // Taken after the second start has returned, so a frame that reached the first sink during the
  // change-over does no harm.
  const std::size_t before = first->count();
  // Were the old slot still running, this ack would release its next frame into the first sink.
  // The second sink's first frame needs no ack.
  ack_canvas_slot(*state, 2);
  ASSERT_TRUE(second->wait_for(1, 3s));
  ack_canvas_slot(*state, 2);
  ASSERT_TRUE(second->wait_for(2, 3s));
  EXPECT_EQ(first->count(), before);
}

TEST_F(CanvasSlots, AStopEndsTheFrameThreadBeforeItAnswers) {
  auto sink = start(3, "pattern.ts");
  ASSERT_TRUE(sink->wait_for(1, 3s));
  // Frees the thread to send just before the stop, so the stop may well meet it at work on a
  // frame.
  ack_canvas_slot(*state, 3);
  stop_canvas_slot(*state, 3);
  // Read after the stop has returned: a frame that got out during the stop is allowed, a later one
  // is not.
  const std::size_t at_stop = sink->count();
  EXPECT_FALSE(has_slot(3));
  // The thread has been joined: nothing more arrives, and the sink is let go.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sink->count(), at_stop);
  EXPECT_EQ(sink.use_count(), 1);
}

TEST_F(CanvasSlots, AGonePageStopsAndRemovesItsSlot) {
  auto sink = start(2, "red.ts");
  ASSERT_TRUE(sink->wait_for(1, 3s));
  sink->refuse();
  // The ack makes the slot offer its next frame, which the sink now refuses.
  ack_canvas_slot(*state, 2);
  // The slot is removed by another thread, so this looks every 25 ms for up to 5 s and goes on as
  // soon as it is gone.
  for (int i = 0; i < 200 && has_slot(2); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_FALSE(has_slot(2)) << "the slot kept playing for a page that is gone";
  // Exactly one: the slot gives up at the first refusal and does not try again.
  EXPECT_EQ(sink->refusals(), 1);
  // Its thread and player are gone with it: nothing holds the sink any more.
  for (int i = 0; i < 200 && sink.use_count() > 1; ++i) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(sink.use_count(), 1);
}

// The page went away holding a frame it never acked: nothing is sent, yet
// the slot notices.
TEST_F(CanvasSlots, APageGoneBeforeItsAckStopsItsSlotToo) {
  auto sink = start(3, "pattern.ts");
  ASSERT_TRUE(sink->wait_for(1, 3s));
  sink->refuse();
  // With no ack given, the slot has no reason to send and can only notice through alive().
  for (int i = 0; i < 200 && has_slot(3); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_FALSE(has_slot(3));
  // A refusal would mean that send() was called, that is, that a frame went out without its ack.
  EXPECT_EQ(sink->refusals(), 0);
}

TEST_F(CanvasSlots, OnlyNetworkStreamsReachThePlayer) {
  auto kept = start(2, "red.ts");
  ASSERT_TRUE(kept->wait_for(1, 3s));
  // Texts that look like player options, local files with and without a scheme, and libmpv's own
  // lavfi and av sources. None is a network stream.
  for (const char* url : {"-x", "--script=/tmp/a.lua", "file:///etc/passwd", "/etc/passwd", "lavfi://testsrc", "av://v4l2:/dev/video0"}) {
    auto sink = std::make_shared<MemorySink>();
    // Slot 2 is occupied on purpose, to show that the address is checked before the running slot
    // is touched.
    auto refused = start_canvas_slot(*state, 2, url, 0, 0, sink);
    ASSERT_FALSE(refused) << url;
    EXPECT_TRUE(refused.error().starts_with("refused stream address")) << refused.error();
    // A refused start keeps no reference to the sink, so the caller's is the only one.
    EXPECT_EQ(sink.use_count(), 1) << url;
  }
  // A refused start leaves the running slot as it was.
  ack_canvas_slot(*state, 2);
  EXPECT_TRUE(kept->wait_for(2, 3s));
}

// Through the dispatcher, as the page calls them: unknown slots answer null,
// and the start takes the page's channel argument.
TEST(CanvasCommands, AnswerNullForUnknownSlotsAndStreamIntoThePageChannel) {
  // This test does not use the fixture, so it has to check for ffmpeg itself and stop its slots at
  // the end.
  if (!testing::have_debian_ffmpeg()) GTEST_SKIP() << "needs Debian's ffmpeg";
  testing::CommandHarness harness;
  auto state = std::make_shared<CanvasState>();
  auto channels = std::make_shared<commands::PageChannels>();
  harness.states.manage(state);
  harness.states.manage(channels);
  register_canvas_commands(harness.table);
  // Slot 9 is never started. A page may act on a slot that has just ended, and that has to pass
  // without an error.
  for (auto [name, args] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"multiview_canvas_stop", {{"slotId", 9}}},
           {"multiview_canvas_stop_all", nlohmann::json::object()},
           {"multiview_canvas_resize", {{"slotId", 9}, {"width", 10}, {"height", 10}}},
           {"multiview_canvas_set_property", {{"slotId", 9}, {"property", "volume"}, {"value", 5}}},
           {"multiview_canvas_ack", {{"slotId", 9}}},
       }) {
    auto answer = harness.call(name, args);
    ASSERT_TRUE(answer) << name << ": " << answer.error();
    EXPECT_TRUE(answer->is_null()) << name;
  }
  auto bad = harness.call("multiview_canvas_start", {{"slotId", 2}, {"url", "file:///etc/passwd"}, {"width", 0},
                                                      {"height", 0}, {"channel", {{"__channel", "c1"}}}});
  ASSERT_FALSE(bad);
  // A page channel the desktop let go of reads as closed.
  std::promise<commands::PageChannels::Outcome> refused_channel;
  // The answer comes through a callback, which the promise turns into a value the test can wait
  // for. The channel has to be closed even though the start failed, or a page waiting on it would
  // never hear back.
  channels->pull("c1", [&](commands::PageChannels::Pulled p) { refused_channel.set_value(p.outcome); });
  EXPECT_EQ(refused_channel.get_future().get(), commands::PageChannels::Outcome::closed);
  // The slot's player fetches the link itself: with local sources off, the
  // stream server of this test on 127.0.0.1 is out of its reach, in any spelling.
  testing::TempFolder settings;
  auto stores = testing::manage_local_sources_store(harness.states, settings.path(), {{"allowLanSources", false}});
  const std::string link = streams().url("red.ts");
  const std::string port = link.substr(17, link.find('/', 17) - 17);
  for (const std::string& refused : {link, "http://2130706433:" + port + "/red.ts", "http://[::ffff:127.0.0.1]:" + port + "/red.ts"}) {
    auto answer = harness.call("multiview_canvas_start", {{"slotId", 2}, {"url", refused}, {"width", 64},
                                                          {"height", 64}, {"channel", {{"__channel", "c3"}}}});
    ASSERT_FALSE(answer) << refused;
    EXPECT_NE(answer.error().find("is a local address"), std::string::npos) << answer.error();
    std::promise<commands::PageChannels::Outcome> let_go;
    channels->pull("c3", [&](commands::PageChannels::Pulled p) { let_go.set_value(p.outcome); });
    EXPECT_EQ(let_go.get_future().get(), commands::PageChannels::Outcome::closed);
  }
  // Changed in the store that is already managed: the next start sees the new value, and the very
  // link refused above is accepted.
  stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
  auto started = harness.call("multiview_canvas_start", {{"slotId", 2}, {"url", link}, {"width", 64},
                                                          {"height", 64}, {"channel", {{"__channel", "c2"}}}});
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(started->is_null());
  std::promise<commands::PageChannels::Pulled> pulled;
  channels->pull("c2", [&](commands::PageChannels::Pulled p) { pulled.set_value(std::move(p)); });
  auto future = pulled.get_future();
  // A limited wait, unlike the ones for closed channels: a frame needs a working player, and
  // without a limit a failure there would hang the test.
  ASSERT_EQ(future.wait_for(3s), std::future_status::ready);
  auto message = future.get();
  ASSERT_EQ(message.outcome, commands::PageChannels::Outcome::message);
  // 8 bytes of header and 64 * 64 * 4 of pixels, 16392 in all, the same layout the sink receives.
  EXPECT_EQ(message.bytes.size(), 8u + 64u * 64u * 4u);
  // Ends the player and its thread while the state and the channels they use are still alive.
  auto stopped = harness.call("multiview_canvas_stop_all", nlohmann::json::object());
  EXPECT_TRUE(stopped);
}

}  // namespace canvas_slot_test
}  // namespace zelmo::multiview
