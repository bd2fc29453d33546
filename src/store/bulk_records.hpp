/*
 * Gives the bulk writers plain value types to work on and ties every member to a JSON key, and for
 * table rows to a column, in one compile-time description per type. JSON passes through a type's
 * reader into records, and the writers take vectors of them and consult the same description when
 * a row with that key is already stored. There the marks decide: a user column keeps its stored
 * value, a kept_when_null column yields only to a real value, and an unmarked column takes what
 * the sync sends. BulkInsertRequest differs, since it names its own table and columns and carries
 * its rows as raw JSON.
 */
#pragma once
// The records of the bulk-write commands, one per row of a library table,
// each with its one description (record_description.hpp): the JSON reader,
// the columns, their rules on a resync and the binder come from it. Field
// order is the order of the positional form; keys are the field names as
// written here unless the description says otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/lenient_values.hpp"
#include "store/record_description.hpp"

namespace zelmo::store {

// One row of `channels`.
struct BulkChannel {
  // The conflict key is this id alone, without source_id, so an id has to be unique across all
  // sources. A second source sending the same id would meet the first one's row instead of adding
  // its own.
  std::string stream_id;
  std::string source_id;
  // May be null but not left out: the type is optional, yet the description lacks may_be_missing,
  // because the required name follows it in the positional form.
  std::optional<std::string> category_ids;  // JSON array text
  std::string name;
  std::optional<std::int32_t> channel_num;
  // A number rather than a bool, so that "not sent" (empty) stays distinct from "off" (0).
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
  // Read by the default integer reader, as tv_archive_duration is; the other numbers of this
  // record go through the lenient one.
  std::optional<std::int32_t> provider_order;
  std::optional<std::int32_t> is_adult;
  std::optional<std::int32_t> tv_archive_duration;
  std::optional<std::string> xtream_stream_id;
  std::optional<std::string> catchup_type;
  std::optional<std::string> catchup_source;
  // Position 24, the last of the positional form. A new field belongs after it, here and in the
  // description: put in before channel_num, it would move that field from position 4 to 5 and
  // every later value would land one member too early.
  std::optional<std::int32_t> catchup_days;


  // Positions 0 to 3 must be given; the flags arrive as booleans or numbers.
  // A sync fills the favourite flag with false and the enabled flag with
  // true when it has none, so the stored flags win on a resync; `alias`,
  // `fav_order` and `display_order` are the user's too and no sync names
  // them.
  static constexpr auto record_description() {
    using C = BulkChannel;
    // Has to be constexpr because it is passed to field as a template argument, which must be
    // known at compile time.
    constexpr auto lenient = decode_lenient_integer;
    // The shortest positional row has four values, such as ["s1", "src", null, "News"]; the other
    // 21 fields then stay empty. The three names at the end have no member, so no JSON can fill
    // them, but naming them tells the generic insert to keep those columns too. A new column that
    // the user edits needs either .user() on its field or its name in that list, or a resync may
    // overwrite it.
    return describe<C>(
               "BulkChannel", "channels",
               field<&C::stream_id>("stream_id").conflict_key(),
               field<&C::source_id>("source_id"),
               field<&C::category_ids>("category_ids"),
               field<&C::name>("name"),
               field<&C::channel_num, lenient>("channel_num").may_be_missing(),
               field<&C::is_favorite, lenient>("is_favorite").may_be_missing().user(),
               field<&C::enabled, lenient>("enabled").may_be_missing().user(),
               field<&C::stream_type>("stream_type").may_be_missing(),
               field<&C::stream_icon>("stream_icon").may_be_missing(),
               field<&C::epg_channel_id>("epg_channel_id").may_be_missing(),
               field<&C::added>("added").may_be_missing(),
               field<&C::custom_sid>("custom_sid").may_be_missing(),
               field<&C::tv_archive, lenient>("tv_archive").may_be_missing(),
               field<&C::direct_source>("direct_source").may_be_missing(),
               field<&C::direct_url>("direct_url").may_be_missing(),
               field<&C::xmltv_id>("xmltv_id").may_be_missing(),
               field<&C::series_no, lenient>("series_no").may_be_missing(),
               field<&C::live, lenient>("live").may_be_missing(),
               field<&C::provider_order>("provider_order").may_be_missing(),
               field<&C::is_adult, lenient>("is_adult").may_be_missing(),
               field<&C::tv_archive_duration>("tv_archive_duration").may_be_missing(),
               field<&C::xtream_stream_id>("xtream_stream_id").may_be_missing(),
               field<&C::catchup_type>("catchup_type").may_be_missing(),
               field<&C::catchup_source>("catchup_source").may_be_missing(),
               field<&C::catchup_days, lenient>("catchup_days").may_be_missing())
        .with_user_columns("alias", "fav_order", "display_order");
  }

