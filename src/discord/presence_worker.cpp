/*
 * Runs the thread that carries the stored presence to Discord, and ties it to the application's
 * start. run() loops: while the feature is off it winds the connection down, otherwise it connects
 * if needed and sends the state when its change count differs from the last one published. The
 * loop's pauses go through wait(), so the destructor can cut them short before it joins. Only that
 * thread touches the connection, which therefore needs no lock.
 */
#include "discord/presence_worker.hpp"

#include <unistd.h>

#include <optional>

#include "base/log.hpp"

namespace zelmo::discord {

PresenceWorker::PresenceWorker(std::shared_ptr<DiscordState> state, SocketChecks checks, PresenceTimings timings)
    : state_(std::move(state)), checks_(std::move(checks)), timings_(timings) {
  // Started in the body, when the members run() uses are already set.
  thread_ = std::thread([this] { run(); });
  pthread_setname_np(thread_.native_handle(), "discord");
}

PresenceWorker::~PresenceWorker() {
  {
    std::lock_guard lock(stop_lock_);
    // Set under the lock, so that wait() cannot check the flag, miss the signal and sleep its full
    // time.
    stopping_ = true;
  }
  stop_signal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool PresenceWorker::wait(std::chrono::milliseconds how_long) {
  std::unique_lock lock(stop_lock_);
  return !stop_signal_.wait_for(lock, how_long, [this] { return stopping_; });
}

void PresenceWorker::run() {
  const std::int64_t pid = ::getpid();
  const std::string& id = state_->application_id();
  std::optional<DiscordConnection> connection;
  std::optional<std::uint64_t> published;
  for (;;) {
    if (!state_->enabled()) {
      if (connection) {
        connection->set_activity(nullptr, pid);
        if (!wait(timings_.clear_to_close)) return;
        connection->send_close();
        connection.reset();
      }
      published.reset();
      if (!wait(timings_.pass)) return;
      continue;
    }
    if (!connection) {
      auto opened = DiscordConnection::open(id, checks_);
      if (!opened) {
        if (!wait(timings_.connect_retry)) return;
        continue;
      }
      connection.emplace(std::move(*opened));
      // Forgotten so that a new connection gets the state even when the count has not moved.
      published.reset();
    }
    // The count is read before the snapshot: a change between the two is sent now and once more at
    // the next pass, whereas the other order could mark it published unsent.
    const std::uint64_t count = state_->change_count();
    if (published != count) {
      DiscordPresence presence = state_->snapshot();
      bool sent = connection->set_activity(presence.has_presence ? build_activity(presence) : nullptr, pid);
      if (sent) {
        published = count;
      } else {
        // Discord went away or the socket broke: one new attempt now, and the
        // state goes out again at the next pass.
        connection->send_close();
        connection.reset();
        if (auto reopened = DiscordConnection::open(id, checks_)) connection.emplace(std::move(*reopened));
      }
    }
    if (!wait(timings_.pass)) return;
  }
}

void start_discord_presence(commands::AppHandle& app, std::optional<std::string> application_id_override) {
  DiscordBuildSettings settings = discord_build_settings();
  if (application_id_override) settings.application_id = *application_id_override;
  if (!settings.application_id.empty() && !valid_application_id(settings.application_id)) {
    base::log_error("[Discord] The application id is not a decimal number; rich presence stays off");
    settings.application_id.clear();
  }
  auto state = std::make_shared<DiscordState>(std::move(settings));
  // Managed even without an application id, as discord_presence_available answers from it.
  app.states().manage(state);
  if (state->application_id().empty()) return;
  app.states().manage(std::make_shared<PresenceWorker>(state));
}

void discord_disable_on_window_event(commands::AppHandle& app) {
  if (auto state = app.states().try_get<DiscordState>()) state->disable_on_window_event();
}

}  // namespace zelmo::discord
