// The embedded engine on loopback streams made by ffmpeg (H.264 in HLS, 2 s
// segments, the playlists served without their end tag as live ones are):
//   BM_PlayerFirstFrame     mpv_load to the first frame of a stream, with the
//                           engine started beforehand;
//   BM_PlayerChannelChange  mpv_load of another channel while one plays, to
//                           that channel's first frame;
//   BM_PlayerZapAfterSilentServer  the zap after a silent server: while one
//                           channel plays, a channel whose server takes the
//                           connection and never answers is asked for, and
//                           once its request waits there another channel,
//                           timed from its mpv_load to its first frame (mpv
//                           would give the silent open up after a minute);
//   BM_PlayerCpu1080p       the process's CPU while a 1080p stream plays with
//                           software decoding (no picture output: the GPU's
//                           share of the window is not counted).
// Frames are taken through libmpv's software render API at 64 x 36, so a
// frame counts when it reached the render API, as it would reach the window's
// GL area; the two channels are solid red and solid blue, told apart by colour.

#include <benchmark/benchmark.h>

#include <mpv/client.h>
#include <mpv/render.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/log.hpp"
#include "platform/secret_protection.hpp"
#include "player/mpv_core.hpp"
#include "player/player_commands.hpp"
#include "player/video_output.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace zelmo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::LoopbackHttpServer;

enum class Colour { None, Red, Blue, Other };

// Renders every new frame into a small buffer on a thread of its own and
// remembers the colour and time of the latest one.
class FrameProbe : public player::VideoOutput {
 public:
  std::vector<std::pair<std::string, std::string>> fixed_options() const override {
    return {{"vo", "libmpv"}, {"ao", "null"}};
  }

  std::expected<void, std::string> attach(std::shared_ptr<player::MpvInstance> instance) override {
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (int rc = mpv_render_context_create(&context_, instance->get(), params); rc < 0)
      return std::unexpected(player::libmpv_failure(rc));
    instance_ = std::move(instance);
    {
      std::lock_guard lock(mutex_);
      stop_ = false;
      colour_ = Colour::None;  // a new instance shows its first frame afresh
    }
    mpv_render_context_set_update_callback(context_, &FrameProbe::on_update, this);
    thread_ = std::thread([this] { render_loop(); });
    return {};
  }

  void detach() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (context_) {
      mpv_render_context_set_update_callback(context_, nullptr, nullptr);
      mpv_render_context_free(context_);
    }
    context_ = nullptr;
    instance_.reset();
  }

  // The time of the first frame of `colour` shown at or after `since`.
  std::optional<Clock::time_point> wait_for(Colour colour, Clock::time_point since, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    if (!frames_.wait_for(lock, timeout, [&] { return colour_ == colour && shown_at_ >= since; })) return std::nullopt;
    return shown_at_;
  }

 private:
  static void on_update(void* self) {
    auto* probe = static_cast<FrameProbe*>(self);
    std::lock_guard lock(probe->mutex_);
    probe->pending_ = true;
    probe->changed_.notify_all();
  }

  void render_loop() {
    alignas(64) static thread_local unsigned char pixels[64 * 36 * 4];
    while (true) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pending_ || stop_; });
        if (stop_) return;
        pending_ = false;
      }
      if (!(mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME)) continue;
      int size[2] = {64, 36};
      std::size_t stride = 64 * 4;
      mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                   {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0")},
                                   {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                   {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      if (mpv_render_context_render(context_, params) < 0) continue;
      const unsigned char* centre = pixels + 18 * stride + 32 * 4;
      Colour seen = centre[0] > 180 && centre[1] < 80 && centre[2] < 80   ? Colour::Red
                    : centre[2] > 180 && centre[0] < 80 && centre[1] < 80 ? Colour::Blue
                                                                          : Colour::Other;
      std::lock_guard lock(mutex_);
      if (seen != colour_) {
        colour_ = seen;
        shown_at_ = Clock::now();
        frames_.notify_all();
      }
    }
  }

  mpv_render_context* context_ = nullptr;
  std::shared_ptr<player::MpvInstance> instance_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable frames_;
  bool pending_ = false;
  bool stop_ = false;
  Colour colour_ = Colour::None;
  Clock::time_point shown_at_;
};

