// Sony pads' input reports: the layouts, the button mask and what one
// reader emits for a run of reports.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "gamepad/hid_reports.hpp"
#include "gamepad/raw_hid_reader.hpp"
#include "support/gamepad_events.hpp"
#include "support/log_lines.hpp"

namespace zelmo::gamepad {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;
using testing::button_event;

// A report of `length` bytes after the id, with the sticks and the three
// button bytes at the given offsets (after the id).
Bytes report(std::uint8_t id, std::size_t length, std::size_t sticks_at, std::size_t buttons_at,
             std::array<std::uint8_t, 4> sticks, std::array<std::uint8_t, 3> buttons) {
  // One byte longer than `length` to hold the id, so offset n lands at bytes[1 + n]. A DualSense
  // USB report with length 63 has 64 bytes, with its buttons in bytes 8, 9 and 10.
  Bytes bytes(length + 1, 0);
  bytes[0] = id;
  for (std::size_t i = 0; i < 4; ++i) bytes[1 + sticks_at + i] = sticks[i];
  for (std::size_t i = 0; i < 3; ++i) bytes[1 + buttons_at + i] = buttons[i];
  return bytes;
}

constexpr std::array<std::uint8_t, 4> kCentred{128, 128, 128, 128};
// Hat 8 (centred), nothing pressed.
constexpr std::array<std::uint8_t, 3> kIdle{0x08, 0x00, 0x00};

TEST(HidKind, OnlySonysFourPads) {
  EXPECT_EQ(hid_kind_of(0x054C, 0x09CC), HidKind::DualShock4);
  EXPECT_EQ(hid_kind_of(0x054C, 0x0BA0), HidKind::DualShock4);
  EXPECT_EQ(hid_kind_of(0x054C, 0x0CE6), HidKind::DualSense);
  EXPECT_EQ(hid_kind_of(0x054C, 0x0DF2), HidKind::DualSense);
  // An unlisted product of the right vendor, then a listed product under another vendor: both
  // halves of the id have to match.
  EXPECT_EQ(hid_kind_of(0x054C, 0x05C4), std::nullopt);
  EXPECT_EQ(hid_kind_of(0x045E, 0x0CE6), std::nullopt);
}

TEST(DecodeHidReport, LayoutsByKindAndReportId) {
  const std::array<std::uint8_t, 4> sticks{10, 20, 30, 40};
  const std::array<std::uint8_t, 3> buttons{0x24, 0x01, 0x02};  // Cross, hat down; L1; touchpad
  // 0x24 is 0x20 (Cross, bit 0) plus hat 4 (down, bit 16). 0x01 in the second byte is bit 4, and
  // 0x02 in the third is bit 13.
  const std::uint32_t mask = (1U << 0) | (1U << 16) | (1U << 4) | (1U << 13);
  struct Case {
    const char* what;
    HidKind kind;
    Bytes bytes;
    bool decodes;
  };
  // The body of 8 bytes just holds the buttons at offsets 5 to 7. The byte put in front moves
  // everything by one, so the decoder has to step over 0xA1 before it looks for the id.
  Bytes bluetooth_ds4 = report(0x11, 8, 1, 5, sticks, buttons);
  bluetooth_ds4.insert(bluetooth_ds4.begin(), 0xA1);
  // The four stick values differ, so a swapped axis or a wrong offset shows up. Kind and id do not
  // settle the layout alone: a DualSense 0x01 report has its buttons at offset 7 when it is 64
  // bytes long, but at offset 4 when it is 10 bytes long.
  const Case cases[] = {
      {"DualShock 4 USB 0x01", HidKind::DualShock4, report(0x01, 63, 0, 4, sticks, buttons), true},
      {"DualShock 4 0x01 at its minimum", HidKind::DualShock4, report(0x01, 7, 0, 4, sticks, buttons), true},
      {"DualShock 4 0x01 one byte short", HidKind::DualShock4, report(0x01, 6, 0, 4, sticks, buttons), false},
      {"DualShock 4 Bluetooth 0x11", HidKind::DualShock4, report(0x11, 77, 1, 5, sticks, buttons), true},
      {"DualShock 4 0x11 behind 0xA1", HidKind::DualShock4, bluetooth_ds4, true},
      {"DualShock 4 does not know 0x31", HidKind::DualShock4, report(0x31, 77, 1, 8, sticks, buttons), false},
      {"DualSense USB 0x01 of 64 bytes", HidKind::DualSense, report(0x01, 63, 0, 7, sticks, buttons), true},
      {"DualSense Bluetooth 0x31 of 78 bytes", HidKind::DualSense, report(0x31, 77, 1, 8, sticks, buttons), true},
      {"DualSense short 0x01", HidKind::DualSense, report(0x01, 9, 0, 4, sticks, buttons), true},
      {"DualSense 0x31 with 10 bytes", HidKind::DualSense, report(0x31, 10, 1, 7, sticks, {}), false},
      {"unknown report id 0x05", HidKind::DualSense, report(0x05, 77, 1, 8, sticks, buttons), false},
      {"one byte", HidKind::DualSense, Bytes{0x01}, false},
      {"0xA1 and an id only", HidKind::DualShock4, Bytes{0xA1, 0x11}, false},
  };
  for (const auto& c : cases) {
    auto decoded = decode_hid_report(c.kind, c.bytes);
    ASSERT_EQ(decoded.has_value(), c.decodes) << c.what;
    // A rejected report has no fields to compare, and its empty result must not be dereferenced.
    if (!decoded) continue;
    EXPECT_EQ(decoded->lx, 10) << c.what;
    EXPECT_EQ(decoded->ly, 20) << c.what;
    EXPECT_EQ(decoded->rx, 30) << c.what;
    EXPECT_EQ(decoded->ry, 40) << c.what;
    EXPECT_EQ(decoded->buttons, mask) << c.what;
  }
}

TEST(HidButtonMask, FaceButtonsShouldersAndHat) {
  constexpr std::uint32_t up = 1U << 14, right = 1U << 15, down = 1U << 16, left = 1U << 17;
  struct Case {
    std::uint8_t b0, b1, b2;
    std::uint32_t mask;
  };
  // The low half of b0 is the hat, clockwise in eighths from 0 for up: 3 is right and down, 7 is
  // left and up, while 8 and 15 press nothing. The high half maps out of order: 0x10 sets bit 2,
  // 0x20 bit 0, 0x40 bit 1 and 0x80 bit 3. All of b1 moves up by four bits; of b2 the lowest two
  // bits count, so 0xFC gives 0.
  for (const Case& c : {Case{0x08, 0, 0, 0}, Case{0x0F, 0, 0, 0}, Case{0x00, 0, 0, up},
                        Case{0x01, 0, 0, up | right}, Case{0x03, 0, 0, right | down}, Case{0x05, 0, 0, down | left},
                        Case{0x07, 0, 0, left | up}, Case{0x28, 0, 0, 1U << 0}, Case{0x48, 0, 0, 1U << 1},
                        Case{0x18, 0, 0, 1U << 2}, Case{0x88, 0, 0, 1U << 3}, Case{0x08, 0xFF, 0, 0xFFU << 4},
                        Case{0x08, 0, 0x03, (1U << 12) | (1U << 13)}, Case{0x08, 0, 0xFC, 0}})
    EXPECT_EQ(hid_button_mask(c.b0, c.b1, c.b2), c.mask)
        << std::hex << int(c.b0) << " " << int(c.b1) << " " << int(c.b2);
}

class HidPad : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kId = 100;
  const std::string label_ = hid_label("DualSense Wireless Controller", 0x054C, 0x0CE6);

