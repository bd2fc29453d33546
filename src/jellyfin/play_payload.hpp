#pragma once
// The play request the embedded Jellyfin client hands to the desktop when the
// user presses Play there: the stream URL for our player and the item's
// context (titles, tracks, chapters, episodes, queue), decoded from the JSON
// text the page sends over its title, and the object of the event
// `jellyfin:play` built from it. The desktop reads none of the nested values:
// they pass to the interface as sent. Pure functions; any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_read.hpp"

namespace zelmo::jellyfin {

// How deep the nested values may go, counting the request's own object.
inline constexpr std::size_t kMaxPayloadDepth = 127;

// A nested value the desktop only passes on (any JSON value), and a list of
// them; read with the depth above instead of the reader's usual one.
struct PassedValue {
  nlohmann::json value;
};
struct PassedList {
  std::vector<nlohmann::json> values;
};

struct PlayPayload {
  std::string url;
  std::optional<std::uint64_t> position_ticks;
  std::optional<std::string> title;
  std::optional<std::string> item_id;
  std::optional<std::string> media_source_id;
  std::optional<std::int64_t> subtitle_stream_id;
  std::optional<std::int64_t> audio_stream_id;
  std::optional<std::string> subtitle_url;
  std::optional<PassedList> subtitle_tracks;
  std::optional<std::string> poster_url;
  std::optional<PassedList> audio_tracks;
  std::optional<PassedList> chapters;
  std::optional<std::string> server_url;
  std::optional<std::string> api_key;
  std::optional<std::string> series_id;
  std::optional<std::string> series_name;
  std::optional<PassedValue> series_provider_ids;
  std::optional<std::int64_t> series_production_year;
  std::optional<PassedValue> item_provider_ids;
  std::optional<std::int64_t> item_production_year;
  std::optional<std::int64_t> episode_index;
  std::optional<std::int64_t> episode_parent_index;
  std::optional<std::string> episode_name;
  std::optional<PassedList> episodes;
  std::optional<PassedValue> play_queue;
  std::optional<std::string> user_id;
  std::optional<PassedValue> subtitle_prefs;
  std::optional<PassedList> diags;

  static const base::RecordReader<PlayPayload>& json_reader();
};

// One request from its whole text (the object form or the 28-value array
// form); the reader's reason when it is refused, no partial record.
std::expected<PlayPayload, std::string> parse_play_payload_json(std::string_view text);

// The 26 keys of `jellyfin:play`: null for what is absent, `title` "" then.
nlohmann::json play_event_object(const PlayPayload& payload);

}  // namespace zelmo::jellyfin

namespace zelmo::base::json_read {

template <>
struct Reader<jellyfin::PassedValue> {
  static constexpr std::string_view expected = "any valid JSON value";
  static std::expected<jellyfin::PassedValue, std::string> read(JsonValue& v);
};

template <>
struct Reader<jellyfin::PassedList> {
  static constexpr std::string_view expected = "a sequence";
  static std::expected<jellyfin::PassedList, std::string> read(JsonValue& v);
};

}  // namespace zelmo::base::json_read
