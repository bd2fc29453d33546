#pragma once
// The records of the show-information service (TVmaze) and of the
// show-tracking results built from them, each described once: the strict
// reader of the service's answers and the writer of the interface's JSON come
// from the same field list.
//
// Reading is strict, since a record half understood would be stored as if it
// were whole: a field of non-optional type must be there and not null, an
// optional one is empty when missing or null and otherwise of its type;
// integers are signed 64-bit and never come from a fraction or an exponent;
// texts are JSON strings only; a key given twice fails; unknown keys are
// skipped. Every record is also read in its array form (its values in field
// order, exactly as many). One failure anywhere fails the whole answer.
//
// The service spells four keys in camelCase (`webChannel`, `officialSite`,
// `averageRuntime`, `dvdCountry`); both spellings are read, the service's
// winning, and the interface always gets snake_case.
//
// Writing: compact JSON, keys in field order, every key present, an empty
// optional and a float that is not finite as null.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_read.hpp"
#include "store/record_description.hpp"

namespace zelmo::shows {

using store::describe;
using store::field;

// ---- the show inside a search hit ----

struct TvMazeNetwork {
  std::string name;

  static constexpr auto record_description() {
    using R = TvMazeNetwork;
    return describe<R>("TvMazeNetwork", nullptr, field<&R::name>("name")).refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeNetwork>& json_reader() { return store::record_reader<TvMazeNetwork>(); }
  bool operator==(const TvMazeNetwork&) const = default;
};

struct TvMazeImage {
  std::optional<std::string> medium;
  std::optional<std::string> original;

