#pragma once
// What the page asks the user's Discord profile to show, as the desktop keeps
// it: the page hands a presence record through three synchronous commands,
// which only store its normalised form under one lock and count the change;
// the presence worker (presence_worker.hpp) alone talks to Discord and
// publishes the latest state when the count has moved. A command never waits
// for Discord.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/json_read.hpp"
#include "commands/command_table.hpp"

namespace zelmo::discord {

// A party's size: how many are in it, of how many at most.
struct PartySize {
  std::int32_t current = 0;
  std::int32_t maximum = 0;
  bool operator==(const PartySize&) const = default;
};

// The record `discord_set_presence` receives under "p". Every key may be
// missing; a value of another type refuses the whole call.
struct PresenceInput {
  std::optional<std::string> details;
  std::optional<std::string> state;
  std::optional<std::string> posterUrl;
  std::optional<std::string> largeText;
  std::optional<std::string> smallImageUrl;
  std::optional<std::string> smallText;
  std::optional<std::int64_t> startTs;
  std::optional<std::int64_t> endTs;
  bool paused = false;
  std::optional<std::string> partyId;
  std::optional<PartySize> partySize;
  std::optional<std::string> buttonLabel;
  std::optional<std::string> buttonUrl;

  static const base::RecordReader<PresenceInput>& json_reader();
};

// The presence waiting to be published, in normalised form.
struct DiscordPresence {
  std::optional<std::string> details;
  std::optional<std::string> state;
  std::optional<std::string> large_image;
  std::optional<std::string> large_text;
  std::optional<std::string> small_image;
  std::optional<std::string> small_text;
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
  std::optional<std::string> party_id;
  std::optional<PartySize> party_size;
  std::optional<std::string> button_label;
  std::optional<std::string> button_url;
  bool has_presence = false;
  bool paused = false;
};

// Where pictures may come from: `image_host` is the movie-metadata service's
// image store, whose bare paths ("/abc.jpg") become its https addresses;
// `rating_poster_host` carries the user's key in its paths, so its addresses
// never leave for a public profile.
struct PresenceImageHosts {
  std::string image_host;
  std::string rating_poster_host;
};

// The build's settings: the application id (empty: the feature is off), and
// the image hosts.
struct DiscordBuildSettings {
  std::string application_id;
  PresenceImageHosts hosts;
};
DiscordBuildSettings discord_build_settings();
// Whether `id` can name an application: decimal digits only, not empty.
bool valid_application_id(std::string_view id);

// Blanks trimmed at both ends (Unicode white space); an empty result is none.
std::optional<std::string> trim_optional_text(const std::optional<std::string>& text);
// A picture address fit for a public profile, or none: a bare path of the
// image store becomes its https address, http becomes https, and only https
// addresses without user info or query (a key or token would be published)
// and not of the rating-poster service stay; a long one loses its query
// first, as the profile takes at most 256 bytes.
std::optional<std::string> normalize_presence_image_url(const std::optional<std::string>& url,
                                                        const PresenceImageHosts& hosts);
// The button's address: kept only as https within 512 bytes.
std::optional<std::string> normalize_button_url(const std::optional<std::string>& url);

// The activity object Discord shows for `presence` (has-presence set).
nlohmann::json build_activity(const DiscordPresence& presence);

class DiscordState {
 public:
  explicit DiscordState(DiscordBuildSettings settings = {}) : settings_(std::move(settings)) {}

  const std::string& application_id() const { return settings_.application_id; }

  void set_enabled(bool on);
  void set_presence(const PresenceInput& input);
  void clear();
  // The main window closed for good: off and empty, without counting a
  // change (the worker sees the flag at its next pass).
  void disable_on_window_event();

  bool enabled() const { return enabled_.load(); }
  std::uint64_t change_count() const { return changes_.load(); }
  DiscordPresence snapshot() const;

 private:
  void clear_locked() { pending_ = DiscordPresence{}; }

  DiscordBuildSettings settings_;
  mutable std::mutex lock_;
  DiscordPresence pending_;
  std::atomic<std::uint64_t> changes_{0};
  std::atomic<bool> enabled_{false};
};

void register_discord_commands(commands::CommandTable& table);

}  // namespace zelmo::discord
