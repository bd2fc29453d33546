#pragma once
// The shared state of casting and the road from a bridge command to the
// session thread. At most one Cast session is current: its thread owns the
// connection (cast_session.hpp), and everyone else reaches the receiver by
// posting a `CastCommand` on the session's command channel and waiting for
// the one reply.
//
// Sessions are told apart by a generation number. A session thread that ends
// late (its Shutdown was queued behind a slow command) clears the manager's
// members only while they are still its own, and says nothing to the
// interface once a newer `cast_connect` has begun.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "cast/cast_client.hpp"
#include "cast/cast_discovery.hpp"

namespace zelmo::commands {
class EventHub;
}

namespace zelmo::cast {

inline constexpr std::string_view kCastStatusEvent = "cast-status";
// The default media receiver application.
inline constexpr std::string_view kDefaultMediaReceiver = "CC1AD845";

// ---- Commands ----------------------------------------------------------------

using CastReply = std::expected<void, std::string>;
// Answered exactly once by the session thread; a slot dropped unanswered
// reads as a time-out to the waiting side.
using ReplySlot = std::promise<CastReply>;

namespace command {
struct Load {
  std::string url;
  std::string title;
  std::string subtitle;
  std::string mime_type;
  ReplySlot reply;
};
struct Play {
  ReplySlot reply;
};
struct Pause {
  ReplySlot reply;
};
struct Stop {
  ReplySlot reply;
};
struct Seek {
  float seconds = 0;
  ReplySlot reply;
};
struct SetVolume {
  float level = 0;
  ReplySlot reply;
};
struct ToggleMute {
  ReplySlot reply;
};
struct Shutdown {};
}  // namespace command

using CastCommand = std::variant<command::Load, command::Play, command::Pause, command::Stop, command::Seek,
                                 command::SetVolume, command::ToggleMute, command::Shutdown>;

// An unbounded first-in first-out channel with one sending end (the
// manager's) and one receiving end (the session thread's). Dropping the
// sending end closes the channel; dropping the receiving end makes posting
// fail and drops what was queued (their reply slots with it).
class CommandChannel {
  struct Shared {
    std::mutex mutex;
    std::deque<CastCommand> queue;
    bool sender_open = true;
    bool receiver_open = true;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    ~Sender();
    Sender(Sender&&) = default;
    Sender& operator=(Sender&&) = delete;
    // False (and the command dropped) when the receiving end is gone.
    bool post(CastCommand command);

   private:
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    ~Receiver();
    Receiver(Receiver&&) = default;
    Receiver& operator=(Receiver&&) = delete;
    struct Empty {};
    struct Closed {};
    // The oldest command, else whether the channel is only empty or also
    // closed (empty with its sending end gone). Never waits.
    std::variant<CastCommand, Empty, Closed> try_receive();

   private:
    std::shared_ptr<Shared> shared_;
  };

  static std::pair<Sender, Receiver> make();
};

// ---- Records -----------------------------------------------------------------

// What plays on the receiver: the launched application and its media.
struct SessionIds {
  std::optional<std::string> transport_id;
  std::optional<std::string> session_id;
  std::optional<std::int32_t> media_session_id;
};

struct CastSessionInfo {
  std::string device_name;
  std::string device_address;
  std::optional<std::string> transport_id;
  std::optional<std::string> session_id;
  std::optional<std::int32_t> media_session_id;
  std::uint16_t port = 0;
};

// The payload of `cast-status`.
struct CastStatusPayload {
  bool connected = false;
  std::string device_name;
  std::string player_state = "IDLE";
  double current_time = 0;
  double duration = 0;
  float volume = 1.0f;
  bool muted = false;

  nlohmann::json to_json() const;
  static CastStatusPayload disconnected() { return {}; }
};

// A receiver's 32-bit number as the page should read it: 0.7, not
// 0.699999988079071.
double widen(float value);

// Durations of the session, all injectable for tests; `clock` is also the
// one the connection measures its reply limits on.
struct CastTimings {
  std::chrono::milliseconds read_timeout{200};
  std::chrono::milliseconds heartbeat_interval{3000};
  std::chrono::milliseconds idle_sleep{50};
  std::chrono::milliseconds failed_ping_sleep{300};
  std::chrono::milliseconds reply_wait{30000};
  // How long `cast_connect` gives the previous session to end.
  std::chrono::milliseconds handover_pause{200};
  CastClock clock;
};

// ---- The manager -------------------------------------------------------------

class CastManager {
 public:
  // `mdns`: where discovery browses; by default our own querier on the LAN.
  explicit CastManager(CastTimings timings = {}, MdnsDaemonFactory mdns = {});

  // The receivers found on the LAN; independent of the session.
  CastDiscovery& discovery() { return discovery_; }

  const CastTimings& timings() const { return timings_; }

  // The senders of the seven media commands: post and wait for the reply.
  CastReply send(CastCommand command);

  // `cast_disconnect` and the end of the program: the current session is
  // told to end, and `events` (when given) hear the disconnected status;
  // answers whether there was a session.
  bool end_current_session(commands::EventHub* events = nullptr);

  // Counted from `start_session` until the thread has let go of everything.
  std::size_t running_sessions() const;
  // After this no session emits anything; waits up to `limit` for the
  // session threads to end.
  void stop_sessions(std::chrono::milliseconds limit);

  // ---- for `cast_connect` and the session thread ----

  // Ends the previous session and begins a new generation (step one of a
  // connect); answers the generation.
  std::uint64_t begin_connect();
  // Stores the new session's record and channel end; a channel end still
  // there (a connect that raced this one) is dropped, which ends its session.
  void install_session(std::uint64_t generation, CastSessionInfo info, CommandChannel::Sender sender);
  // While `generation` is the current session.
  void emit_if_current(std::uint64_t generation, commands::EventHub& events, const CastStatusPayload& payload);
  // Unless a later connect has begun.
  void emit_if_newest(std::uint64_t generation, commands::EventHub& events, const CastStatusPayload& payload);

  // The session's identifiers into its record (when it is still its own).
  void store_ids(std::uint64_t generation, const SessionIds& ids);
  // Clears the command channel and the session record when they are
  // `generation`'s.
  void clear_session(std::uint64_t generation);
  std::optional<CastSessionInfo> session_info() const;

  void session_started();
  void session_finished();

 private:
  struct CurrentChannel {
    std::uint64_t generation = 0;
    CommandChannel::Sender sender;
  };
  struct CurrentRecord {
    std::uint64_t generation = 0;
    CastSessionInfo info;
  };

  CastTimings timings_;
  CastDiscovery discovery_;

  // Lock order: channel before record, never the other way.
  mutable std::mutex channel_mutex_;
  std::optional<CurrentChannel> channel_;
  std::uint64_t newest_generation_ = 0;  // the last connect begun
  bool events_open_ = true;

  mutable std::mutex record_mutex_;
  std::optional<CurrentRecord> record_;

  mutable std::mutex running_mutex_;
  std::condition_variable running_changed_;
  std::size_t running_ = 0;
};

}  // namespace zelmo::cast
