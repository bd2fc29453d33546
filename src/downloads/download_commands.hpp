#pragma once
// The download commands of the page: `download_media` (places the file in
// the download folder, starts the download task and answers at once with the
// file it writes), `pause_download`, `cancel_download` and
// `delete_download_file` (only a file a download wrote, in this run or an
// earlier one).
// Progress and the end of each download arrive on `download:event`.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"
#include "downloads/download_manager.hpp"

namespace zelmo::downloads {

// The setting `downloadsPath` when it holds an absolute path, else the
// user's XDG download folder.
std::expected<std::filesystem::path, std::string> app_download_folder(const commands::AppHandle& app);

// Downloads running at once; later ones wait for one of them to end, and
// no other kind of transfer waits for them.
inline constexpr commands::TransferLane kDownloadLane{"download", 8};

struct DownloadCommandOptions {
  // What a download task is given; the application's by default.
  std::function<DownloadTaskSetup(const commands::AppHandle&)> setup = [](const commands::AppHandle& app) {
    return DownloadTaskSetup{DownloadSetup::of_app(app), PostProcessLimits{}};
  };
  // The folder downloads are written in; the user's by default.
  std::function<std::expected<std::filesystem::path, std::string>(const commands::AppHandle&)> folder =
      app_download_folder;
  // What downloads placed; kept in this run only unless given a record.
  std::shared_ptr<DownloadFiles> files = std::make_shared<DownloadFiles>();
};

void register_download_commands(commands::CommandTable& table, DownloadCommandOptions options = {});

}  // namespace zelmo::downloads