  // Passes on the reader derived from record_description, so a field added there is read without a
  // change here. It returns a reference, so callers use the reader in place and do not own it.
  static const BulkRecordReader<BulkChannel>& json_reader() { return record_reader<BulkChannel>(); }
  // Compares member by member, and an empty optional differs from a zero or an empty text: two
  // channels alike but for enabled being empty in one and 0 in the other are not equal.
  bool operator==(const BulkChannel&) const = default;
};

// One row of `categories`.
struct BulkCategory {
  // The whole conflict key, as stream_id is for a channel: source_id does not take part in finding
  // the stored row.
  std::string category_id;
  std::string source_id;
  std::string category_name;
  std::optional<std::int32_t> parent_id;
  std::optional<std::int32_t> enabled;
  // The user's own ordering: a value sent by a sync serves a new category but does not move one
  // already stored.
  std::optional<std::int32_t> display_order;
  std::optional<std::int32_t> channel_count;
  std::optional<std::string> filter_words;  // JSON array text
  std::optional<std::string> folder_id;


  // The user's settings of a category win over what a sync sends.
  static constexpr auto record_description() {
    using C = BulkCategory;
    // Four fields carry .user(), and alias joins them by name because it has no member. For
    // example, a category stored with enabled 0 and channel_count 10 that a sync sends with
    // enabled 1 and channel_count 12 ends with enabled 0 and channel_count 12. Taking .user() off
    // a field hands that column to the provider at the next resync.
    return describe<C>("BulkCategory", "categories",
                       field<&C::category_id>("category_id").conflict_key(),
                       field<&C::source_id>("source_id"),
                       field<&C::category_name>("category_name"),
                       field<&C::parent_id>("parent_id").may_be_missing(),
                       field<&C::enabled, decode_lenient_integer>("enabled").may_be_missing().user(),
                       field<&C::display_order>("display_order").may_be_missing().user(),
                       field<&C::channel_count>("channel_count").may_be_missing(),
                       field<&C::filter_words>("filter_words").may_be_missing().user(),
                       field<&C::folder_id>("folder_id").may_be_missing().user())
        .with_user_columns("alias");
  }

  static const BulkRecordReader<BulkCategory>& json_reader() { return record_reader<BulkCategory>(); }
  bool operator==(const BulkCategory&) const = default;
};

// One row of `programs`; start and end are ISO-8601 UTC texts.
struct BulkProgram {
  // Identifies the programme. Within a replace written in parts the first row with a given id
  // stays, so a later duplicate does not change it.
  std::string id;
  std::string stream_id;
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> description;
  // Kept as text, and must be given, like end. Such texts sort in time order only while all rows
  // share one layout, so a writer of this field should not mix forms with and without fraction
  // digits or with different UTC suffixes.
  std::string start;
  std::string end;
  // Stands last here, at position 7, while the other table records have it at position 1. A
  // positional row built after their pattern would put the source into stream_id.
  std::string source_id;


  // Subtitle and description may be left out of the keyed form only. In the positional form they
  // hold places 3 and 4, ahead of the required start, end and source_id, so a row without them
  // still needs nulls there to keep the later values in place. No field is marked as the user's or
  // as kept, since a guide reload replaces the source's programmes instead of merging into them.
  static constexpr auto record_description() {
    using P = BulkProgram;
    return describe<P>("BulkProgram", "programs",
                       field<&P::id>("id").conflict_key(),
                       field<&P::stream_id>("stream_id"),
                       field<&P::title>("title"),
                       field<&P::subtitle>("subtitle").may_be_missing(),
                       field<&P::description>("description").may_be_missing(),
                       field<&P::start>("start"),
                       field<&P::end>("end"),
                       field<&P::source_id>("source_id"));
  }

