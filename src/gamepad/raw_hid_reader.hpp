#pragma once
// The raw HID reader for Sony pads: a listener thread ("zelmo-hid-gamepad")
// scans the HID bus every 5 seconds, opens each matching pad once and starts
// one reader thread per pad ("zelmo-hid-reader-" and its id). Each reader
// decodes the pad's reports itself and emits the same events as the
// controller library's listener, into the same `GamepadTable`. Pads get ids
// from 100 on, one more for every reader started.
//
// HID access goes through `HidBackend` (hidapi in the program, a scripted
// bus in tests).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "commands/events.hpp"
#include "gamepad/gamepad_table.hpp"
#include "gamepad/hid_reports.hpp"

namespace zelmo::gamepad {

struct HidDeviceInfo {
  std::string path;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  int interface_number = -1;
  std::optional<std::string> product;  // the product string, when the device gives one
};

class HidDevice {
 public:
  virtual ~HidDevice() = default;
  // One input report into `buffer`: its length, 0 when none came within
  // `timeout`, or the error text (unplugged, closed).
  virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer,
                                                       std::chrono::milliseconds timeout) = 0;
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  virtual std::expected<void, std::string> init() = 0;
  // Every HID device of `vendor_id` on the bus now.
  virtual std::expected<std::vector<HidDeviceInfo>, std::string> enumerate(std::uint16_t vendor_id) = 0;
  virtual std::expected<std::unique_ptr<HidDevice>, std::string> open(const std::string& path) = 0;
};

// "{name} (HID {vid:04x}:{pid:04x})"
std::string hid_label(const std::string& name, std::uint16_t vendor_id, std::uint16_t product_id);
// "hid-{vid:04x}:{pid:04x}:{path}"
std::string hid_uuid(std::uint16_t vendor_id, std::uint16_t product_id, const std::string& path);

// What one reader does with each report, with the time handed in.
class HidPadReader {
 public:
  static constexpr std::size_t kCalibrationSamples = 100;
  static constexpr std::chrono::milliseconds kCalibrationTime{499};

  HidPadReader(HidKind kind, std::uint64_t id, std::string label, commands::EventHub& events,
               Clock::time_point started);

  // Decodes one report and emits what changed. A report that cannot be
  // decoded is dropped (false).
  bool on_report(std::span<const std::uint8_t> bytes, Clock::time_point now);

  // Left x, left y, right x, right y of the last decoded report.
  std::array<float, 4> sticks() const { return previous_sticks_; }
  bool calibrated() const { return calibrated_; }

 private:
  void calibrate(const HidReport& report, Clock::time_point now);

  HidKind kind_;
  std::uint64_t id_;
  std::string label_;
  commands::EventHub& events_;
  Clock::time_point started_;
  std::array<float, 4> centres_{128.0F, 128.0F, 128.0F, 128.0F};
  std::array<std::vector<std::uint8_t>, 4> samples_;
  bool calibrated_ = false;
  std::uint32_t previous_mask_ = 0;
  StickRepeat left_stick_;
  Clock::time_point last_stick_;
  std::array<float, 4> previous_sticks_{};
};

struct RawHidOptions {
  std::chrono::milliseconds scan_interval{5000};
  // How long a reader waits in one read before it looks at the running
  // flag again; bounds how long a stop waits for a quiet pad.
  std::chrono::milliseconds read_timeout{100};
};

class RawHidListener {
 public:
  RawHidListener(std::shared_ptr<HidBackend> backend, std::shared_ptr<GamepadTable> table,
                 commands::EventHub& events, RawHidOptions options = {});
  ~RawHidListener();

  // Sets the running flag; starts nothing when it was already set. The
  // error is "failed to spawn zelmo-hid-gamepad thread".
  std::expected<void, std::string> spawn_raw_hid_thread();
  // Clears the running flag and forgets the open paths; the listener ends
  // at once (its wait is woken), each reader after its current read.
  void stop_raw_hid_listener();
  // Stops and waits for every thread.
  void join();
  bool running() const { return running_.load(); }

 private:
  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  void listen();
  void scan(std::uint64_t& next_id);
  void start_reader(std::unique_ptr<HidDevice> device, const HidDeviceInfo& info, HidKind kind, std::string label,
                    std::uint64_t id);
  void read_pad(HidDevice& device, std::string path, HidKind kind, std::string label, std::uint64_t id);
  // Sleeps for the scan interval or until stopped.
  void wait_for_next_scan();

  std::shared_ptr<HidBackend> backend_;
  std::shared_ptr<GamepadTable> table_;
  commands::EventHub& events_;
  RawHidOptions options_;
  std::atomic<bool> running_{false};

  std::mutex paths_mutex_;
  std::set<std::string> open_hid_paths_;
  // Paths whose open failed, with the reason last logged (listener thread only).
  std::map<std::string, std::string> open_failures_;

  std::mutex wait_mutex_;
  std::condition_variable wake_;

  std::mutex threads_mutex_;
  std::thread listener_;
  std::list<Reader> readers_;
};

}  // namespace zelmo::gamepad
