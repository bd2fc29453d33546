/*
 * Finds Sony pads on the HID bus and turns their input reports into button, stick and status
 * events. One listener thread scans at intervals and gives each pad it opens a reader thread,
 * which feeds a HidPadReader. Clearing `running_` ends these threads. `open_hid_paths_` keeps a
 * pad from being opened twice: scan adds the path, and the reader removes it on a read error so
 * that a later scan can reopen the pad. The threads use the listener through `this`, so its
 * destructor joins them.
 */
#include "gamepad/raw_hid_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <system_error>

#include "base/log.hpp"
#include "gamepad/gamepad_listener.hpp"

namespace zelmo::gamepad {

namespace {

// Keep this at 64 or more: decode_hid_report knows the full DualSense report by its 62 or more
// bytes after the id, and the id and a leading 0xA1 need two more. Cut shorter, it would be
// decoded with the short layout.
constexpr std::size_t kReportBufferSize = 78;

std::string hex4(std::uint16_t value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%04x", static_cast<unsigned>(value));
  return text.data();
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::string float_text(float value) {
  std::array<char, 32> buffer{};
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  return std::string(buffer.data(), end);
}

// Takes a copy because it sorts. The list must not be empty, which calibrate checks. An even count
// averages the middle two: 126, 128, 129, 131 gives 128.5.
float median(std::vector<std::uint8_t> values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (static_cast<float>(values[middle - 1]) + static_cast<float>(values[middle])) / 2.0F;
}

}  // namespace

std::string hid_label(const std::string& name, std::uint16_t vendor_id, std::uint16_t product_id) {
  return name + " (HID " + hex4(vendor_id) + ":" + hex4(product_id) + ")";
}

// The path tells two pads of the same model apart, since their vendor and product ids are equal.
std::string hid_uuid(std::uint16_t vendor_id, std::uint16_t product_id, const std::string& path) {
  return "hid-" + hex4(vendor_id) + ":" + hex4(product_id) + ":" + path;
}

// ---- one pad's reports -----------------------------------------------------------------

HidPadReader::HidPadReader(HidKind kind, std::uint64_t id, std::string label, commands::EventHub& events,
                           Clock::time_point started)
    : kind_(kind), id_(id), label_(std::move(label)), events_(events), started_(started), last_stick_(started) {}

// Collects stick bytes until there are enough samples or the time since `started_` is up. The
// report that finds a limit reached is not sampled but closes the calibration. Until then
// on_report works with the initial centres. The median keeps a few stray readings from shifting
// the result.
void HidPadReader::calibrate(const HidReport& report, Clock::time_point now) {
  if (samples_[0].size() < kCalibrationSamples && now - started_ <= kCalibrationTime) {
    samples_[0].push_back(report.lx);
    samples_[1].push_back(report.ly);
    samples_[2].push_back(report.rx);
    samples_[3].push_back(report.ry);
    return;
  }
  calibrated_ = true;
  // If the first report comes after the time limit, there are no samples and the initial centres
  // stay.
  if (samples_[0].empty()) return;
  for (std::size_t i = 0; i < centres_.size(); ++i) centres_[i] = median(samples_[i]);
  base::log_info("[raw-hid] " + label_ + " stick center calibrated: L=(" + float_text(centres_[0]) + "," +
                 float_text(centres_[1]) + ") R=(" + float_text(centres_[2]) + "," + float_text(centres_[3]) + ") (" +
                 std::to_string(samples_[0].size()) + " samples)");
  samples_ = {};
}

bool HidPadReader::on_report(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  auto report = decode_hid_report(kind_, bytes);
  if (!report) {
    if (hid_debug_on())
      base::log_warn("[raw-hid-debug] " + label_ + " UNPARSED report " + std::to_string(bytes.size()) +
                     "B: " + hex_bytes(bytes));
    return false;
  }
  if (!calibrated_) calibrate(*report, now);
  // The clamp matters when the centre is off 128: with centre 120, a byte of 255 gives 135 / 128,
  // which is cut to 1.
  auto axis = [](float value) { return std::clamp(value / 128.0F, -1.0F, 1.0F); };
  // Both y terms subtract the other way round, because left_stick_direction takes positive y as
  // up: byte 0 with centre 128 gives 1.
  std::array<float, 4> sticks{axis(static_cast<float>(report->lx) - centres_[0]),
                              axis(centres_[1] - static_cast<float>(report->ly)),
                              axis(static_cast<float>(report->rx) - centres_[2]),
                              axis(centres_[3] - static_cast<float>(report->ry))};
  const bool debug = hid_debug_on();
  if (debug) {
    bool moved = false;
    for (std::size_t i = 0; i < sticks.size(); ++i) moved = moved || std::fabs(sticks[i] - previous_sticks_[i]) > 0.01F;
    if (moved || report->buttons != previous_mask_) {
      std::array<char, 16> mask{};
      std::snprintf(mask.data(), mask.size(), "%08x", static_cast<unsigned>(report->buttons));
      base::log_info("[raw-hid-debug] " + label_ + " state: raw=(" + std::to_string(report->lx) + "," +
                     std::to_string(report->ly) + "," + std::to_string(report->rx) + "," + std::to_string(report->ry) +
                     ") L=(" + three_decimals(sticks[0]) + "," + three_decimals(sticks[1]) + ") R=(" +
                     three_decimals(sticks[2]) + "," + three_decimals(sticks[3]) + ") buttons=" + mask.data());
    }
  }

  // Only bits that differ from the last decoded report are sent, so a held button stays quiet.
  // Going from 0x1 to 0x2 gives 0x3: bit 0 is released, bit 1 pressed.
  std::uint32_t changed = report->buttons ^ previous_mask_;
  for (std::size_t bit = 0; bit < kHidButtonTable.size(); ++bit) {
    if ((changed & (1U << bit)) == 0) continue;
    bool pressed = (report->buttons & (1U << bit)) != 0;
    const auto& row = kHidButtonTable[bit];
    if (debug)
      base::log_info("[raw-hid-debug] " + label_ + " emit " + std::string(row.action) + " (" + std::string(row.button) +
                     ") pressed=" + (pressed ? "true" : "false") + " id=" + std::to_string(id_));
    emit_gamepad_button(events_, {std::string(row.action), std::string(row.button), pressed, id_, label_});
  }
  previous_mask_ = report->buttons;

  // Must run for each decoded report, even with the stick at rest, since an empty direction is
  // what resets the repeat.
  if (auto direction = left_stick_.update(left_stick_direction(sticks[0], sticks[1]), now)) {
    if (debug)
      base::log_info("[raw-hid-debug] " + label_ + " emit " + std::string(*direction) +
                     " (LeftStick) pressed=true id=" + std::to_string(id_));
    emit_gamepad_button(events_, {std::string(*direction), "LeftStick", true, id_, label_});
  }
  // Tests the length, not each axis: (0.09, 0.09) is about 0.127 long and passes, though neither
  // value exceeds 0.12.
  if (std::hypot(sticks[2], sticks[3]) > kRightStickDeadzone) {
    if (debug)
      base::log_info("[raw-hid-debug] " + label_ + " emit right_stick_scroll x=" + three_decimals(sticks[2]) +
                     " y=" + three_decimals(sticks[3]) + " id=" + std::to_string(id_));
    emit_gamepad_stick(events_, sticks[2], sticks[3], id_, label_, last_stick_, now);
  }
  previous_sticks_ = sticks;
  return true;
}

// ---- the listener and its readers ------------------------------------------------------

RawHidListener::RawHidListener(std::shared_ptr<HidBackend> backend, std::shared_ptr<GamepadTable> table,
                               commands::EventHub& events, RawHidOptions options)
    : backend_(std::move(backend)), table_(std::move(table)), events_(events), options_(options) {}

RawHidListener::~RawHidListener() { join(); }

std::expected<void, std::string> RawHidListener::spawn_raw_hid_thread() {
  if (running_.exchange(true)) return {};
  std::thread previous;
  {
    std::lock_guard lock(threads_mutex_);
    previous = std::move(listener_);
  }
  if (previous.joinable()) previous.join();
  try {
    std::lock_guard lock(threads_mutex_);
    listener_ = std::thread([this] { listen(); });
  } catch (const std::system_error&) {
    running_ = false;
    return std::unexpected(std::string("failed to spawn zelmo-hid-gamepad thread"));
  }
  return {};
}

void RawHidListener::stop_raw_hid_listener() {
  running_ = false;
  {
    std::lock_guard lock(paths_mutex_);
    open_hid_paths_.clear();
  }
  // The listener holds this mutex from testing `running_` until it sleeps. Locking after the flag
  // is cleared keeps the notify out of that gap, where it would be lost and the listener would
  // sleep for a full interval.
  std::lock_guard lock(wait_mutex_);
  wake_.notify_all();
}

// The listener is joined first, because it adds readers and could otherwise add one after the list
// was taken. Threads are moved out under `threads_mutex_` but joined without it, since the
// listener locks it in start_reader and would deadlock. Readers may need one read timeout to
// notice the stop.
void RawHidListener::join() {
  stop_raw_hid_listener();
  std::thread listener;
  {
    std::lock_guard lock(threads_mutex_);
    listener = std::move(listener_);
  }
  if (listener.joinable()) listener.join();
  std::list<Reader> readers;
  {
    std::lock_guard lock(threads_mutex_);
    readers.swap(readers_);
  }
  for (auto& reader : readers)
    if (reader.thread.joinable()) reader.thread.join();
}

void RawHidListener::wait_for_next_scan() {
  std::unique_lock lock(wait_mutex_);
  wake_.wait_for(lock, options_.scan_interval, [this] { return !running_.load(); });
}

void RawHidListener::listen() {
  name_this_thread("zelmo-hid-gamepad");
  if (auto ready = backend_->init(); !ready) {
    base::log_warn("[raw-hid] Failed to init HID API: " + ready.error());
    running_ = false;
    return;
  }
  // Logged once before the first scan and without scan's usage filter, so collections that are not
  // opened show up too.
  if (hid_debug_on()) {
    auto devices = backend_->enumerate(kSonyVendorId);
    std::size_t sony = 0;
    for (const auto& d : devices ? *devices : std::vector<HidDeviceInfo>{}) {
      if (d.vendor_id != kSonyVendorId) continue;
      ++sony;
      std::array<char, 8> page{}, usage{};
      std::snprintf(page.data(), page.size(), "%02x", static_cast<unsigned>(d.usage_page));
      std::snprintf(usage.data(), usage.size(), "%02x", static_cast<unsigned>(d.usage));
      base::log_info("[raw-hid-debug] scan: Sony vid=" + hex4(d.vendor_id) + " pid=" + hex4(d.product_id) +
                     " usage_page=" + page.data() + " usage=" + usage.data() +
                     " interface=" + std::to_string(d.interface_number) + " path=" + d.path);
    }
    if (sony == 0) base::log_info("[raw-hid-debug] scan: no Sony HID devices found");
  }
  // Each opened pad takes the next id, and none is reused while this loop runs, so a replugged pad
  // gets a new one.
  std::uint64_t next_id = 100;
  while (running_.load()) {
    scan(next_id);
    wait_for_next_scan();
  }
  base::log_info("[raw-hid] Listener stopped.");
}

void RawHidListener::scan(std::uint64_t& next_id) {
  auto devices = backend_->enumerate(kSonyVendorId);
  if (!devices) {
    base::log_warn("[raw-hid] Failed to refresh device list: " + devices.error());
    return;
  }
  for (const auto& device : *devices) {
    if (!running_.load()) return;
    auto kind = hid_kind_of(device.vendor_id, device.product_id);
    if (!kind || device.usage_page != kGamepadUsagePage || device.usage != kGamepadUsage) continue;
    {
      std::lock_guard lock(paths_mutex_);
      if (open_hid_paths_.contains(device.path)) continue;
    }
    std::string label = hid_label(device.product.value_or("HID Gamepad"), device.vendor_id, device.product_id);
    auto opened = backend_->open(device.path);
    if (!opened) {
      // Said once per device and reason: a pad the user may not open (no
      // udev rule) would otherwise fill the log every five seconds.
      auto [it, added] = open_failures_.try_emplace(device.path, opened.error());
      if (added || it->second != opened.error()) {
        it->second = opened.error();
        base::log_warn("[raw-hid] Failed to open " + label + ": " + opened.error());
      }
      continue;
    }
    open_failures_.erase(device.path);
    base::log_info("[raw-hid] Opened " + label + " (vid=" + hex4(device.vendor_id) + " pid=" + hex4(device.product_id) +
                   ")");
    {
      // Path and table entry go in before the reader starts. A reader that failed at once would
      // otherwise erase them too early, leaving a path that later scans skip and a listed pad that
      // nobody reads.
      std::lock_guard lock(paths_mutex_);
      open_hid_paths_.insert(device.path);
    }
    table_->register_gamepad({label, hid_uuid(device.vendor_id, device.product_id, device.path), next_id, true});
    emit_gamepad_status(events_, *table_);
    start_reader(std::move(*opened), device, *kind, std::move(label), next_id);
    ++next_id;
  }
  // Forgets failures of devices that are gone, so a pad plugged in again at the same path is
  // reported again.
  std::erase_if(open_failures_, [&](const auto& failure) {
    return std::none_of(devices->begin(), devices->end(), [&](const auto& d) { return d.path == failure.first; });
  });
}

void RawHidListener::start_reader(std::unique_ptr<HidDevice> device, const HidDeviceInfo& info, HidKind kind,
                                  std::string label, std::uint64_t id) {
  std::lock_guard lock(threads_mutex_);
  // Readers of unplugged pads are done; let their threads go.
  for (auto it = readers_.begin(); it != readers_.end();) {
    // `finished` is set as the thread's last step, so this join does not wait on a read.
    if (it->finished->load()) {
      it->thread.join();
      it = readers_.erase(it);
    } else {
      ++it;
    }
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  try {
    // The thread owns the device and closes it before setting `finished`. `label` is copied
    // because the catch block still logs it. If the thread cannot start, destroying the lambda
    // closes the device.
    std::thread thread([this, device = std::move(device), path = info.path, kind, label, id, finished]() mutable {
      name_this_thread("zelmo-hid-reader-" + std::to_string(id));
      read_pad(*device, std::move(path), kind, std::move(label), id);
      device.reset();
      *finished = true;
    });
    readers_.push_back({std::move(thread), finished});
  } catch (const std::system_error&) {
    // Without its reader the pad would be listed but never heard: take it
    // back, so that the next pass tries again.
    base::log_error("[raw-hid] failed to spawn HID reader thread for " + label);
    {
      // `threads_mutex_` is already held, so the order is threads, then paths. Code nesting them
      // the other way round could deadlock.
      std::lock_guard paths(paths_mutex_);
      open_hid_paths_.erase(info.path);
    }
    table_->forget_gamepad(id);
    emit_gamepad_status(events_, *table_);
  }
}

void RawHidListener::read_pad(HidDevice& device, std::string path, HidKind kind, std::string label, std::uint64_t id) {
  HidPadReader pad(kind, id, label, events_, Clock::now());
  std::array<std::uint8_t, kReportBufferSize> buffer{};
  bool first = true;
  while (running_.load()) {
    auto got = device.read(buffer, options_.read_timeout);
    // An unplugged pad shows up as a read error. The pad leaves the table before the status event,
    // so the event already lists it as gone.
    if (!got) {
      base::log_warn("[raw-hid] " + label + " read error/disconnect: " + got.error());
      {
        std::lock_guard lock(paths_mutex_);
        open_hid_paths_.erase(path);
      }
      table_->forget_gamepad(id);
      emit_gamepad_status(events_, *table_);
      base::log_info("[raw-hid] " + label + " closed");
      return;
    }
    // The timeout passed without a report. Going round again tests `running_`, which is how the
    // reader of a silent pad gets to stop.
    if (*got == 0) continue;
    std::span<const std::uint8_t> bytes(buffer.data(), std::min(*got, buffer.size()));
    if (hid_debug_on())
      base::log_info("[raw-hid-debug] " + label + " report " + std::to_string(bytes.size()) + "B: " + hex_bytes(bytes));
    if (first) {
      base::log_info("[raw-hid] " + label + " first report: " + std::to_string(bytes.size()) +
                     " bytes: " + hex_bytes(bytes));
      first = false;
    }
    pad.on_report(bytes, Clock::now());
  }
}

}  // namespace zelmo::gamepad