  // A DualSense USB report.
  bool send(std::array<std::uint8_t, 4> sticks, std::array<std::uint8_t, 3> buttons, std::chrono::milliseconds at) {
    // Times are offsets from the moment the reader was built with, so a test decides when each
    // report arrives without sleeping.
    return pad_.on_report(report(0x01, 63, 0, 7, sticks, buttons), start_ + at);
  }
  std::vector<Json> buttons() {
    std::vector<Json> out;
    // Taking empties the recorder, so each call covers the reports since the last one. Events with
    // other names are dropped here, which is why the stick test reads the recorder itself.
    for (auto& [name, payload] : events_.take())
      if (name == kGamepadEvent) out.push_back(payload);
    return out;
  }

  commands::EventHub hub_;
  testing::GamepadEvents events_{hub_};
  Clock::time_point start_ = Clock::now();
  // Has to stay below label_, hub_ and start_: members are built in the order of declaration, and
  // this one is built from those.
  HidPadReader pad_{HidKind::DualSense, kId, label_, hub_, start_};
};

TEST_F(HidPad, LabelAndUuidForm) {
  EXPECT_EQ(label_, "DualSense Wireless Controller (HID 054c:0ce6)");
  EXPECT_EQ(hid_uuid(0x054C, 0x09CC, "/dev/hidraw3"), "hid-054c:09cc:/dev/hidraw3");
}

