// plugin:fs: reading and writing files for the page, held to its scope. Every
// path (both of a rename or copy) passes the scope check before it is used.

#include "webview/plugins/fs_plugin.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/base64.hpp"
#include "base/try.hpp"
#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

namespace {

namespace fs = std::filesystem;
using commands::Arg;
using Json = nlohmann::json;

// A file the page reads travels whole through the bridge; past this size it
// would stall the page and the process.
constexpr std::uintmax_t kMaxReadBytes = 256u << 20;

std::string failure(std::string_view action, const fs::path& path, const std::error_code& ec) {
  return "cannot " + std::string(action) + " " + path.string() + ": " + ec.message();
}

std::string failure(std::string_view action, const fs::path& path) {
  return failure(action, path, std::error_code(errno, std::generic_category()));
}

std::expected<std::string, std::string> read_whole(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return std::unexpected(failure("read", path, ec));
  if (size > kMaxReadBytes) return std::unexpected("cannot read " + path.string() + ": file too large");
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(failure("read", path));
  std::string data(size, '\0');
  in.read(data.data(), static_cast<std::streamsize>(size));
  if (in.bad()) return std::unexpected(failure("read", path));
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

std::expected<void, std::string> write_whole(const fs::path& path, std::string_view data, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) return std::unexpected(failure("write", path));
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) return std::unexpected(failure("write", path));
  return {};
}

std::expected<std::string, std::string> from_base64(std::string_view text) {
  if (auto bytes = base::from_base64(text)) return std::move(*bytes);
  return std::unexpected(std::string("data is not valid base64"));
}

std::expected<Json, std::string> describe(const fs::path& path, bool follow_links) {
  struct stat info {};
  if ((follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
    return std::unexpected(failure("stat", path));
  auto mtime_ms = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
  return Json{{"size", static_cast<std::uint64_t>(info.st_size)},
              {"mtime", mtime_ms},
              {"isFile", S_ISREG(info.st_mode)},
              {"isDirectory", S_ISDIR(info.st_mode)},
              {"isSymlink", S_ISLNK(info.st_mode)}};
}

}  // namespace

void register_fs_plugin(commands::CommandTable& table) { register_fs_plugin(table, platform::app_fs_scope()); }

void register_fs_plugin(commands::CommandTable& table, platform::FsScope& scope) {
  using Answer = std::expected<Json, std::string>;
  using Done = std::expected<void, std::string>;
  auto* in_scope = &scope;
  constexpr auto kind = commands::CommandKind::Blocking;

  table.add(
      "plugin:fs|read_text_file", kind,
      [in_scope](std::string path) -> std::expected<std::string, std::string> {
        auto checked = ZELMO_TRY(in_scope->check(path));
        return read_whole(checked);
      },
      Arg<std::string>{"path"});

  table.add(
      "plugin:fs|read_file", kind,
      [in_scope](std::string path) -> std::expected<std::string, std::string> {
        auto checked = ZELMO_TRY(in_scope->check(path));
        auto data = ZELMO_TRY(read_whole(checked));
        return base::to_base64(data);
      },
      Arg<std::string>{"path"});

  table.add(
      "plugin:fs|write_text_file", kind,
      [in_scope](std::string path, std::string data, std::optional<bool> append) -> Done {
        auto checked = ZELMO_TRY(in_scope->check(path));
        return write_whole(checked, data, append.value_or(false));
      },
      Arg<std::string>{"path"}, Arg<std::string>{"data"}, Arg<std::optional<bool>>{"append"});

  table.add(
      "plugin:fs|write_file", kind,
      [in_scope](std::string path, std::string data, std::optional<bool> append) -> Done {
        auto checked = ZELMO_TRY(in_scope->check(path));
        auto bytes = ZELMO_TRY(from_base64(data));
        return write_whole(checked, bytes, append.value_or(false));
      },
      Arg<std::string>{"path"}, Arg<std::string>{"data"}, Arg<std::optional<bool>>{"append"});

  table.add(
      "plugin:fs|exists", kind,
      [in_scope](std::string path) -> std::expected<bool, std::string> {
        auto checked = ZELMO_TRY(in_scope->check(path));
        std::error_code ec;
        return fs::exists(fs::symlink_status(checked, ec));
      },
      Arg<std::string>{"path"});

  table.add(
      "plugin:fs|mkdir", kind,
      [in_scope](std::string path, std::optional<bool> recursive) -> Done {
        auto checked = ZELMO_TRY(in_scope->check(path));
        if (recursive.value_or(false)) {
          std::error_code ec;
          fs::create_directories(checked, ec);
          if (ec) return std::unexpected(failure("create", checked, ec));
        } else if (::mkdir(checked.c_str(), 0777) != 0) {
          return std::unexpected(failure("create", checked));
        }
        return {};
      },
      Arg<std::string>{"path"}, Arg<std::optional<bool>>{"recursive"});

  table.add(
      "plugin:fs|remove", kind,
      [in_scope](std::string path, std::optional<bool> recursive) -> Done {
        auto checked = ZELMO_TRY(in_scope->check(path));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(checked, ec)))
          return std::unexpected(failure("remove", checked, std::make_error_code(std::errc::no_such_file_or_directory)));
        if (recursive.value_or(false))
          fs::remove_all(checked, ec);
        else
          fs::remove(checked, ec);
        if (ec) return std::unexpected(failure("remove", checked, ec));
        return {};
      },
      Arg<std::string>{"path"}, Arg<std::optional<bool>>{"recursive"});

  table.add(
      "plugin:fs|read_dir", kind,
      [in_scope](std::string path) -> Answer {
        auto checked = ZELMO_TRY(in_scope->check(path));
        std::error_code ec;
        fs::directory_iterator it(checked, ec);
        if (ec) return std::unexpected(failure("read", checked, ec));
        std::vector<Json> entries;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
          auto type = it->symlink_status(ec).type();
          entries.push_back({{"name", it->path().filename().string()},
                             {"isFile", type == fs::file_type::regular},
                             {"isDirectory", type == fs::file_type::directory},
                             {"isSymlink", type == fs::file_type::symlink}});
        }
        if (ec) return std::unexpected(failure("read", checked, ec));
        std::ranges::sort(entries, {}, [](const Json& e) { return e["name"].get<std::string>(); });
        return Json(std::move(entries));
      },
      Arg<std::string>{"path"});

  for (auto [name, follow] : {std::pair{"plugin:fs|stat", true}, std::pair{"plugin:fs|lstat", false}}) {
    table.add(
        name, kind,
        [in_scope, follow](std::string path) -> Answer {
          auto checked = ZELMO_TRY(in_scope->check(path));
          return describe(checked, follow);
        },
        Arg<std::string>{"path"});
  }

  table.add(
      "plugin:fs|rename", kind,
      [in_scope](std::string old_path, std::string new_path) -> Done {
        auto from = ZELMO_TRY(in_scope->check(old_path));
        auto to = ZELMO_TRY(in_scope->check(new_path));
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) return std::unexpected(failure("rename", from, ec));
        return {};
      },
      Arg<std::string>{"oldPath"}, Arg<std::string>{"newPath"});

  table.add(
      "plugin:fs|copy_file", kind,
      [in_scope](std::string from_path, std::string to_path) -> Done {
        auto from = ZELMO_TRY(in_scope->check(from_path));
        auto to = ZELMO_TRY(in_scope->check(to_path));
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) return std::unexpected(failure("copy", from, ec));
        return {};
      },
      Arg<std::string>{"fromPath"}, Arg<std::string>{"toPath"});
}

}  // namespace zelmo::webview::plugins
