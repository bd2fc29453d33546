/*
 * Turns the loosely filled presence record of the page into a normalised one, keeps the latest
 * under a lock, and builds from it the JSON activity that goes to Discord. A command handler
 * receives a PresenceInput, set_presence runs its texts and addresses through the checks above it
 * and stores the result, and the change count then moves. The presence worker polls that count,
 * takes a snapshot and calls build_activity. The count must move only after the record is stored,
 * or the worker could mark an older record as published and miss the new one.
 */
#include "discord/discord_state.hpp"

#include "base/utf8.hpp"

namespace zelmo::base::json_read {

// A party size is exactly two 32-bit integers; any other list refuses the call.
template <>
struct Reader<discord::PartySize> {
  static constexpr std::string_view expected = "a tuple of size 2";
  // Reads the value as a list of 32-bit integers first, so a wrong element type fails there, and
  // checks the length after: [1, 2, 3] gives "invalid length 3, expected a tuple of size 2". The
  // specialisation has to stand before json_reader() below, whose partySize field uses it.
  static std::expected<discord::PartySize, std::string> read(JsonValue& v) {
    auto numbers = ZELMO_TRY(Reader<std::vector<std::int32_t>>::read(v));
    if (numbers.size() != 2)
      return std::unexpected("invalid length " + std::to_string(numbers.size()) + ", expected " +
                             std::string(expected));
    return discord::PartySize{numbers[0], numbers[1]};
  }
};

}  // namespace zelmo::base::json_read

namespace zelmo::discord {

namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";
constexpr std::size_t kMaxImageUrlBytes = 256;
constexpr std::size_t kMaxButtonUrlBytes = 512;

// The host part of an https address (between the scheme and the first '/',
// '?' or '#'), user info included when there is any.
std::string_view authority_of(std::string_view https_url) {
  // The caller has checked that the address starts with the https scheme, so substr cannot start
  // past its end. With none of the three characters found, the whole rest is the authority.
  std::string_view rest = https_url.substr(kHttps.size());
  return rest.substr(0, rest.find_first_of("/?#"));
}

bool same_host(std::string_view authority, std::string_view host) {
  // A host left empty in the settings matches no address.
  if (host.empty()) return false;
  // The port is dropped, so "Host:8443" equals "host". User info must be ruled out beforehand, as
  // a ':' in it would cut the name too early.
  std::string_view name = authority.substr(0, authority.find(':'));
  if (name.size() != host.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(host[i])))
      return false;
  return true;
}

}  // namespace

const base::RecordReader<PresenceInput>& PresenceInput::json_reader() {
  using base::Absent;
  // Built once, at the first call, and shared from then on. A missing "paused" leaves the member's
  // default, false.
  static const auto reader = base::RecordReader<PresenceInput>("PresenceInput")
                                 .field("details", &PresenceInput::details)
                                 .field("state", &PresenceInput::state)
                                 .field("posterUrl", &PresenceInput::posterUrl)
                                 .field("largeText", &PresenceInput::largeText)
                                 .field("smallImageUrl", &PresenceInput::smallImageUrl)
                                 .field("smallText", &PresenceInput::smallText)
                                 .field("startTs", &PresenceInput::startTs)
                                 .field("endTs", &PresenceInput::endTs)
                                 .field("paused", &PresenceInput::paused, Absent::keeps_default)
                                 .field("partyId", &PresenceInput::partyId)
                                 .field("partySize", &PresenceInput::partySize)
                                 .field("buttonLabel", &PresenceInput::buttonLabel)
                                 .field("buttonUrl", &PresenceInput::buttonUrl);
  return reader;
}

bool valid_application_id(std::string_view id) {
  return !id.empty() && id.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::string> trim_optional_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = base::trim_unicode_space(*text);
  // Blank text comes out as none, like absent text, so build_activity has to test only for a
  // value.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> normalize_presence_image_url(const std::optional<std::string>& url,
                                                        const PresenceImageHosts& hosts) {
  auto trimmed = trim_optional_text(url);
  if (!trimmed) return std::nullopt;
  std::string value = std::move(*trimmed);
  // A path such as "/abc.jpg" becomes the image host followed by "/t/p/w500/abc.jpg". One that
  // starts with "//" takes this branch too, so it stays on the image host.
  if (value.starts_with('/')) {
    if (hosts.image_host.empty()) return std::nullopt;
    value = std::string(kHttps) + hosts.image_host + "/t/p/w500" + value;
  } else if (value.starts_with(kHttp)) {
    value = std::string(kHttps) + value.substr(kHttp.size());
  }
  if (!value.starts_with(kHttps)) return std::nullopt;
  // Measured after the rewrite, since https adds a byte: an http address of 256 bytes is 257 here.
  // With 300 bytes and '?' at 200, the first 200 stay; a '?' beyond 256 would still leave too
  // much. An address within the limit is not cut, so its query gets it refused below.
  if (value.size() > kMaxImageUrlBytes) {
    std::size_t query = value.find('?');
    if (query == std::string::npos || query > kMaxImageUrlBytes) return std::nullopt;
    value.resize(query);
  }
  // Whatever stays is shown to anyone who opens the user's profile: a query
  // or user info may carry a key, a token or a password, and the
  // rating-poster service keeps the user's key in its path.
  std::string_view authority = authority_of(value);
  // authority is a view into value, so value must not change from here on. The '@' test has to
  // come before same_host.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  if (value.find_first_of("?#") != std::string::npos) return std::nullopt;
  if (same_host(authority, hosts.rating_poster_host)) return std::nullopt;
  return value;
}

