#pragma once
// The Jellyfin commands of the embed and of its log: open, place, show, hide,
// close and ask after the embedded client (through the window's EmbedHost,
// none under the test bridge), carry navigation into it and focus out of it,
// the device name, the log switch, append, clear and open, and the playback
// hand-off (`jellyfin_confirm_playback`, `jellyfin_embed_notify_playback_ended`
// and the desktop's own `mpv-status` listener, attached at the first open).

#include <functional>
#include <memory>

#include "commands/command_table.hpp"
#include "jellyfin/playback_reports.hpp"

namespace zelmo::jellyfin {

// What the commands reach outside this subsystem, given at registration:
// start-up gives the player's geometry; tests their own clock.
struct JellyfinWiring {
  std::function<void(commands::AppHandle&)> fill_video;  // none: nothing is placed
  std::shared_ptr<PlaybackClock> clock;                  // none: the system's
};

void register_jellyfin_commands(commands::CommandTable& table, JellyfinWiring wiring = {});

}  // namespace zelmo::jellyfin
