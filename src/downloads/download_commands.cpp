#include "downloads/download_commands.hpp"

#include <memory>
#include <utility>

#include <boost/asio/post.hpp>

#include "base/log.hpp"

namespace zelmo::downloads {

namespace {

std::string resume_text(const std::optional<bool>& resume) {
  if (!resume) return "absent";
  return *resume ? "true" : "false";
}

}  // namespace

void register_download_commands(commands::CommandTable& table, DownloadCommandOptions options) {
  using commands::AppArg;
  using commands::AppHandle;
  using commands::Arg;
  using commands::CommandKind;

  table.add(
      "download_media", CommandKind::Async,
      [make_setup = options.setup](DownloadRequest request, AppHandle& app) {
        base::log_debug("[Downloader] download_media called for title=" + request.title + " to=" + request.save_path +
                        " resume=" + resume_text(request.resume));
        auto [sender, receiver] = make_download_control();
        DownloadRegistry& registry = DownloadRegistry::instance();
        const std::uint64_t token = registry.insert(request.id, std::move(sender));
        auto task = std::make_shared<DownloadTaskSetup>(make_setup(app));
        auto control = std::make_shared<DownloadControlReceiver>(std::move(receiver));
        // A download waits on its server for as long as it runs: it goes to
        // the downloads' lane, whose threads live as long as the program (the
        // programs it starts die with the thread that started them).
        boost::asio::post(app.runtime().transfers(kDownloadLane),
                          [task, control, token, &registry, request = std::move(request)] {
                            run_download(*task, registry, token, request, *control);
                          });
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
      [](std::string path) -> std::expected<void, std::string> { return delete_download_file(path); },
      Arg<std::string>{"path"});
}

}  // namespace zelmo::downloads
