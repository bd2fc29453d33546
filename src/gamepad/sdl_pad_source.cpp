/*
 * Turns SDL's controller events into the `PadEvent` values the gamepad listener takes, one for
 * each call. The hints and the subsystem are set up first, then the pads already plugged in are
 * opened. After that one SDL event at a time is polled and translated. The map of open pads, keyed
 * by SDL's instance id, ties this together: it supplies names and ids for events, and decides
 * whether an addition or a removal is news.
 */
#include "gamepad/sdl_pad_source.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace zelmo::gamepad {

namespace {

// The pads the raw HID reader owns (vendor 0x054C).
constexpr const char* kSonyPads = "0x054C/0x09CC,0x054C/0x0BA0,0x054C/0x0CE6,0x054C/0x0DF2";

// `name` views a string literal in every case of `button_name`, so it stays valid after the
// return.
struct ButtonName {
  std::string_view name;
  std::uint32_t native_code;
};

// SDL's buttons under the listener's names. Those it has no name for carry a
// native code instead: the touchpad the code of "touchpad", the extra
// buttons the codes past the named ones (18 and up).
ButtonName button_name(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return {"South", 0};
    case SDL_CONTROLLER_BUTTON_B: return {"East", 1};
    case SDL_CONTROLLER_BUTTON_X: return {"West", 2};
    case SDL_CONTROLLER_BUTTON_Y: return {"North", 3};
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return {"LeftTrigger", 4};
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return {"RightTrigger", 5};
    case SDL_CONTROLLER_BUTTON_BACK: return {"Select", 8};
    case SDL_CONTROLLER_BUTTON_START: return {"Start", 9};
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return {"LeftThumb", 10};
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return {"RightThumb", 11};
    case SDL_CONTROLLER_BUTTON_GUIDE: return {"Mode", 12};
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return {"DPadUp", 14};
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return {"DPadDown", 15};
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return {"DPadLeft", 16};
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return {"DPadRight", 17};
    case SDL_CONTROLLER_BUTTON_TOUCHPAD: return {"Unknown", 13};
    // Counted from MISC1, which gives 18; the button after it gives 19. SDL's buttons below MISC1
    // all have a case above, so the difference does not go negative for them.
    default: return {"Unknown", 18U + static_cast<std::uint32_t>(button - SDL_CONTROLLER_BUTTON_MISC1)};
  }
}

// Maps SDL's signed 16-bit range to -1..1. The negative side reaches one step further: -32768 /
// 32767 is slightly below -1, and the clamp brings it back to -1. A raw 16384 gives about 0.5.
float axis_value(Sint16 raw, bool invert) {
  float value = std::clamp(static_cast<float>(raw) / 32767.0F, -1.0F, 1.0F);
  // SDL's y grows downwards; the events' grows upwards.
  return invert ? -value : value;
}

// Writes the GUID's bytes as decimal numbers in a bracketed list, such as "[3, 0, 94]" for three
// bytes. `std::to_string` widens each byte to an int, so numbers come out, not characters.
std::string uuid_text(SDL_JoystickGUID guid) {
  std::string text = "[";
  for (std::size_t i = 0; i < sizeof(guid.data); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(guid.data[i]);
  }
  return text + "]";
}

