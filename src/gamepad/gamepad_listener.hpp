#pragma once
// The controller library's listener ("zelmo-gamepad"): the library's events,
// read through `PadEventSource`, become `zelmo://gamepad`,
// `zelmo://gamepad-stick` and `zelmo://gamepad-status`. `GamepadListener` is
// one pass of the loop at a time, with the time handed in, so tests drive it
// without the thread; `GamepadListenerThread` runs it every 10 ms.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/events.hpp"
#include "gamepad/gamepad_table.hpp"

namespace zelmo::gamepad {

enum class PadAxis { LeftStickX, LeftStickY, RightStickX, RightStickY, LeftZ, RightZ, Unknown };

// One event of the library, already in the listener's terms.
struct PadEvent {
  enum class Kind { ButtonPressed, ButtonRepeated, ButtonReleased, ButtonChanged, AxisChanged, Connected, Disconnected, Other };
  Kind kind = Kind::Other;
  std::uint64_t id = 0;
  std::string name;          // the controller's name (its mapping's, else "Xbox Controller")
  std::string button;        // "South", "LeftTrigger2", ... or "Unknown"
  std::uint32_t native_code = 0;
  PadAxis axis = PadAxis::Unknown;
  std::string axis_name;     // for the debug line
  float value = 0.0F;        // axes -1..1 with y up; button values 0..1
  std::string uuid;          // Connected only
};

// The controller library behind the listener.
class PadEventSource {
 public:
  virtual ~PadEventSource() = default;
  virtual std::expected<void, std::string> init() = 0;
  // The controllers known right after init.
  virtual std::vector<GamepadInfo> known_gamepads() = 0;
  // The next pending event, in arrival order; none when nothing is pending.
  virtual std::optional<PadEvent> next_event() = 0;
};

// A button value past this counts as pressed.
inline constexpr float kButtonValueThreshold = 0.4F;

class GamepadListener {
 public:
  GamepadListener(PadEventSource& source, GamepadTable& table, commands::EventHub& events,
                  Clock::time_point started);

  // Initialises the library, takes its controllers into the table and emits
  // the status. The error is the library's text.
  std::expected<void, std::string> start();
  // Drains every pending event, then the stick rules; answers whether there
  // was any event.
  bool pass(Clock::time_point now);

 private:
  void handle(const PadEvent& event);
  void emit_button(std::string action, std::string button, bool pressed, std::uint64_t id, const std::string& name);

  PadEventSource& source_;
  GamepadTable& table_;
  commands::EventHub& events_;
  float left_x_ = 0.0F, left_y_ = 0.0F, right_x_ = 0.0F, right_y_ = 0.0F;
  std::string current_name_ = "Controller";
  std::uint64_t current_id_ = 0;
  StickRepeat left_stick_;
  Clock::time_point last_stick_;
  // Analog buttons (triggers) by controller and button: whether the last
  // value was past the threshold. Only a crossing is sent, so a trigger
  // resting half-pulled does not repeat its action with every small move.
  std::map<std::pair<std::uint64_t, std::string>, bool> analog_pressed_;
};

// The thread "zelmo-gamepad". The source is made on the thread, which is
// where the library must live.
class GamepadListenerThread {
 public:
  using SourceFactory = std::function<std::unique_ptr<PadEventSource>()>;

  GamepadListenerThread(SourceFactory make_source, std::shared_ptr<GamepadTable> table, commands::EventHub& events);
  ~GamepadListenerThread();

  // Sets the running flag; starts nothing when it was already set. The
  // error is "failed to spawn zelmo-gamepad thread".
  std::expected<void, std::string> spawn_gamepad_thread();
  // Clears the running flag: the loop ends within one pass.
  void stop();
  // Stops and waits for the thread.
  void join();
  bool running() const { return running_.load(); }

 private:
  void run();

  SourceFactory make_source_;
  std::shared_ptr<GamepadTable> table_;
  commands::EventHub& events_;
  std::atomic<bool> running_{false};
  std::mutex thread_mutex_;
  std::thread thread_;
};

// Names the calling thread; the kernel keeps at most 15 bytes of it.
void name_this_thread(const std::string& name);

}  // namespace zelmo::gamepad