std::optional<std::string> normalize_button_url(const std::optional<std::string>& url) {
  // The address is not trimmed, so a leading blank refuses it. A query may stay here, unlike in a
  // picture address.
  if (!url || !url->starts_with(kHttps) || url->size() > kMaxButtonUrlBytes) return std::nullopt;
  return url;
}

// Keys without a value are left out rather than sent as null. Some values count only together with
// another: an end needs a start, a party id its size, a text its image, and a button both label
// and address. paused is not read here, as set_presence has already dropped the times.
nlohmann::json build_activity(const DiscordPresence& p) {
  nlohmann::json activity = nlohmann::json::object();
  if (p.details) activity["details"] = *p.details;
  if (p.state) activity["state"] = *p.state;
  if (p.start) {
    nlohmann::json timestamps = {{"start", *p.start}};
    if (p.end) timestamps["end"] = *p.end;
    activity["timestamps"] = std::move(timestamps);
  }
  if (p.party_size) {
    // The inner list starts with a number, so it becomes a JSON array, while the pair that starts
    // with a string becomes an object entry: 2 of 5 gives {"size": [2, 5]}.
    nlohmann::json party = {{"size", {p.party_size->current, p.party_size->maximum}}};
    if (p.party_id) party["id"] = *p.party_id;
    activity["party"] = std::move(party);
  }
  if (p.large_image || p.small_image) {
    nlohmann::json assets = nlohmann::json::object();
    if (p.large_image) {
      assets["large_image"] = *p.large_image;
      if (p.large_text) assets["large_text"] = *p.large_text;
    }
    if (p.small_image) {
      assets["small_image"] = *p.small_image;
      if (p.small_text) assets["small_text"] = *p.small_text;
    }
    activity["assets"] = std::move(assets);
  }
  if (p.button_label && p.button_url)
    activity["buttons"] = nlohmann::json::array({{{"label", *p.button_label}, {"url", *p.button_url}}});
  activity["type"] = 3;
  activity["status_display_type"] = 2;
  return activity;
}

void DiscordState::set_enabled(bool on) {
  enabled_.store(on);
  // Turning off also drops the stored record, so a later turn-on publishes only what set_presence
  // has stored since.
  if (!on) {
    std::lock_guard lock(lock_);
    clear_locked();
  }
  ++changes_;
}

void DiscordState::set_presence(const PresenceInput& input) {
  {
    // The whole record is replaced under one lock, so a snapshot cannot mix two calls, and a key
    // the page left out empties its field. The enabled flag is not consulted: a record sent while
    // the feature is off waits for it to be turned on.
    std::lock_guard lock(lock_);
    DiscordPresence& p = pending_;
    p.has_presence = true;
    p.paused = input.paused;
    p.details = trim_optional_text(input.details);
    p.state = trim_optional_text(input.state);
    p.large_image = normalize_presence_image_url(input.posterUrl, settings_.hosts);
    p.large_text = trim_optional_text(input.largeText);
    p.small_image = normalize_presence_image_url(input.smallImageUrl, settings_.hosts);
    p.small_text = trim_optional_text(input.smallText);
    // Without a start build_activity sends no timestamps, so a paused presence carries no running
    // time.
    p.start = input.paused ? std::nullopt : input.startTs;
    p.end = input.paused ? std::nullopt : input.endTs;
    p.party_id = trim_optional_text(input.partyId);
    p.party_size = input.partySize;
    p.button_label = trim_optional_text(input.buttonLabel);
    p.button_url = normalize_button_url(input.buttonUrl);
  }
  ++changes_;
}

void DiscordState::clear() {
  {
    std::lock_guard lock(lock_);
    // has_presence falls back to false, which the worker sends as a null activity; the feature
    // itself stays on.
    clear_locked();
  }
  ++changes_;
}

void DiscordState::disable_on_window_event() {
  enabled_.store(false);
  std::lock_guard lock(lock_);
  clear_locked();
}

DiscordPresence DiscordState::snapshot() const {
  std::lock_guard lock(lock_);
  // A copy, so the worker builds and sends the activity without holding the lock.
  return pending_;
}

void register_discord_commands(commands::CommandTable& table) {
  using commands::CommandKind;
  using commands::StateArg;
  using StatePtr = std::shared_ptr<DiscordState>;
  table.add(
      "discord_set_enabled", CommandKind::Sync, [](StatePtr state, bool on) { state->set_enabled(on); },
      StateArg<DiscordState>{}, commands::Arg<bool>{"on"});
  table.add(
      "discord_set_presence", CommandKind::Sync,
      [](StatePtr state, PresenceInput input) { state->set_presence(input); }, StateArg<DiscordState>{},
      commands::Arg<PresenceInput>{"p"});
  table.add("discord_clear", CommandKind::Sync, [](StatePtr state) { state->clear(); }, StateArg<DiscordState>{});
  // Whether the build carries an application id: without one the settings
  // tab says that the feature is not available.
  table.add("discord_presence_available", CommandKind::Sync,
            [](StatePtr state) { return !state->application_id().empty(); }, StateArg<DiscordState>{});
}

}  // namespace zelmo::discord
