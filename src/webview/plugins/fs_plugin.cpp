// plugin:fs: reading and writing files for the page, held to its scope.
// Every file and folder is reached through a descriptor the scope opened
// beneath an allowed folder, and every change is made relative to such a
// descriptor (openat, mkdirat, unlinkat, renameat), so no path text is
// resolved once for the check and again for the work.

#include "webview/plugins/fs_plugin.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/try.hpp"
#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

namespace {

namespace fs = std::filesystem;
using commands::Arg;
using Json = nlohmann::json;
using platform::FsScope;
using platform::UniqueFd;

// A file the page reads travels whole through the bridge; past this size it
// would stall the page and the process.
constexpr std::uintmax_t kMaxReadBytes = 256u << 20;

// Wraps an errno value in the same refusal form the scope uses, with `forbidden` false, so system
// errors and scope refusals are worded by one function. Callers must pass errno before another
// call can overwrite it.
std::string failure(std::string_view action, std::string_view path, int error) {
  return platform::refusal_text({.forbidden = false, .error = error}, action, path);
}

// Opens `path` through the scope; the refusal as the command's error text.
std::expected<UniqueFd, std::string> open_in(const FsScope& scope, std::string_view action, std::string_view path,
                                             int flags, mode_t mode = 0) {
  // `mode` matters only when `flags` contain O_CREAT and the file is new. The descriptor is moved
  // out, so the caller becomes its owner and closes it by letting it go out of scope.
  auto opened = scope.open(path, flags, mode);
  if (!opened) return std::unexpected(platform::refusal_text(opened.error(), action, path));
  return std::move(*opened);
}

// Yields an open descriptor of the containing folder plus the last name in the path. The entry
// itself is not opened, which lets callers create, remove or rename it relative to that folder.
std::expected<FsScope::Entry, std::string> entry_in(const FsScope& scope, std::string_view action,
                                                    std::string_view path) {
  auto entry = scope.entry(path);
  if (!entry) return std::unexpected(platform::refusal_text(entry.error(), action, path));
  return std::move(*entry);
}

// Size and type are taken from the open descriptor, so they belong to the very file that is read
// even if the path is replaced meanwhile.
std::expected<std::string, std::string> read_whole(const FsScope& scope, std::string_view path) {
  auto file = ZELMO_TRY(open_in(scope, "read", path, O_RDONLY));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(failure("read", path, errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(failure("read", path, EISDIR));
  // Checked before the buffer is allocated. The limit is 256 * 1024 * 1024 = 268435456 bytes; a
  // file of exactly that size is still read.
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxReadBytes)
    return std::unexpected("cannot read " + fs::path(path).lexically_normal().string() + ": file too large");
  std::string data(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  // read() may return less than asked for, so the loop goes on until the buffer is full. The size
  // seen by fstat is the upper bound: bytes appended since then are left out.
  while (filled < data.size()) {
    ssize_t n = ::read(file.get(), data.data() + filled, data.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failure("read", path, errno));
    // The file shrank after fstat. The resize below cuts off the zero bytes that were never
    // filled.
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  data.resize(filled);
  return data;
}

std::expected<void, std::string> write_all(int fd, std::string_view data, std::string_view action,
                                           std::string_view path) {
  // write() may take only part of the data, so the view is advanced by what was written: if 4096
  // of 10000 bytes go out, the next call starts at byte 4096. A call interrupted by a signal is
  // repeated unchanged.
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failure(action, path, errno));
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The one mode a caller may ask for: owner only, for files that hold the
// user's configuration. Anything else is refused rather than widened.
constexpr mode_t kPrivateMode = 0600;

// The page sends a plain number, and octal 0600 is 384 in decimal, so 384 passes and 600 is
// refused. No mode gives an empty optional, which makes write_whole use its default and leave
// existing permissions alone.
std::expected<std::optional<mode_t>, std::string> private_mode(std::optional<std::uint64_t> mode) {
  if (!mode) return std::nullopt;
  if (*mode != kPrivateMode) return std::unexpected(std::string("mode must be 0600"));
  return kPrivateMode;
}

std::expected<void, std::string> write_whole(const FsScope& scope, std::string_view path, std::string_view data,
                                             bool append, std::optional<mode_t> mode = std::nullopt) {
  // Without a mode a new file asks for 0666 and the process umask narrows it, for example to 0644
  // under 022. Append and truncate exclude each other: O_APPEND keeps the old content and puts
  // each write at the end.
  auto file = ZELMO_TRY(
      open_in(scope, "write", path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), mode.value_or(0666)));
  // A file that was there already keeps its old mode through O_CREAT; it is
  // narrowed before anything private is written into it.
  if (mode && ::fchmod(file.get(), *mode) != 0) return std::unexpected(failure("write", path, errno));
  return write_all(file.get(), data, "write", path);
}

std::expected<std::string, std::string> from_base64(std::string_view text) {
  if (auto bytes = base::from_base64(text)) return std::move(*bytes);
  return std::unexpected(std::string("data is not valid base64"));
}

std::expected<Json, std::string> describe(const FsScope& scope, std::string_view path, bool follow_links) {
  // O_PATH needs no read permission on the file itself, and fstat works on such a descriptor.
  // Adding O_NOFOLLOW makes it refer to a final link rather than its target, which is the only way
  // isSymlink can be true here.
  auto file = ZELMO_TRY(open_in(scope, "stat", path, O_PATH | (follow_links ? 0 : O_NOFOLLOW)));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(failure("stat", path, errno));
  // Milliseconds since the epoch: 12 s and 345678901 ns give 12 * 1000 + 345 = 12345. The cast
  // comes first so the multiplication is done in 64 bits.
  auto mtime_ms = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
  return Json{{"size", static_cast<std::uint64_t>(info.st_size)},
              {"mtime", mtime_ms},
              {"isFile", S_ISREG(info.st_mode)},
              {"isDirectory", S_ISDIR(info.st_mode)},
              {"isSymlink", S_ISLNK(info.st_mode)}};
}

// Walks the open folder `dir`, calling `visit(name, info)` for each entry
// (links not followed).
template <class Visit>
int for_each_in(int dir, Visit&& visit) {
  // closedir() also closes the descriptor its stream was made from, so the stream gets a duplicate
  // and `dir` stays open for the caller. Both share one read position, hence the rewind before the
  // first entry is read.
  int listed = ::dup(dir);
  if (listed < 0) return errno;
  DIR* stream = ::fdopendir(listed);
  if (!stream) {
    int error = errno;
    ::close(listed);
    return error;
  }
  ::rewinddir(stream);
  int error = 0;
  while (dirent* item = ::readdir(stream)) {
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry removed meanwhile is simply no longer there.
    if (::fstatat(dir, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A non-zero result from `visit` stops the walk and becomes the return value, so visitors
    // return 0 to go on or an errno value to give up.
    if ((error = visit(item->d_name, info)) != 0) break;
  }
  ::closedir(stream);
  return error;
}

// Removes the folder `name` of `parent` with everything in it, never
// following a link out of it.
int remove_tree(int parent, const char* name) {
  // O_DIRECTORY with O_NOFOLLOW makes the open fail if `name` is a link, even one put there after
  // the caller looked at the entry.
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  UniqueFd folder(fd);
  // Works depth first, since a folder can only be removed once it is empty. Links are reported as
  // links, so they are unlinked and their targets stay. The first failure ends the whole removal,
  // and what was deleted before it stays deleted.
  int error = for_each_in(folder.get(), [&](const char* child, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return remove_tree(folder.get(), child);
    return ::unlinkat(folder.get(), child, 0) == 0 ? 0 : errno;
  });
  if (error != 0) return error;
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

std::expected<void, std::string> make_folder(const FsScope& scope, std::string_view path) {
  auto entry = ZELMO_TRY(entry_in(scope, "create", path));
  // Creates just the last folder: a missing parent or an existing entry of that name is an error,
  // unlike in make_folders. The 0777 is narrowed by the umask.
  if (::mkdirat(entry.folder.get(), entry.name.c_str(), 0777) != 0) return std::unexpected(failure("create", path, errno));
  return {};
}

// Each missing folder on the way, from the allowed folder down; the folders
// above it are there already.
std::expected<void, std::string> make_folders(const FsScope& scope, std::string_view path) {
  ZELMO_TRY(scope.check(path));
  fs::path target = fs::path(path).lexically_normal();
  // A trailing slash leaves an empty file name after normalising: "/a/b/" has to become "/a/b", or
  // the loop below would stop at once and create nothing.
  if (!target.has_filename()) target = target.parent_path();
  std::vector<fs::path> way;
  // Collects the path from the target upwards and is then walked in reverse. For "/d/a/b" the
  // vector holds "/d/a/b", "/d/a", "/d", so the folders are tried as "/d", "/d/a", "/d/a/b", each
  // parent before its child.
  for (fs::path step = target; step.has_filename(); step = step.parent_path()) way.push_back(step);
  for (auto step = way.rbegin(); step != way.rend(); ++step) {
    auto entry = scope.entry(step->string());
    if (!entry) {
      // Folders above the allowed one are out of scope, and that alone must not fail the call, so
      // they are skipped. For the target itself the same refusal is final.
      if (entry.error().forbidden && *step != target) continue;
      return std::unexpected(platform::refusal_text(entry.error(), "create", path));
    }
    if (::mkdirat(entry->folder.get(), entry->name.c_str(), 0777) == 0) continue;
    int error = errno;
    struct stat info {};
    // An existing folder is fine at each step, including the target, so repeating the call
    // succeeds. The flag 0 follows links, so a link to a folder counts as one; an existing file is
    // reported with the saved EEXIST, as fstatat may change errno.
    if (error == EEXIST && ::fstatat(entry->folder.get(), entry->name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode))
      continue;
    return std::unexpected(failure("create", path, error));
  }
  return {};
}

std::expected<void, std::string> remove_entry(const FsScope& scope, std::string_view path, bool recursive) {
  auto entry = ZELMO_TRY(entry_in(scope, "remove", path));
  struct stat info {};
  // Looks at the entry without following a link, so a link to a folder counts as a non-folder
  // below and only the link is removed, even with `recursive`.
  if (::fstatat(entry.folder.get(), entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(failure("remove", path, errno));
  int error = 0;
  if (!S_ISDIR(info.st_mode))
    error = ::unlinkat(entry.folder.get(), entry.name.c_str(), 0) == 0 ? 0 : errno;
  else if (recursive)
    error = remove_tree(entry.folder.get(), entry.name.c_str());
  else
    error = ::unlinkat(entry.folder.get(), entry.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
  if (error != 0) return std::unexpected(failure("remove", path, error));
  return {};
}

std::expected<Json, std::string> list_folder(const FsScope& scope, std::string_view path) {
  auto folder = ZELMO_TRY(open_in(scope, "read", path, O_RDONLY | O_DIRECTORY));
  // Taken once before the walk, so all entries are judged against the same set.
  auto reserved = scope.reserved_now();
  const fs::path listed = platform::descriptor_path(folder.get());
  std::vector<Json> entries;
  // The types come from the entries themselves, links not followed: a link to a folder has
  // isSymlink true and isDirectory false.
  int error = for_each_in(folder.get(), [&](const char* name, const struct stat& info) {
    // Out of scope, so not even shown.
    if (reserved.covers(info) || reserved.covers(listed / name)) return 0;
    entries.push_back({{"name", name},
                       {"isFile", S_ISREG(info.st_mode)},
                       {"isDirectory", S_ISDIR(info.st_mode)},
                       {"isSymlink", S_ISLNK(info.st_mode)}});
    return 0;
  });
  if (error != 0) return std::unexpected(failure("read", path, error));
  // readdir gives no useful order, so the entries are sorted by name. The comparison is by byte,
  // which puts "B" before "a".
  std::ranges::sort(entries, {}, [](const Json& e) { return e["name"].get<std::string>(); });
  return Json(std::move(entries));
}

// Both paths are judged before either is touched, so the refusal names the
// one out of scope.
std::expected<void, std::string> move_entry(const FsScope& scope, std::string_view old_path,
                                            std::string_view new_path) {
  ZELMO_TRY(scope.check(old_path));
  ZELMO_TRY(scope.check(new_path));
  auto from = ZELMO_TRY(entry_in(scope, "rename", old_path));
  auto to = ZELMO_TRY(entry_in(scope, "rename", new_path));
  // Works on the two last names relative to the folders held open. An existing target file is
  // replaced, a link is renamed rather than its target, and a move between file systems fails with
  // EXDEV.
  if (::renameat(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str()) != 0)
    return std::unexpected(failure("rename", old_path, errno));
  return {};
}

std::expected<void, std::string> copy_whole(const FsScope& scope, std::string_view from_path,
                                            std::string_view to_path) {
  ZELMO_TRY(scope.check(from_path));
  ZELMO_TRY(scope.check(to_path));
  auto from = ZELMO_TRY(open_in(scope, "copy", from_path, O_RDONLY));
  struct stat source {};
  if (::fstat(from.get(), &source) != 0) return std::unexpected(failure("copy", from_path, errno));
  // Only regular files are copied; a folder, pipe or device ends here before the destination is
  // opened or created.
  if (!S_ISREG(source.st_mode)) return std::unexpected(failure("copy", from_path, EINVAL));
  // Truncated only once it is known not to be the source itself.
  auto to = ZELMO_TRY(open_in(scope, "copy", to_path, O_WRONLY | O_CREAT, source.st_mode & 07777));
  struct stat target {};
  if (::fstat(to.get(), &target) != 0) return std::unexpected(failure("copy", from_path, errno));
  // Device and inode together identify a file, so this also catches the source reached through a
  // link or a second hard link. Truncating before this test would empty the source.
  if (target.st_dev == source.st_dev && target.st_ino == source.st_ino)
    return std::unexpected(failure("copy", from_path, EEXIST));
  if (::ftruncate(to.get(), 0) != 0) return std::unexpected(failure("copy", from_path, errno));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(from.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failure("copy", from_path, errno));
    if (n == 0) return {};
    ZELMO_TRY(write_all(to.get(), std::string_view(buffer, static_cast<std::size_t>(n)), "copy", from_path));
  }
}

}  // namespace

void register_fs_plugin(commands::CommandTable& table) { register_fs_plugin(table, platform::app_fs_scope()); }

void register_fs_plugin(commands::CommandTable& table, platform::FsScope& scope) {
  using Answer = std::expected<Json, std::string>;
  using Done = std::expected<void, std::string>;
  // The handlers capture this pointer, not a copy of the scope, so paths added to the scope later
  // count for commands registered now.
  const FsScope* in_scope = &scope;
  constexpr auto kind = commands::CommandKind::Blocking;

  table.add(
      "plugin:fs|read_text_file", kind,
      [in_scope](std::string path) -> std::expected<std::string, std::string> { return read_whole(*in_scope, path); },
      Arg<std::string>{"path"});

  table.add(
      "plugin:fs|read_file", kind,
      [in_scope](std::string path) -> std::expected<std::string, std::string> {
        // The raw bytes are encoded as base64 for the page, which adds about a third: 3 bytes
        // become 4 characters. The size limit in read_whole applies before that.
        auto data = ZELMO_TRY(read_whole(*in_scope, path));
        return base::to_base64(data);
      },
      Arg<std::string>{"path"});

  table.add(
      "plugin:fs|write_text_file", kind,
      [in_scope](std::string path, std::string data, std::optional<bool> append) -> Done {
        return write_whole(*in_scope, path, data, append.value_or(false));
      },
      Arg<std::string>{"path"}, Arg<std::string>{"data"}, Arg<std::optional<bool>>{"append"});

  table.add(
      "plugin:fs|write_file", kind,
      [in_scope](std::string path, std::string data, std::optional<bool> append,
                 std::optional<std::uint64_t> mode) -> Done {
        // The checks run from mode to scope to base64, and all come before the open. Bad input
        // therefore neither creates nor truncates the file.
        auto file_mode = ZELMO_TRY(private_mode(mode));
        // A path out of scope is named as such before the data is looked at.
        ZELMO_TRY(in_scope->check(path));
        auto bytes = ZELMO_TRY(from_base64(data));
        return write_whole(*in_scope, path, bytes, append.value_or(false), file_mode);
      },
      Arg<std::string>{"path"}, Arg<std::string>{"data"}, Arg<std::optional<bool>>{"append"},
      Arg<std::optional<std::uint64_t>>{"mode"});

  table.add(
      "plugin:fs|exists", kind,
      [in_scope](std::string path) -> std::expected<bool, std::string> {
        // Opens the entry itself without following a final link, so a dangling link exists. Only a
        // scope refusal is an error; any other failure to open answers false.
        auto opened = in_scope->open(path, O_PATH | O_NOFOLLOW);
        if (!opened && opened.error().forbidden) return std::unexpected(platform::refusal_text(opened.error(), "", path));
        return opened.has_value();
      },
      Arg<std::string>{"path"});

  table.add(
      "plugin:fs|mkdir", kind,
      [in_scope](std::string path, std::optional<bool> recursive) -> Done {
        return recursive.value_or(false) ? make_folders(*in_scope, path) : make_folder(*in_scope, path);
      },
      Arg<std::string>{"path"}, Arg<std::optional<bool>>{"recursive"});

  table.add(
      "plugin:fs|remove", kind,
      [in_scope](std::string path, std::optional<bool> recursive) -> Done {
        return remove_entry(*in_scope, path, recursive.value_or(false));
      },
      Arg<std::string>{"path"}, Arg<std::optional<bool>>{"recursive"});

  table.add(
      "plugin:fs|read_dir", kind, [in_scope](std::string path) -> Answer { return list_folder(*in_scope, path); },
      Arg<std::string>{"path"});

  // Both commands share one handler and differ in `follow`: for a link, stat describes its target
  // and lstat the link itself.
  for (auto [name, follow] : {std::pair{"plugin:fs|stat", true}, std::pair{"plugin:fs|lstat", false}}) {
    table.add(
        name, kind, [in_scope, follow](std::string path) -> Answer { return describe(*in_scope, path, follow); },
        Arg<std::string>{"path"});
  }

  table.add(
      "plugin:fs|rename", kind,
      [in_scope](std::string old_path, std::string new_path) -> Done { return move_entry(*in_scope, old_path, new_path); },
      Arg<std::string>{"oldPath"}, Arg<std::string>{"newPath"});

  table.add(
      "plugin:fs|copy_file", kind,
      [in_scope](std::string from_path, std::string to_path) -> Done {
        return copy_whole(*in_scope, from_path, to_path);
      },
      Arg<std::string>{"fromPath"}, Arg<std::string>{"toPath"});
}

}  // namespace zelmo::webview::plugins