  static const BulkRecordReader<BulkProgram>& json_reader() { return record_reader<BulkProgram>(); }
  bool operator==(const BulkProgram&) const = default;
};

// One row of `channelMetadata` (what a stream probe found).
struct BulkChannelMetadata {
  std::string stream_id;
  std::string source_id;
  // This field and the next four must be present even when the probe found nothing, in which case
  // they are null; the three bitrates may be left out altogether.
  std::optional<std::int64_t> resolution_width;
  std::optional<std::int64_t> resolution_height;
  std::optional<double> fps;
  std::optional<std::string> audio_channels;
  std::optional<std::string> quality_label;
  std::optional<std::int64_t> video_bitrate_kbps;
  std::optional<std::int64_t> audio_bitrate_kbps;
  std::optional<std::int64_t> bitrate_kbps;
  // Filled with the current time when the record brings none, so a probe need not send it. It is
  // not marked kept_when_null, unlike the findings above it.
  std::optional<std::string> last_updated;


  // What an earlier probe found stays when a new one found nothing.
  static constexpr auto record_description() {
    using M = BulkChannelMetadata;
    // Each column is settled on its own, so a row can combine two probes. With 1920 by 1080 and a
    // video bitrate of 5000 stored, a probe that reports 1280 by 720 and no bitrate leaves 1280,
    // 720 and 5000. Code that reads the row cannot take last_updated as the age of every value in
    // it.
    return describe<M>("BulkChannelMetadata", "channelMetadata",
                       field<&M::stream_id>("stream_id").conflict_key(),
                       field<&M::source_id>("source_id"),
                       field<&M::resolution_width>("resolution_width").kept_when_null(),
                       field<&M::resolution_height>("resolution_height").kept_when_null(),
                       field<&M::fps>("fps").kept_when_null(),
                       field<&M::audio_channels>("audio_channels").kept_when_null(),
                       field<&M::quality_label>("quality_label").kept_when_null(),
                       field<&M::video_bitrate_kbps>("video_bitrate_kbps").may_be_missing().kept_when_null(),
                       field<&M::audio_bitrate_kbps>("audio_bitrate_kbps").may_be_missing().kept_when_null(),
                       field<&M::bitrate_kbps>("bitrate_kbps").may_be_missing().kept_when_null(),
                       field<&M::last_updated>("last_updated").now_when_missing());
  }

  static const BulkRecordReader<BulkChannelMetadata>& json_reader() { return record_reader<BulkChannelMetadata>(); }
  // The fps values are compared exactly, without a tolerance, and a record whose fps is NaN does
  // not equal even itself.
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
  // A null keeps the stored text, so leaving this out does not erase an earlier error; clearing it
  // takes a value that is not null.
  std::optional<std::string> error;
  // Fractions are possible, as for an offset of 5.5 hours. Zero is a value like any other: sending
  // 0 replaces a stored 5.5, while sending null leaves the 5.5.
  std::optional<double> epg_timeshift_hours;


  // Only source_id is required, so one type serves partial updates from different places: a record
  // with just source_id and channel_count 120 changes that count and leaves the sync times, the
  // error and the rest alone. A new field needs both marks, may_be_missing and kept_when_null, or
  // partial updates would fail to read or would wipe its column.
  static constexpr auto record_description() {
    using S = SourceMetaUpdate;
    return describe<S>("SourceMetaUpdate", "sourcesMeta",
                       field<&S::source_id>("source_id").conflict_key(),
                       field<&S::epg_url>("epg_url").may_be_missing().kept_when_null(),
                       field<&S::last_synced>("last_synced").may_be_missing().kept_when_null(),
                       field<&S::vod_last_synced>("vod_last_synced").may_be_missing().kept_when_null(),
                       field<&S::channel_count>("channel_count").may_be_missing().kept_when_null(),
                       field<&S::category_count>("category_count").may_be_missing().kept_when_null(),
                       field<&S::vod_movie_count>("vod_movie_count").may_be_missing().kept_when_null(),
                       field<&S::vod_series_count>("vod_series_count").may_be_missing().kept_when_null(),
                       field<&S::expiry_date>("expiry_date").may_be_missing().kept_when_null(),
                       field<&S::active_cons>("active_cons").may_be_missing().kept_when_null(),
                       field<&S::max_connections>("max_connections").may_be_missing().kept_when_null(),
                       field<&S::error>("error").may_be_missing().kept_when_null(),
                       field<&S::epg_timeshift_hours>("epg_timeshift_hours").may_be_missing().kept_when_null());
  }