TEST_F(HidPad, BothFaceButtonsInOneReportSendSouthBeforeEast) {
  ASSERT_TRUE(send(kCentred, kIdle, 0ms));
  EXPECT_TRUE(buttons().empty());
  // 0x68 is 0x20 and 0x40 over a centred hat, so mask bits 0 and 1 change together. Events go out
  // from the lowest bit up, for the release as well.
  ASSERT_TRUE(send(kCentred, {0x68, 0, 0}, 5ms));
  EXPECT_EQ(buttons(), (std::vector<Json>{button_event("south", "Cross", true, kId, label_),
                                          button_event("east", "Circle", true, kId, label_)}));
  ASSERT_TRUE(send(kCentred, kIdle, 10ms));
  EXPECT_EQ(buttons(), (std::vector<Json>{button_event("south", "Cross", false, kId, label_),
                                          button_event("east", "Circle", false, kId, label_)}));
}

TEST_F(HidPad, HatMovesSendOnlyTheChangedDirections) {
  // The first report is compared with nothing pressed, so a direction already held in it counts as
  // a press.
  ASSERT_TRUE(send(kCentred, {0x00, 0, 0}, 0ms));
  EXPECT_EQ(buttons(), std::vector<Json>{button_event("dpad_up", "DpadUp", true, kId, label_)});
  // Hat 1 is up and right. Up was already held, so right alone is new; hat 2 below then drops up
  // and keeps right.
  ASSERT_TRUE(send(kCentred, {0x01, 0, 0}, 5ms));
  EXPECT_EQ(buttons(), std::vector<Json>{button_event("dpad_right", "DpadRight", true, kId, label_)});
  ASSERT_TRUE(send(kCentred, {0x02, 0, 0}, 10ms));
  EXPECT_EQ(buttons(), std::vector<Json>{button_event("dpad_up", "DpadUp", false, kId, label_)});
  // From right to left: the release comes first, as its bit is lower.
  ASSERT_TRUE(send(kCentred, {0x06, 0, 0}, 15ms));
  EXPECT_EQ(buttons(), (std::vector<Json>{button_event("dpad_right", "DpadRight", false, kId, label_),
                                          button_event("dpad_left", "DpadLeft", true, kId, label_)}));
}

TEST_F(HidPad, UndecodableReportsAreDroppedAndReadingGoesOn) {
  ASSERT_TRUE(send(kCentred, kIdle, 0ms));
  // Both dropped reports carry Cross. Had either changed the stored buttons, an event would appear
  // now, or the good report at 7 ms would no longer be a change.
  EXPECT_FALSE(pad_.on_report(report(0x05, 63, 0, 7, kCentred, {0x28, 0, 0}), start_ + 5ms));
  EXPECT_FALSE(pad_.on_report(report(0x31, 10, 1, 7, kCentred, {0x28, 0, 0}), start_ + 6ms));
  EXPECT_TRUE(buttons().empty());
  // The same reader takes a Bluetooth report after a USB one, since the layout is chosen anew for
  // each report.
  ASSERT_TRUE(pad_.on_report(report(0x31, 77, 1, 8, kCentred, {0x28, 0, 0}), start_ + 7ms));
  EXPECT_EQ(buttons(), std::vector<Json>{button_event("south", "Cross", true, kId, label_)});
}

TEST_F(HidPad, SticksRestingAt125AreCentredThereAfter100Reports) {
  const std::array<std::uint8_t, 4> resting{125, 125, 125, 125};
  testing::LogLines log;
  // These 100 reports end at 99 ms, far from the time limit, so it is the count that ends
  // calibration. They fill the sample set; the report after them closes it and is not counted, as
  // the log line's 100 samples show.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(send(resting, kIdle, std::chrono::milliseconds(i)));
  EXPECT_FALSE(pad_.calibrated());
  // Before calibration the centre is taken as 128, so 125 gives (125 - 128) / 128. The y axis has
  // its sign turned.
  EXPECT_NEAR(pad_.sticks()[0], -3.0F / 128.0F, 1e-6);  // about -0.023
  EXPECT_NEAR(pad_.sticks()[1], 3.0F / 128.0F, 1e-6);   // y grows upwards
  ASSERT_TRUE(send(resting, kIdle, 100ms));
  EXPECT_TRUE(pad_.calibrated());
  // With 125 as the centre the difference is exactly 0, so no tolerance is needed.
  EXPECT_EQ(pad_.sticks(), (std::array<float, 4>{0.0F, 0.0F, 0.0F, 0.0F}));
  EXPECT_TRUE(log.has(base::LogLevel::info,
                      "[raw-hid] " + label_ + " stick center calibrated: L=(125,125) R=(125,125) (100 samples)"));
}

