#pragma once
// The EPG commands over a real library in a temporary data folder, opened
// the way the program opens it, with the helpers the guide tests share.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "dvr/dvr_state.hpp"
#include "epg/epg_commands.hpp"
#include "platform/secret_protection.hpp"
#include "store/library_database.hpp"
#include "store/library_schema.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::testing {

// What a shell command printed on its standard output.
inline std::string shell_output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

class EpgLibraryFixture : public ::testing::Test {
 protected:
  // Registers the EPG commands and opens the library with its tables;
  // `allow_local_feeds` lets feeds served from this machine through.
  void open_library(bool allow_local_feeds) {
    epg::register_epg_commands(harness_.table);
    if (allow_local_feeds) {
      auto stores = std::make_shared<store::StoreRegistry>(folder_.path(), [key = folder_.path() / ".settings.key"] {
        return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
      });
      stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
      harness_.states.manage(stores);
    }
    ASSERT_TRUE(dvr::start_dvr_database(harness_.app, folder_.path()).has_value());
    auto connection = db().get_connection();
    create_library_tables(**connection);
  }

  const store::DvrDatabase& db() { return harness_.states.try_get<store::LibraryDatabase>()->database; }

  void exec(const std::string& sql) {
    auto connection = db().get_connection();
    auto done = (*connection)->exec(sql);
    ASSERT_TRUE(done.has_value()) << done.error().message;
  }

  std::string rows(const std::string& sql) { return sql_rows(db(), sql); }

  // Every table and its rows as the sqlite3 shell writes them out.
  std::string dump() {
    (void)db().checkpoint_wal();
    return shell_output("sqlite3 '" + db().path().string() + "' .dump");
  }

  TempFolder folder_;
  CommandHarness harness_;
};

}  // namespace zelmo::testing
