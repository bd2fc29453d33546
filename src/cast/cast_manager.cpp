/*
 * Carries commands from callers to a session thread through a two-ended queue and keeps track of
 * which session is current. A connect calls begin_connect for a generation, then install_session
 * with that generation and the sending end; from then on send() can post. Calls made on behalf of
 * a session pass its generation, and a stale one changes nothing. The channel mutex also guards
 * the newest generation and the events flag, while the record and the running count have mutexes
 * of their own.
 */
#include "cast/cast_manager.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <thread>

#include "cast/mdns_querier.hpp"
#include "commands/events.hpp"

namespace zelmo::cast {

CastManager::CastManager(CastTimings timings, MdnsDaemonFactory mdns)
    : timings_(std::move(timings)), discovery_(mdns ? std::move(mdns) : mdns_querier_factory()) {}

// ---- CommandChannel ----------------------------------------------------------------

CommandChannel::Sender::~Sender() {
  // A moved-from end holds no shared state. Without this check, moving a Sender into its place
  // would crash when the emptied one is destroyed.
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->sender_open = false;
}

bool CommandChannel::Sender::post(CastCommand command) {
  std::lock_guard lock(shared_->mutex);
  // Checked under the lock that ~Receiver takes, so no command can slip into the queue after it
  // was drained and leave its waiter hanging.
  if (!shared_->receiver_open) return false;
  shared_->queue.push_back(std::move(command));
  return true;
}

CommandChannel::Receiver::~Receiver() {
  if (!shared_) return;
  std::deque<CastCommand> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->receiver_open = false;
    dropped.swap(shared_->queue);
  }
  // The reply slots go here, outside the lock: their waiters wake up.
}

std::variant<CastCommand, CommandChannel::Receiver::Empty, CommandChannel::Receiver::Closed>
CommandChannel::Receiver::try_receive() {
  std::lock_guard lock(shared_->mutex);
  // The queue is looked at before the sender flag, so a Shutdown posted just before the sending
  // end was dropped is still delivered; Closed comes only after it.
  if (shared_->queue.empty()) {
    if (!shared_->sender_open) return Closed{};
    return Empty{};
  }
  CastCommand command = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  return command;
}

std::pair<CommandChannel::Sender, CommandChannel::Receiver> CommandChannel::make() {
  auto shared = std::make_shared<Shared>();
  return {Sender(shared), Receiver(shared)};
}

// ---- CastStatusPayload ---------------------------------------------------------------

double widen(float value) {
  // Goes through the shortest decimal text that identifies the float: 0.7f prints as "0.7", which
  // parses to the double nearest 0.7. The string copy supplies the terminating null that strtod
  // needs.
  std::array<char, 32> buffer{};
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  return std::strtod(std::string(buffer.data(), end).c_str(), nullptr);
}

nlohmann::json CastStatusPayload::to_json() const {
  return {{"connected", connected},       {"deviceName", device_name}, {"playerState", player_state},
          {"currentTime", current_time},  {"duration", duration},      {"volume", widen(volume)},
          {"muted", muted}};
}

// ---- CastManager ---------------------------------------------------------------------

CastReply CastManager::send(CastCommand command) {
  std::future<CastReply> reply;
  {
    std::lock_guard lock(channel_mutex_);
    if (!channel_) return std::unexpected(std::string("No active cast session"));
    // The future has to be taken before the command is moved into the queue. Shutdown has no reply
    // slot and would leave nothing to wait on, so it is posted directly and not through send().
    std::visit(
        [&](auto& variant) {
          if constexpr (requires { variant.reply; }) reply = variant.reply.get_future();
        },
        command);
    if (!channel_->sender.post(std::move(command))) return std::unexpected(std::string("Cast actor has shut down"));
  }
  // The channel lock is released by now, so a disconnect can go ahead during the wait. After a
  // time-out the command may still be carried out; its reply is then discarded.
  if (reply.wait_for(timings_.reply_wait) != std::future_status::ready)
    return std::unexpected(std::string("Cast command timed out"));
  // A slot destroyed unanswered makes the future ready at once, so this case does not use up the
  // whole reply_wait.
  try {
    return reply.get();
  } catch (const std::future_error&) {
    // The session ended with the command still queued.
    return std::unexpected(std::string("Cast command timed out"));
  }
}

