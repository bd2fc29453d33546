#include "gamepad/hid_reports.hpp"

#include <cstddef>

namespace zelmo::gamepad {

std::optional<HidKind> hid_kind_of(std::uint16_t vendor_id, std::uint16_t product_id) {
  if (vendor_id != kSonyVendorId) return std::nullopt;
  switch (product_id) {
    case 0x09CC:
    case 0x0BA0:
      return HidKind::DualShock4;
    case 0x0CE6:
    case 0x0DF2:
      return HidKind::DualSense;
    default:
      return std::nullopt;
  }
}

namespace {

// Offsets count from the byte after the report id.
struct Layout {
  std::size_t min_length;  // bytes after the id
  std::size_t sticks;      // LX LY RX RY from here
  std::size_t buttons;     // B0 B1 B2 from here
};

std::optional<Layout> layout_of(HidKind kind, std::uint8_t report_id, std::size_t after_id) {
  if (kind == HidKind::DualShock4) {
    if (report_id == 0x01) return Layout{7, 0, 4};
    if (report_id == 0x11) return Layout{8, 1, 5};
    return std::nullopt;
  }
  if (report_id == 0x31) return Layout{11, 1, 8};
  // The full USB report carries a counter before the buttons; the short
  // one (Bluetooth without the enhanced mode) has them right after the sticks.
  if (report_id == 0x01) return after_id >= 62 ? Layout{10, 0, 7} : Layout{7, 0, 4};
  return std::nullopt;
}

}  // namespace

std::optional<HidReport> decode_hid_report(HidKind kind, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (bytes[0] == 0xA1) {
    bytes = bytes.subspan(1);
    if (bytes.size() < 2) return std::nullopt;
  }
  std::uint8_t report_id = bytes[0];
  std::span<const std::uint8_t> body = bytes.subspan(1);
  auto layout = layout_of(kind, report_id, body.size());
  if (!layout || body.size() < layout->min_length) return std::nullopt;
  HidReport report;
  report.lx = body[layout->sticks];
  report.ly = body[layout->sticks + 1];
  report.rx = body[layout->sticks + 2];
  report.ry = body[layout->sticks + 3];
  report.buttons = hid_button_mask(body[layout->buttons], body[layout->buttons + 1], body[layout->buttons + 2]);
  return report;
}

std::uint32_t hid_button_mask(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  std::uint32_t mask = 0;
  if (b0 & 0x20) mask |= 1U << 0;
  if (b0 & 0x40) mask |= 1U << 1;
  if (b0 & 0x10) mask |= 1U << 2;
  if (b0 & 0x80) mask |= 1U << 3;
  mask |= static_cast<std::uint32_t>(b1) << 4;
  if (b2 & 0x01) mask |= 1U << 12;
  if (b2 & 0x02) mask |= 1U << 13;
  constexpr std::uint32_t kUp = 1U << 14, kRight = 1U << 15, kDown = 1U << 16, kLeft = 1U << 17;
  // The hat counts clockwise from up; 8 and above is centred.
  constexpr std::array<std::uint32_t, 8> kHat{kUp, kUp | kRight, kRight, kRight | kDown,
                                              kDown, kDown | kLeft, kLeft, kLeft | kUp};
  std::uint8_t hat = b0 & 0x0F;
  if (hat < kHat.size()) mask |= kHat[hat];
  return mask;
}

}  // namespace zelmo::gamepad
