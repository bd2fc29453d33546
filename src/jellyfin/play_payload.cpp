/*
 * Decodes a play request from JSON text and lays the result out as the object of the play event.
 * Scalar fields are bound straight to the record, while nested ones go through the two Reader
 * specialisations at the end, which share read_passed. That function hands each nested text to a
 * second parser, with a depth allowance reduced by the levels already open. Refusals for depth or
 * bad syntax leave it as exceptions, whereas a list field of the wrong type is refused by a
 * returned error.
 */
#include "jellyfin/play_payload.hpp"

#include "base/json_limits.hpp"

namespace zelmo::jellyfin {

namespace {

using base::json_read::take;
using simdjson::ondemand::json_type;

// The level a container read at `value` would open, the request's own
// object being the first: the text is read inside the one-element array that
// read_json_with wraps it in, which simdjson counts as depth 1.
std::size_t level_of(base::JsonValue& value) { return static_cast<std::size_t>(value.current_depth()) - 1; }

// A nested value as sent. Its text is stepped over by simdjson without
// recursion and then parsed with the levels that remain, so a text nested
// far too deep is refused at the first level past the bound, by a parser
// that keeps its nesting on the heap.
std::expected<nlohmann::json, std::string> read_passed(base::JsonValue& value) {
  // Scalars open no level, so they need no depth count and are converted directly.
  const json_type type = base::json_read::type_of(value);
  if (type != json_type::array && type != json_type::object) return base::json_read::to_json(value);
  // The level is read before the value is consumed, because reading moves simdjson's position in
  // the document.
  const std::size_t level = level_of(value);
  // Apart from refusing early, this keeps the unsigned subtraction below from wrapping: from here
  // on level is at most 127.
  if (level > kMaxPayloadDepth) throw base::NestedTooDeep(base::json_too_deep(kMaxPayloadDepth));
  const std::string_view text =
      type == json_type::array ? take(take(value.get_array()).raw_json()) : take(take(value.get_object()).raw_json());
  // The + 1 counts the value's own container. A list directly in the request opens level 2 and
  // gets 127 - 2 + 1 = 126 levels, that is 2 to 127. The byte limit is the text's own length, so
  // no smaller default applies to a long episode list.
  auto parsed = base::parse_json(text, {.max_bytes = text.size(), .max_depth = kMaxPayloadDepth - level + 1});
  if (parsed) return std::move(*parsed);
  // The second parser counted only the remaining levels. The refusal is raised again with the
  // bound for the whole request, so the message is the same wherever the nesting went too far.
  if (parsed.error().kind == base::JsonRefusal::Kind::too_deep)
    throw base::NestedTooDeep(base::json_too_deep(kMaxPayloadDepth));
  throw base::Malformed(parsed.error().reason);
}

}  // namespace

const base::RecordReader<PlayPayload>& PlayPayload::json_reader() {
  // Built on the first call and shared afterwards; initialisation of a function-local static is
  // thread-safe. The 28 fields stand in the struct's order. The array form of a request carries
  // values without names, so a field added or moved here can change what that form means.
  static const auto reader = base::RecordReader<PlayPayload>("PlayPayload")
                                 .field("url", &PlayPayload::url)
                                 .field("position_ticks", &PlayPayload::position_ticks)
                                 .field("title", &PlayPayload::title)
                                 .field("item_id", &PlayPayload::item_id)
                                 .field("media_source_id", &PlayPayload::media_source_id)
                                 .field("subtitle_stream_id", &PlayPayload::subtitle_stream_id)
                                 .field("audio_stream_id", &PlayPayload::audio_stream_id)
                                 .field("subtitle_url", &PlayPayload::subtitle_url)
                                 .field("subtitle_tracks", &PlayPayload::subtitle_tracks)
                                 .field("poster_url", &PlayPayload::poster_url)
                                 .field("audio_tracks", &PlayPayload::audio_tracks)
                                 .field("chapters", &PlayPayload::chapters)
                                 .field("server_url", &PlayPayload::server_url)
                                 .field("api_key", &PlayPayload::api_key)
                                 .field("series_id", &PlayPayload::series_id)
                                 .field("series_name", &PlayPayload::series_name)
                                 .field("series_provider_ids", &PlayPayload::series_provider_ids)
                                 .field("series_production_year", &PlayPayload::series_production_year)
                                 .field("item_provider_ids", &PlayPayload::item_provider_ids)
                                 .field("item_production_year", &PlayPayload::item_production_year)
                                 .field("episode_index", &PlayPayload::episode_index)
                                 .field("episode_parent_index", &PlayPayload::episode_parent_index)
                                 .field("episode_name", &PlayPayload::episode_name)
                                 .field("episodes", &PlayPayload::episodes)
                                 .field("play_queue", &PlayPayload::play_queue)
                                 .field("user_id", &PlayPayload::user_id)
                                 .field("subtitle_prefs", &PlayPayload::subtitle_prefs)
                                 .field("diags", &PlayPayload::diags);
  return reader;
}

std::expected<PlayPayload, std::string> parse_play_payload_json(std::string_view text) {
  return base::read_json<PlayPayload>(text);
}

namespace {

template <class T>
nlohmann::json or_null(const std::optional<T>& field) {
  // An absent field becomes null instead of dropping its key, so the event has the same keys for
  // each request. A list that was sent empty stays [], distinct from null.
  if (!field) return nullptr;
  // The two wrapper types are unwrapped by hand, as they have no JSON conversion here; the
  // remaining field types convert by themselves.
  if constexpr (std::is_same_v<T, PassedValue>) return field->value;
  else if constexpr (std::is_same_v<T, PassedList>) return nlohmann::json(field->values);
  else return *field;
}

}  // namespace

nlohmann::json play_event_object(const PlayPayload& p) {
  // nlohmann makes an object of this list because each entry is a pair that starts with a string;
  // one entry of another shape would turn the whole into an array. The start position and diags
  // are not passed on, and play_queue goes out as "queue".
  return {{"url", p.url},
          {"title", p.title.value_or("")},
          {"itemId", or_null(p.item_id)},
          {"mediaSourceId", or_null(p.media_source_id)},
          {"subtitleStreamId", or_null(p.subtitle_stream_id)},
          {"audioStreamId", or_null(p.audio_stream_id)},
          {"subtitleUrl", or_null(p.subtitle_url)},
          {"subtitleTracks", or_null(p.subtitle_tracks)},
          {"posterUrl", or_null(p.poster_url)},
          {"audioTracks", or_null(p.audio_tracks)},
          {"chapters", or_null(p.chapters)},
          {"serverUrl", or_null(p.server_url)},
          {"apiKey", or_null(p.api_key)},
          {"seriesId", or_null(p.series_id)},
          {"seriesName", or_null(p.series_name)},
          {"seriesProviderIds", or_null(p.series_provider_ids)},
          {"seriesProductionYear", or_null(p.series_production_year)},
          {"itemProviderIds", or_null(p.item_provider_ids)},
          {"itemProductionYear", or_null(p.item_production_year)},
          {"episodeIndex", or_null(p.episode_index)},
          {"episodeParentIndex", or_null(p.episode_parent_index)},
          {"episodeName", or_null(p.episode_name)},
          {"episodes", or_null(p.episodes)},
          {"queue", or_null(p.play_queue)},
          {"userId", or_null(p.user_id)},
          {"subtitlePrefs", or_null(p.subtitle_prefs)}};
}

}  // namespace zelmo::jellyfin

namespace zelmo::base::json_read {

// Accepts any JSON type, so the refusals raised on this path come from the text itself: too deep
// or malformed.
std::expected<jellyfin::PassedValue, std::string> Reader<jellyfin::PassedValue>::read(JsonValue& v) {
  auto value = ZELMO_TRY(jellyfin::read_passed(v));
  return jellyfin::PassedValue{std::move(value)};
}

std::expected<jellyfin::PassedList, std::string> Reader<jellyfin::PassedList>::read(JsonValue& v) {
  // The type is tested before reading because read_passed takes any value. Without the test, an
  // object or a number would reach the conversion to a vector below, where nlohmann throws its own
  // type error.
  if (type_of(v) != simdjson::ondemand::json_type::array) return std::unexpected(invalid_type(v, expected));
  auto value = ZELMO_TRY(jellyfin::read_passed(v));
  return jellyfin::PassedList{value.get<std::vector<nlohmann::json>>()};
}

}  // namespace zelmo::base::json_read
