#pragma once
// The records of the bulk-write commands, one per row of a library table,
// with their JSON readers. Field order is the order of the positional form;
// keys are the field names as written here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/record_reader.hpp"

namespace zelmo::store {

// One row of `channels`.
struct BulkChannel {
  std::string stream_id;
  std::string source_id;
  std::optional<std::string> category_ids;  // JSON array text
  std::string name;
  std::optional<std::int32_t> channel_num;
  std::optional<std::int32_t> is_favorite;
  std::optional<std::int32_t> enabled;
  std::optional<std::string> stream_type;
  std::optional<std::string> stream_icon;
  std::optional<std::string> epg_channel_id;
  std::optional<std::string> added;
  std::optional<std::string> custom_sid;
  std::optional<std::int32_t> tv_archive;
  std::optional<std::string> direct_source;
  std::optional<std::string> direct_url;
  std::optional<std::string> xmltv_id;
  std::optional<std::int32_t> series_no;
  std::optional<std::int32_t> live;
  std::optional<std::int32_t> provider_order;
  std::optional<std::int32_t> is_adult;
  std::optional<std::int32_t> tv_archive_duration;
  std::optional<std::string> xtream_stream_id;
  std::optional<std::string> catchup_type;
  std::optional<std::string> catchup_source;
  std::optional<std::int32_t> catchup_days;

  static const BulkRecordReader<BulkChannel>& json_reader();
  bool operator==(const BulkChannel&) const = default;
};

// One row of `categories`.
struct BulkCategory {
  std::string category_id;
  std::string source_id;
  std::string category_name;
  std::optional<std::int32_t> parent_id;
  std::optional<std::int32_t> enabled;
  std::optional<std::int32_t> display_order;
  std::optional<std::int32_t> channel_count;
  std::optional<std::string> filter_words;  // JSON array text
  std::optional<std::string> folder_id;

  static const BulkRecordReader<BulkCategory>& json_reader();
  bool operator==(const BulkCategory&) const = default;
};

// One row of `programs`; start and end are ISO-8601 UTC texts.
struct BulkProgram {
  std::string id;
  std::string stream_id;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> description;
  std::string start;
  std::string end;
  std::string source_id;

  static const BulkRecordReader<BulkProgram>& json_reader();
  bool operator==(const BulkProgram&) const = default;
};

// One row of `channelMetadata` (what a stream probe found).
struct BulkChannelMetadata {
  std::string stream_id;
  std::string source_id;
  std::optional<std::int64_t> resolution_width;
  std::optional<std::int64_t> resolution_height;
  std::optional<double> fps;
  std::optional<std::string> audio_channels;
  std::optional<std::string> quality_label;
  std::optional<std::int64_t> video_bitrate_kbps;
  std::optional<std::int64_t> audio_bitrate_kbps;
  std::optional<std::int64_t> bitrate_kbps;
  std::optional<std::string> last_updated;

  static const BulkRecordReader<BulkChannelMetadata>& json_reader();
  bool operator==(const BulkChannelMetadata&) const = default;
};

// The `sourcesMeta` row of one source; absent fields keep their stored value.
struct SourceMetaUpdate {
  std::string source_id;
  std::optional<std::string> epg_url;
  std::optional<std::string> last_synced;
  std::optional<std::string> vod_last_synced;
  std::optional<std::int32_t> channel_count;
  std::optional<std::int32_t> category_count;
  std::optional<std::int32_t> vod_movie_count;
  std::optional<std::int32_t> vod_series_count;
  std::optional<std::string> expiry_date;
  std::optional<std::string> active_cons;
  std::optional<std::string> max_connections;
  std::optional<std::string> error;
  std::optional<double> epg_timeshift_hours;

  static const BulkRecordReader<SourceMetaUpdate>& json_reader();
  bool operator==(const SourceMetaUpdate&) const = default;
};

// A chunk of rows for any library table, named by the interface.
struct BulkInsertRequest {
  std::string table;
  std::string primary_key;  // key "primaryKey"
  std::vector<std::string> columns;
  std::vector<Json> rows;  // each a JSON array, one value per column
  std::string operation;   // "replace" in any letter case upserts

  static const BulkRecordReader<BulkInsertRequest>& json_reader();
  bool operator==(const BulkInsertRequest&) const = default;
};

// One row of `vodMovies`.
struct BulkMovie {
  std::string stream_id;
  std::string source_id;
  std::optional<std::string> category_ids;
  std::string name;
  std::optional<std::int64_t> tmdb_id;
  std::optional<std::string> imdb_id;
  std::optional<std::string> added;
  std::optional<std::string> backdrop_path;
  std::optional<double> popularity;
  std::optional<std::string> match_attempted;
  std::optional<std::string> container_extension;
  std::optional<std::string> rating;
  std::optional<std::string> director;
  std::optional<std::string> year;
  std::optional<std::string> cast;
  std::optional<std::string> plot;
  std::optional<std::string> genre;
  std::optional<std::int64_t> duration_secs;
  std::optional<std::string> duration;
  std::optional<std::string> stream_icon;
  std::optional<std::string> direct_url;
  std::optional<std::string> release_date;
  std::optional<std::string> title;

  static const BulkRecordReader<BulkMovie>& json_reader();
  bool operator==(const BulkMovie&) const = default;
};

// One row of `vodSeries`; `release_date` fills the column `releaseDate`.
struct BulkSeries {
  std::string series_id;
  std::string source_id;
  std::optional<std::string> category_ids;
  std::string name;
  std::optional<std::int64_t> tmdb_id;
  std::optional<std::string> imdb_id;
  std::optional<std::string> added;
  std::optional<std::string> backdrop_path;
  std::optional<double> popularity;
  std::optional<std::string> match_attempted;
  std::optional<std::string> stalker_category;  // key "_stalker_category"
  std::optional<std::string> cover;
  std::optional<std::string> plot;
  std::optional<std::string> cast;
  std::optional<std::string> director;
  std::optional<std::string> genre;
  std::optional<std::string> release_date;
  std::optional<std::string> rating;
  std::optional<std::string> youtube_trailer;
  std::optional<std::string> episode_run_time;
  std::optional<std::string> title;
  std::optional<std::string> last_modified;
  std::optional<std::string> year;
  std::optional<std::string> stream_type;
  std::optional<std::string> stream_icon;
  std::optional<std::string> direct_url;
  std::optional<double> rating_5based;
  std::optional<std::string> category_id;
  std::optional<std::string> stalker_raw_id;  // key "_stalker_raw_id"

  static const BulkRecordReader<BulkSeries>& json_reader();
  bool operator==(const BulkSeries&) const = default;
};

}  // namespace zelmo::store
