/*
 * Runs the sender's side of a cast session over TLS on a non-blocking socket.
 * `open_cast_connection` connects and prepares TLS, and the handshake itself runs inside the first
 * send or read. A command sends one frame, then `request` reads frames until its `decide` callback
 * accepts one; those passed over go to a bounded queue, which `receive_message` empties before it
 * reads the socket. `stream_mutex_` guards the TLS session, the frame buffer, `closed_` and the
 * read timeout, `queue_mutex_` guards the queue, and the two are not held together. After a
 * framing error or a full queue, later sends and socket reads fail with the stored error.
 */
#include "cast/cast_client.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/log.hpp"
#include "base/try.hpp"

namespace zelmo::cast {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest single wait on the socket: the limits are measured on the
// connection's clock, which is read again after each slice.
constexpr milliseconds kWaitSlice{100};
// Bytes taken from the socket at a time.
constexpr std::size_t kReadChunk = 16 * 1024;

// Two lower-case digits per byte, high half first: 0xA7 gives "a7", and a SHA-256 digest gives 64
// characters. A stored pin has to be compared in this form.
std::string hex(const unsigned char* bytes, unsigned size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

// Takes the earliest queued error, which is nearest the cause, and drops the rest so that they
// can't colour a later `SSL_get_error` on this thread.
std::string ssl_error_text() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "TLS failure";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

CastError timed_out() { return CastError::os(ETIMEDOUT); }

// Closes the socket on the early returns of `connect_to`; `release` hands the descriptor to the
// caller and leaves -1, which the destructor skips.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() { return std::exchange(fd, -1); }
};

// Waits until `fd` is ready for `events` or `until` (on `clock`) passed.
// False on time-out.
CastResult<bool> wait_ready(int fd, short events, std::optional<Clock::time_point> until, const CastClock& clock) {
  // With 250 ms left the waits are 100, 100 and 50 ms. Without `until` the loop goes on until the
  // socket is ready or poll fails.
  for (;;) {
    milliseconds slice = kWaitSlice;
    if (until) {
      const auto now = clock.now();
      if (now >= *until) return false;
      // Rounded up, because a rest of 0.4 ms cut down to 0 would make poll return at once and the
      // loop spin until the limit.
      slice = std::min(slice, std::chrono::ceil<milliseconds>(*until - now));
    }
    pollfd poll_fd{fd, events, 0};
    const int ready = ::poll(&poll_fd, 1, static_cast<int>(slice.count()));
    // poll also reports an error or a hang-up as ready; the caller's next socket call then brings
    // out the actual errno.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return std::unexpected(CastError::os(errno));
  }
}

// Connects without blocking, so that the wait is bounded by `kConnectLimit` for this one address.
// The returned descriptor stays non-blocking, which `flush` and `fill` depend on, and belongs to
// the caller.
CastResult<int> connect_to(const addrinfo& address, const CastClock& clock) {
  Fd socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
  if (socket.fd < 0) return std::unexpected(CastError::os(errno));
  if (::connect(socket.fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(CastError::os(errno));
    if (!ZELMO_TRY(wait_ready(socket.fd, POLLOUT, clock.now() + kConnectLimit, clock)))
      return std::unexpected(timed_out());
    // Writable only means that the attempt has ended. Whether it succeeded is in SO_ERROR, so a
    // refused connection would pass for an open one without this query.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return std::unexpected(CastError::os(errno));
    if (error != 0) return std::unexpected(CastError::os(error));
  }
  return socket.release();
}

}  // namespace

// The TLS session over the socket. OpenSSL works on memory buffers and the
// socket I/O is ours: writes with MSG_NOSIGNAL (a receiver that went away
// must not raise SIGPIPE), reads and writes bounded in time, and errno kept
// for the error text.
class CastConnection::Tls {
 public:
  // What a read came to: bytes arrived, the time ran out with the connection still usable, or the
  // peer closed, be it by a TLS close or by the end of the TCP stream.
  enum class Read { data, timed_out, end };

  Tls(int fd, const CastClock& clock) : fd_(fd), clock_(clock) {}
  // `start` can fail halfway, so each handle is freed only if it was set. The descriptor belongs
  // to this object from construction on.
  ~Tls() {
    if (ssl_) SSL_free(ssl_);  // frees both memory buffers
    if (context_) SSL_CTX_free(context_);
    if (fd_ >= 0) ::close(fd_);
  }

