#pragma once
// What the window must tell the user once about this start, and the way out
// of a library that cannot be opened:
// settings_file_notice {}: null, or {why, keptAs, folder} when the settings
//   file was found unreadable ("unreadable": moved aside, the program runs on
//   defaults) or with saved secrets this key cannot open ("unopened": copied
//   aside as it was), or with saved secrets while the key cannot be had
//   ("locked": the file itself keeps them as stored). `keptAs` is the kept
//   file's name, `folder` the data folder it is in. Answered once a run.
// library_notice {}: waits for the library's opening at start-up, then null,
//   or {file, folder, reason} when the library file is there but damaged (it
//   is left exactly as it is; the recorder and every desktop reader of the
//   library stay off for the run).
// start_new_library {}: only after library_notice found the file damaged:
//   moves it (and its journals) aside to `<file>.unreadable-<UTC time>`,
//   never deleting or replacing anything, and answers {keptAs}. The page then
//   restarts the program, which makes a new library.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "commands/command_table.hpp"

namespace zelmo::app {

// How the start-up's opening of the library went; managed state, set once.
class LibraryOpening {
 public:
  struct Damage {
    std::filesystem::path file;
    std::string reason;
  };

  void finish(std::optional<Damage> damage);
  // The outcome once the opening has finished; nothing while it has not
  // after `limit`.
  std::optional<std::optional<Damage>> wait(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::optional<Damage> damage_;
};

void register_start_notice_commands(commands::CommandTable& table);

}  // namespace zelmo::app
