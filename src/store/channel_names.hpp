#pragma once
// A channel's names as the user sees them, read from the library: what a
// recording is named after and what a tracked show's channel shows.

#include <optional>
#include <string>

#include "store/dvr_database.hpp"

namespace zelmo::store {

struct ChannelNames {
  std::string stream_id;
  std::string name;
  std::optional<std::string> alias;
  // The alias when the user gave a non-empty one, else the name.
  const std::string& display_name() const { return alias && !alias->empty() ? *alias : name; }
};

// None when no channel has the id. A stored id or name that is not text, or
// an alias that is neither text nor NULL, fails with "Invalid column type
// {type} at index: {i}, name: {column}".
DbResult<std::optional<ChannelNames>> get_channel_names(const DvrDatabase& database, const std::string& stream_id);

}  // namespace zelmo::store
