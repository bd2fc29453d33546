/*
 * Runs libmpv players, one per slot id, and sends their software-rendered frames to a page
 * channel. start_canvas_slot builds the player, its render context and a frame thread, then stores
 * them in the CanvasState map, whose mutex guards the lookups. The thread sends a frame, then
 * waits until ack_canvas_slot sets the permission flag again. Commands reach the thread through
 * shared flags and sizes and the thread never takes the map's mutex, so a teardown may join it
 * while holding that mutex. When the channel closes, a detached thread removes the slot, because
 * the frame thread cannot join itself.
 */
#include "multiview/canvas_slot.hpp"

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "base/detached_thread.hpp"
#include "base/log.hpp"
#include "base/stream_url.hpp"
#include "base/url_log_form.hpp"

namespace zelmo::multiview {

namespace {

using namespace std::chrono_literals;

// 16 ms between passes caps a slot at about 60 frames a second, and bounds how long a join usually
// waits.
constexpr auto kFramePass = std::chrono::nanoseconds(16000000);
constexpr std::uint32_t kMinSide = 64;
// About a quarter of a second of passes.
constexpr unsigned kLivenessPasses = 16;

// A size the frame thread reads each pass and the commands write.
struct SizeValue {
  explicit SizeValue(std::uint32_t value) : value(value) {}
  std::uint32_t get() {
    std::shared_lock read(lock);
    return value;
  }
  void set(std::uint32_t next) {
    std::unique_lock write(lock);
    value = next;
  }
  std::shared_mutex lock;
  std::uint32_t value;
};

// The largest value is odd and adding one would wrap to 0, so it steps down to 4294967294 instead.
// Otherwise 641 becomes 642 and 640 stays.
std::uint32_t round_up_even(std::uint32_t v) { return v == std::numeric_limits<std::uint32_t>::max() ? v - 1 : v + (v & 1); }

// The test is against 66, not 64, so 65 also drops to 64 while 66 is kept. An even input gives an
// even result.
std::uint32_t at_least_min(std::uint32_t v) { return v < kMinSide + 2 ? kMinSide : v; }

// 64-byte aligned, zero-filled memory that only grows: libmpv's software
// renderer takes its fast path on aligned rows.
class RenderBuffer {
 public:
  ~RenderBuffer() { std::free(data_); }
  // Old contents are dropped, not copied, so the caller must render again after growing. The new
  // block is allocated before the old one is freed, so a throw leaves the buffer as it was. The
  // size is rounded up because aligned_alloc wants a multiple of the alignment: 100 bytes become
  // 128.
  void grow_to(std::size_t bytes) {
    if (bytes <= size_) return;
    std::size_t rounded = (bytes + 63) / 64 * 64;
    void* grown = std::aligned_alloc(64, rounded);
    if (!grown) throw std::bad_alloc();
    std::memset(grown, 0, rounded);
    std::free(data_);
    data_ = static_cast<std::uint8_t*>(grown);
    size_ = rounded;
  }
  std::uint8_t* data() { return data_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Writes the low byte first whatever the host's byte order: 640 (0x280) becomes 80 02 00 00.
void put_u32le(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// What the frame thread works with. The flags and sizes are co-owned with the CanvasSlot, while
// render is only borrowed: it stays valid because the slot joins the thread before freeing it.
struct FrameShare {
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<SizeValue> width;
  std::shared_ptr<SizeValue> height;
  std::shared_ptr<std::atomic<bool>> permission;
  std::shared_ptr<commands::ByteChannel> sink;
  mpv_render_context* render;
};

// Returns when running went false (true) or the page's channel is gone (false).
bool canvas_frame_thread(const FrameShare& share) {
  char format[] = "rgb0";
  RenderBuffer buffer;
  std::vector<std::uint8_t> message;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  unsigned unacked_passes = 0;
  while (share.running->load()) {
    const std::uint32_t wanted_width = round_up_even(share.width->get());
    const std::uint32_t wanted_height = round_up_even(share.height->get());
    // Width and height start at 0, so the first pass always allocates. Stored sizes are already
    // normalised, so later passes get here only after a resize.
    if (wanted_width != width || wanted_height != height) {
      width = at_least_min(wanted_width);
      height = at_least_min(wanted_height);
      stride = std::size_t{width} * 4;
      buffer.grow_to(stride * height + 1024);
      // A message is 8 header bytes, width then height, followed by the pixels. At 640x360 the
      // stride is 2560, the pixels take 921600 bytes and the message 921608. The header is written
      // once per size and stays in place between frames.
      message.assign(stride * height + 8, 0);
      put_u32le(message.data(), width);
      put_u32le(message.data() + 4, height);
    }
    // Every pass ends with the same pause, early or not.
    struct Pause {
      ~Pause() { std::this_thread::sleep_for(kFramePass); }
    } pause;
    // Reading and clearing in one step means that an ack arriving during the pass is kept for the
    // next one. From here the thread holds the right to send one frame.
    if (!share.permission->exchange(false)) {
      // Waiting for the page's ack: a page that reloaded meanwhile never
      // sends it, so the channel is asked now and then whether it still lives.
      if (++unacked_passes % kLivenessPasses == 0 && !share.sink->alive()) {
        base::log_debug("[CanvasMultiview] Channel closed: the page stopped pulling");
        return false;
      }
      continue;
    }
    unacked_passes = 0;
    if (!(mpv_render_context_update(share.render) & MPV_RENDER_UPDATE_FRAME)) {
      // Nothing was sent, so no ack will come. Without handing the permission back, the thread
      // would wait for one and the picture would freeze.
      share.permission->store(true);
      continue;
    }
    int size[2] = {static_cast<int>(width), static_cast<int>(height)};
    std::array<mpv_render_param, 5> params = {{{MPV_RENDER_PARAM_SW_SIZE, size},
                                               {MPV_RENDER_PARAM_SW_FORMAT, format},
                                               {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                               {MPV_RENDER_PARAM_SW_POINTER, buffer.data()},
                                               {MPV_RENDER_PARAM_INVALID, nullptr}}};
    if (mpv_render_context_render(share.render, params.data()) < 0) {
      // A failed render sends nothing either, so the permission goes back and a later pass tries
      // again.
      share.permission->store(true);
      continue;
    }
    std::uint8_t* pixels = message.data() + 8;
    const std::size_t bytes = stride * height;
    std::memcpy(pixels, buffer.data(), bytes);
    // The fourth byte of rgb0 is padding with no defined value. Setting bytes 3, 7, 11 and so on
    // to 255 makes each pixel opaque when read as RGBA.
    for (std::size_t alpha = 3; alpha < bytes; alpha += 4) pixels[alpha] = 255;
    // After a successful send the permission stays false until the page acks, so frames cannot
    // pile up at a slow page.
    if (!share.sink->send(message)) {
      base::log_debug("[CanvasMultiview] Channel closed: the page side of the channel is gone");
      return false;
    }
  }
  return true;
}

struct MpvDestroy {
  void operator()(mpv_handle* player) const { mpv_terminate_destroy(player); }
};

std::string mpv_text(int code) { return mpv_error_string(code); }

std::expected<std::shared_ptr<mpv_handle>, std::string> create_canvas_mpv(std::uint8_t slot_id) {
  // The major version sits in the upper 16 bits, so 0x20003 gives 2. Minor versions are not
  // compared.
  if (mpv_client_api_version() >> 16 != 2)
    return std::unexpected(std::string("Failed to create mpv instance: unsupported client API version"));
  mpv_handle* raw = mpv_create();
  if (!raw) return std::unexpected(std::string("Failed to create mpv instance: mpv_create failed"));
  // Owned from here on, so that a failed initialise below also destroys the handle.
  std::shared_ptr<mpv_handle> player(raw, MpvDestroy{});
  const std::string client_name = "zelmo-canvas-slot-" + std::to_string(slot_id);
  // These are set before mpv_initialize, as some take effect only then. The libmpv video output
  // makes the player draw through the render context rather than a window of its own, and idle
  // keeps it alive with no file loaded. With keepaspect off, the picture fills the whole surface.
  // client_name must outlive the loop, since the array holds a pointer into it.
  const std::array<std::pair<const char*, const char*>, 20> options = {{
      {"terminal", "no"},
      {"msg-level", "all=error"},
      {"force-window", "no"},
      {"vo", "libmpv"},
      {"hwdec", "auto-safe"},
      {"audio-client-name", client_name.c_str()},
      {"idle", "yes"},
      {"keep-open", "yes"},
      {"demuxer-max-bytes", "50MiB"},
      {"demuxer-max-back-bytes", "20MiB"},
      {"cache-secs", "10"},
      {"keepaspect", "no"},
      {"scale", "bilinear"},
      {"cscale", "bilinear"},
      {"dscale", "bilinear"},
      {"dither", "no"},
      {"deband", "no"},
      {"interpolation", "no"},
      {"hdr-compute-peak", "no"},
      {"mute", "yes"},
  }};
  // A rejected option (an older libmpv without it) leaves the default.
  for (const auto& [name, value] : options) (void)mpv_set_option_string(player.get(), name, value);
  if (int rc = mpv_initialize(player.get()); rc < 0)
    return std::unexpected("Failed to create mpv instance: " + mpv_text(rc));
  return player;
}

// The render pointer has no owner here: whoever takes this must free it before the last reference
// to the player goes.
struct RenderedPlayer {
  std::shared_ptr<mpv_handle> player;
  mpv_render_context* render = nullptr;
};

std::expected<RenderedPlayer, std::string> create_canvas_render_context(std::uint8_t slot_id) {
  auto player = create_canvas_mpv(slot_id);
  if (!player) return std::unexpected(player.error());
  char api[] = MPV_RENDER_API_TYPE_SW;
  std::array<mpv_render_param, 2> params = {{{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}}};
  mpv_render_context* render = nullptr;
  // The context has to exist before a file is loaded, because the libmpv video output needs it
  // once video starts. On failure the player is destroyed on return.
  if (int rc = mpv_render_context_create(&render, player->get(), params.data()); rc < 0)
    return std::unexpected("mpv_render_context_create failed with code " + std::to_string(rc));
  return RenderedPlayer{std::move(*player), render};
}

}  // namespace

// Owns everything a running slot needs. The destructor joins the frame thread, so the last
// reference must not be dropped on that thread. It also dereferences running, which therefore has
// to be set before a slot can be destroyed.
struct CanvasSlot {
  std::shared_ptr<mpv_handle> player;
  mpv_render_context* render = nullptr;
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<SizeValue> width;
  std::shared_ptr<SizeValue> height;
  std::shared_ptr<std::atomic<bool>> permission;
  std::thread frame_thread;

  // Stop, stop all, a start on the same id, the page gone: the frame thread
  // ends within a pass, then the renderer goes, then the player.
  ~CanvasSlot() {
    running->store(false);
    if (player) {
      const char* stop[] = {"stop", nullptr};
      (void)mpv_command(player.get(), stop);
    }
    // The join must precede the free, as the thread may still be rendering. libmpv in turn
    // requires the render context to be freed before its player is destroyed.
    if (frame_thread.joinable()) frame_thread.join();
    if (render) mpv_render_context_free(render);
    player.reset();
  }
};

// The slots move to a local map, so their teardown, with its thread joins, runs after the mutex is
// released.
CanvasState::~CanvasState() {
  std::map<std::uint8_t, std::shared_ptr<CanvasSlot>> left;
  {
    std::lock_guard lock(mutex);
    left.swap(slots);
  }
}

// Caps first, then rounds up to even, then applies the minimum: 641 gives 642, 65 gives 66, and 0
// or 1 gives 64.
std::uint32_t normalised_side(std::uint32_t requested, std::uint32_t bound) {
  return at_least_min(round_up_even(std::min(requested, bound)));
}

// Each side falls back separately, so 0x200 starts as 640x200.
std::pair<std::uint32_t, std::uint32_t> start_size(std::uint32_t width, std::uint32_t height) {
  return {width == 0 ? 640 : normalised_side(width, kMaxCanvasWidth),
          height == 0 ? 360 : normalised_side(height, kMaxCanvasHeight)};
}

std::pair<std::uint32_t, std::uint32_t> resize_size(std::uint32_t width, std::uint32_t height) {
  return {normalised_side(width, kMaxCanvasWidth), normalised_side(height, kMaxCanvasHeight)};
}

namespace {

// The page's side of the channel is gone: the slot would keep decoding
// unseen and hold a provider connection, so it is taken out and torn down.
// That joins the frame thread, hence another thread does it.
void remove_closed_slot(std::weak_ptr<CanvasState> weak_state, std::uint8_t slot_id,
                        std::shared_ptr<std::atomic<bool>> identity) {
  // The captured state is weak, so a pending removal does not keep a CanvasState alive, and finds
  // nothing to do once it is gone.
  auto started = base::start_detached_thread("canvas-closed", [weak_state, slot_id, identity] {
    auto state = weak_state.lock();
    if (!state) return;
    std::shared_ptr<CanvasSlot> closed;
    {
      std::lock_guard lock(state->mutex);
      auto found = state->slots.find(slot_id);
      // The running flag's address tells one run of a slot from the next. If slot 3 closes and is
      // started again before this thread gets the lock, the map holds a different flag and the new
      // slot is left alone.
      if (found == state->slots.end() || found->second->running != identity) return;
      closed = std::move(found->second);
      state->slots.erase(found);
    }
    base::log_info("[CanvasMultiview] Stopping slot " + std::to_string(slot_id) + ": its page is gone");
    closed.reset();
  });
  if (!started) base::log_error("[CanvasMultiview] Cannot stop slot " + std::to_string(slot_id) + ": " + started.error());
}

// Hands the slot over instead of destroying it under the lock, so the caller's reset can join the
// frame thread without blocking other commands. Returns null for an unknown id.
std::shared_ptr<CanvasSlot> take_slot(CanvasState& state, std::uint8_t slot_id) {
  std::lock_guard lock(state.mutex);
  auto found = state.slots.find(slot_id);
  if (found == state.slots.end()) return nullptr;
  auto slot = std::move(found->second);
  state.slots.erase(found);
  return slot;
}

// Runs fn with the mutex held, so the slot cannot be torn down meanwhile. fn must not take the
// same mutex, which is not recursive. An unknown id is ignored.
template <class Fn>
void with_slot(CanvasState& state, std::uint8_t slot_id, Fn fn) {
  std::lock_guard lock(state.mutex);
  auto found = state.slots.find(slot_id);
  if (found != state.slots.end()) fn(*found->second);
}

}  // namespace

std::expected<void, std::string> start_canvas_slot(CanvasState& state, std::uint8_t slot_id, const std::string& url,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::shared_ptr<commands::ByteChannel> sink) {
  base::log_info("[CanvasMultiview] Starting slot " + std::to_string(slot_id) + " with resolution " +
                 std::to_string(width) + "x" + std::to_string(height));
  // Before anything reaches libmpv: a page could otherwise open local files,
  // lavfi sources or pass an option.
  if (auto refused = base::refuse_network_stream_url(url)) {
    base::log_error("[CanvasMultiview] " + *refused + ": " + base::url_log_form(url));
    return std::unexpected(*refused);
  }
  // Up to this point a refusal leaves a slot already running under this id untouched.
  if (!sink) return std::unexpected(std::string("No page channel for canvas slot ") + std::to_string(slot_id));
  {
    // The old player is gone before the new one is created, so the two never run side by side
    // here. If creation then fails, the id stays empty.
    std::lock_guard lock(state.mutex);
    auto found = state.slots.find(slot_id);
    if (found != state.slots.end()) {
      auto old = std::move(found->second);
      state.slots.erase(found);
      old.reset();
    }
  }
  // Done without the lock, so commands for other slots are not held up while libmpv starts.
  auto made = create_canvas_render_context(slot_id);
  if (!made) return std::unexpected(made.error());
  auto slot = std::make_shared<CanvasSlot>();
  slot->player = std::move(made->player);
  slot->render = made->render;
  slot->running = std::make_shared<std::atomic<bool>>(true);
  // Starts true so that the first frame goes out without an ack.
  slot->permission = std::make_shared<std::atomic<bool>>(true);
  // Argument-array form: the URL is one word, whatever it holds.
  const char* load[] = {"loadfile", url.c_str(), "replace", nullptr};
  // On failure the slot has no thread yet, so its destructor skips the join and frees the renderer
  // and player.
  if (int rc = mpv_command(slot->player.get(), load); rc < 0) {
    slot.reset();
    return std::unexpected("Failed to loadfile on canvas slot " + std::to_string(slot_id) + ": " + mpv_text(rc));
  }
  auto [w, h] = start_size(width, height);
  slot->width = std::make_shared<SizeValue>(w);
  slot->height = std::make_shared<SizeValue>(h);
  FrameShare share{slot->running, slot->width, slot->height, slot->permission, std::move(sink), slot->render};
  // Weak because the state owns the slot and the slot owns the thread: a strong reference would
  // keep all of them alive. It is empty unless a shared_ptr owns the state, and then a closed
  // channel removes nothing.
  std::weak_ptr<CanvasState> weak_state = state.weak_from_this();
  std::shared_ptr<CanvasSlot> displaced;
  {
    // The thread starts under the lock so that a channel found closed at
    // once finds the slot in the map.
    std::lock_guard lock(state.mutex);
    slot->frame_thread = std::thread([share = std::move(share), weak_state, slot_id]() mutable {
      bool stopped = false;
      try {
        stopped = canvas_frame_thread(share);
      } catch (const std::exception& e) {
        base::log_error("[CanvasMultiview] Frame thread of slot " + std::to_string(slot_id) + " failed: " + e.what());
        stopped = true;
      }
      // The flag is kept as the slot's identity while the rest of the share is dropped, which
      // releases the thread's hold on the channel before the removal is requested.
      auto identity = share.running;
      share = {};
      if (!stopped) remove_closed_slot(weak_state, slot_id, identity);
    });
    auto& place = state.slots[slot_id];
    // Another start for the same id may have filled the place while this one was creating its
    // player. The later one to arrive wins, and the displaced slot is torn down here.
    displaced = std::exchange(place, slot);
    displaced.reset();
  }
  return {};
}

void stop_canvas_slot(CanvasState& state, std::uint8_t slot_id) {
  auto slot = take_slot(state, slot_id);
  if (!slot) return;
  base::log_info("[CanvasMultiview] Stopping slot " + std::to_string(slot_id));
  slot.reset();
}

// The map is emptied in one step under the lock, so the joins that follow do not block other
// commands.
void stop_all_canvas_slots(CanvasState& state) {
  std::map<std::uint8_t, std::shared_ptr<CanvasSlot>> all;
  {
    std::lock_guard lock(state.mutex);
    all.swap(state.slots);
  }
  // One after another, by slot number.
  for (auto& [id, slot] : all) slot.reset();
}

void resize_canvas_slot(CanvasState& state, std::uint8_t slot_id, std::uint32_t width, std::uint32_t height) {
  // The new sizes are just stored. The frame thread picks them up on its next pass and reallocates
  // its own buffers, so no buffer is touched from here.
  with_slot(state, slot_id, [&](CanvasSlot& slot) {
    auto [w, h] = resize_size(width, height);
    slot.width->set(w);
    slot.height->set(h);
  });
}

void set_canvas_slot_property(CanvasState& state, std::uint8_t slot_id, const std::string& property,
                              const nlohmann::json& value) {
  with_slot(state, slot_id, [&](CanvasSlot& slot) {
    mpv_handle* player = slot.player.get();
    const char* name = property.c_str();
    if (value.is_boolean()) {
      // MPV_FORMAT_FLAG reads an int, so a bool's address would not do.
      int flag = value.get<bool>() ? 1 : 0;
      (void)mpv_set_property(player, name, MPV_FORMAT_FLAG, &flag);
    } else if (value.is_number_unsigned() &&
               value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      // mpv has no unsigned format, so values above 9223372036854775807 go as a double and may
      // lose precision. This test comes before the integer one because the JSON library counts
      // unsigned values as integers too; a plain 5 falls through to INT64.
      double number = static_cast<double>(value.get<std::uint64_t>());
      (void)mpv_set_property(player, name, MPV_FORMAT_DOUBLE, &number);
    } else if (value.is_number_integer()) {
      std::int64_t number = value.get<std::int64_t>();
      (void)mpv_set_property(player, name, MPV_FORMAT_INT64, &number);
    } else if (value.is_number_float()) {
      double number = value.get<double>();
      (void)mpv_set_property(player, name, MPV_FORMAT_DOUBLE, &number);
    } else if (value.is_string()) {
      // Null, arrays and objects match no branch and change nothing.
      const std::string& text = value.get_ref<const std::string&>();
      (void)mpv_set_property_string(player, name, text.c_str());
    }
  });
}

// The permission is a flag, not a counter: several acks in a row still allow one frame.
void ack_canvas_slot(CanvasState& state, std::uint8_t slot_id) {
  with_slot(state, slot_id, [](CanvasSlot& slot) { slot.permission->store(true); });
}

// Gives nothing both for an unknown slot and for a property mpv cannot read. The text is copied
// before mpv_free releases the original.
std::optional<std::string> canvas_slot_property_text(CanvasState& state, std::uint8_t slot_id,
                                                     const std::string& property) {
  std::optional<std::string> text;
  with_slot(state, slot_id, [&](CanvasSlot& slot) {
    if (char* raw = mpv_get_property_string(slot.player.get(), property.c_str())) {
      text = raw;
      mpv_free(raw);
    }
  });
  return text;
}

}  // namespace zelmo::multiview
