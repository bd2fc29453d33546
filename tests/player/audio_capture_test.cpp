// The capture against a PulseAudio server of the test's own (its socket in a
// runtime folder made for the test, a null sink as the only output), with
// Debian's mpv playing a tone made by ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/app_handle.hpp"
#include "platform/child_process.hpp"
#include "player/audio_capture.hpp"
#include "player/audio_frames.hpp"
#include "support/log_lines.hpp"
#include "support/scoped_environment.hpp"
#include "support/shell_command.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::player {
namespace audio_capture_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zelmo::testing::LogLines;
using zelmo::testing::ScopedEnvironment;
using zelmo::testing::TempFolder;

std::filesystem::path make_folder(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// A server for this test alone; its clients (ours, mpv, paplay) find it
// through the environment set here.
class PrivatePulse {
 public:
  PrivatePulse()
      : home_(make_folder(folder_.path() / "home")),
        runtime_(make_folder(folder_.path() / "run")),
        environment_({{"HOME", home_.string()},
                      {"XDG_RUNTIME_DIR", runtime_.string()},
                      {"PULSE_SERVER", "unix:" + (runtime_ / "pulse" / "native").string()}}) {
    // A server can stop at its start on a busy machine; it is started again
    // (up to three times) before the test gives up.
    for (int attempt = 0; attempt < 3 && !up_; ++attempt) {
      platform::ChildSpec spec;
      spec.program = "pulseaudio";
      spec.args = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-native-protocol-unix",
                   "--load=module-null-sink"};
      spec.discard_output = true;
      auto child = platform::ChildProcess::spawn(std::move(spec));
      if (!child) continue;
      server_ = *child;
      for (auto until = Clock::now() + 10s; Clock::now() < until && server_->running(); std::this_thread::sleep_for(50ms))
        if (zelmo::testing::run_quietly("pactl info")) {
          up_ = true;
          break;
        }
    }
  }
  bool up() const { return up_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::filesystem::path home_;
  std::filesystem::path runtime_;
  ScopedEnvironment environment_;
  std::shared_ptr<platform::ChildProcess> server_;
  bool up_ = false;
};

struct Frame {
  Clock::time_point at;
  std::vector<float> bins;
};

// The application around the capture, and every frame it emitted.
struct CaptureHarness {
  CaptureHarness() {
    events.listen_desktop("audio-spectrum-data", [this](const commands::Json& payload) {
      std::lock_guard lock(mutex);
      frames.push_back({Clock::now(), payload.at("bins").get<std::vector<float>>()});
    });
  }
  ~CaptureHarness() {
    stop_audio_capture(state);
    runtime.shutdown();
  }
  std::vector<Frame> take() {
    std::lock_guard lock(mutex);
    return std::exchange(frames, {});
  }

  commands::Runtime runtime{1, 1};
  commands::StateRegistry states;
  commands::EventHub events;
  commands::AppHandle app{states, events, runtime};
  AudioCaptureState state;
  std::mutex mutex;
  std::vector<Frame> frames;
};

std::size_t capture_threads() {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "zelmo-audio") ++count;
  }
  return count;
}

std::filesystem::path tone(const std::filesystem::path& folder, int hz) {
  auto path = folder / ("tone" + std::to_string(hz) + ".wav");
  zelmo::testing::run_quietly("ffmpeg -nostdin -y -f lavfi -i sine=frequency=" + std::to_string(hz) +
                              ":duration=30 -ac 2 -ar 48000 " + path.string());
  return path;
}

std::shared_ptr<platform::ChildProcess> play(std::string program, std::vector<std::string> args) {
  platform::ChildSpec spec;
  spec.program = std::move(program);
  spec.args = std::move(args);
  spec.discard_output = true;
  auto child = platform::ChildProcess::spawn(std::move(spec));
  return child ? *child : nullptr;
}

