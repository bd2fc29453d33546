#pragma once
// Commands that hand things to other programs, and the yt-dlp information
// and update:
// spawn_external_player {playerPath,url}, spawn_external_player_with_args
//   {playerPath,args}, spawn_external_player_reuse {playerPath,url},
//   kill_external_player: the user's player (external_player.hpp); null.
// open_file_location {filePath}, open_log_folder, open_external_url {url}:
//   the session's file manager and default handlers (openers.hpp); null.
// ytdlp_info: YtDlpInfo; update_ytdlp: YtDlpUpdateStatus (ytdlp_update.hpp).

#include "commands/command_table.hpp"

namespace zelmo::external {

void register_external_commands(commands::CommandTable& table);

}  // namespace zelmo::external
