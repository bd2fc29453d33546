/*
 * Runs one download from its transfer to its one closing event, and keeps the table through which
 * pause and cancel messages reach it. run_download transfers into a working file, remuxes that
 * into the chosen file when the request needs it, clears partial data according to the outcome,
 * drops its registry entry and then emits. The registry is shared between threads under one mutex,
 * and the token from insert must travel with the task, since an id alone can be taken over by a
 * newer download. Deleting a finished file is a separate path that rests on the DownloadFiles
 * record.
 */
#include "downloads/download_manager.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "platform/fs_scope.hpp"

namespace zelmo::downloads {

namespace fs = std::filesystem;

namespace {

// Files only: a folder that happens to carry a download's name stays.
void remove_quietly(const fs::path& file) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a folder is removed as a link and its
  // target stays. A missing file passes through both calls without an exception.
  if (fs::is_directory(fs::symlink_status(file, ec))) return;
  fs::remove(file, ec);
}

// A regular file only, looked at and removed in the folder opened once: a
// link put at a download's name since, or anything else there, stays.
void remove_if_regular(int folder_fd, const std::string& name) {
  struct stat info {};
  // unlinkat without AT_REMOVEDIR removes no folder, and both calls resolve the name against the
  // same open descriptor, so a folder renamed meanwhile cannot send the removal elsewhere.
  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
    ::unlinkat(folder_fd, name.c_str(), 0);
}

fs::path with_suffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  // Appends to the name without a separator, where /= would make a child path: "a.temp.ts" with
  // ".ytdl" gives "a.temp.ts.ytdl".
  out += suffix;
  return out;
}

DownloadProgress final_event(const DownloadRequest& request, std::string status) {
  return DownloadProgress{.id = request.id,
                          .title = request.title,
                          .status = std::move(status),
                          .progress = 0,
                          .bytes_written = 0,
                          .total_bytes = std::nullopt,
                          .speed_bytes = 0,
                          .file_path = request.save_path,
                          .error = std::nullopt,
                          .status_text = std::nullopt};
}

}  // namespace

// ---- registry -----------------------------------------------------------------

DownloadRegistry& DownloadRegistry::instance() {
  static DownloadRegistry registry;
  return registry;
}

std::uint64_t DownloadRegistry::insert(const std::string& id, DownloadControlSender sender) {
  std::lock_guard lock(mutex_);
  // Counting starts at 1 and goes up under the lock, so the token of a replaced entry does not
  // match its successor, and a default Entry's 0 matches none that was inserted.
  const std::uint64_t token = ++next_token_;
  entries_.insert_or_assign(id, Entry{std::move(sender), token, false});
  return token;
}

std::expected<void, std::string> DownloadRegistry::send(const std::string& id, DownloadControl control) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end()) return std::unexpected(std::string(kDownloadNotFound));
  // A pause keeps partial data for a resume; once the transfer is over there
  // is nothing left to resume.
  if (found->second.post_processing && control != DownloadControl::Cancel)
    return std::unexpected(std::string(kDownloadNotFound));
  // Success means that the entry exists, not that the message arrived: when the receiving side is
  // gone, the control is dropped and the caller gets no error.
  if (found->second.sender.receiver_alive()) found->second.sender.send(control);
  return {};
}

void DownloadRegistry::enter_post_processing(const std::string& id, std::uint64_t token) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  // The token is compared because a restart under the same id may have replaced the entry; without
  // it the old task would shut the new download off from pauses.
  if (found != entries_.end() && found->second.token == token) found->second.post_processing = true;
}

void DownloadRegistry::remove(const std::string& id, std::uint64_t token) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found != entries_.end() && found->second.token == token) entries_.erase(found);
}

void DownloadRegistry::pause_all() {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : entries_)
    if (!entry.post_processing && entry.sender.receiver_alive()) entry.sender.send(DownloadControl::Pause);
}

bool DownloadRegistry::contains(const std::string& id) {
  std::lock_guard lock(mutex_);
  return entries_.contains(id);
}

// ---- files ------------------------------------------------------------------

bool needs_post_processing(const DownloadRequest& request) {
  return is_hls_link(request.url) && request.save_path.size() > 3 && request.save_path.ends_with(".mkv");
}

fs::path working_file_of(const DownloadRequest& request) {
  if (needs_post_processing(request)) return fs::path(request.save_path + ".temp.ts");
  // Without a remux the transfer writes straight to the final path, so removing the working file
  // after a cancel removes the download itself.
  return fs::path(request.save_path);
}

void remove_working_files(const fs::path& working_file) {
  remove_quietly(working_file);
  remove_quietly(with_suffix(working_file, ".ytdl"));
  remove_quietly(with_suffix(working_file, ".part"));
  // yt-dlp keeps the fragments of an HLS stream beside its ".part" file.
  const std::string fragments = working_file.filename().string() + ".part-Frag";
  std::error_code ec;
  // A bare file name has an empty parent, which cannot be opened for listing, so the current
  // folder stands in for it.
  fs::directory_iterator entries(working_file.has_parent_path() ? working_file.parent_path() : fs::path("."), ec);
  if (ec) return;
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(ec)) {
    if (ec) break;
    // The prefix is compared literally, so brackets or stars in a title do not act as a pattern.
    if (entry->path().filename().string().starts_with(fragments)) remove_quietly(entry->path());
  }
}

