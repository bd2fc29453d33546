/*
 * Picks the user agent text a recording sends and builds the payloads that announce its start,
 * completion or failure. The agent lookup loads the settings store on each call and goes from the
 * most specific choice to the default. An agent the header check refuses counts as missing, so the
 * lookup moves on to the next choice instead of failing the recording. The three event builders
 * share one helper that copies the schedule's id and names.
 */
#include "dvr/recorder_tools.hpp"

#include "base/log.hpp"
#include "net/player_fetch.hpp"
#include "store/record_json.hpp"

namespace zelmo::dvr {

namespace {

// A user agent as stored, when it is one: the page writes the settings, and
// a line break would make ffmpeg send headers of the page's choosing, so
// such an agent counts as none.
std::optional<std::string> non_empty_text(const store::Json& object, std::string_view key) {
  // Callers may pass any JSON value: one that is not an object, like a missing key, a non-string
  // or an empty string, yields no agent.
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return std::nullopt;
  if (auto refused = net::refuse_header_text("user agent", found->get_ref<const std::string&>())) {
    base::log_warn("[DVR Recorder] " + *refused + " (" + std::string(key) + "); not used");
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

std::string recorder_user_agent(store::StoreRegistry& stores, std::string_view source_id) {
  // Decided from the id alone, so that the set-top-box agent is still chosen when the store cannot
  // be loaded or has no entry for the source.
  const bool stalker_id = source_id.starts_with("stalker_");
  auto loaded = stores.load(".settings.dat");
  if (!loaded) {
    base::log_warn("[DVR Recorder] Could not access .settings.dat store: " + loaded.error() +
                   ". Falling back to default User-Agent.");
    return std::string(stalker_id ? kSetTopBoxUserAgent : kDefaultRecorderUserAgent);
  }
  auto& store = *loaded->second;
  auto sources = store.get("sources");
  auto settings = store.get("settings");
  // Without a "settings" value, a top-level agent is wrapped in an object so that the lookups at
  // the end can treat both layouts alike.
  if (!settings) {
    settings = store::Json::object();
    if (auto global = store.get("globalLiveTvUserAgent")) (*settings)["globalLiveTvUserAgent"] = *global;
  }
  if (sources && sources->is_array()) {
    for (const auto& source : *sources) {
      if (!source.is_object()) continue;
      auto id = source.find("id");
      if (id == source.end() || !id->is_string() || id->get_ref<const std::string&>() != source_id) continue;
      if (auto own = non_empty_text(source, "user_agent")) return *own;
      // Covers a Stalker source whose id lacks the "stalker_" prefix.
      auto type = source.find("type");
      if (type != source.end() && type->is_string() && type->get_ref<const std::string&>() == "stalker")
        return std::string(kSetTopBoxUserAgent);
      // The first entry with this id decides; later duplicates are not looked at.
      break;
    }
  }
  if (stalker_id) return std::string(kSetTopBoxUserAgent);
  if (settings->is_object()) {
    // An agent in the nested "settings" object wins over one directly in the outer object.
    auto inner = settings->find("settings");
    if (inner != settings->end())
      if (auto global = non_empty_text(*inner, "globalLiveTvUserAgent")) return *global;
  }
  if (auto global = non_empty_text(*settings, "globalLiveTvUserAgent")) return *global;
  return std::string(kDefaultRecorderUserAgent);
}

nlohmann::ordered_json DvrEventPayload::to_json() const { return store::to_record_json(*this); }

namespace {
DvrEventPayload payload(std::string type, const DvrSchedule& schedule, std::optional<std::int64_t> recording_id,
                        std::optional<std::string> message) {
  // The values fill the members in declaration order, so a reordered or added field in the struct
  // must be matched here.
  return {std::move(type), schedule.id, recording_id, schedule.channel_name, schedule.program_title,
          std::move(message)};
}
}  // namespace

DvrEventPayload dvr_event_started(const DvrSchedule& schedule, std::int64_t recording_id) {
  return payload("started", schedule, recording_id, std::nullopt);
}
DvrEventPayload dvr_event_completed(const DvrSchedule& schedule, std::int64_t recording_id) {
  return payload("completed", schedule, recording_id, std::nullopt);
}
DvrEventPayload dvr_event_failed(const DvrSchedule& schedule, std::string error) {
  return payload("failed", schedule, std::nullopt, std::move(error));
}

}  // namespace zelmo::dvr
