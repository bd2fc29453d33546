#pragma once
// Sony pads' HID input reports: which devices are read, where the sticks
// and buttons sit in each report, and the 18-bit button mask made of them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zelmo::gamepad {

inline constexpr std::uint16_t kSonyVendorId = 0x054C;
// The game-pad collection (generic desktop, game pad); a pad's other
// collections (touchpad, audio, vendor reports) are never opened.
inline constexpr std::uint16_t kGamepadUsagePage = 1;
inline constexpr std::uint16_t kGamepadUsage = 5;

enum class HidKind { DualShock4, DualSense };

std::optional<HidKind> hid_kind_of(std::uint16_t vendor_id, std::uint16_t product_id);

// The raw stick bytes (centre near 128) and the button mask of one report.
struct HidReport {
  std::uint8_t lx = 0, ly = 0, rx = 0, ry = 0;
  std::uint32_t buttons = 0;
};

// A report whose id the kind does not know, or that is shorter than its
// layout, is none. A leading 0xA1 (the Bluetooth input header) is skipped.
std::optional<HidReport> decode_hid_report(HidKind kind, std::span<const std::uint8_t> bytes);

// The three button bytes to the mask: face buttons, shoulders and sticks,
// guide and touchpad, then the hat as four direction bits.
std::uint32_t hid_button_mask(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);

struct HidButtonRow {
  std::string_view action;
  std::string_view button;
};

// Row number = bit of the mask.
inline constexpr std::array<HidButtonRow, 18> kHidButtonTable{{
    {"south", "Cross"},
    {"east", "Circle"},
    {"west", "Square"},
    {"north", "Triangle"},
    {"left_bumper", "L1"},
    {"right_bumper", "R1"},
    {"left_trigger", "L2"},
    {"right_trigger", "R2"},
    {"select", "Share"},
    {"start", "Options"},
    {"left_stick_click", "L3"},
    {"right_stick_click", "R3"},
    {"guide", "PS"},
    {"touchpad", "Touchpad"},
    {"dpad_up", "DpadUp"},
    {"dpad_right", "DpadRight"},
    {"dpad_down", "DpadDown"},
    {"dpad_left", "DpadLeft"},
}};

}  // namespace zelmo::gamepad
