/*
 * Registers the page's download commands and picks the folder they write to. download_media
 * settles the file's path, enters a control sender in the registry under the request's id, and
 * posts the transfer to the download lane; pause and cancel reach it later through that id. The
 * order matters: a refused path leaves nothing registered, and the sender is in place before the
 * task can start.
 */
#include "downloads/download_commands.hpp"

#include <memory>
#include <utility>

#include <boost/asio/post.hpp>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "platform/folders.hpp"
#include "store/settings_store.hpp"

namespace zelmo::downloads {

namespace {

std::string resume_text(const std::optional<bool>& resume) {
  // The log tells absent from false, though DownloadFiles::place treats both as no resume.
  if (!resume) return "absent";
  return *resume ? "true" : "false";
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_download_folder(const commands::AppHandle& app) {
  if (auto stores = app.states().try_get<store::StoreRegistry>()) {
    auto setting = store::read_setting(*stores, "downloadsPath");
    if (setting && setting->is_string()) {
      std::filesystem::path chosen(std::string(base::trim_ascii_space(setting->get_ref<const std::string&>())));
      // "~/films" is not absolute, so it falls back to the user's folder, as do a blank text, a
      // value that is no string and a setting that cannot be read.
      if (chosen.is_absolute()) return chosen;
    }
  }
  return platform::user_folder("DOWNLOAD", "Downloads");
}

void register_download_commands(commands::CommandTable& table, DownloadCommandOptions options) {
  using commands::AppArg;
  using commands::AppHandle;
  using commands::Arg;
  using commands::CommandKind;

  table.add(
      "download_media", CommandKind::Async,
      [make_setup = options.setup, folder_of = options.folder, files = options.files](
          DownloadRequest request, AppHandle& app) -> std::expected<std::string, std::string> {
        base::log_debug("[Downloader] download_media called for title=" + request.title + " to=" + request.save_path +
                        " resume=" + resume_text(request.resume));
        auto folder = folder_of(app);
        if (!folder) return std::unexpected("Download folder unavailable: " + folder.error());
        auto file = files->place(*folder, request);
        if (!file) return std::unexpected(file.error());
        // The task gets the path really chosen: when "Film/a.mp4" is in use and "Film/a (2).mp4"
        // is free, it ends in the latter.
        request.save_path = file->string();
        auto [sender, receiver] = make_download_control();
        DownloadRegistry& registry = DownloadRegistry::instance();
        const std::uint64_t token = registry.insert(request.id, std::move(sender));
        // Made before posting, so the posted lambda needs no reference to app. The captures of
        // that lambda are const; going through shared_ptr still gives run_download a setup and a
        // receiver it can change.
        auto task = std::make_shared<DownloadTaskSetup>(make_setup(app));
        auto control = std::make_shared<DownloadControlReceiver>(std::move(receiver));
        // A download waits on its server for as long as it runs: it goes to
        // the downloads' lane, whose threads live as long as the program (the
        // programs it starts die with the thread that started them).
        boost::asio::post(app.runtime().transfers(kDownloadLane),
                          [task, control, token, &registry, request = std::move(request)] {
                            run_download(*task, registry, token, request, *control);
                          });
        // Taken from file, because request has been moved into the task by now.
        return file->string();
      },
      Arg<DownloadRequest>{"request"}, AppArg{});

  table.add(
      "pause_download", CommandKind::Async,
      [](std::string id) -> std::expected<void, std::string> {
        base::log_debug("[Downloader] pause_download called for id=" + id);
        return DownloadRegistry::instance().send(id, DownloadControl::Pause);
      },
      Arg<std::string>{"id"});

  table.add(
      "cancel_download", CommandKind::Async,
      [](std::string id) -> std::expected<void, std::string> {
        base::log_debug("[Downloader] cancel_download called for id=" + id);
        return DownloadRegistry::instance().send(id, DownloadControl::Cancel);
      },
      Arg<std::string>{"id"});

  table.add(
      "delete_download_file", CommandKind::Async,
      [files = options.files](std::string path) -> std::expected<void, std::string> {
        // files is the object download_media places with, so a path placed in this run is known
        // here without reading the record again.
        return delete_download_file(*files, path);
      },
      Arg<std::string>{"path"});
}

}  // namespace zelmo::downloads