TEST_F(HidPad, CalibrationEndsAfter499MsWithTheMedianOfWhatCame) {
  ASSERT_TRUE(send({120, 128, 128, 128}, kIdle, 0ms));
  ASSERT_TRUE(send({124, 128, 128, 128}, kIdle, 200ms));
  ASSERT_TRUE(send({126, 128, 128, 128}, kIdle, 499ms));
  // A time before the previous report's is still inside the window, so this counts as the fourth
  // sample. An even number of samples has two middle ones, 124 and 126, and their mean is the
  // centre.
  ASSERT_TRUE(send({130, 128, 128, 128}, kIdle, 450ms));
  EXPECT_FALSE(pad_.calibrated());
  // Four samples are far fewer than 100, so here the clock ends calibration: 500 ms after the
  // start is the first moment outside the window.
  ASSERT_TRUE(send({125, 128, 128, 128}, kIdle, 500ms));
  EXPECT_TRUE(pad_.calibrated());
  // The middle of 120, 124, 126, 130 is 125.
  EXPECT_EQ(pad_.sticks()[0], 0.0F);
}

TEST_F(HidPad, LeftStickIsADpadOfThePadItself) {
  // Byte 0 on the y axis is fully up: with the centre at 128 and the sign turned it becomes 1.0.
  // Calibration is still open in all three reports, so resting the stick at the top does not make
  // that the centre.
  ASSERT_TRUE(send({128, 0, 128, 128}, kIdle, 0ms));
  EXPECT_EQ(buttons(), std::vector<Json>{button_event("dpad_up", "LeftStick", true, kId, label_)});
  ASSERT_TRUE(send({128, 0, 128, 128}, kIdle, 279ms));
  EXPECT_TRUE(buttons().empty());
  // The held direction repeats 280 ms after the first press, so the report at 279 ms is still too
  // early.
  ASSERT_TRUE(send({128, 0, 128, 128}, kIdle, 280ms));
  EXPECT_EQ(buttons().size(), 1U);
}

TEST_F(HidPad, RightStickEventsAreSpaced16Ms) {
  std::size_t sent = 0;
  // The stick is held through 17 reports, 4 ms apart. The one at 0 ms sends nothing, as the 16 ms
  // are counted from the reader's start; after that every fourth report is due.
  for (int at = 0; at <= 64; at += 4) {
    ASSERT_TRUE(send({128, 128, 255, 128}, kIdle, std::chrono::milliseconds(at)));
    for (auto& [name, payload] : events_.take()) {
      if (name != kGamepadStickEvent) continue;
      ++sent;
      // The byte range is lopsided around 128: 255 gives 127 / 128, just short of 1, while 0 would
      // give a full -1.
      EXPECT_NEAR(payload["x"].get<double>(), 127.0 / 128.0, 1e-6);
      EXPECT_EQ(payload["y"], 0.0);
      EXPECT_EQ(payload["gamepad_id"], kId);
    }
  }
  EXPECT_EQ(sent, 4U);  // at 16, 32, 48 and 64 ms
}

}  // namespace
}  // namespace zelmo::gamepad

namespace zelmo::gamepad {
namespace {

TEST(HidPadDebug, ReportDumpsOnlyWithTheSwitchOn) {
  commands::EventHub hub;
  auto start = Clock::now();
  HidPadReader pad(HidKind::DualShock4, 100, "Pad (HID 054c:09cc)", hub, start);
  const Bytes pressed = report(0x01, 63, 0, 4, kCentred, {0x28, 0, 0});
  const Bytes unknown = report(0x05, 63, 0, 4, kCentred, kIdle);
  {
    testing::LogLines log;
    // With both arguments null the dumps are off; "true" as the second turns them on.
    decide_gamepad_debug(nullptr, nullptr);
    pad.on_report(pressed, start);
    pad.on_report(unknown, start + 1ms);
    EXPECT_FALSE(log.any_at_or_above(base::LogLevel::debug, "[raw-hid-debug]"));
  }
  {
    testing::LogLines log;
    decide_gamepad_debug(nullptr, "true");
    // Cross went down while the dumps were off and the reader kept that state, so this idle report
    // produces the release that the log line below shows.
    pad.on_report(report(0x01, 63, 0, 4, kCentred, kIdle), start + 2ms);
    pad.on_report(unknown, start + 3ms);
    EXPECT_TRUE(log.has(base::LogLevel::info, "[raw-hid-debug] Pad (HID 054c:09cc) emit south (Cross) pressed=false id=100"));
    // The size counts the id byte, 63 + 1. The dump begins with that id, 05, followed by the
    // centred sticks, 128 being 80 in hex.
    EXPECT_TRUE(log.has(base::LogLevel::warn, "[raw-hid-debug] Pad (HID 054c:09cc) UNPARSED report 64B: 05 80 80"));
  }
  // The switch is set apart from any reader and outlives this test, so it is put back to off for
  // the tests that run after it.
  decide_gamepad_debug(nullptr, nullptr);
}

}  // namespace
}  // namespace zelmo::gamepad
