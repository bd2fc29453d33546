/*
 * Runs one Cast session as a loop on its own detached thread: drain what the receiver sent, run
 * the queued commands, then send a PING once the interval has passed. These steps share one
 * SessionState, which run_cast_command changes as well, so ids or volume changed by a command show
 * in the next status report. Calls to the manager about ids, events and the end carry the
 * session's generation, which tells it which session is speaking. The thread is counted in the
 * manager from before it starts until its Session is destroyed.
 */
#include "cast/cast_session.hpp"

#include <array>
#include <thread>

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "commands/events.hpp"

namespace zelmo::cast {

namespace {

using std::chrono::milliseconds;

// Outcome of command_phase: go_on once the queue is empty, shutdown after a command that ends the
// session, closed when the channel itself has closed.
enum class Phase { go_on, shutdown, closed };

class Session {
 public:
  // The timings are read in the initialiser list because the body moves start.manager away and
  // leaves it null.
  explicit Session(SessionStart start)
      : name_(std::move(start.device_name)),
        commands_(std::move(start.commands)),
        events_(start.events),
        timings_(start.manager->timings()) {
    state_.connection = std::move(start.connection);
    state_.device_address = std::move(start.device_address);
    state_.port = start.port;
    state_.manager = std::move(start.manager);
    state_.generation = start.generation;
    state_.volume = start.volume;
  }

  void run() {
    state_.connection->set_read_timeout(timings_.read_timeout);
    // The first PING goes out in the first cycle.
    auto last_heartbeat = timings_.clock.now() - timings_.heartbeat_interval;
    std::uint32_t failures = 0;
    for (;;) {
      read_phase();
      switch (command_phase()) {
        case Phase::shutdown:
          // The manager's record goes first, so the disconnected event is not sent while this
          // session is still registered.
          end();
          emit_unless_superseded(CastStatusPayload::disconnected());
          return;
        case Phase::closed: end(); return;
        case Phase::go_on: break;
      }
      // Taken after both phases, so time spent on messages and commands counts towards the
      // heartbeat interval.
      const auto now = timings_.clock.now();
      if (now - last_heartbeat < timings_.heartbeat_interval) {
        std::this_thread::sleep_for(timings_.idle_sleep);
        continue;
      }
      // Set before the PING's result is known, so a failed PING is also retried a full interval
      // later.
      last_heartbeat = now;
      if (state_.connection->ping()) {
        // Commands that arrived in the meantime run before report_status, so the report already
        // reflects them.
        failures = 0;
        // Right after a heartbeat an ending session says nothing.
        if (command_phase() != Phase::go_on) {
          end();
          return;
        }
        report_status();
        std::this_thread::sleep_for(timings_.idle_sleep);
        continue;
      }
      ++failures;
      // Failures 1, 2 and 3 just wait for the next interval; the fourth in a row reconnects. One
      // good PING sets the count back to 0.
      if (failures > 3) {
        base::log_warn("[Cast] Ping failed " + std::to_string(failures) + " times, trying reconnect");
        auto fresh = reconnect(state_.device_address, state_.port, timings_);
        if (!fresh) {
          base::log_error("[Cast] Reconnect failed: " + fresh.error());
          end();
          if (!name_.empty()) base::log_warn("[Cast] Connection to device " + base::escape_control_characters(name_) + " lost (ping error or disconnected)");
          emit_unless_superseded(CastStatusPayload::disconnected());
          return;
        }
        state_.connection = std::move(*fresh);
        failures = 0;
        // The new connection has done CONNECT with the receiver but not with the application's
        // transport, so the old ids must not be used on it.
        forget_ids();
        base::log_info("[Cast] Reconnected successfully after ping failure");
      }
      std::this_thread::sleep_for(timings_.failed_ping_sleep);
    }
  }

 private:
  // Reads until the connection has nothing more or fails. The read time-out set in run() is what
  // lets this return on a quiet connection, so that commands get their turn.
  void read_phase() {
    for (;;) {
      auto received = state_.connection->receive_message();
      // A dead connection shows up as failed heartbeats.
      if (!received || !*received) return;
      const MessageKind& kind = (*received)->kind;
      if (std::holds_alternative<CloseMessage>(kind)) {
        base::log_info("[Cast] Transport CLOSE received, clearing session IDs");
        forget_ids();
      } else if (std::holds_alternative<PingMessage>(kind)) {
        (void)state_.connection->pong();
        base::log_debug("[Cast] Responded to Chromecast PING with PONG");
      } else if (const auto* status = std::get_if<ReceiverStatusReply>(&kind)) {
        // Overwrites just the parts the message carries: with level 0.4 stored, a status holding
        // only muted = true keeps 0.4.
        if (status->status.volume) state_.volume.update(*status->status.volume);
      }
    }
  }

  // Empties the queue in one go, in order. A command that ends the session stops it at once and
  // leaves later ones unread.
  Phase command_phase() {
    for (;;) {
      auto next = commands_.try_receive();
      if (std::holds_alternative<CommandChannel::Receiver::Empty>(next)) return Phase::go_on;
      if (std::holds_alternative<CommandChannel::Receiver::Closed>(next)) return Phase::closed;
      if (run_cast_command(std::get<CastCommand>(next), state_)) return Phase::shutdown;
    }
  }

