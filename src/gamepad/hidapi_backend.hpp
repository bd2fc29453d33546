#pragma once
// The HID bus through hidapi's hidraw backend.

#include <memory>

#include "gamepad/raw_hid_reader.hpp"

namespace zelmo::gamepad {

std::shared_ptr<HidBackend> make_hidapi_backend();

}  // namespace zelmo::gamepad
