#pragma once
// The embedded Jellyfin client's state: which embedded view is open and what
// waits to be done once it is.

#include <mutex>
#include <optional>
#include <string>

namespace zelmo::jellyfin {

struct JellyfinEmbedState {
  std::mutex mutex;
  bool open = false;
  std::optional<std::string> pending_navigation;
};

}  // namespace zelmo::jellyfin