  // Sets up the client session without any socket I/O. It has to succeed before `write_all` or
  // `read_some`, whose first call drives the handshake and so is where a refused certificate shows
  // up.
  CastResult<void> start(std::function<bool(std::string_view)> accept_certificate) {
    accept_certificate_ = std::move(accept_certificate);
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_) return std::unexpected(CastError::tls(ssl_error_text()));
    ssl_ = SSL_new(context_);
    if (!ssl_) return std::unexpected(CastError::tls(ssl_error_text()));
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!in || !out) {
      // Until `SSL_set_bio` takes them over, the buffers belong to this function. `BIO_free`
      // accepts null, so it doesn't matter which of the two failed.
      BIO_free(in);
      BIO_free(out);
      return std::unexpected(CastError::tls(ssl_error_text()));
    }
    // The session owns both buffers from here on; `in_` and `out_` are only borrowed and must not
    // be freed.
    SSL_set_bio(ssl_, in, out);
    in_ = in;
    out_ = out;
    // The static `verify` callback finds its object through this pointer, so a `Tls` has to stay
    // at its address while the session lives.
    SSL_set_app_data(ssl_, this);
    // Every chain is taken (receivers present self-signed certificates);
    // only a pinned certificate can refuse the receiver.
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, &Tls::verify);
    // Fixes the client role, which lets `SSL_write_ex` and `SSL_read_ex` carry out the handshake
    // on their own.
    SSL_set_connect_state(ssl_);
    return {};
  }

  int fd() const { return fd_; }

  // Encrypts `data` into `out_` and sends it, feeding in the receiver's records whenever the
  // session needs them first, as it does during the handshake. `until` bounds the whole call, not
  // each wait.
  CastResult<void> write_all(std::string_view data, Clock::time_point until) {
    std::size_t done = 0;
    while (done < data.size()) {
      // `SSL_get_error` also looks at the thread's error queue, so a leftover entry would turn a
      // plain "want read" into a failure.
      ERR_clear_error();
      std::size_t written = 0;
      const int result = SSL_write_ex(ssl_, data.data() + done, data.size() - done, &written);
      const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
      // Flushed before the result is judged: a handshake step that still waits has its own records
      // to send, and a failed one may have an alert for the receiver.
      ZELMO_TRY(flush(until));
      if (result == 1) {
        done += written;
        continue;
      }
      // Memory buffers grow as needed, so the session can only be short of input. `done` has not
      // moved in that case, and the retry passes the same bytes and length, as OpenSSL demands of
      // a repeated write.
      if (error != SSL_ERROR_WANT_READ) return std::unexpected(failure());
      switch (ZELMO_TRY(fill(until))) {
        case Read::data: break;
        case Read::timed_out: return std::unexpected(timed_out());
        // The receiver closed while data was still to be sent, which is reported like a write to a
        // closed socket.
        case Read::end: return std::unexpected(CastError::os(EPIPE));
      }
    }
    return {};
  }

  // Appends what arrives to `out`.
  CastResult<Read> read_some(std::string& out, std::optional<Clock::time_point> until) {
    // The session is asked first, because it may hold decrypted bytes from an earlier record;
    // waiting on the socket before that could stall on data already here. Without `until` the wait
    // for input has no limit.
    for (;;) {
      ERR_clear_error();
      std::array<char, kReadChunk> buffer;
      std::size_t read = 0;
      const int result = SSL_read_ex(ssl_, buffer.data(), buffer.size(), &read);
      const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
      // Handshake and key updates have their own records to send.
      ZELMO_TRY(flush(clock_.now() + kCommandReplyLimit));
      if (result == 1) {
        out.append(buffer.data(), read);
        return Read::data;
      }
      // The receiver ended the TLS session properly with its closing alert; a bare end of the TCP
      // stream comes from `fill` instead and gives the same result.
      if (error == SSL_ERROR_ZERO_RETURN) return Read::end;
      if (error != SSL_ERROR_WANT_READ) return std::unexpected(failure());
      // Bytes from the socket may be only part of a TLS record, so on `data` the loop asks the
      // session again rather than returning.
      const Read filled = ZELMO_TRY(fill(until));
      if (filled != Read::data) return filled;
    }
  }

 private:
  // Called by OpenSSL during the handshake, with 1 to go on and 0 to abort. OpenSSL's own verdict,
  // the unnamed first argument, is ignored, so neither an unknown issuer nor an expired date stops
  // the handshake.
  static int verify(int, X509_STORE_CTX* store) {
    // Depth 0 is the receiver's own certificate; the issuers above it are not compared with the
    // pin.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = static_cast<Tls*>(SSL_get_app_data(ssl));
    if (!self->accept_certificate_) return 1;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    // With a pin to check, a certificate that can't be hashed is refused rather than let through.
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest.data(), &size) != 1) return 0;
    // The callback gets the SHA-256 of the whole DER certificate in lower-case hex, so a renewed
    // certificate no longer matches even if its key is the same.
    self->pin_refused_ = !self->accept_certificate_(hex(digest.data(), size));
    return self->pin_refused_ ? 0 : 1;
  }

  // Turns a failed TLS call into an error. OpenSSL would report a refused pin as a general
  // verification failure, so the flag set by `verify` picks a text that names the cause.
  CastError failure() {
    if (pin_refused_) {
      ERR_clear_error();
      return CastError::tls("the receiver's certificate is not the one pinned for this device");
    }
    return CastError::tls(ssl_error_text());
  }

  // Sends what the TLS session has written.
  CastResult<void> flush(Clock::time_point until) {
    // Points into the buffer's own memory without a copy, so nothing may be written to `out_`
    // before the loop is done. With nothing pending the size is 0 and no send is made.
    char* pending = nullptr;
    long size = BIO_get_mem_data(out_, &pending);
    std::size_t sent = 0;
    while (sent < static_cast<std::size_t>(size)) {
      const ssize_t n = ::send(fd_, pending + sent, static_cast<std::size_t>(size) - sent, MSG_NOSIGNAL);
      if (n >= 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      // EAGAIN means that the socket's send buffer is full, the one case worth waiting for; other
      // errors end the call.
      if (errno != EAGAIN) return std::unexpected(CastError::os(errno));
      if (!ZELMO_TRY(wait_ready(fd_, POLLOUT, until, clock_))) return std::unexpected(timed_out());
    }
    (void)BIO_reset(out_);
    return {};
  }

  // Hands the next bytes from the socket to the TLS session.
  CastResult<Read> fill(std::optional<Clock::time_point> until) {
    // Tries the socket before waiting, so bytes that are already there are taken even when `until`
    // has passed.
    for (;;) {
      std::array<char, kReadChunk> buffer;
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n > 0) {
        // At most `kReadChunk` bytes, so the cast to int can't overflow.
        BIO_write(in_, buffer.data(), static_cast<int>(n));
        return Read::data;
      }
      if (n == 0) return Read::end;
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return std::unexpected(CastError::os(errno));
      if (!ZELMO_TRY(wait_ready(fd_, POLLIN, until, clock_))) return Read::timed_out;
    }
  }

  int fd_;
  // A reference to the connection's clock, which has to outlive this object.
  const CastClock& clock_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  // Encrypted bytes from the receiver go through `in_`, those for the receiver through `out_`;
  // `ssl_` owns both.
  BIO* in_ = nullptr;
  BIO* out_ = nullptr;
  std::function<bool(std::string_view)> accept_certificate_;
  // Set by `verify` and read by `failure`, which run in the same TLS call.
  bool pin_refused_ = false;
};

