/*
 * Runs a TLS server on a loopback port that reads length-prefixed Cast envelopes and answers them
 * from a test's script. One thread accepts connections and gives each its own thread, which
 * records a frame, wakes waiters, lets the script queue steps in an Answer, then plays those steps
 * in order. The records, the list of open sockets and the stopping flag are shared between threads
 * under mutex_. The script runs outside that lock, so several connections may be in it at once.
 * Destruction shuts the sockets down to unblock the threads, then joins them.
 */
#include "support/fake_cast_receiver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <csignal>
#include <stdexcept>

#include "cast/cast_channel.pb.h"

namespace zelmo::testing {

namespace {

// Prefixes the size as four bytes, highest first: an envelope of 300 bytes starts 00 00 01 2C.
std::string with_length(const std::string& envelope) {
  const auto size = static_cast<std::uint32_t>(envelope.size());
  std::string out{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                  static_cast<char>(size)};
  return out + envelope;
}

std::string envelope_frame(std::string_view ns, std::string_view source, std::string_view destination,
                           bool binary, std::string_view payload) {
  cast::wire::CastMessage message;
  message.set_protocol_version(cast::wire::CastMessage::CASTV2_1_0);
  message.set_source_id(std::string(source));
  message.set_destination_id(std::string(destination));
  message.set_namespace_(std::string(ns));
  if (binary) {
    message.set_payload_type(cast::wire::CastMessage::BINARY);
    message.set_payload_binary(std::string(payload));
  } else {
    message.set_payload_type(cast::wire::CastMessage::STRING);
    message.set_payload_utf8(std::string(payload));
  }
  return with_length(message.SerializeAsString());
}

// One SSL_read_ex may deliver less than asked, so this loops until size bytes are in. False means
// the peer closed or the read failed; a size of 0 succeeds without reading.
bool read_exact(SSL* ssl, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t read = 0;
    if (SSL_read_ex(ssl, out + done, size - done, &read) != 1) return false;
    done += read;
  }
  return true;
}

bool write_all(SSL* ssl, std::string_view bytes) {
  std::size_t written = 0;
  return bytes.empty() || (SSL_write_ex(ssl, bytes.data(), bytes.size(), &written) == 1 && written == bytes.size());
}

}  // namespace

// The server's key, certificate and TLS context, made at start.
struct FakeCastReceiver::Tls {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  SSL_CTX* context = nullptr;