  // Each request waits for its reply within the connection's own limit,
  // not for the read time-out of the idle loop.
  template <class Request>
  auto without_read_timeout(Request&& request) {
    state_.connection->set_read_timeout(std::nullopt);
    auto result = request();
    // Put back whether the request succeeded or failed, because read_phase depends on it.
    state_.connection->set_read_timeout(timings_.read_timeout);
    return result;
  }

  // Asks for the media state only when both ids are known, then for the receiver's volume. A
  // failed request does not stop the report: the payload keeps its defaults or the last known
  // volume.
  void report_status() {
    CastStatusPayload payload;
    payload.connected = true;
    payload.device_name = name_;
    SessionIds& ids = state_.ids;
    if (ids.transport_id && ids.media_session_id) {
      auto status = without_read_timeout(
          [&] { return state_.connection->get_media_status(*ids.transport_id, *ids.media_session_id); });
      // An empty list means the media session is gone, so later reports skip this request until
      // new ids are set. A request that failed proves nothing and keeps the ids.
      if (status && status->empty()) {
        base::log_debug("[Cast] Empty media status for session " + std::to_string(*ids.media_session_id) +
                        ", clearing stale ID");
        forget_ids();
      } else if (status) {
        const MediaStatus& entry = status->front();
        payload.player_state = entry.player_state;
        payload.current_time = widen(entry.current_time.value_or(0.0f));
        payload.duration = widen(entry.media && entry.media->duration ? *entry.media->duration : 0.0f);
        // The receiver's answer wins: if session 5 was asked for and the first entry says 6, the
        // next report asks for 6. `ids` refers to state_.ids, so this changes the session itself
        // before the manager gets its copy.
        ids.media_session_id = entry.media_session_id;
        state_.manager->store_ids(state_.generation, ids);
      }
    }
    auto receiver = without_read_timeout([&] { return state_.connection->get_receiver_status(); });
    if (receiver && receiver->volume) state_.volume.update(*receiver->volume);
    payload.volume = state_.volume.level;
    payload.muted = state_.volume.muted;
    if (events_) state_.manager->emit_if_current(state_.generation, *events_, payload);
  }

  // Clears the session's ids and the manager's copy together, so the two do not drift apart.
  void forget_ids() {
    state_.ids = {};
    state_.manager->store_ids(state_.generation, state_.ids);
  }

  void end() { state_.manager->clear_session(state_.generation); }

  void emit_unless_superseded(const CastStatusPayload& payload) {
    if (events_) state_.manager->emit_if_newest(state_.generation, *events_, payload);
  }

  std::string name_;
  CommandChannel::Receiver commands_;
  commands::EventHub* events_;
  CastTimings timings_;
  SessionState state_;
};

}  // namespace

// The marks are matched in their exact case, the word "connection" in any case: "os error 10053"
// and "Connection refused" count, "LOAD_FAILED" does not.
bool is_connection_failure(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kMarks = {"10053",          "10060",      "ConnectionAborted",
                                                             "ConnectionReset", "BrokenPipe", "TimedOut"};
  for (std::string_view mark : kMarks)
    if (text.find(mark) != std::string_view::npos) return true;
  return base::ascii_lower(text).find("connection") != std::string::npos;
}

// Works on a connection of its own and hands it over after open, CONNECT and PING have succeeded.
// On failure the new connection is dropped and the caller's old one is untouched.
std::expected<std::unique_ptr<CastConnection>, std::string> reconnect(const std::string& address,
                                                                      std::uint16_t port,
                                                                      const CastTimings& timings) {
  CastConnectOptions options;
  options.read_timeout = timings.read_timeout;
  options.clock = timings.clock;
  auto connection = open_cast_connection(address, port, std::move(options));
  if (!connection)
    return std::unexpected("Reconnect to " + address + ":" + std::to_string(port) +
                           " failed: " + connection.error().text());
  if (auto sent = (*connection)->connect_virtual(kReceiverId); !sent)
    return std::unexpected("Reconnect receiver channel failed: " + sent.error().text());
  if (auto sent = (*connection)->ping(); !sent)
    return std::unexpected("Reconnect heartbeat failed: " + sent.error().text());
  return std::move(*connection);
}

// The session is counted before the thread exists, so there is no moment when it runs uncounted.
// The lambda holds its own manager pointer because `start`, with the other one, is moved into the
// Session.
void start_session_thread(SessionStart start) {
  auto manager = start.manager;
  manager->session_started();
  try {
    std::thread([manager, start = std::move(start)]() mutable {
      {
        // The inner block destroys the Session, and with it the connection and the command
        // receiver, before session_finished lowers the count.
        Session session(std::move(start));
        session.run();
      }
      manager->session_finished();
    }).detach();
  } catch (...) {
    // Without a thread nobody else would take back the count raised above.
    manager->session_finished();
    throw;
  }
}

}  // namespace zelmo::cast
