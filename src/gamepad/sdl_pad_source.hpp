#pragma once
// The controller library on Linux: SDL2's GameController API. Made, used
// and destroyed on one thread (SDL's event queue is pumped where it was
// initialised).
//
// Sony pads are left to the raw HID reader: the kernel also offers them as
// evdev devices, and SDL would report every press a second time.

#include <memory>

#include "gamepad/gamepad_listener.hpp"

namespace zelmo::gamepad {

std::unique_ptr<PadEventSource> make_sdl_pad_source();

}  // namespace zelmo::gamepad
