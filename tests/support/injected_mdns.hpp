#pragma once
// mDNS announcements a test pushes to the Cast discovery in place of a
// network's: a daemon whose browse channel the test holds.

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "cast/cast_discovery.hpp"

namespace zelmo::testing {

// Announcements pushed by the test; counts the daemons and browses made.
struct InjectedMdns {
  std::mutex mutex;
  std::shared_ptr<cast::BrowseChannel> channel;
  int daemons = 0;
  int browses = 0;
  int stops = 0;

  std::shared_ptr<cast::BrowseChannel> current() {
    std::lock_guard lock(mutex);
    return channel;
  }
};

class InjectedDaemon final : public cast::MdnsDaemon {
 public:
  explicit InjectedDaemon(std::shared_ptr<InjectedMdns> mdns) : mdns_(std::move(mdns)) {}
  std::expected<std::shared_ptr<cast::BrowseChannel>, std::string> browse(std::string_view type) override {
    EXPECT_EQ(type, cast::kCastServiceType);
    std::lock_guard lock(mdns_->mutex);
    ++mdns_->browses;
    mdns_->channel = std::make_shared<cast::BrowseChannel>();
    return mdns_->channel;
  }
  std::expected<void, std::string> stop_browse(std::string_view) override {
    std::lock_guard lock(mdns_->mutex);
    ++mdns_->stops;
    if (mdns_->channel) mdns_->channel->push(cast::browse::SearchStopped{});
    return {};
  }

 private:
  std::shared_ptr<InjectedMdns> mdns_;
};

}  // namespace zelmo::testing