  Tls() {
    key = EVP_EC_gen("P-256");
    certificate = X509_new();
    if (!key || !certificate) throw std::runtime_error("fake receiver: no key");
    // Version numbers count from zero here, so 2 means X.509 v3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting a minute in the past keeps the certificate valid for a client whose clock runs
    // slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fake-receiver"), -1,
                               -1, 0);
    // Issuer equals subject, which makes it self-signed. The signature covers the names, dates and
    // key, so signing comes after all of them.
    X509_set_issuer_name(certificate, name);
    if (X509_sign(certificate, key, EVP_sha256()) == 0) throw std::runtime_error("fake receiver: signing failed");
    context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1)
      throw std::runtime_error("fake receiver: no TLS context");
  }
  ~Tls() {
    // The context holds its own references to the certificate and key; the next two calls drop the
    // ones made in the constructor.
    SSL_CTX_free(context);
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

// Queues an encoded frame; nothing reaches the socket until the script has returned and serve()
// plays the steps.
void FakeCastReceiver::Answer::send(std::string_view ns, std::string_view json, std::string_view source,
                                    std::string_view destination) {
  steps_.push_back({Step::Kind::frame, frame(ns, json, source, destination)});
}

void FakeCastReceiver::Answer::send_binary(std::string_view ns, std::string_view bytes) {
  steps_.push_back({Step::Kind::frame, envelope_frame(ns, "receiver-0", "sender-0", true, bytes)});
}

// Takes the bytes as they are, with no length prefix, so a script can send partial or malformed
// frames.
void FakeCastReceiver::Answer::send_bytes(std::string bytes) { steps_.push_back({Step::Kind::bytes, std::move(bytes)}); }

void FakeCastReceiver::Answer::pause(std::chrono::milliseconds duration) {
  steps_.push_back({Step::Kind::pause, {}, duration});
}

void FakeCastReceiver::Answer::reset() { steps_.push_back({Step::Kind::reset, {}}); }

std::string FakeCastReceiver::frame(std::string_view ns, std::string_view json, std::string_view source,
                                    std::string_view destination) {
  return envelope_frame(ns, source, destination, false, json);
}

FakeCastReceiver::FakeCastReceiver(Script script, WriteMode mode)
    : script_(std::move(script)), mode_(mode), tls_(std::make_unique<Tls>()) {
  // A client that went away must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  X509_digest(tls_->certificate, EVP_sha256(), digest.data(), &size);
  static constexpr char digits[] = "0123456789abcdef";
  // High half of the byte first: 0xAF becomes "af", giving 64 characters for SHA-256.
  for (unsigned i = 0; i < size; ++i) {
    certificate_sha256_ += digits[digest[i] >> 4];
    certificate_sha256_ += digits[digest[i] & 0xF];
  }

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still zero at bind, so the kernel picks a free one; getsockname then writes it
  // back into address.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("fake receiver: no listening socket");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeCastReceiver::~FakeCastReceiver() {
  {
    // The lock must be released before the joins, because each serve() takes it once more on its
    // way out.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listener_, SHUT_RDWR);
  // The acceptor goes first: once it has ended, nothing appends to connections_, and the loop can
  // walk it without the lock.
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
}

void FakeCastReceiver::accept_loop() {
  int count = 0;
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard lock(mutex_);
    // Checked under the same lock that registers the socket, so a connection accepted during
    // shutdown is either closed here or already listed for the destructor to shut down.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd, number = ++count] { serve(fd, number); });
  }
}

void FakeCastReceiver::serve(int fd, int connection) {
  SSL* ssl = SSL_new(tls_->context);
  SSL_set_fd(ssl, fd);
  bool open = SSL_accept(ssl) == 1;
  if (open) {
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::lock_guard lock(mutex_);
    // A client that sent no server name adds an empty string, so each completed handshake leaves
    // one entry.
    server_names_.emplace_back(name ? name : "");
  }
  while (open) {
    std::array<char, 4> head{};
    if (!read_exact(ssl, head.data(), head.size())) break;
    // Going through unsigned char stops a byte such as 0x80 from being sign-extended into the
    // higher bits.
    const std::uint32_t size = (std::uint32_t{static_cast<unsigned char>(head[0])} << 24) |
                               (std::uint32_t{static_cast<unsigned char>(head[1])} << 16) |
                               (std::uint32_t{static_cast<unsigned char>(head[2])} << 8) |
                               std::uint32_t{static_cast<unsigned char>(head[3])};
    // Tested before the allocation, since the prefix alone could claim almost 4 GiB.
    if (size > cast::kMaxEnvelopeBytes) break;
    std::string body(size, '\0');
    if (!read_exact(ssl, body.data(), size)) break;
    Received received{connection, std::string(head.data(), head.size()) + body, {}};
    // A body that doesn't decode is still recorded and passed to the script, with its raw bytes
    // and a default message.
    if (auto decoded = cast::decode_envelope(body)) received.message = std::move(*decoded);
    {
      std::lock_guard lock(mutex_);
      received_.push_back(received);
    }
    changed_.notify_all();
    if (!script_) continue;
    Answer answer;
    script_(received, answer);
    for (std::size_t i = 0; open && i < answer.steps_.size(); ++i) {
      const auto& step = answer.steps_[i];
      switch (step.kind) {
        case Answer::Step::Kind::frame:
          if (mode_ == WriteMode::one_byte_writes) {
            // Each byte goes out in its own TLS write, so the client has to assemble a frame from
            // many reads.
            for (char byte : step.bytes) open = open && write_all(ssl, std::string_view(&byte, 1));
          } else if (mode_ == WriteMode::frames_together) {
            // Joins a run of neighbouring frames into one write and moves i past them: for frame,
            // frame, pause, the first write carries both and the loop resumes at the pause.
            std::string together = step.bytes;
            while (i + 1 < answer.steps_.size() && answer.steps_[i + 1].kind == Answer::Step::Kind::frame)
              together += answer.steps_[++i].bytes;
            open = write_all(ssl, together);
          } else {
            open = write_all(ssl, step.bytes);
          }
          break;
        case Answer::Step::Kind::bytes: open = write_all(ssl, step.bytes); break;
        case Answer::Step::Kind::pause: std::this_thread::sleep_for(step.duration); break;
        case Answer::Step::Kind::reset: {
          // Lingering for zero seconds makes the close at the end of serve() send a TCP reset
          // instead of an orderly finish.
          linger hard{1, 0};
          ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
          open = false;
          break;
        }
      }
    }
  }
  SSL_free(ssl);
  std::lock_guard lock(mutex_);
  // Unlisting and closing under one lock keeps the destructor from shutting down a descriptor
  // number that has since been reused.
  std::erase(open_fds_, fd);
  ::close(fd);
}

std::vector<FakeCastReceiver::Received> FakeCastReceiver::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> FakeCastReceiver::server_names() const {
  std::lock_guard lock(mutex_);
  return server_names_;
}

// Counts messages over all connections since the start, not since the call; returns false if the
// limit passes first.
bool FakeCastReceiver::wait_for_received(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

// Parses without exceptions: invalid JSON gives a discarded value, which is_discarded() reports.
nlohmann::json payload_of(const FakeCastReceiver::Received& received) {
  return nlohmann::json::parse(received.message.payload, nullptr, false);
}

// An unset muted leaves its key out rather than writing false. The level is widened to double, so
// 0.5 stays exact but 0.1 becomes about 0.100000001.
nlohmann::json receiver_status_json(std::uint32_t request_id, float level, std::optional<bool> muted, bool launched) {
  nlohmann::json volume = {{"level", level}};
  if (muted) volume["muted"] = *muted;
  nlohmann::json status = {{"volume", volume}};
  if (launched)
    status["applications"] = nlohmann::json::array({{{"appId", "CC1AD845"},
                                                     {"sessionId", "S1"},
                                                     {"transportId", "T1"},
                                                     {"displayName", "Default Media Receiver"}}});
  return {{"requestId", request_id}, {"type", "RECEIVER_STATUS"}, {"status", status}};
}

}  // namespace zelmo::testing
