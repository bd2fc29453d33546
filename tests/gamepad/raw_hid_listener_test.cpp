// The raw HID listener and its readers over a scripted HID bus: which
// devices are opened, the ids and labels they get, unplugging and plugging
// back in, open failures, and that stopping never waits on a quiet pad.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "gamepad/raw_hid_reader.hpp"
#include "support/gamepad_events.hpp"
#include "support/log_lines.hpp"

namespace zelmo::gamepad {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Events = std::vector<std::pair<std::string, Json>>;

// Runs the raw HID listener on its real threads against a bus held in memory. A test plugs a
// device into the bus, the listener finds it by enumerating and opens it, and from then on the
// test and the device's reader share one pad object, through which reports and the unplug travel.
// The bus and each pad have a mutex of their own, as several threads use them at once. Results
// come back as hub events and table entries, and most tests first wait for a status with the
// expected ids.
class FakeBus;

// A pad's end of the bus: reports the test queues, and an unplug.
struct FakePad {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<std::uint8_t>> reports;
  bool unplugged = false;

  void queue(std::vector<std::uint8_t> report) {
    std::lock_guard lock(mutex);
    reports.push_back(std::move(report));
    changed.notify_all();
  }
  void unplug() {
    std::lock_guard lock(mutex);
    unplugged = true;
    changed.notify_all();
  }
};

class FakeDevice final : public HidDevice {
 public:
  explicit FakeDevice(std::shared_ptr<FakePad> pad) : pad_(std::move(pad)) {}
  // Waits for a report, an unplug or the timeout. A quiet pad gives 0, which is no error; an
  // unplugged one gives an error even if reports are still queued, so a reader ends at once.
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer,
                                               std::chrono::milliseconds timeout) override {
    std::unique_lock lock(pad_->mutex);
    // The condition is checked before sleeping too, so a report queued before this call is not
    // missed.
    pad_->changed.wait_for(lock, timeout, [&] { return pad_->unplugged || !pad_->reports.empty(); });
    if (pad_->unplugged) return std::unexpected(std::string("No such device"));
    if (pad_->reports.empty()) return 0;
    auto report = std::move(pad_->reports.front());
    pad_->reports.pop_front();
    // One call takes one report. If it is longer than the buffer, the rest is lost and not kept
    // for the next read.
    std::size_t n = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), n, buffer.begin());
    return n;
  }

 private:
  // Shared with the bus: after a replug the bus holds a new pad for the path, while an old reader
  // may still be using this one.
  std::shared_ptr<FakePad> pad_;
};

class FakeBus final : public HidBackend {
 public:
  std::expected<void, std::string> init() override {
    std::lock_guard lock(mutex_);
    if (init_error_) return std::unexpected(*init_error_);
    return {};
  }
  std::expected<std::vector<HidDeviceInfo>, std::string> enumerate(std::uint16_t vendor_id) override {
    std::lock_guard lock(mutex_);
    std::vector<HidDeviceInfo> list;
    for (const auto& device : devices_)
      if (device.vendor_id == vendor_id) list.push_back(device);
    return list;
  }
  std::expected<std::unique_ptr<HidDevice>, std::string> open(const std::string& path) override {
    std::lock_guard lock(mutex_);
    // Noted before the error check, so failed attempts count too; the retry test relies on that.
    opened_.push_back(path);
    if (auto it = open_errors_.find(path); it != open_errors_.end()) return std::unexpected(it->second);
    // A new pad for each open, as the old one stays marked unplugged and would fail the first read
    // after a replug.
    auto pad = std::make_shared<FakePad>();
    pads_[path] = pad;
    return std::make_unique<FakeDevice>(pad);
  }

