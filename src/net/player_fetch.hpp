#pragma once
// Where a player may fetch from. The page hands URLs to the main player, the
// pop-out, an external player, the multiview engine, a Cast receiver and the
// recorder; each of them opens the URL itself, out of sight of the checks of
// the desktop's own requests. So every such URL is judged first by the same
// address rules (platform/address_rules.hpp): the host as written in any
// spelling, and a name through every address it resolves to. This machine
// and the local network only with the user's `allowLanSources`; link-local,
// cloud metadata and the desktop's own ports never.
//
// What remains: the player resolves the name again and follows redirects
// and playlist entries itself, so a name that changes its answer between the
// two lookups, or a server that redirects, is not judged here.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"
#include "platform/address_rules.hpp"

namespace zelmo::net {

// Nothing when a player may fetch `url` under `policy`, else the refusal
// (starting with `platform::kRefusedByPolicy` for a refused address). Only
// network stream URLs are judged; a path or another form is left to the
// caller's own rule. A multicast group or no host at all ("udp://@:1234")
// is a stream of the local network: allowed only with local network sources.
std::optional<std::string> refuse_player_fetch(const platform::AddressPolicy& policy, std::string_view url,
                                               const platform::HostResolver& resolve);

// Loopback URLs the desktop made itself for a player (the torrent server's
// stream links) and handed to the page, which plays them: they lead to the
// desktop's own ports, which a page URL may never reach, so only these exact
// links pass. Managed state; thread-safe; the oldest go past a bound.
class DesktopStreamUrls {
 public:
  static constexpr std::size_t kKept = 64;

  void add(std::string url);
  bool holds(std::string_view url) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
};

// `refuse_player_fetch` under the application's address policy and the
// system resolver, a link of `DesktopStreamUrls` let through. The lookup
// blocks: never on the main thread.
std::optional<std::string> refuse_page_stream_fetch(const commands::AppHandle& app, std::string_view url);

// Nothing when `value` may travel in a request line or header (a user
// agent, a header value); CR or LF would start a header or request of its
// own. `what` names the value in the refusal.
std::optional<std::string> refuse_header_text(std::string_view what, std::string_view value);

// The same for a player property or option that a player sends as request
// headers (`user-agent`, `referrer`, `http-header-fields` and its list
// forms, the lavf option lists), in any spelling ("--x", "options/x",
// "file-local-options/x"): a text of `value` (a string, or one inside a list
// or object) with CR or LF is refused. Nothing for any other name.
std::optional<std::string> refuse_header_property(std::string_view name, const nlohmann::json& value);

}  // namespace zelmo::net
