/*
 * Converts between messages and length-prefixed frames on a byte stream. Outgoing text goes
 * through encode_frame in one step. Incoming bytes go to FrameReader::append, then next() is
 * called until it yields nothing, and each envelope it returns goes to decode_envelope. The same
 * size limit holds in both directions, and it counts the envelope without its four length bytes.
 */
#include "cast/cast_frame.hpp"

#include "cast/cast_channel.pb.h"

namespace zelmo::cast {

namespace {

using wire::CastMessage;

// Most significant byte first: a size of 300 (0x012C) becomes the bytes 0, 0, 1, 44. Sizes above
// 32 bits would lose their top part, which the limit check in encode_frame rules out.
std::string render_length(std::size_t size) {
  std::string out(4, '\0');
  out[0] = static_cast<char>((size >> 24) & 0xFF);
  out[1] = static_cast<char>((size >> 16) & 0xFF);
  out[2] = static_cast<char>((size >> 8) & 0xFF);
  out[3] = static_cast<char>(size & 0xFF);
  return out;
}

std::uint32_t read_length(std::string_view four) {
  // The step through unsigned char matters where char is signed: a byte such as 0xC8 would
  // otherwise turn negative and spoil the sum.
  return (std::uint32_t{static_cast<unsigned char>(four[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(four[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(four[2])} << 8) | std::uint32_t{static_cast<unsigned char>(four[3])};
}

}  // namespace

CastResult<std::string> encode_frame(std::string_view ns, std::string_view source, std::string_view destination,
                                     std::string_view json) {
  CastMessage envelope;
  envelope.set_protocol_version(CastMessage::CASTV2_1_0);
  envelope.set_source_id(std::string(source));
  envelope.set_destination_id(std::string(destination));
  envelope.set_namespace_(std::string(ns));
  envelope.set_payload_type(CastMessage::STRING);
  envelope.set_payload_utf8(std::string(json));
  std::string body;
  if (!envelope.SerializeToString(&body)) return std::unexpected(CastError::protobuf("the envelope could not be encoded"));
  // A body of exactly 65536 bytes still passes; one of 65537 is refused here, before the peer sees
  // any of it.
  if (body.size() > kMaxEnvelopeBytes)
    return std::unexpected(CastError::protobuf("envelope of " + std::to_string(body.size()) +
                                               " bytes is over the limit of " + std::to_string(kMaxEnvelopeBytes)));
  return render_length(body.size()) + body;
}

CastResult<MessageRecord> decode_envelope(std::string_view bytes) {
  CastMessage envelope;
  // Envelopes cut by FrameReader are at most 65536 bytes long, so the cast to int loses nothing.
  if (!envelope.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
    return std::unexpected(CastError::protobuf("the envelope could not be decoded"));
  // Names the first absent field in this order. The payload itself is not checked, so a message
  // without one yields an empty payload.
  const char* missing = !envelope.has_protocol_version() ? "protocol_version"
                        : !envelope.has_source_id()      ? "source_id"
                        : !envelope.has_destination_id() ? "destination_id"
                        : !envelope.has_namespace_()     ? "namespace"
                        : !envelope.has_payload_type()   ? "payload_type"
                                                         : nullptr;
  if (missing) return std::unexpected(CastError::protobuf(std::string("the envelope lacks its ") + missing));
  MessageRecord record;
  record.ns = envelope.namespace_();
  record.source = envelope.source_id();
  record.destination = envelope.destination_id();
  if (envelope.payload_type() == CastMessage::BINARY) {
    record.payload_type = PayloadType::binary;
    record.payload = envelope.payload_binary();
  } else {
    record.payload = envelope.payload_utf8();
  }
  return record;
}

std::string describe(const MessageRecord& message) {
  std::string out = "source_id: " + quoted(message.source) + " destination_id: " + quoted(message.destination) +
                    " namespace: " + quoted(message.ns);
  if (message.payload_type == PayloadType::binary)
    out += " payload_binary: <" + std::to_string(message.payload.size()) + " bytes>";
  else
    out += " payload_utf8: " + quoted(message.payload);
  return out;
}

void FrameReader::append(std::string_view bytes) {
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  buffer_.append(bytes);
}

CastResult<std::optional<std::string>> FrameReader::next() {
  const std::size_t available = buffer_.size() - start_;
  // Also keeps the subtraction of 4 further down from wrapping below zero.
  if (available < 4) return std::nullopt;
  const std::uint32_t length = read_length(std::string_view(buffer_).substr(start_, 4));
  // Nothing is consumed on this path, so calling again gives the same error.
  if (length > kMaxEnvelopeBytes)
    return std::unexpected(CastError::io(
        "InvalidData", "frame of " + std::to_string(length) + " bytes is over the limit of " +
                           std::to_string(kMaxEnvelopeBytes) + " bytes; connection closed"));
  // A length of 0 passes and returns an empty envelope, which is not the same as the empty
  // optional returned here.
  if (available - 4 < length) return std::nullopt;
  std::string envelope = buffer_.substr(start_ + 4, length);
  start_ += 4 + length;
  // Drop what was consumed once it outweighs what is still buffered, so the
  // buffer stays near one frame in size.
  if (start_ >= buffer_.size() - start_) {
    // With envelopes of 10 and 100 bytes buffered (118 bytes in all), the first call leaves start_
    // at 14 with 104 bytes to come, so nothing moves; the second reaches 118 and empties the
    // buffer. An erase thus never shifts more bytes than were consumed.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return envelope;
}

}  // namespace zelmo::cast