  void plug(HidDeviceInfo device) {
    std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
  }
  void unplug(const std::string& path) {
    std::shared_ptr<FakePad> pad;
    {
      std::lock_guard lock(mutex_);
      // The device leaves the list before its reader is told, so a scan that follows the reader's
      // end does not find it again.
      std::erase_if(devices_, [&](const auto& d) { return d.path == path; });
      pad = pads_[path];
    }
    // Null if the path was never opened. The bus mutex is already released here, so the two locks
    // are not held together.
    if (pad) pad->unplug();
  }
  // Gives null until the listener has opened the path, so wait for the status that lists the pad
  // before using the result.
  std::shared_ptr<FakePad> pad(const std::string& path) {
    std::lock_guard lock(mutex_);
    return pads_[path];
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  void fail_open(const std::string& path, std::string error) {
    std::lock_guard lock(mutex_);
    open_errors_[path] = std::move(error);
  }
  void fail_init(std::string error) {
    std::lock_guard lock(mutex_);
    init_error_ = std::move(error);
  }

 private:
  std::mutex mutex_;
  std::vector<HidDeviceInfo> devices_;
  std::map<std::string, std::shared_ptr<FakePad>> pads_;
  std::map<std::string, std::string> open_errors_;
  std::vector<std::string> opened_;
  std::optional<std::string> init_error_;
};

HidDeviceInfo dualsense(std::string path, std::uint16_t usage_page = 1, std::uint16_t usage = 5) {
  // Usage page 1 with usage 5 is HID's game pad collection; a test passes other values to stand
  // for another collection of the same device.
  return {std::move(path), 0x054C, 0x0CE6, usage_page, usage, 3, "DualSense Wireless Controller"};
}

// The last status event's list of ids.
std::optional<std::vector<std::uint64_t>> last_status(const Events& events) {
  // Backwards, because older statuses stay in the list and the newest one tells which pads are
  // connected now.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->first != kGamepadStatusEvent) continue;
    std::vector<std::uint64_t> ids;
    for (const auto& pad : it->second["gamepads"]) ids.push_back(pad["id"].get<std::uint64_t>());
    return ids;
  }
  // No status at all is kept apart from a status with an empty list.
  return std::nullopt;
}

class RawHid : public ::testing::Test {
 protected:
  bool status_is(std::vector<std::uint64_t> ids) {
    // The order of the ids counts as well, and a missing status equals no list, not even an empty
    // one.
    return events_.wait_for([&](const Events& events) { return last_status(events) == ids; });
  }

  std::shared_ptr<FakeBus> bus_ = std::make_shared<FakeBus>();
  std::shared_ptr<GamepadTable> table_ = std::make_shared<GamepadTable>();
  commands::EventHub hub_;
  testing::GamepadEvents events_{hub_};
  // Last member, so it is destroyed first, while the bus, table and hub it uses still exist. The
  // short interval lets replugs and retries show up within a few tens of milliseconds.
  RawHidListener listener_{bus_, table_, hub_, RawHidOptions{.scan_interval = 20ms, .read_timeout = 20ms}};
};

TEST_F(RawHid, OpensOnlyTheGamePadCollectionOfASonyPad) {
  bus_->plug(dualsense("/dev/hidraw4", 0xFF00, 0x01));  // the pad's vendor collection
  bus_->plug({"/dev/hidraw5", 0x054C, 0x05C4, 1, 5, 0, "Wireless Controller"});  // not one of the four
  bus_->plug({"/dev/hidraw6", 0x046D, 0xC52B, 1, 5, 0, "Receiver"});
  bus_->plug(dualsense("/dev/hidraw7"));
  ASSERT_TRUE(listener_.spawn_raw_hid_thread().has_value());
  ASSERT_TRUE(status_is({100}));
  EXPECT_EQ(bus_->opened(), std::vector<std::string>{"/dev/hidraw7"});
  auto listed = table_->list_connected_gamepads();
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].name, "DualSense Wireless Controller (HID 054c:0ce6)");
  EXPECT_EQ(listed[0].uuid, "hid-054c:0ce6:/dev/hidraw7");
  EXPECT_TRUE(listed[0].is_connected);
  // Later passes do not open it again.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(bus_->opened().size(), 1U);
}

