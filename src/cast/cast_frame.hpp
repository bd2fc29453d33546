#pragma once
// Frames on the Cast byte stream: a 4-byte big-endian length, then one
// `CastMessage` envelope of that many bytes (cast_channel.proto). Messages
// are sent with the envelope fields 1 to 6 set, in field order; a received
// envelope keeps fields it does not know and they are ignored.
//
// Receivers only ever send small JSON messages, so an envelope above
// `kMaxEnvelopeBytes` is refused from its length alone, before anything is
// allocated for it, and the connection that sent it is closed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cast/cast_error.hpp"

namespace zelmo::cast {

inline constexpr std::size_t kMaxEnvelopeBytes = 64 * 1024;

enum class PayloadType { string, binary };

// One message as it travels: namespace, endpoints and payload (JSON text, or
// raw bytes for a binary payload).
struct MessageRecord {
  std::string ns;
  std::string source;
  std::string destination;
  PayloadType payload_type = PayloadType::string;
  std::string payload;

  bool operator==(const MessageRecord&) const = default;
};

// The whole frame (length and envelope) of a text message.
CastResult<std::string> encode_frame(std::string_view ns, std::string_view source, std::string_view destination,
                                     std::string_view json);

// The message of one envelope (the bytes after the length). Refuses an
// envelope that cannot be decoded or lacks one of the fields 1 to 5.
CastResult<MessageRecord> decode_envelope(std::string_view envelope);

// A readable one-line form for the debug log.
std::string describe(const MessageRecord& message);

// Splits received bytes into envelopes. Bytes of a frame that is not whole
// yet stay buffered, so a read that stops in the middle of a frame (a read
// time-out) loses nothing.
class FrameReader {
 public:
  void append(std::string_view bytes);
  // The next whole envelope, nothing while more bytes are needed, or an
  // error when the announced length is above the limit (the reader is then
  // of no further use: the stream has no frame boundary it can trust).
  CastResult<std::optional<std::string>> next();
  // Bytes of an unfinished frame are buffered.
  bool mid_frame() const { return start_ < buffer_.size(); }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace zelmo::cast
