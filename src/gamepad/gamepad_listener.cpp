/*
 * Turns controller events into application events and keeps the table of connected controllers
 * current. Each pass empties the source's queue through handle, which sends buttons at once but
 * only stores stick positions; the stick rules then run once on the latest positions. The thread
 * class makes the source, starts the listener and repeats passes until its running flag is
 * cleared.
 */
#include "gamepad/gamepad_listener.hpp"

#include <pthread.h>

#include <cmath>
#include <system_error>

#include "base/log.hpp"

namespace zelmo::gamepad {

GamepadListener::GamepadListener(PadEventSource& source, GamepadTable& table, commands::EventHub& events,
                                 Clock::time_point started)
    : source_(source), table_(table), events_(events), last_stick_(started) {}

// Runs before the first pass. The status is emitted once, after all known controllers are in the
// table; when init fails, nothing is registered or emitted.
std::expected<void, std::string> GamepadListener::start() {
  if (auto ready = source_.init(); !ready) return ready;
  for (auto& info : source_.known_gamepads()) {
    base::log_info("[gamepad] Detected gamepad: " + info.name + " (ID: " + std::to_string(info.id) + ")");
    table_.register_gamepad(std::move(info));
  }
  emit_gamepad_status(events_, table_);
  return {};
}

void GamepadListener::emit_button(std::string action, std::string button, bool pressed, std::uint64_t id,
                                  const std::string& name) {
  if (gamepad_debug_on())
    base::log_info("[gamepad-debug] " + name + " emit " + action + " (" + button + ") pressed=" +
                   (pressed ? "true" : "false") + " id=" + std::to_string(id));
  emit_gamepad_button(events_, {std::move(action), std::move(button), pressed, id, name});
}

void GamepadListener::handle(const PadEvent& event) {
  using Kind = PadEvent::Kind;
  switch (event.kind) {
    case Kind::ButtonPressed:
    case Kind::ButtonReleased:
      emit_button(gamepad_action_name(event.button, event.native_code), event.button,
                  event.kind == Kind::ButtonPressed, event.id, event.name);
      return;
    case Kind::ButtonChanged: {
      bool pressed = event.value > kButtonValueThreshold;
      // A button not seen before starts as not pressed. With the threshold at 0.4, the values 0.2,
      // 0.5, 0.6, 0.3 send nothing, pressed, nothing, released.
      auto [it, first] = analog_pressed_.try_emplace({event.id, event.button}, false);
      if (it->second == pressed) return;
      it->second = pressed;
      emit_button(gamepad_action_name(event.button, event.native_code), event.button, pressed, event.id, event.name);
      return;
    }
    case Kind::AxisChanged: {
      if (gamepad_debug_on())
        base::log_info("[gamepad-debug] " + event.name + " axis " + event.axis_name + " = " +
                       three_decimals(event.value));
      // Picks the field for this axis; axes other than the four stick ones return before anything
      // is stored.
      float* stored = nullptr;
      switch (event.axis) {
        case PadAxis::LeftStickX: stored = &left_x_; break;
        case PadAxis::LeftStickY: stored = &left_y_; break;
        case PadAxis::RightStickX: stored = &right_x_; break;
        case PadAxis::RightStickY: stored = &right_y_; break;
        default: return;
      }
      *stored = event.value;
      // Remembers which controller moved a stick last; the right-stick event in pass is sent under
      // this id and name.
      current_id_ = event.id;
      current_name_ = event.name;
      return;
    }
    case Kind::Connected:
      base::log_info("[gamepad] Connected: " + event.name + " (ID: " + std::to_string(event.id) + ")");
      table_.register_gamepad({event.name, event.uuid, event.id, true});
      emit_gamepad_status(events_, table_);
      return;
    case Kind::Disconnected:
      base::log_info("[gamepad] Disconnected: ID " + std::to_string(event.id));
      table_.forget_gamepad(event.id);
      // The key is a pair of id and button, so this drops all buttons of the one controller. If
      // its id appears again, they start as not pressed.
      std::erase_if(analog_pressed_, [&](const auto& entry) { return entry.first.first == event.id; });
      emit_gamepad_status(events_, table_);
      return;
    case Kind::ButtonRepeated:
    case Kind::Other:
      return;
  }
}

bool GamepadListener::pass(Clock::time_point now) {
  bool any = false;
  // Several moves of one stick in the queue overwrite each other, so the rules below see only the
  // final position.
  while (auto event = source_.next_event()) {
    any = true;
    handle(*event);
  }
  // The stick moves focus like a d-pad, as its own source: id 0, "Analog".
  if (auto direction = left_stick_.update(left_stick_direction(left_x_, left_y_), now))
    emit_button(std::string(*direction), "LeftStick", true, 0, "Analog");
  // Uses the distance from the centre, not each axis alone: x 0.3 and y 0.4 count as 0.5.
  if (std::hypot(right_x_, right_y_) > kRightStickDeadzone)
    emit_gamepad_stick(events_, right_x_, right_y_, current_id_, current_name_, last_stick_, now);
  return any;
}

// ---- the thread ----------------------------------------------------------------------

namespace {
constexpr std::chrono::milliseconds kIdleSleep{10};
}

GamepadListenerThread::GamepadListenerThread(SourceFactory make_source, std::shared_ptr<GamepadTable> table,
                                             commands::EventHub& events)
    : make_source_(std::move(make_source)), table_(std::move(table)), events_(events) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is waited for
// here.
GamepadListenerThread::~GamepadListenerThread() { join(); }

std::expected<void, std::string> GamepadListenerThread::spawn_gamepad_thread() {
  // exchange sets the flag and tells its old value in one step, so of two simultaneous callers
  // only one goes on to start a thread.
  if (running_.exchange(true)) return {};
  std::lock_guard lock(thread_mutex_);
  // A thread of an earlier run that was stopped is finished or about to be.
  if (thread_.joinable()) thread_.join();
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Cleared again so that a later call can try once more.
    running_ = false;
    return std::unexpected(std::string("failed to spawn zelmo-gamepad thread"));
  }
  return {};
}

void GamepadListenerThread::stop() { running_ = false; }

void GamepadListenerThread::join() {
  // The flag must be cleared before waiting, or the loop would have no reason to end.
  stop();
  std::lock_guard lock(thread_mutex_);
  if (thread_.joinable()) thread_.join();
}

void GamepadListenerThread::run() {
  name_this_thread("zelmo-gamepad");
  std::unique_ptr<PadEventSource> source = make_source_();
  // The listener holds references to the source and the table; the source is declared first and so
  // outlives it.
  GamepadListener listener(*source, *table_, events_, Clock::now());
  if (auto started = listener.start(); !started) {
    base::log_warn("[gamepad] Failed to initialize the controller library: " + started.error());
    // Makes running() tell the truth and lets a later spawn try again.
    running_ = false;
    return;
  }
  while (running_.load()) {
    // Sleeps only after a pass without events, so a burst is handled without added delay.
    if (!listener.pass(Clock::now())) std::this_thread::sleep_for(kIdleSleep);
  }
  base::log_info("[gamepad] Background listener stopped.");
}

void name_this_thread(const std::string& name) {
  // Linux rejects a longer name outright instead of shortening it, so it is cut here;
  // "zelmo-gamepad" has 13 characters and fits.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace zelmo::gamepad
