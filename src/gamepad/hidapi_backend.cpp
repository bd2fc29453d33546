/*
 * Implements the HidBackend and HidDevice interfaces on top of hidapi. The backend must be
 * initialised first; it then lists devices as plain copies and opens one by its path, handing the
 * caller an object that owns the handle. Failures come back as text taken from hidapi and
 * converted to UTF-8.
 */
#include "gamepad/hidapi_backend.hpp"

#include <hidapi.h>

#include <cwchar>
#include <mutex>

namespace zelmo::gamepad {

namespace {

// hidapi's texts are wide strings (UTF-32 here); invalid code points become
// U+FFFD.
std::string utf8_of(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) {
    auto c = static_cast<std::uint32_t>(*text);
    // Surrogates and values past 0x10FFFF have no valid UTF-8 form. The branches below pick the
    // length by size: 0xE9 takes two bytes, 0xC3 0xA9.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string error_of(hid_device* device) {
  std::string text = utf8_of(hid_error(device));
  return text.empty() ? std::string("unknown HID error") : text;
}

// Owns the handle from construction on and closes it exactly once, so it must be given an open,
// non-null handle.
class HidapiDevice final : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* device) : device_(device) {}
  ~HidapiDevice() override { hid_close(device_); }

  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer,
                                               std::chrono::milliseconds timeout) override {
    // hidapi answers 0 when the timeout passes without a report, so 0 is a normal result here and
    // only a negative count is an error.
    int got = hid_read_timeout(device_, buffer.data(), buffer.size(), static_cast<int>(timeout.count()));
    if (got < 0) return std::unexpected(error_of(device_));
    return static_cast<std::size_t>(got);
  }

 private:
  hid_device* device_;
};

class HidapiBackend final : public HidBackend {
 public:
  ~HidapiBackend() override {
    // Skipped when init failed or was not called, so that hid_exit pairs with a successful
    // hid_init.
    if (initialised_) hid_exit();
  }

  std::expected<void, std::string> init() override {
    if (hid_init() != 0) return std::unexpected(error_of(nullptr));
    initialised_ = true;
    return {};
  }

  std::expected<std::vector<HidDeviceInfo>, std::string> enumerate(std::uint16_t vendor_id) override {
    std::vector<HidDeviceInfo> list;
    // No list at all is how hidapi says that nothing matched.
    hid_device_info* devices = hid_enumerate(vendor_id, 0);
    for (hid_device_info* d = devices; d; d = d->next) {
      HidDeviceInfo info;
      info.path = d->path ? d->path : "";
      info.vendor_id = d->vendor_id;
      info.product_id = d->product_id;
      info.usage_page = d->usage_page;
      info.usage = d->usage;
      info.interface_number = d->interface_number;
      if (d->product_string) info.product = utf8_of(d->product_string);
      list.push_back(std::move(info));
    }
    // The entries and their strings belong to hidapi and die here, which is why the loop copies
    // each field into its own HidDeviceInfo first.
    hid_free_enumeration(devices);
    return list;
  }

  std::expected<std::unique_ptr<HidDevice>, std::string> open(const std::string& path) override {
    hid_device* device = hid_open_path(path.c_str());
    // There is no handle to ask, so the null device fetches hidapi's global error text.
    if (!device) return std::unexpected(error_of(nullptr));
    return std::make_unique<HidapiDevice>(device);
  }

 private:
  bool initialised_ = false;
};

}  // namespace

std::shared_ptr<HidBackend> make_hidapi_backend() { return std::make_shared<HidapiBackend>(); }

}  // namespace zelmo::gamepad
