/*
 * Chooses the live link recorded for a schedule and reads the channel facts behind that choice.
 * Control runs down a ladder: the schedule's own link, then, for an "xtream_" source, a link
 * rebuilt from credentials parsed out of a stored one, then the channel's `direct_url`. Both
 * public resolutions run the same template and differ only in where the last step gets its link. A
 * missing link stays an empty optional until `required_link` turns it into an error, while a
 * database error ends the resolution at once.
 */
#include "dvr/stream_url.hpp"

#include <vector>

#include "base/log.hpp"
#include "base/try.hpp"
#include "base/url_log_form.hpp"

namespace zelmo::dvr {

namespace {

// The first row's single text column of a query with one text parameter;
// none for no row and for NULL.
std::expected<std::optional<std::string>, std::string> single_text(store::sqlite::Connection& connection,
                                                                   std::string_view sql, const std::string& value) {
  auto statement = ZELMO_TRY(connection.prepare(sql));
  ZELMO_TRY(statement.bind_text(1, value));
  // Only the first row counts; the queries here give no order, so among several matching rows
  // SQLite decides which one that is.
  if (!ZELMO_TRY(statement.step()) || statement.column_is_null(0)) return std::nullopt;
  return statement.column_text(0);
}

// The channel's link as the last fall-back of a resolution.
std::expected<std::string, std::string> required_link(const std::string& channel_id,
                                                      std::optional<std::string> link) {
  if (!link) return std::unexpected("No stream URL found for channel " + channel_id);
  // An Xtream link holds the user name and password in its path, so links reach the log only
  // through `url_log_form`.
  base::log_debug("Found stored URL for channel " + channel_id + ": " + base::url_log_form(*link));
  return std::move(*link);
}

// `stored_link()` answers the channel's `direct_url`, read only when the
// stored and the Xtream links do not settle it.
template <class StoredLink>
std::expected<std::string, std::string> resolve(const DvrSchedule& schedule, const store::DvrDatabase& database,
                                                StoredLink&& stored_link) {
  base::log_debug("Resolving stream URL for channel " + schedule.channel_id + " from source " + schedule.source_id);
  if (schedule.stream_url) {
    base::log_info("Using pre-resolved stream URL from schedule: " + base::url_log_form(*schedule.stream_url));
    return *schedule.stream_url;
  }
  base::log_warn("No pre-resolved stream_url found in schedule " + std::to_string(schedule.id) +
                 ", falling back to URL regeneration");
  if (schedule.source_id.starts_with("xtream_")) {
    auto connection = ZELMO_TRY(database.get_connection());
    auto stored = ZELMO_TRY(single_text(*connection, "SELECT direct_url FROM channels WHERE source_id = ?1 LIMIT 1",
                                        schedule.source_id));
    // A source without a stored link and a link without credentials are no errors: both go on to
    // the stored `direct_url`.
    if (auto credentials = stored ? parse_xtream_credentials(*stored) : std::nullopt) {
      std::string_view stream_id = schedule.channel_id;
      // Channel ids may carry their source's id in front: with source "xtream_7", channel
      // "xtream_7_42" gives stream id "42". An id without that prefix is used whole.
      const std::string prefix = schedule.source_id + "_";
      if (stream_id.starts_with(prefix)) stream_id.remove_prefix(prefix.size());
      base::log_info("Generated fresh Xtream URL for channel " + schedule.channel_id);
      return build_xtream_live_url(credentials->base_url, credentials->username, credentials->password, stream_id);
    }
  }
  base::log_debug("No source config found, using stored direct_url");
  // The connection handle of the Xtream branch is out of scope here, so a `stored_link()` that
  // opens its own never holds two at once.
  return required_link(schedule.channel_id, ZELMO_TRY(stored_link()));
}

}  // namespace

// Splits at every slash and keeps empty pieces, so that joining restores a double slash in the
// base. "a/b/live/u/p/9.ts" gives six pieces with "live" at index 2; 6 - 2 - 1 = 3 pieces follow,
// just enough, and the result is base "a/b", user name "u" and password "p".
std::optional<XtreamCredentials> parse_xtream_credentials(std::string_view link) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t slash = link.find('/', start);
    pieces.push_back(link.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::size_t live = 0;
  while (live < pieces.size() && pieces[live] != "live") ++live;
  // The first test must come first: with no "live" piece the unsigned subtraction in the second
  // would wrap to a huge count.
  if (live == pieces.size() || pieces.size() - live - 1 < 3) return std::nullopt;
  std::string base_url;
  for (std::size_t i = 0; i < live; ++i) {
    if (i > 0) base_url += '/';
    base_url += pieces[i];
  }
  // The pieces are views into `link`; the result gets copies and may outlive it.
  return XtreamCredentials{std::move(base_url), std::string(pieces[live + 1]), std::string(pieces[live + 2])};
}

// Joins the parts without escaping, matching the parser, which takes them as written. Base "b//"
// with "u", "p" and "42" gives "b/live/u/p/42.ts".
std::string build_xtream_live_url(std::string_view base_url, std::string_view username, std::string_view password,
                                  std::string_view stream_id) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  std::string url(base_url);
  url.append("/live/").append(username).append("/").append(password).append("/").append(stream_id);
  // A dot anywhere in the stream id counts as an extension.
  if (stream_id.find('.') == std::string_view::npos) url.append(".ts");
  return url;
}

std::expected<std::optional<std::string>, std::string> channel_direct_url(const store::DvrDatabase& database,
                                                                          const std::string& channel_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  // The schedule's channel id is matched whole against `stream_id`, with the source prefix that
  // the Xtream branch strips still on it.
  return single_text(*connection, "SELECT direct_url FROM channels WHERE stream_id = ?1", channel_id);
}

std::expected<bool, std::string> channel_offers_archive(const store::DvrDatabase& database,
                                                        const std::string& channel_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  // The CASE has no ELSE, so any other flag value yields NULL, which `single_text` reports as
  // none, just like a missing row. The text 'archive' itself is never looked at.
  const auto flag = ZELMO_TRY(single_text(
      *connection, "SELECT CASE WHEN tv_archive IN (1, '1') THEN 'archive' END FROM channels WHERE stream_id = ?1",
      channel_id));
  return flag.has_value();
}

std::expected<std::string, std::string> stored_direct_url(const store::DvrDatabase& database,
                                                          const std::string& channel_id) {
  return required_link(channel_id, ZELMO_TRY(channel_direct_url(database, channel_id)));
}

std::expected<std::string, std::string> resolve_stream_url(const DvrSchedule& schedule,
                                                           const store::DvrDatabase& database) {
  return resolve(schedule, database, [&] { return channel_direct_url(database, schedule.channel_id); });
}

std::expected<std::string, std::string> resolve_stream_url(const DvrSchedule& schedule,
                                                           const store::DvrDatabase& database,
                                                           const std::optional<std::string>& channel_link) {
  // The lambda's return type is spelled out because `resolve` unwraps an expected; deduced, it
  // would be a bare optional.
  return resolve(schedule, database,
                 [&]() -> std::expected<std::optional<std::string>, std::string> { return channel_link; });
}

}  // namespace zelmo::dvr