  static constexpr auto record_description() {
    using R = TvMazeImage;
    return describe<R>("TvMazeImage", nullptr, field<&R::medium>("medium"), field<&R::original>("original"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeImage>& json_reader() { return store::record_reader<TvMazeImage>(); }
  bool operator==(const TvMazeImage&) const = default;
};

struct TvMazeShow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> status;
  std::optional<TvMazeNetwork> network;
  std::optional<TvMazeImage> image;
  std::optional<std::string> summary;  // HTML as the service sends it

  static constexpr auto record_description() {
    using R = TvMazeShow;
    return describe<R>("TvMazeShow", nullptr, field<&R::id>("id"), field<&R::name>("name"),
                       field<&R::status>("status"), field<&R::network>("network"), field<&R::image>("image"),
                       field<&R::summary>("summary"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeShow>& json_reader() { return store::record_reader<TvMazeShow>(); }
  bool operator==(const TvMazeShow&) const = default;
};

// One hit of a show search.
struct TvMazeShowResult {
  double score = 0;
  TvMazeShow show;

  static constexpr auto record_description() {
    using R = TvMazeShowResult;
    return describe<R>("TvMazeShowResult", nullptr, field<&R::score>("score"), field<&R::show>("show"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeShowResult>& json_reader() {
    return store::record_reader<TvMazeShowResult>();
  }
  bool operator==(const TvMazeShowResult&) const = default;
};

// ---- show details and their nested records (every field optional) ----

struct TvMazeSchedule {
  std::optional<std::string> time;  // the air time
  std::optional<std::vector<std::string>> days;

  static constexpr auto record_description() {
    using R = TvMazeSchedule;
    return describe<R>("TvMazeSchedule", nullptr, field<&R::time>("time"), field<&R::days>("days"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeSchedule>& json_reader() {
    return store::record_reader<TvMazeSchedule>();
  }
  bool operator==(const TvMazeSchedule&) const = default;
};

struct TvMazeRating {
  std::optional<double> average;

  static constexpr auto record_description() {
    using R = TvMazeRating;
    return describe<R>("TvMazeRating", nullptr, field<&R::average>("average")).refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeRating>& json_reader() { return store::record_reader<TvMazeRating>(); }
  bool operator==(const TvMazeRating&) const = default;
};

struct TvMazeCountry {
  std::optional<std::string> name;
  std::optional<std::string> code;
  std::optional<std::string> timezone;

  static constexpr auto record_description() {
    using R = TvMazeCountry;
    return describe<R>("TvMazeCountry", nullptr, field<&R::name>("name"), field<&R::code>("code"),
                       field<&R::timezone>("timezone"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeCountry>& json_reader() { return store::record_reader<TvMazeCountry>(); }
  bool operator==(const TvMazeCountry&) const = default;
};

struct TvMazeNetworkDetails {
  std::optional<std::int64_t> id;
  std::optional<std::string> name;
  std::optional<TvMazeCountry> country;
  std::optional<std::string> official_site;

  static constexpr auto record_description() {
    using R = TvMazeNetworkDetails;
    return describe<R>("TvMazeNetworkDetails", nullptr, field<&R::id>("id"), field<&R::name>("name"),
                       field<&R::country>("country"),
                       field<&R::official_site>("official_site").preferring_key("officialSite"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeNetworkDetails>& json_reader() {
    return store::record_reader<TvMazeNetworkDetails>();
  }
  bool operator==(const TvMazeNetworkDetails&) const = default;
};

// The same fields as a network, as a record of its own.
struct TvMazeWebChannel {
  std::optional<std::int64_t> id;
  std::optional<std::string> name;
  std::optional<TvMazeCountry> country;
  std::optional<std::string> official_site;

  static constexpr auto record_description() {
    using R = TvMazeWebChannel;
    return describe<R>("TvMazeWebChannel", nullptr, field<&R::id>("id"), field<&R::name>("name"),
                       field<&R::country>("country"),
                       field<&R::official_site>("official_site").preferring_key("officialSite"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeWebChannel>& json_reader() {
    return store::record_reader<TvMazeWebChannel>();
  }
  bool operator==(const TvMazeWebChannel&) const = default;
};

struct TvMazeExternals {
  std::optional<std::int64_t> tvrage;
  std::optional<std::int64_t> thetvdb;
  std::optional<std::string> imdb;  // the IMDb title id

  static constexpr auto record_description() {
    using R = TvMazeExternals;
    return describe<R>("TvMazeExternals", nullptr, field<&R::tvrage>("tvrage"), field<&R::thetvdb>("thetvdb"),
                       field<&R::imdb>("imdb"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeExternals>& json_reader() {
    return store::record_reader<TvMazeExternals>();
  }
  bool operator==(const TvMazeExternals&) const = default;
};

struct TvMazeLink {
  std::optional<std::string> href;

  static constexpr auto record_description() {
    using R = TvMazeLink;
    return describe<R>("TvMazeLink", nullptr, field<&R::href>("href")).refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeLink>& json_reader() { return store::record_reader<TvMazeLink>(); }
  bool operator==(const TvMazeLink&) const = default;
};

struct TvMazeLinks {
  std::optional<TvMazeLink> self;
  std::optional<TvMazeLink> previousepisode;
  std::optional<TvMazeLink> nextepisode;

  static constexpr auto record_description() {
    using R = TvMazeLinks;
    return describe<R>("TvMazeLinks", nullptr, field<&R::self>("self"),
                       field<&R::previousepisode>("previousepisode"), field<&R::nextepisode>("nextepisode"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeLinks>& json_reader() { return store::record_reader<TvMazeLinks>(); }
  bool operator==(const TvMazeLinks&) const = default;
};

// A list of texts: null and a missing key give none (written as []); a
// null element fails.
std::expected<std::vector<std::string>, std::string> read_text_list(base::JsonValue& value);
// The DVD country: a text, or the service's own form, a country record, of
// which the name is kept (a country record under this key is what the
// service sends, and must not fail the whole show).
std::expected<std::optional<std::string>, std::string> read_dvd_country(base::JsonValue& value);

// The answer to a show-details request.
struct TvMazeShowDetails {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> url;
  std::optional<std::string> type;
  std::optional<std::string> language;
  std::vector<std::string> genres;
  std::optional<std::string> status;
  std::optional<std::int64_t> runtime;  // minutes
  std::optional<std::int64_t> average_runtime;
  std::optional<std::string> premiered;  // a date
  std::optional<std::string> ended;
  std::optional<std::string> official_site;
  std::optional<TvMazeSchedule> schedule;
  std::optional<TvMazeRating> rating;
  std::optional<std::int64_t> weight;
  std::optional<TvMazeNetworkDetails> network;
  std::optional<TvMazeWebChannel> web_channel;
  std::optional<std::string> dvd_country;
  std::optional<TvMazeExternals> externals;
  std::optional<TvMazeImage> image;
  std::optional<std::string> summary;  // HTML
  std::optional<std::int64_t> updated;
  std::optional<TvMazeLinks> links;

  static constexpr auto record_description() {
    using R = TvMazeShowDetails;
    return describe<R>("TvMazeShowDetails", nullptr, field<&R::id>("id"), field<&R::name>("name"),
                       field<&R::url>("url"), field<&R::type>("type"), field<&R::language>("language"),
                       field<&R::genres, read_text_list>("genres").may_be_absent(), field<&R::status>("status"),
                       field<&R::runtime>("runtime"),
                       field<&R::average_runtime>("average_runtime").preferring_key("averageRuntime"),
                       field<&R::premiered>("premiered"), field<&R::ended>("ended"),
                       field<&R::official_site>("official_site").preferring_key("officialSite"),
                       field<&R::schedule>("schedule"), field<&R::rating>("rating"), field<&R::weight>("weight"),
                       field<&R::network>("network"),
                       field<&R::web_channel>("web_channel").preferring_key("webChannel"),
                       field<&R::dvd_country, read_dvd_country>("dvd_country").preferring_key("dvdCountry"),
                       field<&R::externals>("externals"), field<&R::image>("image"), field<&R::summary>("summary"),
                       field<&R::updated>("updated"), field<&R::links>("_links"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeShowDetails>& json_reader() {
    return store::record_reader<TvMazeShowDetails>();
  }
  bool operator==(const TvMazeShowDetails&) const = default;
};

// One element of an episode list.
struct TvMazeEpisode {
  std::int64_t id = 0;  // the service's episode id
  std::optional<std::string> name;
  std::optional<std::int64_t> season;
  std::optional<std::int64_t> number;   // within the season
  std::optional<std::string> airdate;   // YYYY-MM-DD, the network's local date
  std::optional<std::string> airtime;   // HH:MM, the network's local time
  std::optional<std::int64_t> runtime;  // minutes
  std::optional<std::string> summary;   // HTML
  std::optional<std::string> airstamp;  // ISO-8601 instant with offset

  static constexpr auto record_description() {
    using R = TvMazeEpisode;
    return describe<R>("TvMazeEpisode", nullptr, field<&R::id>("id"), field<&R::name>("name"),
                       field<&R::season>("season"), field<&R::number>("number"), field<&R::airdate>("airdate"),
                       field<&R::airtime>("airtime"), field<&R::runtime>("runtime"), field<&R::summary>("summary"),
                       field<&R::airstamp>("airstamp"))
        .refusing_repeated_keys();
  }
  static const store::BulkRecordReader<TvMazeEpisode>& json_reader() { return store::record_reader<TvMazeEpisode>(); }
  bool operator==(const TvMazeEpisode&) const = default;
};

// ---- results that only travel to the interface ----

// An upcoming episode of a tracked show for the interface's watchlist.
struct WatchlistEpisode {
  std::int64_t tvmaze_id = 0;
  std::int64_t episode_id = 0;
  std::string show_name;
  std::optional<std::string> episode_name;
  std::optional<std::int64_t> season;
  std::optional<std::int64_t> episode;
  std::optional<std::string> airdate;
  std::optional<std::string> airtime;
  std::optional<std::string> airstamp;
  std::optional<std::int64_t> runtime;
  std::optional<std::string> channel_id;  // stream_id of the linked channel
  bool reminder_enabled = true;
  std::int32_t reminder_minutes = 5;
  bool autoswitch_enabled = false;
  std::int32_t autoswitch_seconds = 30;

  static constexpr auto record_description() {
    using R = WatchlistEpisode;
    return describe<R>("WatchlistEpisode", nullptr, field<&R::tvmaze_id>("tvmaze_id"),
                       field<&R::episode_id>("episode_id"), field<&R::show_name>("show_name"),
                       field<&R::episode_name>("episode_name"), field<&R::season>("season"),
                       field<&R::episode>("episode"), field<&R::airdate>("airdate"), field<&R::airtime>("airtime"),
                       field<&R::airstamp>("airstamp"), field<&R::runtime>("runtime"),
                       field<&R::channel_id>("channel_id"), field<&R::reminder_enabled>("reminder_enabled"),
                       field<&R::reminder_minutes>("reminder_minutes"),
                       field<&R::autoswitch_enabled>("autoswitch_enabled"),
                       field<&R::autoswitch_seconds>("autoswitch_seconds"));
  }
  bool operator==(const WatchlistEpisode&) const = default;
};

struct TvMazeSyncResult {
  std::uint32_t synced_count = 0;
  std::uint32_t watchlist_added_count = 0;
  std::vector<WatchlistEpisode> episodes_to_add;

  static constexpr auto record_description() {
    using R = TvMazeSyncResult;
    return describe<R>("TvMazeSyncResult", nullptr, field<&R::synced_count>("synced_count"),
                       field<&R::watchlist_added_count>("watchlist_added_count"),
                       field<&R::episodes_to_add>("episodes_to_add"));
  }
  bool operator==(const TvMazeSyncResult&) const = default;
};

struct ShowDetailsWithEpisodes {
  TvMazeShowDetails details;
  std::vector<TvMazeEpisode> episodes;  // in the service's order

  static constexpr auto record_description() {
    using R = ShowDetailsWithEpisodes;
    return describe<R>("ShowDetailsWithEpisodes", nullptr, field<&R::details>("details"),
                       field<&R::episodes>("episodes"));
  }
  bool operator==(const ShowDetailsWithEpisodes&) const = default;
};

// ---- reading the service's answers ----
// Each takes the whole body; after the one JSON value only white space may
// follow. The error is the reader's reason.

// A JSON array of search hits, in the answer's order.
std::expected<std::vector<TvMazeShowResult>, std::string> parse_tvmaze_search_json(std::string_view body);
// One show (an object, or its array form).
std::expected<TvMazeShowDetails, std::string> parse_tvmaze_show_details_json(std::string_view body);
// A JSON array of episodes.
std::expected<std::vector<TvMazeEpisode>, std::string> decode_tvmaze_episode_list(std::string_view body);

// ---- writing results for the interface ----

std::string search_results_json(const std::vector<TvMazeShowResult>& results);
std::string show_details_json(const ShowDetailsWithEpisodes& details);
std::string sync_result_json(const TvMazeSyncResult& result);
std::string watchlist_episodes_json(const std::vector<WatchlistEpisode>& episodes);

}  // namespace zelmo::shows