// Without a session this answers false, yet still clears the record and emits the disconnected
// status.
bool CastManager::end_current_session(commands::EventHub* events) {
  std::lock_guard lock(channel_mutex_);
  const bool ended = channel_.has_value();
  if (ended) {
    (void)channel_->sender.post(command::Shutdown{});
    channel_.reset();
  }
  {
    std::lock_guard record_lock(record_mutex_);
    record_.reset();
  }
  // Under the channel lock, so it cannot pass the status of a later connect.
  if (events && events_open_) events->emit(kCastStatusEvent, CastStatusPayload::disconnected().to_json());
  return ended;
}

std::size_t CastManager::running_sessions() const {
  std::lock_guard lock(running_mutex_);
  return running_;
}

void CastManager::stop_sessions(std::chrono::milliseconds limit) {
  {
    // Emits run under this same lock, so one in progress finishes first and later ones find the
    // flag down.
    std::lock_guard lock(channel_mutex_);
    events_open_ = false;
  }
  // Must come after the block above, since it locks channel_mutex_ itself.
  end_current_session();
  std::unique_lock lock(running_mutex_);
  running_changed_.wait_for(lock, limit, [&] { return running_ == 0; });
}

std::uint64_t CastManager::begin_connect() {
  std::lock_guard lock(channel_mutex_);
  // The first connect gets 1, the next 2; from then on emit_if_newest(1) stays silent.
  const std::uint64_t generation = ++newest_generation_;
  if (channel_) {
    (void)channel_->sender.post(command::Shutdown{});
    // The previous session gets a moment to end before the new connection
    // opens; one that takes longer no longer touches what is not its own.
    std::this_thread::sleep_for(timings_.handover_pause);
    channel_.reset();
  }
  std::lock_guard record_lock(record_mutex_);
  record_.reset();
  return generation;
}

void CastManager::install_session(std::uint64_t generation, CastSessionInfo info, CommandChannel::Sender sender) {
  {
    // The two locks are taken one after the other: holding this one while taking the channel lock
    // would reverse the lock order and could deadlock.
    std::lock_guard lock(record_mutex_);
    record_ = CurrentRecord{generation, std::move(info)};
  }
  std::lock_guard lock(channel_mutex_);
  channel_.reset();
  // Built in place because Sender has no move assignment.
  channel_.emplace(CurrentChannel{generation, std::move(sender)});
}

void CastManager::emit_if_current(std::uint64_t generation, commands::EventHub& events,
                                  const CastStatusPayload& payload) {
  // Held during the emit, so an old status cannot follow the disconnected one from
  // end_current_session.
  std::lock_guard lock(channel_mutex_);
  if (events_open_ && channel_ && channel_->generation == generation) events.emit(kCastStatusEvent, payload.to_json());
}

void CastManager::emit_if_newest(std::uint64_t generation, commands::EventHub& events,
                                 const CastStatusPayload& payload) {
  // Looks at the last connect begun, not at channel_, so a session can still report after its
  // channel was cleared.
  std::lock_guard lock(channel_mutex_);
  if (events_open_ && newest_generation_ == generation) events.emit(kCastStatusEvent, payload.to_json());
}

void CastManager::store_ids(std::uint64_t generation, const SessionIds& ids) {
  std::lock_guard lock(record_mutex_);
  // The ids below are replaced as a set; an empty one erases the stored value.
  if (!record_ || record_->generation != generation) return;
  record_->info.transport_id = ids.transport_id;
  record_->info.session_id = ids.session_id;
  record_->info.media_session_id = ids.media_session_id;
}

void CastManager::clear_session(std::uint64_t generation) {
  {
    std::lock_guard lock(channel_mutex_);
    // Channel and record are each checked, as a newer session may own either by now: when 4 ends
    // after 5 was installed, both stay.
    if (channel_ && channel_->generation == generation) channel_.reset();
  }
  std::lock_guard lock(record_mutex_);
  if (record_ && record_->generation == generation) record_.reset();
}

std::optional<CastSessionInfo> CastManager::session_info() const {
  std::lock_guard lock(record_mutex_);
  if (!record_) return std::nullopt;
  return record_->info;
}

void CastManager::session_started() {
  std::lock_guard lock(running_mutex_);
  ++running_;
}

void CastManager::session_finished() {
  {
    std::lock_guard lock(running_mutex_);
    // Needs exactly one earlier session_started; the count is unsigned and would wrap below zero.
    --running_;
  }
  running_changed_.notify_all();
}

}  // namespace zelmo::cast
