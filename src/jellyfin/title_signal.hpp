#pragma once
// The embedded Jellyfin client's channel to the desktop through its page
// title. The page writes a marker title; the desktop answers with a script
// that writes the next one:
//   "zelmo-jf:play:"                 a play request waits in the page: the
//                                    first transfer script cuts its JSON text
//                                    into pieces and shows the first
//   "zelmo-jf:chunk:<i>/<n>:<piece>" one piece; the next-piece script asks for
//                                    the next, and the last one completes the
//                                    request, emitted as `jellyfin:play` (then
//                                    its diagnostics as
//                                    `jellyfin:bridge-diagnostic`)
//   "zelmo-jf:open:<stamp>:<url>"    an outside link for the user's browser
//                                    (https on four sites only)
//   "zelmo-jf:diag:<json>"           one `jellyfin:bridge-diagnostic`
// Every other title is the page's own and is ignored.
//
// A transfer is bounded: an index at or above its count, more than
// kMaxTitleChunks pieces or more than kMaxTitleTransferBytes in all drop it.
// The page cuts by UTF-16 units, so its pieces end before a high surrogate
// and a character never falls across two titles.
//
// Called on the thread that reports the title changes, one at a time; no
// lock is held while a script runs or an event goes out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/events.hpp"
#include "jellyfin/embed_host.hpp"
#include "jellyfin/jellyfin_embed_state.hpp"

namespace zelmo::jellyfin {

// The web view reports at most 1000 characters of a title and cuts the rest
// silently, so a piece with its header stays below that.
inline constexpr std::size_t kTitlePieceUnits = 900;
inline constexpr std::size_t kMaxTitleChunks = 2048;
inline constexpr std::size_t kMaxTitleTransferBytes = 6 * 1024 * 1024;

extern const std::string_view kFirstTransferScript;
extern const std::string_view kNextPieceScript;

struct TitleChannel {
  EmbedHost& view;
  JellyfinEmbedState& state;
  commands::EventHub& events;
};

void handle_jellyfin_title_signal(const TitleChannel& channel, std::string_view title);

// https, on IMDb, TheTVDB, TMDB or Trakt (or a subdomain), "www." aside.
bool is_known_external_link(std::string_view url);

// A decimal of at most 64 bits with an optional leading "+", as the page
// writes counts and the server start positions; nothing for anything else.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text);

// Whether `url` is an http(s) address on the origin of the server the embed
// was last opened on.
bool is_on_opened_server(const JellyfinEmbedState& state, std::string_view url);

}  // namespace zelmo::jellyfin
