#include "dvr/dvr_commands.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "base/log.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/dvr_statements.hpp"
#include "dvr/recording_commands.hpp"

namespace zelmo::dvr {

using commands::Arg;
using commands::CommandKind;
using commands::StateArg;

void register_dvr_commands(commands::CommandTable& table) {
  // The interface's answer to `dvr:resolve_url_now`. The link itself never
  // reaches the log: a portal link carries the user's token.
  table.add(
      "update_dvr_stream_url", CommandKind::Async,
      [](std::shared_ptr<DvrState> state, std::int64_t schedule_id,
         std::string stream_url) -> std::expected<void, std::string> {
        base::log_debug("[DVR Command] update_dvr_stream_url called for schedule " + std::to_string(schedule_id));
        auto stored = update_schedule_stream_url(state->library->database, schedule_id, stream_url);
        if (!stored) return std::unexpected("Failed to update stream URL: " + stored.error().message);
        state->stream_url_answers->answered(schedule_id);
        base::log_debug("[DVR Command] Stream URL updated successfully for schedule " + std::to_string(schedule_id));
        return {};
      },
      StateArg<DvrState>{}, Arg<std::int64_t>{"scheduleId"}, Arg<std::string>{"streamUrl"});

  register_recording_commands(table);
}

}  // namespace zelmo::dvr
