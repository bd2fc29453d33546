/*
 * Tells the page how this start went and moves a damaged library aside on request. The start-up
 * task records the library's outcome with LibraryOpening::finish, and the commands collect it
 * through wait, so one that arrives early sleeps until the outcome is known or the limit passes.
 * library_notice reports the damage, and start_new_library acts on the file only when damage was
 * recorded. The settings notice is independent of this and comes from the settings store.
 */
#include "app/start_notices.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/try.hpp"
#include "store/settings_store.hpp"

namespace zelmo::app {

namespace {

using Json = nlohmann::json;

// The page asks as it starts; the opening of a large library after a crash
// (its journal replayed) can take a while.
constexpr std::chrono::seconds kOpeningWait{60};

std::expected<Json, std::string> settings_file_notice(commands::AppHandle& app) {
  auto stores = app.states().try_get<store::StoreRegistry>();
  if (!stores) return std::unexpected(std::string("the settings are not available"));
  // Loading is what finds the file unreadable, should nothing have read it yet.
  auto loaded = ZELMO_TRY(stores->load(store::kSettingsStoreName));
  auto kept = loaded.second->take_kept_file();
  if (!kept) return Json(nullptr);
  using Why = store::KeptStoreFile::Why;
  const char* why = kept->why == Why::unreadable ? "unreadable" : kept->why == Why::unopened ? "unopened" : "locked";
  return Json{{"why", why},
              {"keptAs", kept->kept_as.filename().string()},
              {"folder", kept->kept_as.parent_path().string()}};
}

// Keeps three results apart: an error when the wait ran out, an empty optional when no damage was
// recorded or no LibraryOpening is managed, and otherwise the damage.
std::expected<std::optional<LibraryOpening::Damage>, std::string> opening_outcome(commands::AppHandle& app) {
  auto opening = app.states().try_get<LibraryOpening>();
  if (!opening) return std::nullopt;
  auto outcome = opening->wait(kOpeningWait);
  if (!outcome) return std::unexpected(std::string("the library is still being opened"));
  return *outcome;
}

std::expected<Json, std::string> library_notice(commands::AppHandle& app) {
  auto damage = ZELMO_TRY(opening_outcome(app));
  if (!damage) return Json(nullptr);
  return Json{{"file", damage->file.filename().string()},
              {"folder", damage->file.parent_path().string()},
              {"reason", damage->reason}};
}

// The journals go with the file under its new name, as SQLite would look for them.
void move_journal(const std::filesystem::path& file, const std::filesystem::path& kept, const char* suffix) {
  // The suffix follows the whole name: "a.db" with "-wal" gives "a.db-wal".
  std::filesystem::path journal = file.string() + suffix;
  std::error_code error;
  if (!std::filesystem::exists(journal, error)) return;
  std::filesystem::path target = kept.string() + suffix;
  // link fails when the target exists, where rename would replace it. The old name is removed only
  // after the new one is in place, so the journal is never without a name.
  if (::link(journal.c_str(), target.c_str()) == 0)
    ::unlink(journal.c_str());
  else
    base::log_warn("[Library] Could not keep " + journal.filename().string() + " beside " +
                   kept.filename().string() + ": " + std::strerror(errno));
}

std::expected<Json, std::string> start_new_library(commands::AppHandle& app) {
  auto damage = ZELMO_TRY(opening_outcome(app));
  // A library that opened is the user's and is never moved from here.
  if (!damage) return std::unexpected(std::string("the library opened normally; nothing was moved"));
  std::error_code error;
  // The recorded damage outlives the move, so a second call in the same run ends here once the
  // file is gone.
  if (!std::filesystem::exists(damage->file, error))
    return std::unexpected(std::string("the library file is no longer there"));
  auto kept = store::move_aside(damage->file, "unreadable");
  if (!kept) return std::unexpected("could not move " + damage->file.filename().string() + " aside: " + std::strerror(errno));
  // The journals follow only after the library itself has moved; if that move fails they stay
  // beside it.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) move_journal(damage->file, *kept, suffix);
  base::log_warn("[Library] " + damage->file.filename().string() + " was kept as " + kept->filename().string() +
                 "; the next start makes a new library");
  return Json{{"keptAs", kept->filename().string()}};
}

}  // namespace

void LibraryOpening::finish(std::optional<Damage> damage) {
  {
    std::lock_guard lock(mutex_);
    // The first outcome stands, and later calls change nothing.
    if (done_) return;
    done_ = true;
    damage_ = std::move(damage);
  }
  finished_.notify_all();
}

std::optional<std::optional<LibraryOpening::Damage>> LibraryOpening::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate covers a finish that came before the wait as well as spurious wake-ups. An empty
  // outer optional means the time ran out; an empty inner one means finished without recorded
  // damage.
  if (!finished_.wait_for(lock, limit, [&] { return done_; })) return std::nullopt;
  return damage_;
}

void register_start_notice_commands(commands::CommandTable& table) {
  // Blocking keeps these off the main thread, since waiting for the library can take up to a
  // minute.
  table.add("settings_file_notice", commands::CommandKind::Blocking, settings_file_notice, commands::AppArg{});
  table.add("library_notice", commands::CommandKind::Blocking, library_notice, commands::AppArg{});
  table.add("start_new_library", commands::CommandKind::Blocking, start_new_library, commands::AppArg{});
}

}  // namespace zelmo::app