  static const BulkRecordReader<SourceMetaUpdate>& json_reader() { return record_reader<SourceMetaUpdate>(); }
  bool operator==(const SourceMetaUpdate&) const = default;
};

// Every row of a bulk insert must itself be an array of values.
std::expected<std::vector<Json>, std::string> read_insert_rows(base::JsonValue& value);

// A chunk of rows for any library table, named by the interface.
struct BulkInsertRequest {
  std::string table;
  std::string primary_key;  // key "primaryKey"
  // Gives the values of each row their meaning by position, so its order has to match the order
  // inside the rows. Its length also sets how many rows share a statement: with 7 columns that is
  // 4285, as 4285 times 7 is 29995 and one more row would pass 30000.
  std::vector<std::string> columns;
  // Stay raw JSON because the column types are not known when the request is read. The reader
  // stops at the first element that is not an array and fails the request: [[1, "a"], 5] is
  // refused because of the 5, while an empty list passes. That check looks at the shape only, not
  // at the number of values in a row.
  std::vector<Json> rows;  // each a JSON array, one value per column
  // Reading accepts any text here; the word gets its meaning only when the insert runs.
  std::string operation;   // "replace" in any letter case upserts


  static constexpr auto record_description() {
    using R = BulkInsertRequest;
    // The table is nullptr because this describes a request and not a stored row, so no field
    // carries a conflict key or a resync rule. All five keys must be given, since none is marked
    // as one that may be missing.
    return describe<R>("BulkInsertRequest", nullptr,
                       field<&R::table>("table"),
                       field<&R::primary_key>("primaryKey"),
                       field<&R::columns>("columns"),
                       field<&R::rows, read_insert_rows>("rows"),
                       field<&R::operation>("operation"));
  }

  static const BulkRecordReader<BulkInsertRequest>& json_reader() { return record_reader<BulkInsertRequest>(); }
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
  // Kept along with the ids when a sync sends null; otherwise a plain resync would erase the
  // record that a match had been tried.
  std::optional<std::string> match_attempted;
  std::optional<std::string> container_extension;
  // Held as text whichever way it arrives, so code that needs a number has to parse it and allow
  // for text that is not one.
  std::optional<std::string> rating;
  std::optional<std::string> director;
  std::optional<std::string> year;
  std::optional<std::string> cast;
  std::optional<std::string> plot;
  std::optional<std::string> genre;
  // Stored beside duration as a column of its own; nothing here derives one from the other or
  // checks that they agree.
  std::optional<std::int64_t> duration_secs;
  std::optional<std::string> duration;
  std::optional<std::string> stream_icon;
  std::optional<std::string> direct_url;
  std::optional<std::string> release_date;
  std::optional<std::string> title;


  // Matches to the metadata service survive a record that has none; a
  // trailer the library set (`youtube_trailer`, no field here) is never
  // written by a sync. Rating and year arrive as numbers or texts.
  static constexpr auto record_description() {
    using M = BulkMovie;
    // Category_ids may be missing, but name after it may not, so a positional row without
    // categories still needs a null at position 2. Plot, cast, genre and rating are unmarked and
    // follow the latest sync, null included, whereas BulkSeries keeps them. Turning
    // youtube_trailer into an ordinary field would let a sync write it; as a bare column name it
    // is out of reach of the JSON.
    return describe<M>("BulkMovie", "vodMovies",
                       field<&M::stream_id>("stream_id").conflict_key(),
                       field<&M::source_id>("source_id"),
                       field<&M::category_ids>("category_ids").may_be_missing(),
                       field<&M::name>("name"),
                       field<&M::tmdb_id>("tmdb_id").may_be_missing().kept_when_null(),
                       field<&M::imdb_id>("imdb_id").may_be_missing().kept_when_null(),
                       field<&M::added>("added").may_be_missing(),
                       field<&M::backdrop_path>("backdrop_path").may_be_missing().kept_when_null(),
                       field<&M::popularity>("popularity").may_be_missing().kept_when_null(),
                       field<&M::match_attempted>("match_attempted").may_be_missing().kept_when_null(),
                       field<&M::container_extension>("container_extension").may_be_missing(),
                       field<&M::rating, decode_lenient_text>("rating").may_be_missing(),
                       field<&M::director>("director").may_be_missing(),
                       field<&M::year, decode_lenient_text>("year").may_be_missing(),
                       field<&M::cast>("cast").may_be_missing(),
                       field<&M::plot>("plot").may_be_missing(),
                       field<&M::genre>("genre").may_be_missing(),
                       field<&M::duration_secs>("duration_secs").may_be_missing(),
                       field<&M::duration>("duration").may_be_missing(),
                       field<&M::stream_icon>("stream_icon").may_be_missing(),
                       field<&M::direct_url>("direct_url").may_be_missing(),
                       field<&M::release_date>("release_date").may_be_missing(),
                       field<&M::title>("title").may_be_missing())
        .with_user_columns("youtube_trailer");
  }

