#pragma once
// The download commands of the page: `download_media` (starts the download
// task and answers at once), `pause_download`, `cancel_download` and
// `delete_download_file`. Progress and the end of each download arrive on
// `download:event`.

#include <functional>

#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"
#include "downloads/download_manager.hpp"

namespace zelmo::downloads {

// Downloads running at once; later ones wait for one of them to end, and
// no other kind of transfer waits for them.
inline constexpr commands::TransferLane kDownloadLane{"download", 8};

struct DownloadCommandOptions {
  // What a download task is given; the application's by default.
  std::function<DownloadTaskSetup(const commands::AppHandle&)> setup = [](const commands::AppHandle& app) {
    return DownloadTaskSetup{DownloadSetup::of_app(app), PostProcessLimits{}};
  };
};

void register_download_commands(commands::CommandTable& table, DownloadCommandOptions options = {});

}  // namespace zelmo::downloads
