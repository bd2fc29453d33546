#pragma once
// A Cast receiver on 127.0.0.1 for the Cast client's tests: a TLS server with
// a P-256 key and a self-signed certificate made in memory at start, which
// keeps every envelope it receives and answers each one as the test's script
// says. The script can also break the stream on purpose: frames written one
// byte at a time or several in one write, raw bytes (a length no frame has),
// pauses in the middle of a frame, and a reset of the connection.
//
// Each accepted connection gets its own thread; the script runs on it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cast/cast_frame.hpp"

namespace zelmo::testing {

class FakeCastReceiver {
 public:
  struct Received {
    int connection = 0;  // 1 for the first connection accepted
    std::string frame;   // length and envelope, as they arrived
    cast::MessageRecord message;
  };

  enum class WriteMode {
    whole_frames,     // one write per frame
    one_byte_writes,  // every byte of a frame in a write (and TLS record) of its own
    frames_together,  // the frames of one answer in one write
  };

  // What the receiver does about one received message, in order.
  class Answer {
   public:
    // A text message (from "receiver-0" to "sender-0" unless given).
    void send(std::string_view ns, std::string_view json, std::string_view source = "receiver-0",
              std::string_view destination = "sender-0");
    void send_binary(std::string_view ns, std::string_view bytes);
    // Bytes written as they are, outside any frame.
    void send_bytes(std::string bytes);
    void pause(std::chrono::milliseconds duration);
    // Closes the connection with a TCP reset (SO_LINGER 0).
    void reset();

   private:
    friend class FakeCastReceiver;
    struct Step {
      enum class Kind { frame, bytes, pause, reset } kind;
      std::string bytes;
      std::chrono::milliseconds duration{0};
    };
    std::vector<Step> steps_;
  };

  using Script = std::function<void(const Received&, Answer&)>;

  explicit FakeCastReceiver(Script script = {}, WriteMode mode = WriteMode::whole_frames);
  ~FakeCastReceiver();
  FakeCastReceiver(const FakeCastReceiver&) = delete;
  FakeCastReceiver& operator=(const FakeCastReceiver&) = delete;

  std::uint16_t port() const { return port_; }
  // Lower-case hex SHA-256 of the certificate's DER form.
  const std::string& certificate_sha256() const { return certificate_sha256_; }

  std::vector<Received> received() const;
  // The server name each handshake offered (empty: none), in order.
  std::vector<std::string> server_names() const;
  // Waits until `count` envelopes were received; false after `limit`.
  bool wait_for_received(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  // A whole frame of a text message, as the receiver would send it.
  static std::string frame(std::string_view ns, std::string_view json, std::string_view source = "receiver-0",
                           std::string_view destination = "sender-0");

 private:
  struct Tls;
  void accept_loop();
  void serve(int fd, int connection);

  Script script_;
  WriteMode mode_;
  std::unique_ptr<Tls> tls_;
  std::string certificate_sha256_;
  int listener_ = -1;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Received> received_;
  std::vector<std::string> server_names_;
  std::vector<int> open_fds_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// The JSON payload of a received message (discarded when it is not JSON).
nlohmann::json payload_of(const FakeCastReceiver::Received& received);

// A RECEIVER_STATUS answer to `request_id`: the volume (without `muted` when
// none is given) and, once launched, the default media receiver running
// with the transport "T1".
nlohmann::json receiver_status_json(std::uint32_t request_id, float level, std::optional<bool> muted, bool launched);

}  // namespace zelmo::testing
