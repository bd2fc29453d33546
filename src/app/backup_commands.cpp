/*
 * Registers two blocking commands whose handlers pass their arguments to the platform's passphrase
 * functions and return the result unchanged.
 */
#include "app/backup_commands.hpp"

#include "platform/passphrase_box.hpp"

namespace zelmo::app {

void register_backup_commands(commands::CommandTable& table) {
  using commands::Arg;
  using commands::CommandKind;
  // The `Arg` entries follow the order of the handler's parameters, so a change to one list needs
  // the same change in the other.
  table.add(
      "seal_backup_secrets", CommandKind::Blocking,
      [](std::string passphrase, std::vector<std::string> values) {
        return platform::seal_with_passphrase(passphrase, values);
      },
      Arg<std::string>{"passphrase"}, Arg<std::vector<std::string>>{"values"});
  table.add(
      "open_backup_secrets", CommandKind::Blocking,
      [](std::string passphrase, std::vector<std::string> sealed) {
        return platform::open_with_passphrase(passphrase, sealed);
      },
      Arg<std::string>{"passphrase"}, Arg<std::vector<std::string>>{"sealed"});
}

}  // namespace zelmo::app