TEST_F(RawHid, ReportsBecomeEventsOfThePad) {
  bus_->plug(dualsense("/dev/hidraw7"));
  ASSERT_TRUE(listener_.spawn_raw_hid_thread().has_value());
  ASSERT_TRUE(status_is({100}));
  std::vector<std::uint8_t> cross(64, 0);
  cross[0] = 0x01;
  cross[1] = cross[2] = cross[3] = cross[4] = 128;
  // Byte 8 is the id plus offset 7, where a 64-byte DualSense report has its first button byte.
  cross[8] = 0x28;  // B0: Cross, hat centred
  bus_->pad("/dev/hidraw7")->queue(cross);
  EXPECT_TRUE(events_.wait_for([](const Events& events) {
    return std::any_of(events.begin(), events.end(), [](const auto& e) {
      return e.first == kGamepadEvent &&
             e.second == testing::button_event("south", "Cross", true, 100,
                                               "DualSense Wireless Controller (HID 054c:0ce6)");
    });
  }));
}

TEST_F(RawHid, UnpluggedPadLeavesTheListAndComesBackWithTheNextId) {
  bus_->plug(dualsense("/dev/hidraw7"));
  // Without a product name the label starts with "HID Gamepad" instead.
  bus_->plug({"/dev/hidraw9", 0x054C, 0x09CC, 1, 5, 0, std::nullopt});
  ASSERT_TRUE(listener_.spawn_raw_hid_thread().has_value());
  ASSERT_TRUE(status_is({100, 101}));
  EXPECT_EQ(table_->list_connected_gamepads()[1].name, "HID Gamepad (HID 054c:09cc)");

  bus_->unplug("/dev/hidraw7");
  // The removal has to be seen before the pad is plugged in again, so that its return is a new
  // arrival with a new id. Ids are not reused: 100 is free by then, but the pad gets 102.
  ASSERT_TRUE(status_is({101}));
  bus_->plug(dualsense("/dev/hidraw7"));
  ASSERT_TRUE(status_is({101, 102}));
  EXPECT_EQ(table_->list_connected_gamepads()[1].uuid, "hid-054c:0ce6:/dev/hidraw7");
}

TEST_F(RawHid, AnOpenFailureIsLoggedOncePerDeviceAndRetried) {
  testing::LogLines log;
  bus_->fail_open("/dev/hidraw7", "Permission denied");
  bus_->plug(dualsense("/dev/hidraw7"));
  ASSERT_TRUE(listener_.spawn_raw_hid_thread().has_value());
  // Tried on every pass.
  for (int i = 0; i < 500 && bus_->opened().size() < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(bus_->opened().size(), 3U);
  // At least three attempts have failed by now, yet one line was logged.
  EXPECT_EQ(log.count(base::LogLevel::warn,
                      "[raw-hid] Failed to open DualSense Wireless Controller (HID 054c:0ce6): Permission denied"),
            1U);
  EXPECT_TRUE(table_->list_connected_gamepads().empty());
}

TEST_F(RawHid, StoppingEndsTheListenerAndItsReadersWithoutWaitingForTheScan) {
  // The first scan runs at once, or the status below would take a minute. The next is 60 s away,
  // so a join() that slept through the interval would hold up the test. The fixture's own listener
  // stays unstarted here.
  RawHidListener slow{bus_, table_, hub_, RawHidOptions{.scan_interval = 60s, .read_timeout = 50ms}};
  bus_->plug(dualsense("/dev/hidraw7"));
  ASSERT_TRUE(slow.spawn_raw_hid_thread().has_value());
  ASSERT_TRUE(status_is({100}));
  EXPECT_TRUE(slow.running());
  slow.join();
  EXPECT_FALSE(slow.running());
}

TEST_F(RawHid, AnHidLayerThatCannotStartClearsTheFlag) {
  testing::LogLines log;
  bus_->fail_init("no hidraw");
  ASSERT_TRUE(listener_.spawn_raw_hid_thread().has_value());
  // The spawn succeeds before the HID layer has failed, so the failure shows in the flag, polled
  // for about 5 s at most.
  for (int i = 0; i < 500 && listener_.running(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(listener_.running());
  EXPECT_TRUE(log.has(base::LogLevel::warn, "[raw-hid] Failed to init HID API: no hidraw"));
}

}  // namespace
}  // namespace zelmo::gamepad