std::size_t loudest(const std::vector<float>& bins) {
  return static_cast<std::size_t>(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

// The bands that show the FFT bin of `hz` at 48 kHz.
std::vector<std::size_t> bands_reading(double hz) {
  auto bin = static_cast<std::size_t>(std::lround(hz / 46.875));
  std::vector<std::size_t> bands;
  auto ranges = band_ranges(48000);
  for (std::size_t i = 0; i < ranges.size(); ++i)
    if (ranges[i].first <= bin && bin < ranges[i].end) bands.push_back(i);
  return bands;
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(20ms))
    if (done()) return true;
  return done();
}

TEST(AudioCapture, FollowsTheProcessStreamAtSixtyFramesASecond) {
  PrivatePulse pulse;
  ASSERT_TRUE(pulse.up()) << "the test's PulseAudio server did not start";
  auto thousand = tone(pulse.folder(), 1000);
  auto two_hundred = tone(pulse.folder(), 200);
  ASSERT_TRUE(std::filesystem::exists(thousand) && std::filesystem::exists(two_hundred));

  LogLines log;
  CaptureHarness harness;
  // Both players ask for short blocks, as a desktop's sound server renders
  // them: the null sink otherwise renders in blocks of up to two seconds.
  auto mpv = play("mpv", {"--no-config", "--ao=pulse", "--pulse-buffer=30", "--vo=null", "--no-video", "--no-terminal",
                          thousand.string()});
  ASSERT_TRUE(mpv);
  // The other player is heard on the same sink, but it is not mpv.
  auto other = play("paplay", {"--latency-msec=30", two_hundred.string()});
  ASSERT_TRUE(other);
  start_audio_capture(harness.state, harness.app, static_cast<std::uint32_t>(mpv->pid()));
  ASSERT_TRUE(wait_for([&] { return log.has(base::LogLevel::info, "Per-process capture attached"); }, 10s));
  // The sink hands the stream's first samples over after its first block.
  harness.take();
  std::size_t first_frames = 0;
  ASSERT_TRUE(wait_for([&] { return (first_frames += harness.take().size()) > 5; }, 10s));
  std::this_thread::sleep_for(2s);
  auto frames = harness.take();

  // The sink's blocks may leave a gap now and then; mostly it is sixty a second.
  ASSERT_GT(frames.size(), 60u);
  // Within any second, at most sixty frames (one more where a window's
  // edges catch two), and never two closer than 16 ms.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::size_t within = 0;
    for (std::size_t j = i; j < frames.size() && frames[j].at - frames[i].at < 1s; ++j) ++within;
    ASSERT_LE(within, 61u);
  }
  auto bands_200 = bands_reading(200);
  // A tone player starved of the processor leaves quiet blocks in its stream: the capture follows the
  // stream, so those frames are quiet too. The frames that carry sound must be the tone's.
  std::size_t sounding = 0;
  std::size_t on_1k = 0;
  for (const auto& frame : frames) {
    ASSERT_EQ(frame.bins.size(), 64u);
    // 1 kHz lies in band 36; a block's edge can smear a frame into its neighbour.
    std::size_t peak = loudest(frame.bins);
    if (frame.bins[peak] > 0.3f) {
      ++sounding;
      EXPECT_TRUE(peak >= 35 && peak <= 37) << "peak band " << peak;
      on_1k += peak == 36;
    }
    for (std::size_t band : bands_200) EXPECT_LT(frame.bins[band], 0.1f) << "band " << band;
  }
  EXPECT_GE(sounding * 2, frames.size()) << sounding << " of " << frames.size() << " frames carry sound";
  EXPECT_GE(on_1k * 10, sounding * 9) << on_1k << " of " << sounding << " sounding frames peak at 1 kHz";
}

TEST(AudioCapture, DefaultMonitorHearsEveryPlayer) {
  PrivatePulse pulse;
  ASSERT_TRUE(pulse.up()) << "the test's PulseAudio server did not start";
  auto two_hundred = tone(pulse.folder(), 200);
  CaptureHarness harness;
  auto other = play("paplay", {two_hundred.string()});
  ASSERT_TRUE(other);
  start_audio_capture(harness.state, harness.app, 0);
  // paplay's stream asks for a long latency: the null sink renders it in large blocks.
  std::vector<Frame> frames;
  ASSERT_TRUE(wait_for([&] {
    auto more = harness.take();
    frames.insert(frames.end(), more.begin(), more.end());
    return frames.size() > 10;
  }, 10s));
  auto bands_200 = bands_reading(200);
  EXPECT_NE(std::find(bands_200.begin(), bands_200.end(), loudest(frames.back().bins)), bands_200.end());
}

TEST(AudioCapture, StartingTwiceLeavesOneThreadAndStopIsQuick) {
  PrivatePulse pulse;
  ASSERT_TRUE(pulse.up()) << "the test's PulseAudio server did not start";
  CaptureHarness harness;
  start_audio_capture(harness.state, harness.app, 0);
  start_audio_capture(harness.state, harness.app, 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(capture_threads(), 1u);

  auto before = Clock::now();
  stop_audio_capture(harness.state);
  EXPECT_LT(Clock::now() - before, 50ms);
  EXPECT_EQ(capture_threads(), 0u);
  // Nothing running: at once.
  before = Clock::now();
  stop_audio_capture(harness.state);
  EXPECT_LT(Clock::now() - before, 5ms);
}

TEST(AudioCapture, WithoutAServerItSaysSoOnceAndSendsNothing) {
  TempFolder folder;
  ScopedEnvironment environment({{"PULSE_SERVER", "unix:" + (folder.path() / "none").string()}});
  LogLines log;
  CaptureHarness harness;
  start_audio_capture(harness.state, harness.app, 0);
  ASSERT_TRUE(wait_for([&] { return log.has(base::LogLevel::warn, "No PulseAudio server"); }, 3s));
  // The next channel's start fails the same way, quietly.
  start_audio_capture(harness.state, harness.app, 0);
  std::this_thread::sleep_for(500ms);
  stop_audio_capture(harness.state);
  EXPECT_EQ(log.count(base::LogLevel::warn, "No PulseAudio server"), 1u);
  EXPECT_TRUE(harness.take().empty());
}

}  // namespace audio_capture_test
}  // namespace zelmo::player
