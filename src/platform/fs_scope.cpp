#include "platform/fs_scope.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/folders.hpp"
#include "platform/secret_protection.hpp"

namespace zelmo::platform {

namespace {

namespace fs = std::filesystem;

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinkHops = 40;
// openat2 asks for a retry when a rename raced its walk; past this many the
// folder is being churned on purpose.
constexpr int kMaxOpenRetries = 16;

bool inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // A trailing separator of the folder shows up as an empty last part.
    if (f->empty() && std::next(f) == folder.end()) return true;
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// The kernel's and the devices' files, whatever the user picked.
bool under_system_folder(const fs::path& resolved) {
  for (const char* folder : {"/proc", "/sys", "/dev"})
    if (inside(resolved, folder)) return true;
  return false;
}

// The path to work on, or nothing for a relative path, a ".." part or a NUL.
std::optional<fs::path> tidy(std::string_view text) {
  fs::path path(text);
  if (text.empty() || text.find('\0') != std::string_view::npos || !path.is_absolute()) return std::nullopt;
  for (const auto& part : path)
    if (part == "..") return std::nullopt;
  path = path.lexically_normal();
  // "/a/b/" names the entry "b" of "/a".
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

FsScope::Refusal forbidden() { return {.forbidden = true}; }
// EXDEV: the walk would have left the folder, which only a link swapped in
// after the path was judged can make it try.
FsScope::Refusal failed(int error) { return error == EXDEV ? forbidden() : FsScope::Refusal{.forbidden = false, .error = error}; }

// Whether an open with these flags may create or change the file.
bool writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0; }

std::expected<UniqueFd, int> open_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<UniqueFd, int> open_beneath_by_walk(int base, const fs::path& relative, int flags, mode_t mode) {
  if (relative.is_absolute()) return std::unexpected(EXDEV);
  std::vector<std::string> names;
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(EXDEV);
    names.push_back(part.string());
  }
  if (names.empty()) {
    int fd = ::openat(base, ".", flags | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno);
    return UniqueFd(fd);
  }
  UniqueFd held;
  int folder = base;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    // A link in the middle fails here as "not a folder".
    int next = ::openat(folder, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return std::unexpected(errno);
    held = UniqueFd(next);
    folder = next;
  }
  int fd = ::openat(folder, names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(errno);
  UniqueFd opened(fd);
  // O_PATH with O_NOFOLLOW opens a link itself; unless that was asked for,
  // a link at the end is refused as openat would have refused it.
  if ((flags & O_PATH) && !(flags & O_NOFOLLOW)) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(errno);
    if (S_ISLNK(info.st_mode)) return std::unexpected(ELOOP);
  }
  return opened;
}

std::expected<UniqueFd, int> open_beneath(int base, const fs::path& relative, int flags, mode_t mode, bool no_links) {
  static std::atomic<bool> without_openat2{false};
  if (!without_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    if (flags & (O_CREAT | O_TMPFILE)) how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (no_links ? RESOLVE_NO_SYMLINKS : 0);
    const char* name = relative.empty() ? "." : relative.c_str();
    for (int attempt = 0; attempt < kMaxOpenRetries; ++attempt) {
      long fd = ::syscall(SYS_openat2, base, name, &how, sizeof how);
      if (fd >= 0) return UniqueFd(static_cast<int>(fd));
      if (errno == EAGAIN || errno == EINTR) continue;
      if (errno != ENOSYS) return std::unexpected(errno);
      without_openat2.store(true, std::memory_order_relaxed);
      break;
    }
    if (!without_openat2.load(std::memory_order_relaxed)) return std::unexpected(EAGAIN);
  }
  return open_beneath_by_walk(base, relative, flags, mode);
}

fs::path descriptor_path(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  if (ec || !target.is_absolute()) return {};
  return target;
}

fs::path resolve_links(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return {};
  // weakly_canonical keeps a dangling link at the end as it is.
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (!fs::is_symlink(fs::symlink_status(resolved, ec))) return resolved;
    fs::path target = fs::read_symlink(resolved, ec);
    if (ec) return {};
    resolved = fs::weakly_canonical(resolved.parent_path() / target, ec);
    if (ec) return {};
  }
  return {};
}

