/*
 * Fills the command table by handing the same `table` to one registration function after another,
 * subsystems first and the application's own groups last. Two of the calls also pass something in
 * from here: downloads gets a shared files object, and Jellyfin gets a callback into the player.
 * The player is thereby connected to Jellyfin at this one place.
 */
#include "app/commands.hpp"

#include "app/backup_commands.hpp"
#include "app/guarded_settings_commands.hpp"
#include "app/shell_commands.hpp"
#include "app/start_notices.hpp"
#include "app/utility_commands.hpp"

#include "cast/cast_commands.hpp"
#include "downloads/download_commands.hpp"
#include "discord/discord_state.hpp"
#include "dvr/dvr_commands.hpp"
#include "epg/epg_commands.hpp"
#include "external/external_commands.hpp"
#include "gamepad/gamepad_commands.hpp"
#include "jellyfin/jellyfin_commands.hpp"
#include "local_media/local_media_commands.hpp"
#include "logo_cache/logo_cache_commands.hpp"
#include "multiview/canvas_commands.hpp"
#include "player/player_commands.hpp"
#include "popout/popout_commands.hpp"
#include "probe/probe_commands.hpp"
#include "remote/remote_commands.hpp"
#include "shows/show_commands.hpp"
#include "store/bulk_commands.hpp"
#include "sync/sync_commands.hpp"
#include "torrent/torrent_commands.hpp"

namespace zelmo::app {

// Subsystems join here as they are built, one line each.
void register_commands(commands::CommandTable& table) {
  // A new subsystem needs its header included above as well as its call here.
  player::register_player_commands(table);
  store::register_store_commands(table);
  sync::register_sync_commands(table);
  epg::register_epg_commands(table);
  cast::register_cast_commands(table);
  remote::register_remote_commands(table);
  dvr::register_dvr_commands(table);
  // The `DownloadFiles` object is built here, around the record of downloaded files, and handed
  // over as a shared pointer.
  downloads::register_download_commands(
      table, {.files = std::make_shared<downloads::DownloadFiles>(downloads::downloaded_files_record())});
  probe::register_probe_commands(table);
  shows::register_show_commands(table);
  external::register_external_commands(table);
  torrent::register_torrent_commands(table);
  gamepad::register_gamepad_commands(table);
  // The callback does not run during registration; it receives the application handle when called.
  // It passes four zeros as the geometry and drops the player's result, so the caller learns
  // nothing of a failure.
  jellyfin::register_jellyfin_commands(
      table, {.fill_video = [](commands::AppHandle& app) { (void)player::apply_player_geometry(app, 0, 0, 0, 0); }});
  logo_cache::register_logo_cache_commands(table);
  multiview::register_canvas_commands(table);
  popout::register_popout_commands(table);
  local_media::register_local_media_commands(table);
  discord::register_discord_commands(table);
  register_shell_commands(table);
  register_utility_commands(table);
  register_guarded_settings_commands(table);
  register_backup_commands(table);
  register_start_notice_commands(table);
}

}  // namespace zelmo::app