// The streams, made once: two solid-colour channels at 720p and a 1080p test
// pattern, all H.264 with AAC, as IPTV providers send them.
struct Streams {
  Streams() {
    base::set_log_sink([](base::LogLevel, std::string_view) {});
    std::string dir = folder.path().string();
    auto hls = [&](const std::string& video, const std::string& name, int seconds) {
      std::string s = std::to_string(seconds);
      std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + video +
                            ":rate=25:duration=" + s + " -f lavfi -i sine=frequency=440:duration=" + s +
                            " -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -f hls -hls_time 2 "
                            "-hls_list_size 0 -hls_segment_filename " +
                            dir + "/" + name + "%03d.ts " + dir + "/" + name + ".m3u8";
      return std::system(command.c_str()) == 0;
    };
    made = hls("color=c=red:size=1280x720", "red", 30) && hls("color=c=blue:size=1280x720", "blue", 30) &&
           hls("testsrc2=size=1920x1080", "hd", 20);
  }

  LoopbackHttpServer::Response serve(const LoopbackHttpServer::Request& request) const {
    LoopbackHttpServer::Response response;
    std::string body = request.target.find("..") == std::string::npos
                           ? testing::read_text(folder.path() / request.target.substr(1))
                           : std::string();
    if (body.empty()) {
      response.status = 404;
      return response;
    }
    // The channels are live; the 1080p stream is a whole programme, so that
    // it plays on for the measurement.
    if (request.target.ends_with(".m3u8") && request.target != "/hd.m3u8") {
      for (auto at = body.find("#EXT-X-ENDLIST"); at != std::string::npos; at = body.find("#EXT-X-ENDLIST"))
        body.erase(at, body.find('\n', at) - at + 1);
    }
    response.body = std::move(body);
    return response;
  }

  testing::TempFolder folder;
  bool made = false;
};

Streams& streams() {
  static Streams made;
  return made;
}

