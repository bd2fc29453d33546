#pragma once
// Where the page may reach through the file-system plugin (and the playlist
// read and the opener, which ask the same scope): the application's own
// folders (data, cache, logs), the paths the user picked in a dialog and,
// for reading only, the folders of the user's video library, but only what
// the page owns there. What the desktop keeps in those folders for
// itself (its programs, databases, keys, lock and web storage: the one list is
// `app_fs_scope` in fs_scope.cpp) is out of reach, and so is everything under
// /proc, /sys or /dev.
//
// A path is judged after its links are resolved, so a link inside the scope
// cannot lead out of it. The judgement only chooses the allowed folder and
// the name below it; the file is then opened through that folder's
// descriptor by a walk the kernel keeps beneath it (openat2 with
// RESOLVE_BENEATH), so a link swapped in after the judgement cannot lead the
// open out either: judging and opening are one step.

#include <sys/stat.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelmo::platform {

// A file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();

  int get() const { return fd_; }
  // Hands the descriptor over; the caller closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Opens `relative` below the folder `base` (a descriptor; "" opens `base`
// itself) without ever leaving it: no "..", absolute link or /proc magic
// link leads out, and with `no_links` no link is followed at all. `flags`
// are open(2) flags. The errno value on failure.
std::expected<UniqueFd, int> open_beneath(int base, const std::filesystem::path& relative, int flags, mode_t mode,
                                          bool no_links);
// The same by a walk of one name at a time without following links, used
// where the kernel has no openat2.
std::expected<UniqueFd, int> open_beneath_by_walk(int base, const std::filesystem::path& relative, int flags,
                                                  mode_t mode);

// The path an open descriptor leads to now (from /proc/self/fd); empty when
// /proc cannot tell.
std::filesystem::path descriptor_path(int fd);

class FsScope {
 public:
  // The folders that are always in scope, asked at every check (they follow
  // the XDG variables, which tests point elsewhere).
  using Roots = std::function<std::vector<std::filesystem::path>()>;

  // Entries that stay out of reach although they lie in scope: each entry of
  // `folder` whose name `owned` accepts, with everything below it, under
  // whatever name or link it is reached (a hard link of such a file too).
  struct Reserved {
    std::filesystem::path folder;
    std::function<bool(std::string_view name)> owned;
  };
  using ReservedList = std::function<std::vector<Reserved>()>;

  FsScope(Roots roots, ReservedList reserved) : roots_(std::move(roots)), reserved_(std::move(reserved)) {}
  // `excluded`: single files inside the roots that stay out of reach.
  explicit FsScope(Roots roots, Roots excluded = {});

  // The reserved entries as they lie at one moment: their folders with links
  // resolved and the identities of the entries there, so that many names of
  // one folder are judged without further system calls.
  class ReservedNow {
   public:
    // Whether the path (links resolved) is or lies below a reserved entry.
    bool covers(const std::filesystem::path& path) const;
    // Whether `info` (from stat or fstat) is a reserved entry itself.
    bool covers(const struct stat& info) const;
    // Whether removing or moving `path` would take a reserved entry along.
    bool at_or_above(const std::filesystem::path& path) const;

   private:
    friend class FsScope;
    struct Folder {
      std::filesystem::path path;
      std::function<bool(std::string_view)> owned;
    };
    std::vector<Folder> folders_;
    // Where reserved entries that are links lead.
    std::vector<std::filesystem::path> targets_;
    std::vector<std::pair<dev_t, ino_t>> identities_;
  };
  ReservedNow reserved_now() const;

  // A picked folder admits everything below it; a picked file only itself.
  void add_picked_path(const std::filesystem::path& path);

  // The path to operate on (as given, tidied), or "forbidden path: <path>".
  // Relative paths and ".." parts are refused outright: with links resolved,
  // ".." could name another place than the one the operation then touches.
  // A yes says where the path leads today; only `open` and `entry` hold it.
  std::expected<std::filesystem::path, std::string> check(std::string_view path) const;

  // Why an open or an entry was refused: the path is out of scope, or the
  // system's errno.
  struct Refusal {
    bool forbidden = false;
    int error = 0;
  };

  // Opens the file `path` leads to, beneath the allowed folder it leads
  // into. With O_NOFOLLOW in `flags` a link at the end is opened itself (with
  // O_PATH, to look at it). O_TRUNC is applied only once the opened file is
  // known not to be an excluded one.
  std::expected<UniqueFd, Refusal> open(std::string_view path, int flags, mode_t mode = 0) const;
  // The same for what the user picked in a dialog in this run alone (a
  // picked file, or a file in a picked folder): the application's own
  // folders do not count. For a command that reads a file the page names,
  // where only the user's choice may lead.
  std::expected<UniqueFd, Refusal> open_picked(std::string_view path, int flags, mode_t mode = 0) const;

