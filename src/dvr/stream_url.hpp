#pragma once
// Which live link a schedule records: the link stored with the schedule
// when there is one; for an Xtream Codes source a fresh live link built from
// the credentials in the source's stored channel links; else the channel's
// stored `direct_url`. Every call reads the library afresh, except for the
// channel's link a caller has read already.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "dvr/dvr_records.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::dvr {

// The access data in a stored Xtream live link
// "{base_url}/live/{username}/{password}/{stream}", each as written there.
struct XtreamCredentials {
  std::string base_url;
  std::string username;
  std::string password;

  bool operator==(const XtreamCredentials&) const = default;
};

// None when the link has no "live" segment (exact, lower case) with at
// least three segments after the first one.
std::optional<XtreamCredentials> parse_xtream_credentials(std::string_view link);

// "{base}/live/{username}/{password}/{stream_id}.ts" with the base's
// trailing slashes removed; no ".ts" when the stream id has an extension
// of its own ("42.m3u8").
std::string build_xtream_live_url(std::string_view base_url, std::string_view username, std::string_view password,
                                  std::string_view stream_id);

// The channel's stored `direct_url`: none when the channel or its link is
// missing.
std::expected<std::optional<std::string>, std::string> channel_direct_url(const store::DvrDatabase& database,
                                                                          const std::string& channel_id);

// Whether the channel keeps an archive of past programmes (its `tv_archive`
// flag, as the sync stores it and the guide reads it); false for a channel
// that is not stored.
std::expected<bool, std::string> channel_offers_archive(const store::DvrDatabase& database,
                                                        const std::string& channel_id);

// The channel's stored `direct_url`; "No stream URL found for channel {id}"
// when the channel or its link is missing.
std::expected<std::string, std::string> stored_direct_url(const store::DvrDatabase& database,
                                                          const std::string& channel_id);

// The link to record for `schedule`. A stored `stream_url` wins as it is,
// even empty. Sources are told apart by their id: "xtream_..." sources get
// a fresh live link when a stored link of theirs carries credentials.
std::expected<std::string, std::string> resolve_stream_url(const DvrSchedule& schedule,
                                                           const store::DvrDatabase& database);
// The same with the channel's `direct_url` as the caller read it
// (`channel_direct_url`), so that the last fall-back reads nothing again.
std::expected<std::string, std::string> resolve_stream_url(const DvrSchedule& schedule,
                                                           const store::DvrDatabase& database,
                                                           const std::optional<std::string>& channel_link);

}  // namespace zelmo::dvr