void FsScope::add_picked_path(const fs::path& path) {
  fs::path resolved = resolve_links(path);
  if (resolved.empty()) return;
  std::error_code ec;
  bool folder = fs::is_directory(resolved, ec);
  std::lock_guard lock(mutex_);
  picked_.push_back({std::move(resolved), folder});
}

void FsScope::add_library_folder(const fs::path& folder) {
  fs::path resolved = resolve_links(folder);
  if (resolved.empty()) return;
  std::lock_guard lock(mutex_);
  library_.emplace_back(folder, std::move(resolved));
}

void FsScope::remove_library_folder(const fs::path& folder) {
  std::lock_guard lock(mutex_);
  // By the name it was added under: another folder on the list may lead to
  // the same place and stays.
  std::erase_if(library_, [&](const auto& entry) { return entry.first == folder; });
}

std::optional<FsScope::Place> FsScope::place(const fs::path& resolved, Reach reach, bool writing) const {
  if (resolved.empty() || under_system_folder(resolved)) return std::nullopt;
  auto below = [&](const fs::path& folder) {
    fs::path relative = resolved.lexically_relative(folder);
    return relative == "." ? fs::path() : relative;
  };
  for (const auto& root : reach == Reach::everything ? roots_() : std::vector<fs::path>{}) {
    fs::path folder = resolve_links(root);
    if (!folder.empty() && inside(resolved, folder))
      return Place{.base = folder, .relative = below(folder), .application_folder = true};
  }
  std::lock_guard lock(mutex_);
  for (const auto& picked : picked_) {
    if (reach == Reach::library) break;
    if (picked.folder && inside(resolved, picked.path)) return Place{.base = picked.path, .relative = below(picked.path)};
    // A picked file is reached through its folder by its own name only.
    if (!picked.folder && resolved == picked.path)
      return Place{.base = picked.path.parent_path(), .relative = picked.path.filename(), .only_itself = true};
  }
  if (reach == Reach::picks || writing) return std::nullopt;
  for (const auto& [given, folder] : library_)
    if (inside(resolved, folder)) return Place{.base = folder, .relative = below(folder)};
  return std::nullopt;
}

FsScope::FsScope(Roots roots, Roots excluded) : roots_(std::move(roots)) {
  if (!excluded) return;
  reserved_ = [excluded = std::move(excluded)] {
    std::vector<Reserved> reserved;
    for (const auto& file : excluded())
      reserved.push_back({file.parent_path(), [name = file.filename().string()](std::string_view entry) {
                            return entry == name;
                          }});
    return reserved;
  };
}

bool FsScope::ReservedNow::covers(const fs::path& path) const {
  if (path.empty()) return false;
  for (const auto& folder : folders_) {
    if (path == folder.path || !inside(path, folder.path)) continue;
    fs::path below = path.lexically_relative(folder.path);
    if (!below.empty() && folder.owned(below.begin()->string())) return true;
  }
  return std::ranges::any_of(targets_, [&](const fs::path& target) { return inside(path, target); });
}

bool FsScope::ReservedNow::covers(const struct stat& info) const {
  return std::ranges::find(identities_, std::pair{info.st_dev, info.st_ino}) != identities_.end();
}

bool FsScope::ReservedNow::at_or_above(const fs::path& path) const {
  for (const auto& folder : folders_)
    if (inside(folder.path, path)) return true;
  return std::ranges::any_of(targets_, [&](const fs::path& target) { return inside(target, path); });
}

