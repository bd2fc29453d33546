#pragma once
// The Cast sender's connection to one receiver on the local network: TLS
// over TCP, frames of `CastMessage` envelopes (cast_frame.hpp) carrying the
// JSON messages of cast_messages.hpp, request ids, and the wait for the reply
// that decides each request. It holds no thread of its own; every operation
// blocks the calling thread, and one thread uses a connection at a time.
//
// Receivers present only self-signed certificates, so any certificate is
// taken unless the caller pins the one it saw before for the same device
// (`CastConnectOptions::accept_certificate`); the handshake signatures are
// checked all the same. The handshake completes with the first message sent.
//
// Nothing here waits without end: connecting gives up after 5 s, every
// request after 10 s (5 s for a status request) with
// Io(Os { code: 110, kind: TimedOut, ... }), and the receiver's PINGs are
// answered while a request waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cast/cast_error.hpp"
#include "cast/cast_frame.hpp"
#include "cast/cast_messages.hpp"

namespace zelmo::cast {

inline constexpr std::string_view kSenderId = "sender-0";
inline constexpr std::string_view kReceiverId = "receiver-0";

inline constexpr std::chrono::milliseconds kConnectLimit{5000};
inline constexpr std::chrono::milliseconds kCommandReplyLimit{10000};
inline constexpr std::chrono::milliseconds kStatusReplyLimit{5000};

// Messages read while a request waits but not meant for it wait for
// `receive_message`. A receiver sends a few between two replies; one that
// floods its connection with unclaimed messages would otherwise grow the
// queue without end, so past this many (each at most `kMaxEnvelopeBytes`,
// 16 MiB together) the connection is closed as after a protocol error.
inline constexpr std::size_t kMaxQueuedMessages = 256;

// The time the connection's limits are measured on; tests move it.
struct CastClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

struct CastConnectOptions {
  // How long `receive_message` waits for a message (absent: without limit).
  std::optional<std::chrono::milliseconds> read_timeout;
  // Given the SHA-256 of the receiver's certificate (lower-case hex of its
  // DER form) during the handshake; false refuses the receiver. Unset: any
  // certificate is taken.
  std::function<bool(std::string_view certificate_sha256)> accept_certificate;
  CastClock clock;
};

class CastConnection {
 public:
  ~CastConnection();
  CastConnection(const CastConnection&) = delete;
  CastConnection& operator=(const CastConnection&) = delete;

  // Absent: `receive_message` waits without limit. A request's own wait
  // also ends with Io(Os { code: 11, kind: WouldBlock, ... }) when nothing
  // arrives for this long.
  void set_read_timeout(std::optional<std::chrono::milliseconds> timeout);

  CastResult<void> send_message(std::string_view ns, std::string_view source, std::string_view destination,
                                std::string_view json);
  // The oldest message no request claimed, else the next one read; nothing
  // when the read time-out passed first (bytes of a frame read so far are
  // kept for the next call).
  CastResult<std::optional<ReceivedMessage>> receive_message();
  // Starts at 1 on every connection.
  std::uint32_t next_request_id();
  // Messages waiting in the queue (at most `kMaxQueuedMessages`).
  std::size_t queued_messages();

  CastResult<void> connect_virtual(std::string_view destination);
  CastResult<void> ping();
  CastResult<void> pong();

  CastResult<Application> launch_app(std::string_view app_id);
  CastResult<void> stop_app(std::string_view session_id);
  CastResult<ReceiverStatus> get_receiver_status();
  CastResult<Volume> set_volume(VolumeChange change);
  CastResult<std::vector<MediaStatus>> get_media_status(std::string_view transport_id, std::int32_t media_session_id);
  CastResult<MediaStatusReply> load(std::string_view transport_id, std::string_view session_id, const Media& media);
  CastResult<MediaStatus> play(std::string_view transport_id, std::int32_t media_session_id);
  CastResult<MediaStatus> pause(std::string_view transport_id, std::int32_t media_session_id);
  CastResult<MediaStatus> stop(std::string_view transport_id, std::int32_t media_session_id);
  CastResult<MediaStatus> seek(std::string_view transport_id, std::int32_t media_session_id, float position);

 private:
  class Tls;
  friend CastResult<std::unique_ptr<CastConnection>> open_cast_connection(std::string_view, std::uint16_t,
                                                                          CastConnectOptions);
  using TimePoint = std::chrono::steady_clock::time_point;
  // What a received message means for the request waiting: nothing (not
  // decided; the message is queued), or its result.
  template <class T>
  using Decide = std::function<std::optional<CastResult<T>>(const ReceivedMessage&)>;

  CastConnection(int fd, CastClock clock, std::optional<std::chrono::milliseconds> read_timeout);

  CastResult<void> send_until(std::string_view ns, std::string_view source, std::string_view destination,
                              std::string_view json, TimePoint until);
  // The next whole frame from the stream, decoded; nothing when `until`
  // passed first.
  CastResult<std::optional<MessageRecord>> read_frame(std::optional<TimePoint> until);
  // Closes the connection: the peer broke the protocol, so nothing it sends
  // later can be trusted to mean what it says.
  void close_after(const CastError& error);
  // Queues a message no request claimed; an error (the connection closed)
  // when the queue is full.
  CastResult<void> enqueue(MessageRecord record);
  template <class T>
  CastResult<T> request(std::string_view ns, std::string_view destination, const std::string& json,
                        std::chrono::milliseconds limit, Decide<T> decide);
  CastResult<MediaStatus> media_command(std::string_view transport_id, std::int32_t media_session_id,
                                        std::string_view type, std::optional<float> position);
  std::optional<std::chrono::milliseconds> read_timeout() const;

  CastClock clock_;
  std::unique_ptr<Tls> tls_;  // reads `clock_`

  mutable std::mutex stream_mutex_;  // one whole frame read or written at a time
  FrameReader frames_;
  std::optional<CastError> closed_;  // set when a protocol error closed the connection
  std::optional<std::chrono::milliseconds> read_timeout_;

  std::mutex queue_mutex_;
  std::deque<MessageRecord> queue_;

  std::atomic<std::uint32_t> request_counter_{1};
};

// Connects to a receiver at `host` (an IPv4 or IPv6 address in text form,
// IPv6 link-local with its %scope) and `port`; the TLS handshake follows
// with the first message sent.
CastResult<std::unique_ptr<CastConnection>> open_cast_connection(std::string_view host, std::uint16_t port,
                                                                 CastConnectOptions options = {});

}  // namespace zelmo::cast