  // A folder entry to create, remove or rename: its folder, opened beneath
  // the allowed folder, and its name there. The entry itself, not where a
  // link at the end leads (that must be in scope all the same). Never an
  // allowed folder itself, and never an entry at or above an excluded file.
  struct Entry {
    UniqueFd folder;
    std::string name;
  };
  std::expected<Entry, Refusal> entry(std::string_view path) const;

  // A folder of the user's video library, which the desktop keeps from run
  // to run: everything below it may be read, listed and played, nothing
  // there is created, written, removed or renamed through the scope. It is
  // not a pick of this run (`open_picked` does not count it).
  void add_library_folder(const std::filesystem::path& folder);
  // Forgets the library folder added under this name.
  void remove_library_folder(const std::filesystem::path& folder);
  // Opens for reading what `path` leads to, through the library folder it
  // leads into (never the application's folders or this run's picks), as
  // `open` does: links resolved, what the desktop keeps for itself and
  // /proc, /sys and /dev refused.
  std::expected<UniqueFd, Refusal> open_in_library(std::string_view path, int flags) const;

 private:
  struct Picked {
    std::filesystem::path path;
    bool folder = false;
  };
  // Which allowed folders count for an operation.
  enum class Reach {
    everything,  // the application's folders, this run's picks and the library folders
    picks,       // this run's picks alone
    library,     // the library folders alone
  };
  // Where a resolved path lies: the folder to open and the name below it.
  struct Place {
    std::filesystem::path base;
    std::filesystem::path relative;
    bool only_itself = false;         // a picked file: no link followed at its name
    bool application_folder = false;  // made when missing
  };

  // `writing`: the operation creates, changes or removes something, which
  // no library folder admits.
  std::optional<Place> place(const std::filesystem::path& resolved, Reach reach = Reach::everything,
                             bool writing = false) const;
  // Where `path` (tidy) leads, when that is in scope and not reserved.
  std::optional<std::filesystem::path> admitted(const std::filesystem::path& path, const ReservedNow& reserved,
                                                Reach reach = Reach::everything, bool writing = false) const;
  std::expected<UniqueFd, Refusal> open_in(std::string_view path, int flags, mode_t mode, Reach reach) const;

  Roots roots_;
  ReservedList reserved_;
  mutable std::mutex mutex_;
  std::vector<Picked> picked_;
  // The library folders as given and with their links resolved.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> library_;
};

// A folder of the program's own (the recordings folder) whose files it
// reaches by paths that stored rows or the page name, not by the user's
// pick. A path counts only when it lies below the folder by its names alone
// (absolute, no ".."), and it is opened through the folder's descriptor with
// no link followed below the folder (openat2 with RESOLVE_BENEATH |
// RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS): a link anywhere on the way,
// or one swapped in after the check, fails the open instead of leading out.
// The folder itself may be reached through a link (the user's Videos folder
// often is one); it matches in the form given and with its links resolved.
class ConfinedFolder {
 public:
  explicit ConfinedFolder(std::filesystem::path folder);

  // The folder as given; empty when that was not an absolute path, and
  // then nothing lies below it.
  const std::filesystem::path& path() const { return folder_; }

  // The part of `path` below the folder; none for the folder itself or a
  // path that lies elsewhere.
  std::optional<std::filesystem::path> below(std::string_view path) const;

  // Opens what `path` names (`flags` of open(2)). Forbidden when it lies
  // elsewhere or a link is on the way; else the system's errno.
  std::expected<UniqueFd, FsScope::Refusal> open(std::string_view path, int flags, mode_t mode = 0) const;

  // The entry `path` names, to create or remove: its folder, opened as
  // above, and its name there.
  std::expected<FsScope::Entry, FsScope::Refusal> entry(std::string_view path) const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path resolved_;
};

// The text of a refusal: "forbidden path: <path>" or
// "cannot <action> <path>: <reason>".
std::string refusal_text(const FsScope::Refusal& refusal, std::string_view action, std::string_view path);

// The process-wide scope over the application's folders, without what the
// desktop keeps there for itself.
FsScope& app_fs_scope();

// Called by the dialog plugin for every path the user chose.
void add_picked_path(const std::filesystem::path& path);

// `path` with every link resolved, also a link at the end whose target does
// not exist yet (a write would create that target).
std::filesystem::path resolve_links(const std::filesystem::path& path);

}  // namespace zelmo::platform
