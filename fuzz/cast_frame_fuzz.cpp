// libFuzzer target for the Cast frame reader and envelope decoder: any bytes
// as the stream a receiver sends, fed in pieces of a size the input chooses
// (so lengths and envelopes split across reads, as after a read time-out).
// The frames must be those of the stream fed whole, up to the same refusal;
// no frame may be larger than the limit; each envelope is decoded and its
// message classified, twice with the same outcome; every error has a
// well-formed text; and a decoded text message sent again decodes to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cast/cast_frame.hpp"
#include "cast/cast_messages.hpp"
#include "well_formed_utf8.hpp"

namespace {

using namespace zelmo::cast;

void require(bool holds) {
  if (!holds) std::abort();
}

struct Split {
  std::vector<std::string> frames;
  std::optional<std::string> refusal;
  bool operator==(const Split&) const = default;
};

Split split(std::string_view stream, std::size_t piece) {
  Split out;
  FrameReader reader;
  for (std::size_t at = 0; at < stream.size() && !out.refusal; at += piece) {
    reader.append(stream.substr(at, piece));
    for (;;) {
      auto next = reader.next();
      if (!next) {
        out.refusal = next.error().text();
        break;
      }
      if (!*next) break;
      require(next->value().size() <= kMaxEnvelopeBytes);
      out.frames.push_back(std::move(**next));
    }
  }
  return out;
}

std::string outcome(const CastResult<ReceivedMessage>& message) {
  if (!message) {
    require(!message.error().text().empty());
    require(zelmo::fuzzing::well_formed_utf8(message.error().text()));
    return message.error().text();
  }
  return "kind " + std::to_string(message->kind.index());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Split pieces = split(stream, piece);
  require(pieces == split(stream, stream.size() + 1));

  for (const auto& envelope : pieces.frames) {
    auto record = decode_envelope(envelope);
    if (!record) {
      require(record.error().kind == CastError::Kind::protobuf);
      continue;
    }
    require(outcome(classify(*record)) == outcome(classify(*record)));
    if (record->payload_type != PayloadType::string) continue;
    auto frame = encode_frame(record->ns, record->source, record->destination, record->payload);
    if (!frame) continue;
    FrameReader again;
    again.append(*frame);
    auto read = again.next();
    require(read && *read);
    auto decoded = decode_envelope(**read);
    require(decoded && *decoded == *record);
  }
  return 0;
}