FsScope::ReservedNow FsScope::reserved_now() const {
  ReservedNow now;
  if (!reserved_) return now;
  for (auto& entry : reserved_()) {
    fs::path folder = resolve_links(entry.folder);
    if (folder.empty() || !entry.owned) continue;
    // The reserved entries there now: their own identities and, for a link,
    // where it leads, which is then as reserved as the entry itself.
    if (DIR* stream = ::opendir(folder.c_str())) {
      int dir = ::dirfd(stream);
      while (dirent* item = ::readdir(stream)) {
        std::string_view name = item->d_name;
        if (name == "." || name == ".." || !entry.owned(name)) continue;
        struct stat info {};
        if (::fstatat(dir, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        now.identities_.emplace_back(info.st_dev, info.st_ino);
        if (!S_ISLNK(info.st_mode)) continue;
        if (::fstatat(dir, item->d_name, &info, 0) == 0) now.identities_.emplace_back(info.st_dev, info.st_ino);
        if (fs::path target = resolve_links(folder / item->d_name); !target.empty()) now.targets_.push_back(target);
      }
      ::closedir(stream);
    }
    now.folders_.push_back({std::move(folder), std::move(entry.owned)});
  }
  return now;
}

std::optional<fs::path> FsScope::admitted(const fs::path& path, const ReservedNow& reserved, Reach reach,
                                          bool writing) const {
  fs::path resolved = resolve_links(path);
  if (!place(resolved, reach, writing) || reserved.covers(resolved)) return std::nullopt;
  // The name as given counts too: a reserved entry that is itself a link is
  // refused under its own name, wherever the link leads.
  if (path.has_filename() && reserved.covers(resolve_links(path.parent_path()) / path.filename())) return std::nullopt;
  // The same file under another name (a hard link) is still that file.
  if (struct stat info {}; ::stat(resolved.c_str(), &info) == 0 && reserved.covers(info)) return std::nullopt;
  return resolved;
}

std::expected<fs::path, std::string> FsScope::check(std::string_view text) const {
  auto path = tidy(text);
  if (!path) return std::unexpected(refusal_text(forbidden(), "", text));
  if (!admitted(*path, reserved_now())) return std::unexpected(refusal_text(forbidden(), "", text));
  return fs::path(text).lexically_normal();
}

std::expected<UniqueFd, FsScope::Refusal> FsScope::open(std::string_view text, int flags, mode_t mode) const {
  return open_in(text, flags, mode, Reach::everything);
}

std::expected<UniqueFd, FsScope::Refusal> FsScope::open_picked(std::string_view text, int flags, mode_t mode) const {
  return open_in(text, flags, mode, Reach::picks);
}

std::expected<UniqueFd, FsScope::Refusal> FsScope::open_in_library(std::string_view text, int flags) const {
  if (writes(flags)) return std::unexpected(forbidden());
  return open_in(text, flags, 0, Reach::library);
}

std::expected<UniqueFd, FsScope::Refusal> FsScope::open_in(std::string_view text, int flags, mode_t mode,
                                                           Reach reach) const {
  auto path = tidy(text);
  if (!path) return std::unexpected(forbidden());
  const bool writing = writes(flags);
  auto reserved = reserved_now();
  auto resolved = admitted(*path, reserved, reach, writing);
  if (!resolved) return std::unexpected(forbidden());
  // A link at the end that is to be opened itself: its own place counts.
  fs::path located = (flags & O_NOFOLLOW) && path->has_filename()
                         ? resolve_links(path->parent_path()) / path->filename()
                         : *resolved;
  auto where = place(located, reach, writing);
  if (!where) return std::unexpected(forbidden());

  auto base = open_folder(where->base);
  if (!base) return std::unexpected(failed(base.error()));
  auto opened = open_beneath(base->get(), where->relative, flags & ~O_TRUNC, mode, where->only_itself);
  if (!opened) return std::unexpected(failed(opened.error()));
  struct stat info {};
  if (::fstat(opened->get(), &info) != 0) return std::unexpected(failed(errno));
  // What was opened, not what was judged: a link swapped in meanwhile may
  // have led into a reserved folder without leaving the allowed one.
  if (reserved.covers(info) || reserved.covers(descriptor_path(opened->get()))) return std::unexpected(forbidden());
  if ((flags & O_TRUNC) && S_ISREG(info.st_mode) && ::ftruncate(opened->get(), 0) != 0)
    return std::unexpected(failed(errno));
  return std::move(*opened);
}

std::expected<FsScope::Entry, FsScope::Refusal> FsScope::entry(std::string_view text) const {
  auto path = tidy(text);
  if (!path || !path->has_filename()) return std::unexpected(forbidden());
  auto reserved = reserved_now();
  if (!admitted(*path, reserved, Reach::everything, true)) return std::unexpected(forbidden());
  fs::path located = resolve_links(path->parent_path()) / path->filename();
  auto where = place(located, Reach::everything, true);
  // An allowed folder itself is never created, removed or moved by the page,
  // nor a folder that holds a reserved entry.
  if (!where || where->relative.empty() || reserved.at_or_above(located)) return std::unexpected(forbidden());

  auto base = open_folder(where->base);
  // The application's own folders are made on first use (a cache folder is
  // not there until something is cached).
  if (!base && base.error() == ENOENT && where->application_folder && ensure_private_folder(where->base))
    base = open_folder(where->base);
  if (!base) return std::unexpected(failed(base.error()));
  auto folder = open_beneath(base->get(), where->relative.parent_path(), O_PATH | O_DIRECTORY, 0, where->only_itself);
  if (!folder) return std::unexpected(failed(folder.error()));
  std::string name = where->relative.filename().string();
  if (reserved.covers(descriptor_path(folder->get()) / name)) return std::unexpected(forbidden());
  struct stat info {};
  if (::fstatat(folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && reserved.covers(info))
    return std::unexpected(forbidden());
  return Entry{std::move(*folder), std::move(name)};
}

ConfinedFolder::ConfinedFolder(fs::path folder) {
  auto given = tidy(folder.string());
  if (!given) return;
  folder_ = std::move(*given);
  resolved_ = resolve_links(folder_);
}

std::optional<fs::path> ConfinedFolder::below(std::string_view text) const {
  auto path = tidy(text);
  if (!path || folder_.empty()) return std::nullopt;
  for (const fs::path* folder : {&folder_, &resolved_}) {
    if (folder->empty() || *path == *folder || !inside(*path, *folder)) continue;
    return path->lexically_relative(*folder);
  }
  return std::nullopt;
}

std::expected<UniqueFd, FsScope::Refusal> ConfinedFolder::open(std::string_view text, int flags, mode_t mode) const {
  auto relative = below(text);
  if (!relative) return std::unexpected(forbidden());
  auto base = open_folder(folder_);
  if (!base) return std::unexpected(failed(base.error()));
  auto opened = open_beneath(base->get(), *relative, flags, mode, true);
  // ELOOP: a link on the way, which is not the folder's own file.
  if (!opened) return std::unexpected(opened.error() == ELOOP ? forbidden() : failed(opened.error()));
  return std::move(*opened);
}

std::expected<FsScope::Entry, FsScope::Refusal> ConfinedFolder::entry(std::string_view text) const {
  auto relative = below(text);
  if (!relative) return std::unexpected(forbidden());
  auto base = open_folder(folder_);
  if (!base) return std::unexpected(failed(base.error()));
  auto folder = open_beneath(base->get(), relative->parent_path(), O_PATH | O_DIRECTORY, 0, true);
  if (!folder) return std::unexpected(folder.error() == ELOOP ? forbidden() : failed(folder.error()));
  return FsScope::Entry{std::move(*folder), relative->filename().string()};
}

std::string refusal_text(const FsScope::Refusal& refusal, std::string_view action, std::string_view path) {
  if (refusal.forbidden) return "forbidden path: " + std::string(path);
  return "cannot " + std::string(action) + " " + fs::path(path).lexically_normal().string() + ": " +
         std::error_code(refusal.error, std::generic_category()).message();
}

namespace {

// A SQLite database with its journals and partial copies: the library and DVR
// database (zelmo.db) and the guide caches (epg_cache_<link>.db, written as
// "<name>.db.partial" first). The page reaches them only through plugin:sql,
// which holds its own rules for them.
bool database_name(std::string_view name) {
  for (auto at = name.find(".db"); at != std::string_view::npos; at = name.find(".db", at + 1)) {
    std::string_view rest = name.substr(at + 3);
    // Its journals, a download in progress, and a damaged library kept aside.
    if (rest.empty() || rest.starts_with('-') || rest.starts_with(".partial") || rest.starts_with(".unreadable-"))
      return true;
  }
  return false;
}

// What the desktop keeps in the data folder for itself. The page owns the
// rest (its fonts, the files it writes there, the store files, which it
// reaches through plugin:store anyway); it reaches none of these through the
// file-system plugin, the playlist read or the opener.
bool desktop_owned_in_data(std::string_view name) {
  static constexpr std::string_view kOwned[] = {
      kSettingsKeyFileName,     // the key of every saved secret
      kSettingsFileName,        // written by the page only through the store plugin
      kKeyHomeFileName,         // where that key lives
      kDataFolderLockFileName,  // one program per data folder
      kProgramsFolderName,      // programs the desktop installed and runs (bin/yt-dlp), with their digests
      kLogoCacheFolderName,     // logo files and logo_cache.db, whose names the cache deletes
      kWebStorageFolderName,    // the web views' storage and cookies (a remote page's sign-in too)
      kCurrentIconFileName,     // the icon the launcher entries show
      kEpgTimingsFileName,      // the guide's timing records
  };
  if (std::ranges::find(kOwned, name) != std::end(kOwned)) return true;
  // The settings file's copies kept aside and its saves in progress: they hold
  // what the file does, the user's sources and secrets.
  if (name.starts_with(kSettingsFileName) && name.size() > kSettingsFileName.size() &&
      name[kSettingsFileName.size()] == '.')
    return true;
  // The phone remote's pairing key, and its temporary copy while it is written.
  if (name.starts_with(kPairingTokenFileName)) return true;
  // The folders of the video library the scope admits at every start, and
  // the copy being written: a page that wrote it would name its own folders.
  if (name.starts_with(kLibraryFoldersFileName)) return true;
  // The playlist files the user picked, which the M3U sync reads in later
  // runs: a page that wrote it would name any file of the computer.
  if (name.starts_with(kPickedPlaylistsFileName)) return true;
  // The files downloads placed, the only ones the page may have deleted: a
  // page that wrote it could delete any file of the user's.
  if (name.starts_with(kDownloadedFilesFileName)) return true;
  return database_name(name);
}

// The cache folder holds the web views' HTTP cache.
bool desktop_owned_in_cache(std::string_view name) { return name == kWebStorageFolderName; }

}  // namespace

FsScope& app_fs_scope() {
  static FsScope scope(
      [] {
        std::vector<fs::path> roots;
        for (auto folder : {app_data_folder(), app_cache_folder(), app_log_folder()})
          if (folder) roots.push_back(*folder);
        return roots;
      },
      FsScope::ReservedList([] {
        std::vector<FsScope::Reserved> reserved;
        if (auto data = app_data_folder()) reserved.push_back({*data, desktop_owned_in_data});
        if (auto cache = app_cache_folder()) reserved.push_back({*cache, desktop_owned_in_cache});
        return reserved;
      }));
  return scope;
}

void add_picked_path(const fs::path& path) { app_fs_scope().add_picked_path(path); }

}  // namespace zelmo::platform
