#pragma once
// The desktop side of one media download from its start to its one final
// `download:event`: the registry of running downloads (through which a
// pause or a cancel reaches a download), the working file, the transfer, the
// post-processing of HLS downloads saved as MKV, and the removal of partial
// files after a cancel or a failure (a failure whose part a resume can go on
// from keeps it). The list of downloads, the queue and
// the history are the interface's; nothing is kept here after the final
// event. A paused download is resumed by starting it again with the same id
// and `resume` true.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "downloads/download_files.hpp"
#include "downloads/download_postprocess.hpp"
#include "downloads/download_records.hpp"
#include "downloads/download_stream.hpp"

namespace zelmo::downloads {

inline constexpr std::string_view kDownloadNotFound = "Download not found or already finished";
// The status text of a pause that keeps nothing a resume could go on from
// (an HLS download through ffmpeg).
inline constexpr std::string_view kRestartsOnResume = "Paused; resuming starts this download over from the beginning";

// The running downloads by id, each with the sending side of its control
// channel. An entry lives from `download_media` until its task has stopped
// its transfer and its post-processing; during post-processing only a
// cancel reaches it.
class DownloadRegistry {
 public:
  // The one of the process.
  static DownloadRegistry& instance();

  // Replaces an entry under the same id (which closes that download's
  // channel). The token names this entry to the task that owns it.
  std::uint64_t insert(const std::string& id, DownloadControlSender sender);
  // kDownloadNotFound when there is no entry, or for a pause once the
  // download is post-processing.
  std::expected<void, std::string> send(const std::string& id, DownloadControl control);
  void enter_post_processing(const std::string& id, std::uint64_t token);
  // Only the entry of `token`: a later download under the same id keeps its.
  void remove(const std::string& id, std::uint64_t token);
  bool contains(const std::string& id);
  // At exit: every download still transferring is paused, so that its
  // program stops and its partial data stays for a resume; the runtime's
  // threads would otherwise wait for whole transfers. Post-processing runs
  // on to its own (bounded) end.
  void pause_all();

 private:
  struct Entry {
    DownloadControlSender sender;
    std::uint64_t token = 0;
    bool post_processing = false;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uint64_t next_token_ = 0;
};

// The HLS link saved under a name ending in ".mkv" (case-sensitive) is
// fetched into "<save_path>.temp.ts" and remuxed into the MKV afterwards.
bool needs_post_processing(const DownloadRequest& request);
std::filesystem::path working_file_of(const DownloadRequest& request);

// The working file and what yt-dlp keeps beside it: its resume record
// ".ytdl", its data ".part" and the fragments ".part-Frag*". Failures are
// ignored.
void remove_working_files(const std::filesystem::path& working_file);

// What the task needs besides the request.
struct DownloadTaskSetup {
  DownloadSetup transfer;
  PostProcessLimits limits;
};

// One download, to its final event. Blocking; its entry under `token` is
// removed before the final event.
void run_download(const DownloadTaskSetup& setup, DownloadRegistry& registry, std::uint64_t token,
                  const DownloadRequest& request, DownloadControlReceiver& control);

// The file and its companions (".ytdl", ".part", ".temp.ts",
// ".temp.ts.ytdl"), each only while it is a regular file, when a download
// was placed at exactly `path` (`DownloadFiles::placed`), which is then
// taken off the record; any other path is refused with "Refused to delete
// <path>: not a download file" and nothing is touched.
std::expected<void, std::string> delete_download_file(DownloadFiles& files, std::string_view path);

}  // namespace zelmo::downloads