class SdlPadSource final : public PadEventSource {
 public:
  // Controllers are closed while the subsystem is still up. It is quit only if `init` got that
  // far, so a failed start does not give back a reference it never took.
  ~SdlPadSource() override {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // The hints come before `SDL_InitSubSystem` because SDL chooses its joystick drivers while it
  // initialises; set afterwards, the driver hints would come too late.
  std::expected<void, std::string> init() override {
    // The process's signals belong to the main loop, not to SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // Events also while another window (or none of SDL's) has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES, kSonyPads);
    // Nor does SDL's own HID driver open them, which would switch their
    // report mode under the raw HID reader.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return std::unexpected(std::string(SDL_GetError()));
    initialised_ = true;
    SDL_GameControllerEventState(SDL_ENABLE);
    // The loop runs over device indices, not instance ids. Joysticks without a controller mapping
    // are passed over.
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
      if (SDL_IsGameController(index)) open(index);
    return {};
  }

  // A copied snapshot in order of instance id; later additions and removals do not change it.
  std::vector<GamepadInfo> known_gamepads() override {
    std::vector<GamepadInfo> known;
    for (const auto& [id, pad] : pads_) known.push_back(pad.info);
    return known;
  }

  // Empty means only that SDL's queue had nothing. An event of no interest still comes back as a
  // `PadEvent` with its fields at their defaults, so a caller can go on draining the queue.
  std::optional<PadEvent> next_event() override {
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return std::nullopt;
    return translate(event);
  }

 private:
  // `controller` is a plain SDL handle: erasing an entry does not close it, so whoever erases must
  // close first.
  struct Pad {
    SDL_GameController* controller = nullptr;
    GamepadInfo info;
  };

  // Opens the pad at a device index and records it. Null means there is nothing new to report: the
  // device is gone, is already open, or SDL could not open it. The returned pointer stays valid
  // until the entry is erased, since a map does not move its nodes.
  const Pad* open(int device_index) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0) return nullptr;
    // Checked before opening, because SDL counts every open of the same controller and the single
    // close on removal would then not release it.
    if (auto it = pads_.find(id); it != pads_.end()) return nullptr;
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (!controller) return nullptr;
    const char* mapping_name = SDL_GameControllerName(controller);
    GamepadInfo info{mapping_name ? mapping_name : "Xbox Controller",
                     uuid_text(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller))),
                     static_cast<std::uint64_t>(id), true};
    return &pads_.insert_or_assign(id, Pad{controller, std::move(info)}).first->second;
  }

  std::string name_of(SDL_JoystickID id) const {
    auto it = pads_.find(id);
    return it == pads_.end() ? std::string("Xbox Controller") : it->second.info.name;
  }

  PadEvent translate(const SDL_Event& event) {
    PadEvent out;
    switch (event.type) {
      // For an addition `which` is a device index, which `open` turns into an instance id; for a
      // removal it is already the instance id, the key of `pads_`.
      case SDL_CONTROLLERDEVICEADDED: {
        // The pads open at init come again as additions: they were reported.
        const Pad* pad = open(event.cdevice.which);
        if (!pad) return out;
        out.kind = PadEvent::Kind::Connected;
        out.id = pad->info.id;
        out.name = pad->info.name;
        out.uuid = pad->info.uuid;
        return out;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = pads_.find(event.cdevice.which);
        if (it == pads_.end()) return out;
        // The id and name are copied out before the erase, which ends the life of `it`.
        out.kind = PadEvent::Kind::Disconnected;
        out.id = it->second.info.id;
        out.name = it->second.info.name;
        SDL_GameControllerClose(it->second.controller);
        pads_.erase(it);
        return out;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        auto [name, code] = button_name(event.cbutton.button);
        out.kind = event.type == SDL_CONTROLLERBUTTONDOWN ? PadEvent::Kind::ButtonPressed : PadEvent::Kind::ButtonReleased;
        out.id = static_cast<std::uint64_t>(event.cbutton.which);
        out.name = name_of(event.cbutton.which);
        out.button = std::string(name);
        out.native_code = code;
        return out;
      }
      case SDL_CONTROLLERAXISMOTION: {
        out.id = static_cast<std::uint64_t>(event.caxis.which);
        out.name = name_of(event.caxis.which);
        switch (event.caxis.axis) {
          case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            // SDL's triggers are axes; to the listener they are analog buttons.
            out.kind = PadEvent::Kind::ButtonChanged;
            // The plain "LeftTrigger" and "RightTrigger" are the shoulder buttons (codes 4 and 5),
            // so the analog triggers take the names ending in 2 and the codes 6 and 7. SDL reports
            // them from 0 to 32767, which gives 0 to 1 with no inversion.
            out.button = event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? "LeftTrigger2" : "RightTrigger2";
            out.native_code = event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 6 : 7;
            out.value = axis_value(event.caxis.value, false);
            return out;
          case SDL_CONTROLLER_AXIS_LEFTX: out.axis = PadAxis::LeftStickX; out.axis_name = "LeftStickX"; break;
          case SDL_CONTROLLER_AXIS_LEFTY: out.axis = PadAxis::LeftStickY; out.axis_name = "LeftStickY"; break;
          case SDL_CONTROLLER_AXIS_RIGHTX: out.axis = PadAxis::RightStickX; out.axis_name = "RightStickX"; break;
          case SDL_CONTROLLER_AXIS_RIGHTY: out.axis = PadAxis::RightStickY; out.axis_name = "RightStickY"; break;
          default: out.axis_name = "Unknown"; break;
        }
        // Only the two vertical axes are flipped: a stick pushed fully up reads -32768 in SDL and
        // becomes 1.
        bool vertical = out.axis == PadAxis::LeftStickY || out.axis == PadAxis::RightStickY;
        out.kind = PadEvent::Kind::AxisChanged;
        out.value = axis_value(event.caxis.value, vertical);
        return out;
      }
      default:
        return out;
    }
  }

  bool initialised_ = false;
  // Holds one open controller per entry, closed on removal or in the destructor.
  std::map<SDL_JoystickID, Pad> pads_;
};

}  // namespace

std::unique_ptr<PadEventSource> make_sdl_pad_source() { return std::make_unique<SdlPadSource>(); }

}  // namespace zelmo::gamepad