struct Player {
  explicit Player(std::shared_ptr<player::VideoOutput> output, nlohmann::json settings) {
    player::register_player_commands(harness.table);
    auto stores = std::make_shared<store::StoreRegistry>(folder.path(), [key = folder.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    settings["playerEngine"] = "libmpv";
    // The streams are served from 127.0.0.1, which a player reaches only with local network sources on.
    settings["allowLanSources"] = true;
    stores->load(store::kSettingsStoreName)->second->set("settings", settings);
    harness.states.manage(stores);
    harness.states.manage(std::make_shared<player::MpvCoreState>());
    harness.states.manage<player::VideoOutput>(std::move(output));
  }
  ~Player() {
    (void)harness.call("mpv_kill", nlohmann::json::object());
    harness.runtime.shutdown();
  }
  bool call(const std::string& name, nlohmann::json args) { return harness.call(name, std::move(args)).has_value(); }

  testing::TempFolder folder;
  LoopbackHttpServer server{[](const LoopbackHttpServer::Request& r) { return streams().serve(r); }};
  testing::CommandHarness harness;
};

void BM_PlayerFirstFrame(benchmark::State& state) {
  if (!streams().made) return state.SkipWithError("ffmpeg could not make the streams");
  auto probe = std::make_shared<FrameProbe>();
  Player player(probe, nlohmann::json::object());
  for (auto _ : state) {
    // A fresh engine each time, started before the clock runs.
    if (!player.call("init_mpv", {{"args", nlohmann::json::array()}})) return state.SkipWithError("init_mpv failed");
    auto start = Clock::now();
    if (!player.call("mpv_load", {{"url", player.server.url("/red.m3u8")}})) return state.SkipWithError("load failed");
    auto shown = probe->wait_for(Colour::Red, start, 20s);
    if (!shown) return state.SkipWithError("no frame");
    state.SetIterationTime(std::chrono::duration<double>(*shown - start).count());
  }
}
BENCHMARK(BM_PlayerFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// Channel changes while a channel plays, alternating red and blue, each
// timed from its mpv_load to its first frame; `before` runs ahead of every
// change and answers an error text when it could not do its part.
void time_channel_changes(benchmark::State& state, const std::function<std::optional<std::string>(Player&)>& before) {
  if (!streams().made) return state.SkipWithError("ffmpeg could not make the streams");
  auto probe = std::make_shared<FrameProbe>();
  Player player(probe, nlohmann::json::object());
  if (!player.call("init_mpv", {{"args", nlohmann::json::array()}})) return state.SkipWithError("init_mpv failed");
  player.call("mpv_load", {{"url", player.server.url("/red.m3u8")}});
  if (!probe->wait_for(Colour::Red, Clock::now() - 1h, 20s)) return state.SkipWithError("no first frame");
  Colour next = Colour::Blue;
  for (auto _ : state) {
    std::this_thread::sleep_for(1500ms);  // playing, not still opening
    if (auto failed = before(player)) return state.SkipWithError(failed->c_str());
    auto start = Clock::now();
    player.call("mpv_load", {{"url", player.server.url(next == Colour::Blue ? "/blue.m3u8" : "/red.m3u8")}});
    // Far longer than mpv's network time-out, so that a change that waited for it is still timed.
    auto shown = probe->wait_for(next, start, 90s);
    if (!shown) return state.SkipWithError("no frame of the new channel");
    state.SetIterationTime(std::chrono::duration<double>(*shown - start).count());
    next = next == Colour::Blue ? Colour::Red : Colour::Blue;
  }
}

void BM_PlayerChannelChange(benchmark::State& state) {
  time_channel_changes(state, [](Player&) { return std::nullopt; });
}
BENCHMARK(BM_PlayerChannelChange)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_PlayerZapAfterSilentServer(benchmark::State& state) {
  LoopbackHttpServer silent{[](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response response;
    response.silent = true;
    return response;
  }};
  time_channel_changes(state, [&silent](Player& player) -> std::optional<std::string> {
    const std::size_t held = silent.requests().size();
    player.call("mpv_load", {{"url", silent.url("/live/silent.ts")}});
    for (auto until = Clock::now() + 20s; silent.requests().size() == held && Clock::now() < until;)
      std::this_thread::sleep_for(5ms);
    if (silent.requests().size() == held) return "the silent server was never asked";
    std::this_thread::sleep_for(300ms);  // the open waits on the silent server
    return std::nullopt;
  });
}
BENCHMARK(BM_PlayerZapAfterSilentServer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_PlayerCpu1080p(benchmark::State& state) {
  if (!streams().made) return state.SkipWithError("ffmpeg could not make the streams");
  Player player(std::make_shared<player::NullVideoOutput>(), {{"hardwareAcceleration", false}});
  std::atomic<bool> playing = false;
  player.harness.events.listen_desktop("mpv-playback-restart", [&](const nlohmann::json&) { playing = true; });
  double cores = 0;
  double played = 0;
  for (auto _ : state) {
    if (!player.call("init_mpv", {{"args", nlohmann::json::array()}})) return state.SkipWithError("init_mpv failed");
    playing = false;
    player.call("mpv_load", {{"url", player.server.url("/hd.m3u8")}});
    for (int i = 0; i < 200 && !playing; ++i) std::this_thread::sleep_for(50ms);
    if (!playing) return state.SkipWithError("the 1080p stream did not play");
    std::this_thread::sleep_for(1s);
    auto position = [&] {
      auto answer = player.harness.call("mpv_get_property", {{"name", "time-pos"}});
      return answer && answer->is_number() ? answer->get<double>() : 0.0;
    };
    double cpu = process_cpu_seconds();
    double from = position();
    auto start = Clock::now();
    std::this_thread::sleep_for(8s);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    cores = (process_cpu_seconds() - cpu) / wall;
    played = position() - from;
    state.SetIterationTime(wall);
  }
  state.counters["cores"] = cores;
  state.counters["played_s"] = played;
}
BENCHMARK(BM_PlayerCpu1080p)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
