#include "store/bulk_records.hpp"

#include "store/lenient_values.hpp"

namespace zelmo::store {
namespace {

constexpr auto kMayBeMissing = Position::may_be_missing;

// Every row of a bulk insert must itself be an array of values.
std::expected<std::vector<Json>, std::string> read_rows(base::JsonValue& value) {
  auto rows = base::json_read::read<std::vector<Json>>(value);
  if (!rows) return rows;
  for (const auto& row : *rows)
    if (!row.is_array()) return std::unexpected(base::json_read::invalid_type(row, "a sequence"));
  return rows;
}

}  // namespace

const BulkRecordReader<BulkChannel>& BulkChannel::json_reader() {
  using C = BulkChannel;
  static const auto reader = BulkRecordReader<C>("BulkChannel")
                                 .field<&C::stream_id>("stream_id")
                                 .field<&C::source_id>("source_id")
                                 .field<&C::category_ids>("category_ids")
                                 .field<&C::name>("name")
                                 .field<&C::channel_num, decode_lenient_integer>("channel_num", kMayBeMissing)
                                 .field<&C::is_favorite, decode_lenient_integer>("is_favorite", kMayBeMissing)
                                 .field<&C::enabled, decode_lenient_integer>("enabled", kMayBeMissing)
                                 .field<&C::stream_type>("stream_type", kMayBeMissing)
                                 .field<&C::stream_icon>("stream_icon", kMayBeMissing)
                                 .field<&C::epg_channel_id>("epg_channel_id", kMayBeMissing)
                                 .field<&C::added>("added", kMayBeMissing)
                                 .field<&C::custom_sid>("custom_sid", kMayBeMissing)
                                 .field<&C::tv_archive, decode_lenient_integer>("tv_archive", kMayBeMissing)
                                 .field<&C::direct_source>("direct_source", kMayBeMissing)
                                 .field<&C::direct_url>("direct_url", kMayBeMissing)
                                 .field<&C::xmltv_id>("xmltv_id", kMayBeMissing)
                                 .field<&C::series_no, decode_lenient_integer>("series_no", kMayBeMissing)
                                 .field<&C::live, decode_lenient_integer>("live", kMayBeMissing)
                                 .field<&C::provider_order>("provider_order", kMayBeMissing)
                                 .field<&C::is_adult, decode_lenient_integer>("is_adult", kMayBeMissing)
                                 .field<&C::tv_archive_duration>("tv_archive_duration", kMayBeMissing)
                                 .field<&C::xtream_stream_id>("xtream_stream_id", kMayBeMissing)
                                 .field<&C::catchup_type>("catchup_type", kMayBeMissing)
                                 .field<&C::catchup_source>("catchup_source", kMayBeMissing)
                                 .field<&C::catchup_days, decode_lenient_integer>("catchup_days", kMayBeMissing);
  return reader;
}

const BulkRecordReader<BulkCategory>& BulkCategory::json_reader() {
  using C = BulkCategory;
  static const auto reader = BulkRecordReader<C>("BulkCategory")
                                 .field<&C::category_id>("category_id")
                                 .field<&C::source_id>("source_id")
                                 .field<&C::category_name>("category_name")
                                 .field<&C::parent_id>("parent_id", kMayBeMissing)
                                 .field<&C::enabled, decode_lenient_integer>("enabled", kMayBeMissing)
                                 .field<&C::display_order>("display_order", kMayBeMissing)
                                 .field<&C::channel_count>("channel_count", kMayBeMissing)
                                 .field<&C::filter_words>("filter_words", kMayBeMissing)
                                 .field<&C::folder_id>("folder_id", kMayBeMissing);
  return reader;
}

const BulkRecordReader<BulkProgram>& BulkProgram::json_reader() {
  using P = BulkProgram;
  static const auto reader = BulkRecordReader<P>("BulkProgram")
                                 .field<&P::id>("id")
                                 .field<&P::stream_id>("stream_id")
                                 .field<&P::title>("title")
                                 .field<&P::subtitle>("subtitle", kMayBeMissing)
                                 .field<&P::description>("description", kMayBeMissing)
                                 .field<&P::start>("start")
                                 .field<&P::end>("end")
                                 .field<&P::source_id>("source_id");
  return reader;
}

const BulkRecordReader<BulkChannelMetadata>& BulkChannelMetadata::json_reader() {
  using M = BulkChannelMetadata;
  static const auto reader = BulkRecordReader<M>("BulkChannelMetadata")
                                 .field<&M::stream_id>("stream_id")
                                 .field<&M::source_id>("source_id")
                                 .field<&M::resolution_width>("resolution_width")
                                 .field<&M::resolution_height>("resolution_height")
                                 .field<&M::fps>("fps")
                                 .field<&M::audio_channels>("audio_channels")
                                 .field<&M::quality_label>("quality_label")
                                 .field<&M::video_bitrate_kbps>("video_bitrate_kbps", kMayBeMissing)
                                 .field<&M::audio_bitrate_kbps>("audio_bitrate_kbps", kMayBeMissing)
                                 .field<&M::bitrate_kbps>("bitrate_kbps", kMayBeMissing)
                                 .field<&M::last_updated>("last_updated");
  return reader;
}

const BulkRecordReader<SourceMetaUpdate>& SourceMetaUpdate::json_reader() {
  using S = SourceMetaUpdate;
  static const auto reader = BulkRecordReader<S>("SourceMetaUpdate")
                                 .field<&S::source_id>("source_id")
                                 .field<&S::epg_url>("epg_url", kMayBeMissing)
                                 .field<&S::last_synced>("last_synced", kMayBeMissing)
                                 .field<&S::vod_last_synced>("vod_last_synced", kMayBeMissing)
                                 .field<&S::channel_count>("channel_count", kMayBeMissing)
                                 .field<&S::category_count>("category_count", kMayBeMissing)
                                 .field<&S::vod_movie_count>("vod_movie_count", kMayBeMissing)
                                 .field<&S::vod_series_count>("vod_series_count", kMayBeMissing)
                                 .field<&S::expiry_date>("expiry_date", kMayBeMissing)
                                 .field<&S::active_cons>("active_cons", kMayBeMissing)
                                 .field<&S::max_connections>("max_connections", kMayBeMissing)
                                 .field<&S::error>("error", kMayBeMissing)
                                 .field<&S::epg_timeshift_hours>("epg_timeshift_hours", kMayBeMissing);
  return reader;
}

const BulkRecordReader<BulkInsertRequest>& BulkInsertRequest::json_reader() {
  using R = BulkInsertRequest;
  static const auto reader = BulkRecordReader<R>("BulkInsertRequest")
                                 .field<&R::table>("table")
                                 .field<&R::primary_key>("primaryKey")
                                 .field<&R::columns>("columns")
                                 .field<&R::rows, read_rows>("rows")
                                 .field<&R::operation>("operation");
  return reader;
}

const BulkRecordReader<BulkMovie>& BulkMovie::json_reader() {
  using M = BulkMovie;
  static const auto reader = BulkRecordReader<M>("BulkMovie")
                                 .field<&M::stream_id>("stream_id")
                                 .field<&M::source_id>("source_id")
                                 .field<&M::category_ids>("category_ids", kMayBeMissing)
                                 .field<&M::name>("name")
                                 .field<&M::tmdb_id>("tmdb_id", kMayBeMissing)
                                 .field<&M::imdb_id>("imdb_id", kMayBeMissing)
                                 .field<&M::added>("added", kMayBeMissing)
                                 .field<&M::backdrop_path>("backdrop_path", kMayBeMissing)
                                 .field<&M::popularity>("popularity", kMayBeMissing)
                                 .field<&M::match_attempted>("match_attempted", kMayBeMissing)
                                 .field<&M::container_extension>("container_extension", kMayBeMissing)
                                 .field<&M::rating, decode_lenient_text>("rating", kMayBeMissing)
                                 .field<&M::director>("director", kMayBeMissing)
                                 .field<&M::year, decode_lenient_text>("year", kMayBeMissing)
                                 .field<&M::cast>("cast", kMayBeMissing)
                                 .field<&M::plot>("plot", kMayBeMissing)
                                 .field<&M::genre>("genre", kMayBeMissing)
                                 .field<&M::duration_secs>("duration_secs", kMayBeMissing)
                                 .field<&M::duration>("duration", kMayBeMissing)
                                 .field<&M::stream_icon>("stream_icon", kMayBeMissing)
                                 .field<&M::direct_url>("direct_url", kMayBeMissing)
                                 .field<&M::release_date>("release_date", kMayBeMissing)
                                 .field<&M::title>("title", kMayBeMissing);
  return reader;
}

const BulkRecordReader<BulkSeries>& BulkSeries::json_reader() {
  using S = BulkSeries;
  // Providers send a series' rating as a number as often as a text, like a
  // movie's: it is read leniently too, so one numeric rating does not fail
  // the whole batch.
  static const auto reader = BulkRecordReader<S>("BulkSeries")
                                 .field<&S::series_id>("series_id")
                                 .field<&S::source_id>("source_id")
                                 .field<&S::category_ids>("category_ids", kMayBeMissing)
                                 .field<&S::name>("name")
                                 .field<&S::tmdb_id>("tmdb_id", kMayBeMissing)
                                 .field<&S::imdb_id>("imdb_id", kMayBeMissing)
                                 .field<&S::added>("added", kMayBeMissing)
                                 .field<&S::backdrop_path>("backdrop_path", kMayBeMissing)
                                 .field<&S::popularity>("popularity", kMayBeMissing)
                                 .field<&S::match_attempted>("match_attempted", kMayBeMissing)
                                 .field<&S::stalker_category>("_stalker_category", kMayBeMissing)
                                 .field<&S::cover>("cover", kMayBeMissing)
                                 .field<&S::plot>("plot", kMayBeMissing)
                                 .field<&S::cast>("cast", kMayBeMissing)
                                 .field<&S::director>("director", kMayBeMissing)
                                 .field<&S::genre>("genre", kMayBeMissing)
                                 .field<&S::release_date>("release_date", kMayBeMissing)
                                 .field<&S::rating, decode_lenient_text>("rating", kMayBeMissing)
                                 .field<&S::youtube_trailer>("youtube_trailer", kMayBeMissing)
                                 .field<&S::episode_run_time>("episode_run_time", kMayBeMissing)
                                 .field<&S::title>("title", kMayBeMissing)
                                 .field<&S::last_modified>("last_modified", kMayBeMissing)
                                 .field<&S::year, decode_lenient_text>("year", kMayBeMissing)
                                 .field<&S::stream_type>("stream_type", kMayBeMissing)
                                 .field<&S::stream_icon>("stream_icon", kMayBeMissing)
                                 .field<&S::direct_url>("direct_url", kMayBeMissing)
                                 .field<&S::rating_5based>("rating_5based", kMayBeMissing)
                                 .field<&S::category_id>("category_id", kMayBeMissing)
                                 .field<&S::stalker_raw_id>("_stalker_raw_id", kMayBeMissing);
  return reader;
}

}  // namespace zelmo::store
