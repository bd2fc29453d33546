/*
 * Turns the service's JSON bodies into records, and result records back into JSON for the
 * interface, both driven by the field lists the records declare. The two readers at the top serve
 * single fields of the show details, whose record description names them for those keys.
 */
#include "shows/tvmaze_records.hpp"

#include "store/record_json.hpp"

namespace zelmo::shows {

using store::to_compact_json;

std::expected<std::vector<std::string>, std::string> read_text_list(base::JsonValue& value) {
  // The field is a plain vector, for which the strict read would refuse a null.
  if (base::json_read::is_null(value)) return std::vector<std::string>{};
  return base::json_read::read<std::vector<std::string>>(value);
}

std::expected<std::optional<std::string>, std::string> read_dvd_country(base::JsonValue& value) {
  // Looking at the type does not consume the value, which the on-demand parser hands out only
  // once, so each path still reads it a single time.
  if (base::json_read::type_of(value) == simdjson::ondemand::json_type::object) {
    auto country = TvMazeCountry::json_reader().read(value);
    if (!country) return std::unexpected(std::move(country.error()));
    // The name is itself optional: a country record without one gives an empty result, not an
    // error.
    return std::move(country->name);
  }
  return base::json_read::read<std::optional<std::string>>(value);
}

std::expected<std::vector<TvMazeShowResult>, std::string> parse_tvmaze_search_json(std::string_view body) {
  return base::read_json<std::vector<TvMazeShowResult>>(body);
}

std::expected<TvMazeShowDetails, std::string> parse_tvmaze_show_details_json(std::string_view body) {
  return base::read_json<TvMazeShowDetails>(body);
}

std::expected<std::vector<TvMazeEpisode>, std::string> decode_tvmaze_episode_list(std::string_view body) {
  return base::read_json<std::vector<TvMazeEpisode>>(body);
}

std::string search_results_json(const std::vector<TvMazeShowResult>& results) { return to_compact_json(results); }

std::string show_details_json(const ShowDetailsWithEpisodes& details) { return to_compact_json(details); }

std::string sync_result_json(const TvMazeSyncResult& result) { return to_compact_json(result); }

std::string watchlist_episodes_json(const std::vector<WatchlistEpisode>& episodes) {
  return to_compact_json(episodes);
}

}  // namespace zelmo::shows
