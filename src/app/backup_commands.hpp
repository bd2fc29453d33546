#pragma once
// Commands of the backup file:
// seal_backup_secrets {passphrase, values}: each value sealed under the
//   passphrase ("enc:pass:v1:..."), in the given order.
// open_backup_secrets {passphrase, sealed}: the plain values in the given
//   order, or "Wrong passphrase or damaged backup".
// Both derive a key per value, which takes a good fraction of a second: they
// run on the task pool.

#include "commands/command_table.hpp"

namespace zelmo::app {

void register_backup_commands(commands::CommandTable& table);

}  // namespace zelmo::app