std::expected<void, std::string> delete_download_file(DownloadFiles& files, std::string_view text) {
  base::log_debug("[Downloader] delete_download_file called for path=" + std::string(text));
  // Only what a download wrote: any other path may be the user's own file,
  // whatever its name.
  if (!files.placed(text)) return std::unexpected("Refused to delete " + std::string(text) + ": not a download file");
  const fs::path path(text);
  const int fd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that no longer exists counts as deleted, and the code goes on to forget the path. Any
  // other failure to open keeps the record entry, so the deletion can be asked for again.
  if (fd < 0 && errno != ENOENT)
    return std::unexpected("Cannot delete " + std::string(text) + ": " + std::system_category().message(errno));
  if (fd >= 0) {
    platform::UniqueFd folder(fd);
    const std::string name = path.filename().string();
    for (std::string_view suffix : {"", ".ytdl", ".part", ".temp.ts", ".temp.ts.ytdl"})
      remove_if_regular(folder.get(), name + std::string(suffix));
  }
  files.forget(text);
  return {};
}

// ---- the task ---------------------------------------------------------------

void run_download(const DownloadTaskSetup& setup, DownloadRegistry& registry, std::uint64_t token,
                  const DownloadRequest& request, DownloadControlReceiver& control) {
  // `request.save_path` is the file `DownloadFiles::place` chose, its
  // folders made.
  const fs::path save_path(request.save_path);
  const bool post_process = needs_post_processing(request);
  const fs::path working_file = working_file_of(request);
  const DownloadJob job{.id = request.id,
                        .title = request.title,
                        .url = request.url,
                        .working_file = working_file,
                        .user_agent = request.user_agent,
                        .duration_secs = request.duration_secs,
                        .resume = request.resume.value_or(false)};
  const DownloadOutcome outcome = download_stream(setup.transfer, job, control);

  // Starts out as failed with zero counts; the branches below overwrite what they know, and a
  // failed post-processing only has to add its error text.
  DownloadProgress end = final_event(request, "failed");
  using Kind = DownloadOutcome::Kind;
  if (outcome.kind == Kind::Completed && post_process) {
    // The entry stays while the remux runs, so that a cancel still stops it.
    registry.enter_post_processing(request.id, token);
    const PostProcessJob post{.id = request.id,
                              .title = request.title,
                              .input = working_file,
                              .output = save_path,
                              .source_url = request.url,
                              .user_agent = request.user_agent,
                              .duration_secs = request.duration_secs,
                              .extract_subtitles = request.extract_subtitles};
    // The intermediates are looked up before the remux deletes them.
    const auto sidecars = collect_subtitle_sidecars(working_file);
    auto done = post_process_download(setup.transfer, post, control, setup.limits);
    // Removed before the event goes out, so an interface that starts the same id again on hearing
    // it does not meet the old entry.
    registry.remove(request.id, token);
    if (!done) {
      // A failed remux may leave a half-written output. place chose a name that was free, so this
      // is not aimed at an older file.
      remove_quietly(save_path);
      remove_working_files(working_file);
      end.error = "Post-processing failed: " + done.error();
    } else if (*done == PostProcessEnd::Canceled) {
      base::log_info("[Downloader] Download canceled during post-processing: " + request.id);
      remove_quietly(save_path);
      remove_working_files(working_file);
      // A cancel may land before the remux or in the middle of it, so the subtitle files are
      // cleared too, from the list taken earlier; files already gone are no error.
      remove_quietly(subtitle_container_path(working_file));
      for (const auto& sidecar : sidecars) remove_quietly(sidecar);
      end.status = "canceled";
      end.progress = 98.0;
    } else {
      end.status = "completed";
      end.progress = 100.0;
    }
  } else {
    registry.remove(request.id, token);
    switch (outcome.kind) {
      case Kind::Completed:
        end.status = "completed";
        end.progress = 100.0;
        break;
      case Kind::Paused:
      case Kind::Canceled:
        // Only a cancel clears the partial data; a pause leaves it in place, whether or not the
        // transfer can go on from it.
        if (outcome.kind == Kind::Canceled) remove_working_files(working_file);
        end.status = outcome.kind == Kind::Paused ? "paused" : "canceled";
        end.progress = outcome.progress;
        end.bytes_written = outcome.bytes_written;
        end.total_bytes = outcome.total_bytes;
        end.resumable = outcome.resumable;
        if (outcome.kind == Kind::Paused && !outcome.resumable) end.status_text = std::string(kRestartsOnResume);
        break;
      case Kind::Failed:
        // A part the server broke off stays, for a resume to ask for the rest.
        if (outcome.resumable) {
          end.progress = outcome.progress;
          end.bytes_written = outcome.bytes_written;
          end.total_bytes = outcome.total_bytes;
          end.resumable = true;
        } else {
          remove_working_files(working_file);
        }
        end.error = outcome.error;
        break;
    }
  }
  if (end.error) base::log_warn("[Downloader] Download " + request.id + " failed: " + base::redact_urls_in_text(*end.error));
  // emit is optional. By now the entry is gone and the files are settled, so a listener may act on
  // the event at once.
  if (setup.transfer.emit) setup.transfer.emit(end);
}

}  // namespace zelmo::downloads