// Takes over `fd`, which `Tls` closes. `Tls` is given the member `clock_`, not the parameter,
// which is moved from and gone after this call; `clock_` therefore has to be declared before
// `tls_`.
CastConnection::CastConnection(int fd, CastClock clock, std::optional<milliseconds> read_timeout)
    : clock_(std::move(clock)), tls_(std::make_unique<Tls>(fd, clock_)), read_timeout_(read_timeout) {}

// Defined here because destroying `tls_` needs the complete `Tls`, which only this source file
// has.
CastConnection::~CastConnection() = default;

// Shares the lock that `read_frame` holds while it waits, so a change made during a read takes
// effect with the next one.
void CastConnection::set_read_timeout(std::optional<milliseconds> timeout) {
  std::lock_guard lock(stream_mutex_);
  read_timeout_ = timeout;
}

std::optional<milliseconds> CastConnection::read_timeout() const {
  std::lock_guard lock(stream_mutex_);
  return read_timeout_;
}

std::uint32_t CastConnection::next_request_id() { return request_counter_.fetch_add(1); }

std::size_t CastConnection::queued_messages() {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

// The caller must hold `stream_mutex_`. The socket is only shut down, not closed, so its number
// can't be reused by another file while `tls_` still refers to it.
void CastConnection::close_after(const CastError& error) {
  base::log_warn("[Cast] Closing the connection to the receiver: " + error.text());
  ::shutdown(tls_->fd(), SHUT_RDWR);
  closed_ = CastError::io("NotConnected", "connection closed after a protocol error");
}

// Keeps a message for `receive_message`. Up to `kMaxQueuedMessages` wait; one more drops them all
// together with `record` and closes the connection, so an owner who never collects them can't make
// memory grow without end.
CastResult<void> CastConnection::enqueue(MessageRecord record) {
  {
    std::lock_guard lock(queue_mutex_);
    if (queue_.size() < kMaxQueuedMessages) {
      queue_.push_back(std::move(record));
      return {};
    }
    queue_.clear();
  }
  CastError error = CastError::io("InvalidData", "more than " + std::to_string(kMaxQueuedMessages) +
                                                     " messages wait unclaimed; connection closed");
  // Taken only after the block above has released `queue_mutex_`; with no path holding both locks,
  // their order can't cause a deadlock.
  std::lock_guard lock(stream_mutex_);
  close_after(error);
  return std::unexpected(std::move(error));
}

CastResult<void> CastConnection::send_until(std::string_view ns, std::string_view source,
                                            std::string_view destination, std::string_view json, TimePoint until) {
  // Encoded before the lock is taken, so a message that can't be encoded fails without touching
  // the stream.
  const std::string frame = ZELMO_TRY(encode_frame(ns, source, destination, json));
  {
    // Held for the whole frame: another thread's bytes in between would break the framing, and an
    // SSL object must not be used by two threads at once.
    std::lock_guard lock(stream_mutex_);
    if (closed_) return std::unexpected(*closed_);
    ZELMO_TRY(tls_->write_all(frame, until));
  }
  base::log_debug("Message sent: " + describe(MessageRecord{std::string(ns), std::string(source),
                                                            std::string(destination), PayloadType::string,
                                                            std::string(json)}));
  return {};
}

CastResult<void> CastConnection::send_message(std::string_view ns, std::string_view source,
                                              std::string_view destination, std::string_view json) {
  return send_until(ns, source, destination, json, clock_.now() + kCommandReplyLimit);
}

// Gives the next whole frame, or nullopt when `until` passes first. Bytes of an unfinished frame
// stay in `frames_`, so a later call carries on where this one stopped.
CastResult<std::optional<MessageRecord>> CastConnection::read_frame(std::optional<TimePoint> until) {
  std::lock_guard lock(stream_mutex_);
  if (closed_) return std::unexpected(*closed_);
  for (;;) {
    // Checked before the socket, as one read can bring several frames.
    auto envelope = frames_.next();
    if (!envelope) {
      // The stream has no frame boundary left to trust.
      close_after(envelope.error());
      return std::unexpected(std::move(envelope.error()));
    }
    if (*envelope) {
      // A bad envelope in a well-framed message fails this call only; the connection stays open
      // because the next frame's start is still known.
      auto record = ZELMO_TRY(decode_envelope(**envelope));
      base::log_debug("Message received: " + describe(record));
      return record;
    }
    std::string bytes;
    switch (ZELMO_TRY(tls_->read_some(bytes, until))) {
      case Tls::Read::data: frames_.append(bytes); break;
      case Tls::Read::timed_out: return std::nullopt;
      case Tls::Read::end:
        return std::unexpected(CastError::io("UnexpectedEof", frames_.mid_frame()
                                                                  ? "connection closed inside a frame"
                                                                  : "connection closed by the receiver"));
    }
  }
}

// Hands out the messages that commands passed over, oldest first, and only then reads the socket.
// Nullopt means that the read timeout passed; without one the read waits until a message or an
// error comes.
CastResult<std::optional<ReceivedMessage>> CastConnection::receive_message() {
  std::optional<MessageRecord> record;
  {
    std::lock_guard lock(queue_mutex_);
    if (!queue_.empty()) {
      record = std::move(queue_.front());
      queue_.pop_front();
    }
  }
  if (!record) {
    const auto timeout = read_timeout();
    record = ZELMO_TRY(read_frame(timeout ? std::optional(clock_.now() + *timeout) : std::nullopt));
    if (!record) return std::nullopt;
  }
  return ZELMO_TRY(classify(*record));
}

// Sends `json` and reads until `decide` returns a value, which may itself be an error. Nullopt
// from `decide` means "not mine", and the message is queued. `limit` covers the send and all reads
// together.
template <class T>
CastResult<T> CastConnection::request(std::string_view ns, std::string_view destination, const std::string& json,
                                      milliseconds limit, Decide<T> decide) {
  const TimePoint deadline = clock_.now() + limit;
  ZELMO_TRY(send_until(ns, kSenderId, destination, json, deadline));
  const Channel own = channel_of(ns);
  for (;;) {
    TimePoint until = deadline;
    bool read_timeout_first = false;
    // The read timeout bounds the silence between frames and starts anew with each. With a limit
    // of 10 s and a timeout of 4 s, silence ends the wait at 4 s with EAGAIN; after frames at 3 s
    // and 6.5 s it would end at 10.5 s, so the deadline comes first and gives ETIMEDOUT.
    if (const auto timeout = read_timeout()) {
      const TimePoint silence = clock_.now() + *timeout;
      if (silence < deadline) {
        until = silence;
        read_timeout_first = true;
      }
    }
    auto record = ZELMO_TRY(read_frame(until));
    if (!record) return std::unexpected(read_timeout_first ? CastError::os(EAGAIN) : timed_out());
    const Channel channel = channel_of(record->ns);
    if (channel == Channel::heartbeat) {
      // A receiver that gets no PONG drops the connection, so its PINGs are
      // answered here rather than queued behind a slow reply.
      auto heartbeat = classify(*record);
      // Other heartbeat messages, and those that can't be classified, fall through and are
      // normally queued.
      if (heartbeat && std::holds_alternative<PingMessage>(heartbeat->kind)) {
        if (auto sent = pong(); !sent) return std::unexpected(std::move(sent.error()));
        continue;
      }
    }
    // Only messages on the command's own channel reach `decide`. One that fails to classify there
    // ends the request with that error.
    if (channel == own) {
      auto message = ZELMO_TRY(classify(*record));
      if (auto decided = decide(message)) return std::move(*decided);
    }
    ZELMO_TRY(enqueue(std::move(*record)));
  }
}

CastResult<void> CastConnection::connect_virtual(std::string_view destination) {
  return send_message(kConnectionNamespace, kSenderId, destination, connect_json());
}

CastResult<void> CastConnection::ping() {
  return send_message(kHeartbeatNamespace, kSenderId, kReceiverId, ping_json());
}

CastResult<void> CastConnection::pong() {
  return send_message(kHeartbeatNamespace, kSenderId, kReceiverId, pong_json());
}

namespace {

// Null for another kind of message or another request's id, so a handler can try one reply type
// after the other and fall through to nullopt.
template <class Reply>
const Reply* reply_to(const ReceivedMessage& message, std::uint32_t request_id) {
  const auto* reply = std::get_if<Reply>(&message.kind);
  return reply && reply->request_id == request_id ? reply : nullptr;
}

std::string reason_or(const std::optional<std::string>& reason, std::string_view fallback) {
  return reason ? *reason : std::string(fallback);
}

}  // namespace

CastResult<Application> CastConnection::launch_app(std::string_view app_id) {
  const std::uint32_t id = next_request_id();
  const std::string json = ZELMO_TRY(launch_json(id, app_id));
  return request<Application>(
      kReceiverNamespace, kReceiverId, json, kCommandReplyLimit,
      [&](const ReceivedMessage& message) -> std::optional<CastResult<Application>> {
        // A status that lists `app_id` counts even under another request id, since receivers also
        // broadcast their status. The same test accepts an application that was already running.
        if (const auto* status = std::get_if<ReceiverStatusReply>(&message.kind)) {
          const auto& apps = status->status.applications;
          if (apps) {
            for (const auto& app : *apps)
              if (app.app_id == app_id) return app;
          }
          // Under our own id, a status without `app_id` yields the first application listed. With
          // an empty list the launch is still under way, and the wait goes on.
          if (status->request_id != id) return std::nullopt;
          if (apps && !apps->empty()) return apps->front();
          base::log_debug("Receiver status for launch request " + std::to_string(id) +
                          " did not include applications yet.");
          return std::nullopt;
        }
        if (const auto* error = reply_to<LaunchErrorReply>(message, id))
          return std::unexpected(CastError::internal(
              "Could not run application (" + reason_or(error->reason, "Unknown") + ")."));
        return std::nullopt;
      });
}

CastResult<void> CastConnection::stop_app(std::string_view session_id) {
  const std::uint32_t id = next_request_id();
  const std::string json = ZELMO_TRY(stop_app_json(id, session_id));
  return request<void>(kReceiverNamespace, kReceiverId, json, kCommandReplyLimit,
                       [&](const ReceivedMessage& message) -> std::optional<CastResult<void>> {
                         // The matching id is enough; the list of applications in the status is
                         // not looked at.
                         if (reply_to<ReceiverStatusReply>(message, id)) return CastResult<void>{};
                         if (const auto* error = reply_to<InvalidRequestReply>(message, id))
                           return std::unexpected(CastError::internal(
                               "Invalid request (" + reason_or(error->reason, "Unknown") + ")."));
                         return std::nullopt;
                       });
}

CastResult<ReceiverStatus> CastConnection::get_receiver_status() {
  const std::uint32_t id = next_request_id();
  return request<ReceiverStatus>(kReceiverNamespace, kReceiverId, receiver_status_json(id), kStatusReplyLimit,
                                 [&](const ReceivedMessage& message) -> std::optional<CastResult<ReceiverStatus>> {
                                   if (const auto* reply = reply_to<ReceiverStatusReply>(message, id))
                                     return reply->status;
                                   return std::nullopt;
                                 });
}

CastResult<Volume> CastConnection::set_volume(VolumeChange change) {
  const std::uint32_t id = next_request_id();
  return request<Volume>(kReceiverNamespace, kReceiverId, set_volume_json(id, change), kCommandReplyLimit,
                         [&](const ReceivedMessage& message) -> std::optional<CastResult<Volume>> {
                           // A status without a volume still counts as success and gives a default
                           // `Volume`.
                           if (const auto* reply = reply_to<ReceiverStatusReply>(message, id))
                             return reply->status.volume.value_or(Volume{});
                           return std::nullopt;
                         });
}

CastResult<std::vector<MediaStatus>> CastConnection::get_media_status(std::string_view transport_id,
                                                                      std::int32_t media_session_id) {
  const std::uint32_t id = next_request_id();
  return request<std::vector<MediaStatus>>(
      kMediaNamespace, transport_id, media_status_json(id, media_session_id), kStatusReplyLimit,
      [&](const ReceivedMessage& message) -> std::optional<CastResult<std::vector<MediaStatus>>> {
        if (const auto* reply = reply_to<MediaStatusReply>(message, id)) return reply->status;
        if (const auto* error = reply_to<InvalidRequestReply>(message, id))
          return std::unexpected(
              CastError::internal("Invalid request (" + reason_or(error->reason, "Unknown") + ")."));
        return std::nullopt;
      });
}

CastResult<MediaStatusReply> CastConnection::load(std::string_view transport_id, std::string_view session_id,
                                                  const Media& media) {
  const std::uint32_t id = next_request_id();
  const std::string json = ZELMO_TRY(load_json(id, session_id, media));
  return request<MediaStatusReply>(
      kMediaNamespace, transport_id, json, kCommandReplyLimit,
      [&](const ReceivedMessage& message) -> std::optional<CastResult<MediaStatusReply>> {
        if (const auto* reply = std::get_if<MediaStatusReply>(&message.kind)) {
          // A media status under another request id is accepted once it names the content just
          // asked for: after a load of "a.ts", a broadcast with content id "a.ts" settles it, one
          // with "b.ts" is queued.
          const bool loaded = std::any_of(reply->status.begin(), reply->status.end(), [&](const MediaStatus& entry) {
            return entry.media && entry.media->content_id == media.content_id;
          });
          if (reply->request_id == id || loaded) return *reply;
          return std::nullopt;
        }
        if (reply_to<LoadCancelledReply>(message, id))
          return std::unexpected(CastError::internal("Load cancelled by another request."));
        if (reply_to<LoadFailedReply>(message, id)) return std::unexpected(CastError::internal("Failed to load media."));
        if (reply_to<InvalidPlayerStateReply>(message, id))
          return std::unexpected(CastError::internal("Load failed because of invalid player state."));
        if (const auto* error = reply_to<InvalidRequestReply>(message, id))
          return std::unexpected(CastError::internal("Load failed because of invalid media request (reason: " +
                                                     reason_or(error->reason, "UNKNOWN") + ")."));
        return std::nullopt;
      });
}

// Shared by play, pause, stop and seek. A `position` alone decides that the message is a seek, and
// `type` is then not used.
CastResult<MediaStatus> CastConnection::media_command(std::string_view transport_id, std::int32_t media_session_id,
                                                      std::string_view type, std::optional<float> position) {
  const std::uint32_t id = next_request_id();
  const std::string json =
      position ? seek_json(id, media_session_id, *position) : media_command_json(id, media_session_id, type);
  return request<MediaStatus>(
      kMediaNamespace, transport_id, json, kCommandReplyLimit,
      [&](const ReceivedMessage& message) -> std::optional<CastResult<MediaStatus>> {
        if (const auto* reply = reply_to<MediaStatusReply>(message, id)) {
          for (const auto& entry : reply->status)
            if (entry.media_session_id == media_session_id) return entry;
          // A reply without this media session says nothing about the command, so the wait goes
          // on; if no other reply follows, the request ends by time-out.
          return std::nullopt;
        }
        if (reply_to<InvalidPlayerStateReply>(message, id))
          return std::unexpected(CastError::internal("Request failed because of invalid player state."));
        if (const auto* error = reply_to<InvalidRequestReply>(message, id))
          return std::unexpected(
              CastError::internal("Invalid request (" + reason_or(error->reason, "Unknown") + ")."));
        return std::nullopt;
      });
}

CastResult<MediaStatus> CastConnection::play(std::string_view transport_id, std::int32_t media_session_id) {
  return media_command(transport_id, media_session_id, "PLAY", std::nullopt);
}

CastResult<MediaStatus> CastConnection::pause(std::string_view transport_id, std::int32_t media_session_id) {
  return media_command(transport_id, media_session_id, "PAUSE", std::nullopt);
}

CastResult<MediaStatus> CastConnection::stop(std::string_view transport_id, std::int32_t media_session_id) {
  return media_command(transport_id, media_session_id, "STOP", std::nullopt);
}

CastResult<MediaStatus> CastConnection::seek(std::string_view transport_id, std::int32_t media_session_id,
                                             float position) {
  return media_command(transport_id, media_session_id, "SEEK", position);
}

// Connects to a numeric address and returns a connection that owns the socket. No TLS bytes have
// been exchanged by then: a receiver that doesn't speak TLS or fails the pin is noticed at the
// first send or read.
CastResult<std::unique_ptr<CastConnection>> open_cast_connection(std::string_view host, std::uint16_t port,
                                                                 CastConnectOptions options) {
  base::log_debug("Establishing non-verified connection with cast device at " + std::string(host) + ":" +
                  std::to_string(port) + "\u2026");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only literal IPv4 or IPv6 addresses are taken, so no name lookup can block here outside the
  // connect limit.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string host_text(host);
  const std::string port_text = std::to_string(port);
  if (::getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found) != 0 || !found)
    return std::unexpected(CastError::io("InvalidInput", "not an IP address: " + host_text));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);

  CastResult<int> connected = std::unexpected(CastError::os(ECONNREFUSED));
  // Each address gets its own `kConnectLimit`. The first that connects is used; if none does, the
  // last error is returned.
  for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
    connected = connect_to(*address, options.clock);
    if (connected) break;
  }
  if (!connected) return std::unexpected(std::move(connected.error()));

  std::unique_ptr<CastConnection> connection(
      new CastConnection(*connected, std::move(options.clock), options.read_timeout));
  // If this fails, `connection` goes out of scope and closes the socket.
  ZELMO_TRY(connection->tls_->start(std::move(options.accept_certificate)));
  base::log_debug("Connection with " + std::string(host) + ":" + std::to_string(port) + " successfully established.");
  return connection;
}

}  // namespace zelmo::cast
