#pragma once
// The thread of one Cast session. It owns the connection for the session's
// whole life and, in a loop: reads what the receiver sends on its own
// (answering its PINGs, forgetting the application on a CLOSE, noting its
// volume), runs the commands posted on the session's channel
// (cast_media.cpp), sends its own PING every three seconds, reconnects after
// the fourth failed PING in a row, and after each good PING reports the
// receiver's state as `cast-status`.
//
// It ends on Shutdown, when the channel closes, or when a reconnect fails;
// ending clears the manager's channel and record while they are its own.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "cast/cast_client.hpp"
#include "cast/cast_manager.hpp"

namespace zelmo::commands {
class EventHub;
}

namespace zelmo::cast {

// The receiver's volume as last seen (a RECEIVER_STATUS, a volume reply).
struct VolumeState {
  float level = 1.0f;
  bool muted = false;
  void update(const Volume& volume) {
    if (volume.level) level = *volume.level;
    if (volume.muted) muted = *volume.muted;
  }
};

struct SessionStart {
  std::unique_ptr<CastConnection> connection;
  std::string device_address;
  std::uint16_t port = 0;
  std::string device_name;
  CommandChannel::Receiver commands;
  std::shared_ptr<CastManager> manager;
  commands::EventHub* events = nullptr;
  std::uint64_t generation = 0;
  VolumeState volume;
};

// Starts the session's thread (not joined; the manager counts it until it
// has let go of everything). Throws std::system_error when no thread can be
// started.
void start_session_thread(SessionStart start);

// A fresh connection to the same receiver: open, CONNECT to "receiver-0",
// PING. Fails with "Reconnect to {}:{} failed: {}", "Reconnect receiver
// channel failed: {}" or "Reconnect heartbeat failed: {}".
std::expected<std::unique_ptr<CastConnection>, std::string> reconnect(const std::string& address,
                                                                      std::uint16_t port,
                                                                      const CastTimings& timings);

// Whether a failure's diagnostic text marks a broken connection (worth one
// reconnect) rather than a receiver's refusal.
bool is_connection_failure(std::string_view text);

// "LIVE" when the subtitle holds "live" in any letter case ("Live TV"),
// else "BUFFERED" ("VOD", "DVR Recording").
std::string_view stream_type_for(std::string_view subtitle);

// The state a session keeps and the runner changes.
struct SessionState {
  std::unique_ptr<CastConnection> connection;
  std::string device_address;
  std::uint16_t port = 0;
  std::shared_ptr<CastManager> manager;
  std::uint64_t generation = 0;
  SessionIds ids;
  VolumeState volume;
};

// Carries out one command on the session (cast_media.cpp); answers true
// when the session must end (Shutdown). Every other command is answered on
// its reply slot.
bool run_cast_command(CastCommand& command, SessionState& session);

}  // namespace zelmo::cast
