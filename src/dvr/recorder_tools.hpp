#pragma once
// The recorder's user agent and the payload of `dvr:event`. (Where ffmpeg
// is: `platform::find_ffmpeg`.)

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dvr/dvr_records.hpp"
#include "net/user_agent.hpp"
#include "store/record_description.hpp"
#include "store/settings_store.hpp"

namespace zelmo::dvr {

// A recording sends the agent every outgoing request sends when its source
// names none.
inline constexpr std::string_view kDefaultRecorderUserAgent = net::kDefaultUserAgent;
inline constexpr std::string_view kSetTopBoxUserAgent =
    "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 "
    "Safari/533.3";

// The user agent a recording of `source_id` sends, read fresh from
// `.settings.dat`: the source's own, the set-top-box one for Stalker
// portals, the global live-TV one, else the default. Never fails.
std::string recorder_user_agent(store::StoreRegistry& stores, std::string_view source_id);

struct DvrEventPayload {
  std::string event_type;  // "started", "completed" or "failed"
  std::int64_t schedule_id = 0;
  std::optional<std::int64_t> recording_id;  // none in "failed"
  std::string channel_name;
  std::string program_title;
  std::optional<std::string> message;  // the error text in "failed"

  static constexpr auto record_description() {
    using R = DvrEventPayload;
    using store::field;
    return store::describe<R>("DvrEventPayload", nullptr, field<&R::event_type>("event_type"),
                              field<&R::schedule_id>("schedule_id"), field<&R::recording_id>("recording_id"),
                              field<&R::channel_name>("channel_name"), field<&R::program_title>("program_title"),
                              field<&R::message>("message"));
  }
  // The `dvr:event` payload: these keys in this order, an absent value as null.
  nlohmann::ordered_json to_json() const;
  bool operator==(const DvrEventPayload&) const = default;
};

DvrEventPayload dvr_event_started(const DvrSchedule& schedule, std::int64_t recording_id);
DvrEventPayload dvr_event_completed(const DvrSchedule& schedule, std::int64_t recording_id);
DvrEventPayload dvr_event_failed(const DvrSchedule& schedule, std::string error);

}  // namespace zelmo::dvr