  static const BulkRecordReader<BulkMovie>& json_reader() { return record_reader<BulkMovie>(); }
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
  // Only the key has the leading underscore, so the member and the JSON name must be matched
  // through the description, not by spelling.
  std::optional<std::string> stalker_category;  // key "_stalker_category"
  std::optional<std::string> cover;
  std::optional<std::string> plot;
  std::optional<std::string> cast;
  std::optional<std::string> director;
  std::optional<std::string> genre;
  // Read under the key release_date; only the column name differs, through .column("releaseDate").
  // SQL on this table therefore needs a different name from the one used for movies.
  std::optional<std::string> release_date;
  std::optional<std::string> rating;
  // An ordinary field here, so each resync may replace it, in contrast to the trailer of a movie,
  // which the library owns.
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


  // As a movie; a series' trailer comes from the provider. Plot, cast, genre
  // and rating are often filled by a detail look-up when the provider's list
  // has none, so a resync that sends null keeps them. Providers send a
  // series' rating as a number as often as a text, like a movie's: it is
  // read leniently too, so one numeric rating does not fail the whole batch.
  static constexpr auto record_description() {
    using S = BulkSeries;
    // The kept fields fall into two groups: the match data (both ids, backdrop, popularity,
    // match_attempted) and the details a look-up fills in. For example, a stored plot survives a
    // sync that sends null, but gives way to one that sends a new text. Cover, director and year
    // have no such mark and follow the sync. Year is read leniently like rating, so a year sent as
    // the number 2019 is accepted as well as the text "2019".
    return describe<S>("BulkSeries", "vodSeries",
                       field<&S::series_id>("series_id").conflict_key(),
                       field<&S::source_id>("source_id"),
                       field<&S::category_ids>("category_ids").may_be_missing(),
                       field<&S::name>("name"),
                       field<&S::tmdb_id>("tmdb_id").may_be_missing().kept_when_null(),
                       field<&S::imdb_id>("imdb_id").may_be_missing().kept_when_null(),
                       field<&S::added>("added").may_be_missing(),
                       field<&S::backdrop_path>("backdrop_path").may_be_missing().kept_when_null(),
                       field<&S::popularity>("popularity").may_be_missing().kept_when_null(),
                       field<&S::match_attempted>("match_attempted").may_be_missing().kept_when_null(),
                       field<&S::stalker_category>("_stalker_category").may_be_missing(),
                       field<&S::cover>("cover").may_be_missing(),
                       field<&S::plot>("plot").may_be_missing().kept_when_null(),
                       field<&S::cast>("cast").may_be_missing().kept_when_null(),
                       field<&S::director>("director").may_be_missing(),
                       field<&S::genre>("genre").may_be_missing().kept_when_null(),
                       field<&S::release_date>("release_date").may_be_missing().column("releaseDate"),
                       field<&S::rating, decode_lenient_text>("rating").may_be_missing().kept_when_null(),
                       field<&S::youtube_trailer>("youtube_trailer").may_be_missing(),
                       field<&S::episode_run_time>("episode_run_time").may_be_missing(),
                       field<&S::title>("title").may_be_missing(),
                       field<&S::last_modified>("last_modified").may_be_missing(),
                       field<&S::year, decode_lenient_text>("year").may_be_missing(),
                       field<&S::stream_type>("stream_type").may_be_missing(),
                       field<&S::stream_icon>("stream_icon").may_be_missing(),
                       field<&S::direct_url>("direct_url").may_be_missing(),
                       field<&S::rating_5based>("rating_5based").may_be_missing(),
                       field<&S::category_id>("category_id").may_be_missing(),
                       field<&S::stalker_raw_id>("_stalker_raw_id").may_be_missing());
  }

  static const BulkRecordReader<BulkSeries>& json_reader() { return record_reader<BulkSeries>(); }
  bool operator==(const BulkSeries&) const = default;
};

}  // namespace zelmo::store
