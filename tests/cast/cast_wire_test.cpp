// The Cast client against a fake receiver on 127.0.0.1, and its codec as
// pure functions: frames, envelopes, the JSON texts sent and the replies read.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cast/cast_client.hpp"
#include "cast/cast_frame.hpp"
#include "cast/cast_messages.hpp"
#include "support/fake_cast_receiver.hpp"

namespace zelmo::cast {
namespace {

using testing::FakeCastReceiver;
using namespace std::chrono_literals;

// The loop variable is unsigned so that bytes from 0x80 up still shift to an index between 0 and
// 15; through a signed char they could index before the table. The high digit goes first: 0x1a
// gives "1a".
std::string hex_of(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
  return out;
}

// Reads two digits per step, so "00010000" becomes the four bytes 00 01 00 00. A lone last digit
// is dropped because of the i + 1 test, and std::stoi throws when a pair does not start with a hex
// digit.
std::string bytes_of_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Connects to the fake receiver's loopback port. A failure to open is recorded with its error text
// and gives null, so callers must still assert the pointer before they use it: ADD_FAILURE does
// not end the test.
std::unique_ptr<CastConnection> open_to(const FakeCastReceiver& receiver, CastConnectOptions options = {}) {
  auto connection = open_cast_connection("127.0.0.1", receiver.port(), std::move(options));
  if (!connection) ADD_FAILURE() << connection.error().text();
  return connection ? std::move(*connection) : nullptr;
}

// The request id of a received request, or nothing.
std::optional<std::uint32_t> request_id_of(const FakeCastReceiver::Received& received) {
  // Messages without a request id, such as CONNECT or PING, give nothing here, and the scripts
  // built on this function then stay silent.
  auto json = payload_of(received);
  if (!json.is_object() || !json.contains("requestId")) return std::nullopt;
  return json["requestId"].get<std::uint32_t>();
}

// Fills the "{id}" marks of a JSON template. The search starts again from the front after each
// replacement and still ends, because the inserted text is made of digits and cannot form a new
// mark.
std::string with_id(std::string text, std::uint32_t id) {
  for (auto at = text.find("{id}"); at != std::string::npos; at = text.find("{id}"))
    text.replace(at, 4, std::to_string(id));
  return text;
}

// A template that is not valid JSON until with_id has filled in its id. Other tests lean on its
// values: session 7 is the one the play case asks for, the contentId equals that of
// loaded_media(), and the lower-case "live" is the text the stream type test replaces.
const std::string kPlayingStatus =
    R"({"requestId":{id},"type":"MEDIA_STATUS","status":[{"mediaSessionId":7,"playerState":"PLAYING",)"
    R"("currentTime":1.5,"media":{"contentId":"http://127.0.0.1/a.m3u8","streamType":"live","contentType":"video/mp2t","duration":30.25}}]})";

// ---- codec -------------------------------------------------------------------

TEST(cast_wire_codec, sent_messages_keep_their_key_order_and_number_forms) {
  // Two media are built: a sparse one, which shows what is written for fields left unset, and a
  // fuller one. The comparison below is on text and not on parsed JSON, so a change in key order
  // or number form fails the test as well.
  Media media;
  media.content_id = "http://127.0.0.1/a.m3u8";
  media.stream_type = "LIVE";
  media.content_type = "application/x-mpegurl";
  media.metadata = Metadata{};
  media.metadata->title = "News";
  media.metadata->subtitle = "Live TV";
  // The copy is taken before the changes below, so the sparse media keeps its stream type and has
  // no duration.
  Media full = media;
  // 0.73 has no exact float form. Widened to double it would print as 0.7300000190734863, so the
  // expected "0.73" shows that the shortest text of the float itself is written.
  full.duration = 0.73f;
  // An unset stream type is written as null, while an unset duration is left out altogether, as
  // the two expected LOAD texts show.
  full.stream_type.reset();
  full.metadata->metadata_type = 1;
  // The image has a width but no height, and the expected text has no height key for it, not even
  // a null.
  full.metadata->images = std::vector<Image>{{"http://127.0.0.1/p.png", 320, std::nullopt}};
  full.metadata->release_date = "2024-05-01";
  full.metadata->latitude = 0.5;
  full.metadata->season = 2;
  full.metadata->height = 720;

  struct Case {
    std::string sent;
    std::string expected;
  };
  // The launch, stop and load builders return a result that can fail, hence the dereference; the
  // others return plain text. set_volume_json is chosen by argument type: 0.73f fills the level
  // and leaves muted null, true does the opposite. Whole floats keep their fraction, so 1.0f is
  // written as 1.0 and not as 1.
  const std::vector<Case> cases = {
      {connect_json(), R"({"type":"CONNECT","userAgent":"zelmo-tx"})"},
      {close_json(), R"({"type":"CLOSE","userAgent":"zelmo-tx"})"},
      {ping_json(), R"({"type":"PING"})"},
      {pong_json(), R"({"type":"PONG"})"},
      {*launch_json(1, "CC1AD845"), R"({"requestId":1,"type":"LAUNCH","appId":"CC1AD845"})"},
      {*stop_app_json(2, "s-1"), R"({"requestId":2,"type":"STOP","sessionId":"s-1"})"},
      {receiver_status_json(3), R"({"requestId":3,"type":"GET_STATUS"})"},
      {set_volume_json(4, 0.73f), R"({"requestId":4,"type":"SET_VOLUME","volume":{"level":0.73,"muted":null}})"},
      {set_volume_json(5, true), R"({"requestId":5,"type":"SET_VOLUME","volume":{"level":null,"muted":true}})"},
      {set_volume_json(6, 1.0f), R"({"requestId":6,"type":"SET_VOLUME","volume":{"level":1.0,"muted":null}})"},
      {media_status_json(7, 12), R"({"requestId":7,"type":"GET_STATUS","mediaSessionId":12})"},
      {*load_json(8, "s-1", media),
       R"({"requestId":8,"sessionId":"s-1","type":"LOAD","media":{"contentId":"http://127.0.0.1/a.m3u8",)"
       R"("streamType":"LIVE","contentType":"application/x-mpegurl","metadata":{"metadataType":0,"title":"News",)"
       R"("subtitle":"Live TV","images":[]}},"currentTime":0.0,"customData":{},"autoplay":true})"},
      {*load_json(9, "s-1", full),
       R"({"requestId":9,"sessionId":"s-1","type":"LOAD","media":{"contentId":"http://127.0.0.1/a.m3u8",)"
       R"("streamType":null,"contentType":"application/x-mpegurl","metadata":{"metadataType":1,"title":"News",)"
       R"("subtitle":"Live TV","images":[{"url":"http://127.0.0.1/p.png","width":320}],"releaseDate":"2024-05-01",)"
       R"("latitude":0.5,"season":2,"height":720},"duration":0.73},"currentTime":0.0,"customData":{},"autoplay":true})"},
      {media_command_json(10, 12, "PAUSE"), R"({"requestId":10,"mediaSessionId":12,"type":"PAUSE","customData":{}})"},
      {seek_json(11, 12, 0.0f),
       R"({"requestId":11,"mediaSessionId":12,"type":"SEEK","resumeState":null,"currentTime":0.0,"customData":{}})"},
      {seek_json(12, 12, 93.7f),
       R"({"requestId":12,"mediaSessionId":12,"type":"SEEK","resumeState":null,"currentTime":93.7,"customData":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.sent, c.expected);
}

TEST(cast_wire_codec, text_that_is_not_utf8_cannot_be_sent) {
  Media media;
  // The byte 0xFF cannot occur in valid UTF-8, so the content id cannot become JSON text. The
  // builder has to report this as an error value and not let an exception out.
  media.content_id = "http://127.0.0.1/\xFF";
  auto json = load_json(1, "s-1", media);
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().kind, CastError::Kind::serialization);
  // The check stops after the opening quote, so the detail inside the error text may change
  // without failing the test.
  EXPECT_TRUE(json.error().text().starts_with("Serialization(\"")) << json.error().text();
}

TEST(cast_wire_codec, replies_are_classified_and_checked_against_their_value_sets) {
  struct Case {
    std::string ns;
    std::string payload;
    std::string expected;  // the kind's index in MessageKind, or the error text
    bool binary = false;
  };
  // Writes an index in the same form as the expected column, so one string column can hold either
  // a kind or an error text.
  const auto kind = [](std::size_t index) { return "kind " + std::to_string(index); };
  const std::string media_ns(kMediaNamespace);
  const std::string receiver_ns(kReceiverNamespace);
  // The numbers pin the order of the alternatives in MessageKind: CLOSE must be at 1, a media
  // status at 7, an unrecognised type on the receiver namespace at 12 and a message on a foreign
  // namespace at 13. Inserting or moving an alternative shifts the later ones and must be followed
  // here. The error rows cover values outside a known set, a missing request id and a negative
  // one, which does not fit u32.
  const std::vector<Case> cases = {
      {std::string(kConnectionNamespace), R"({"type":"CLOSE"})", kind(1)},
      {std::string(kHeartbeatNamespace), R"({"type":"PING"})", kind(2)},
      {receiver_ns, R"({"requestId":0,"type":"RECEIVER_STATUS","status":{}})", kind(4)},
      {receiver_ns, R"({"requestId":3,"type":"LAUNCH_ERROR"})", kind(5)},
      {receiver_ns, R"({"requestId":3,"type":"INVALID_REQUEST","reason":"X"})", kind(6)},
      {media_ns, with_id(kPlayingStatus, 4), kind(7)},
      {media_ns, R"({"requestId":4,"type":"LOAD_FAILED"})", kind(9)},
      {media_ns, R"({"type":"ERROR","detailedErrorCode":104})", kind(11)},
      {receiver_ns, R"({"requestId":1,"type":"DEVICE_UPDATED","extra":[1,2]})", kind(12)},
      {"urn:x-cast:com.example.custom", "not json at all", kind(13)},
      {media_ns, "\x01\x02", "Internal(\"Binary payload is not supported!\")", true},
      {media_ns, R"({"requestId":1,"type":"MEDIA_STATUS","status":[{"mediaSessionId":1,"playerState":"FOO"}]})",
       "Internal(\"Unknown player state FOO\")"},
      {media_ns,
       R"({"requestId":1,"type":"MEDIA_STATUS","status":[{"mediaSessionId":1,"playerState":"IDLE","idleReason":"BORED"}]})",
       "Internal(\"Unknown idle reason BORED\")"},
      {media_ns,
       R"({"requestId":1,"type":"MEDIA_STATUS","status":[{"mediaSessionId":1,"playerState":"IDLE",)"
       R"("extendedStatus":{"playerState":"WAITING"}}]})",
       "Internal(\"Unknown extended player state WAITING\")"},
      {media_ns,
       R"({"requestId":1,"type":"MEDIA_STATUS","status":[{"mediaSessionId":1,"playerState":"IDLE",)"
       R"("media":{"contentId":"x","contentType":"y","metadata":{"metadataType":7}}}]})",
       "Internal(\"Bad metadataType 7\")"},
      {media_ns, R"({"type":"ERROR","detailedErrorCode":105})", "Internal(\"Unknown detailed error code 105\")"},
      {receiver_ns, R"({"type":"RECEIVER_STATUS","status":{}})", "Parsing(\"missing field `requestId`\")"},
      {receiver_ns, R"({"requestId":-1,"type":"RECEIVER_STATUS","status":{}})",
       "Parsing(\"invalid value: integer `-1`, expected u32\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto read = classify({c.ns, "receiver-0", "sender-0", c.binary ? PayloadType::binary : PayloadType::string,
                          c.payload});
    // Both outcomes become text before the comparison, so a row that expects an error but gets a
    // kind, or the reverse, prints what came instead.
    EXPECT_EQ(read ? kind(read->kind.index()) : read.error().text(), c.expected);
  }
  // A payload that is not JSON on a known namespace is refused by the reader.
  auto broken = classify({std::string(kMediaNamespace), "receiver-0", "sender-0", PayloadType::string, "{"});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, CastError::Kind::parsing);
}

TEST(cast_wire_codec, stream_types_are_read_in_either_case_and_others_are_none) {
  // Only the all-lower and all-upper spellings are accepted: "live" and "LIVE" both read as
  // "LIVE", while the mixed "Live" gives no stream type. An unknown value is not an error either;
  // the message is still read.
  for (const auto& [given, read] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"live", "LIVE"}, {"LIVE", "LIVE"}, {"buffered", "BUFFERED"}, {"Live", std::nullopt}, {"OTHER", std::nullopt}}) {
    std::string payload = with_id(kPlayingStatus, 1);
    // The 6 is the length of "live" with its two quotes. Including the quotes keeps the search
    // from matching the same letters inside another value.
    payload.replace(payload.find("\"live\""), 6, "\"" + given + "\"");
    auto message = classify({std::string(kMediaNamespace), "r", "s", PayloadType::string, payload});
    ASSERT_TRUE(message) << message.error().text();
    const auto& status = std::get<MediaStatusReply>(message->kind).status.at(0);
    EXPECT_EQ(status.media->stream_type, read) << given;
    // The duration must come through whatever the stream type was, so a stream type that is not
    // recognised does not cost the media its other fields.
    EXPECT_FLOAT_EQ(*status.media->duration, 30.25f);
  }
}

TEST(cast_wire_codec, envelopes_keep_unknown_fields_and_name_a_missing_one) {
  // A frame is a four-byte length followed by the envelope, so substr(4) below gives the envelope
  // alone. The two added bytes are a protobuf tag and its value: 15 << 3 with wire type 0 is 120,
  // or 0x78, and the value is 1.
  const std::string frame = FakeCastReceiver::frame(kHeartbeatNamespace, R"({"type":"PING"})");
  // Field 15 (varint 1), unknown to the envelope, after the known ones.
  auto with_unknown = decode_envelope(frame.substr(4) + "\x78\x01");
  ASSERT_TRUE(with_unknown) << with_unknown.error().text();
  EXPECT_EQ(with_unknown->payload, R"({"type":"PING"})");
  EXPECT_EQ(with_unknown->ns, kHeartbeatNamespace);

  // Only the protocol version and the source.
  auto missing = decode_envelope(bytes_of_hex("08001208") + "sender-0");
  // The bytes 08 00 are field 1 with the value 0, and 12 08 opens field 2 with a length of 8,
  // which "sender-0" fills exactly. What is there is well formed, so the error is about an absent
  // field and names the first one, destination_id.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "Protobuf(\"the envelope lacks its destination_id\")");

  // A set top bit in a varint byte says that another byte follows. All three bytes have it set, so
  // the first tag never ends and the input is malformed, not merely incomplete in its fields.
  auto garbage = decode_envelope("\xFF\xFF\xFF");
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind, CastError::Kind::protobuf);
}

TEST(cast_wire_codec, frame_reader_splits_any_cut_and_refuses_an_oversized_length_from_its_header) {
  const std::string one = FakeCastReceiver::frame(kHeartbeatNamespace, R"({"type":"PING"})");
  const std::string two = FakeCastReceiver::frame(kReceiverNamespace, R"({"requestId":1,"type":"GET_STATUS"})");
  const std::string stream = one + two;
  // Both ends are included, so one of the two pieces may be empty. A cut of 1 to 3 splits the
  // length header of the first frame, and a cut of one.size() falls exactly between the frames;
  // the result must be the same two envelopes at each position.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    FrameReader reader;
    std::vector<std::string> read;
    for (std::string_view piece : {std::string_view(stream).substr(0, cut), std::string_view(stream).substr(cut)}) {
      reader.append(piece);
      // One append can complete more than one frame, so the reader is drained until it has no
      // more. next() has two layers: the outer one tells an error from success, the inner one is
      // empty while a frame is still incomplete.
      for (;;) {
        auto next = reader.next();
        ASSERT_TRUE(next) << next.error().text();
        if (!*next) break;
        read.push_back(**next);
      }
    }
    ASSERT_EQ(read.size(), 2u) << cut;
    // The reader hands out the envelope without its four length bytes.
    EXPECT_EQ(read[0], one.substr(4));
    EXPECT_EQ(read[1], two.substr(4));
    // Nothing may be left over after the second frame; a leftover byte would be taken as the start
    // of the next length.
    EXPECT_FALSE(reader.mid_frame());
  }

  FrameReader reader;
  reader.append(bytes_of_hex("00010000"));  // exactly the limit: waits for its bytes
  auto waiting = reader.next();
  ASSERT_TRUE(waiting);
  // An empty inner value without an error means that a length of 65536 is accepted and the reader
  // is waiting, so the limit is inclusive.
  EXPECT_FALSE(*waiting);
  FrameReader oversized;
  // Four bytes of 0xFF are the length 4294967295. No body byte is appended, so the refusal has to
  // come from the header alone, before anything of that size is awaited or stored.
  oversized.append("\xFF\xFF\xFF\xFF");
  auto refused = oversized.next();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "Io(Error { kind: InvalidData, message: \"frame of 4294967295 bytes is over the limit of 65536 bytes; "
            "connection closed\" })");
}

TEST(cast_wire_codec, operating_system_errors_carry_number_and_kind_name) {
  // These are Linux errno values written as plain numbers, and the messages are the system's own
  // texts for them, so the table holds on that platform. The kind names are the part that
  // CastError adds.
  const std::vector<std::pair<int, std::string>> cases = {
      {111, "Io(Os { code: 111, kind: ConnectionRefused, message: \"Connection refused\" })"},
      {104, "Io(Os { code: 104, kind: ConnectionReset, message: \"Connection reset by peer\" })"},
      {103, "Io(Os { code: 103, kind: ConnectionAborted, message: \"Software caused connection abort\" })"},
      {32, "Io(Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" })"},
      {110, "Io(Os { code: 110, kind: TimedOut, message: \"Connection timed out\" })"},
      {11, "Io(Os { code: 11, kind: WouldBlock, message: \"Resource temporarily unavailable\" })"},
      {113, "Io(Os { code: 113, kind: HostUnreachable, message: \"No route to host\" })"},
      {101, "Io(Os { code: 101, kind: NetworkUnreachable, message: \"Network is unreachable\" })"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(CastError::os(code).text(), text);
  // Quotes inside a message are escaped with a backslash, so the quoted text in the error keeps a
  // clear end.
  EXPECT_EQ(CastError::internal("Say \"hi\"").text(), R"(Internal("Say \"hi\""))");
}

// ---- against the fake receiver -------------------------------------------------

TEST(cast_wire, ping_frame_is_byte_exact_and_an_address_is_no_server_name) {
  FakeCastReceiver receiver;
  auto connection = open_to(receiver);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->ping());
  // ping() returning tells only that the frame was sent. The wait lets the receiver take it in
  // first; without it, at(0) could find an empty list and throw.
  ASSERT_TRUE(receiver.wait_for_received(1));
  // The lengths must agree with each other. The header 0x54 is 84, the sum of the fields below it:
  // 2 + 10 + 12 + 41 + 2 + 17. Each length-delimited field counts its tag byte, its length byte
  // and its content, so the fourth is 2 + 0x27 = 41. A change to a string here changes its own
  // length byte and the header too.
  EXPECT_EQ(hex_of(receiver.received().at(0).frame),
            "00000054"
            "0800"
            "1208" "73656e6465722d30"
            "1a0a" "72656365697665722d30"
            "2227" "75726e3a782d636173743a636f6d2e676f6f676c652e636173742e74702e686561727462656174"
            "2800"
            "320f" "7b2274797065223a2250494e47227d");
  EXPECT_EQ(receiver.server_names(), std::vector<std::string>{""});
}

// A TCP socket bound to a free port of 127.0.0.1, whose address `address` gets.
int bound_loopback_socket(sockaddr_in& address) {
  // The caller owns the returned descriptor and must close it. The socket is not listening yet; a
  // test that wants a listener calls listen itself.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still zero from the reset above, which lets the system choose a free one;
  // getsockname then writes the chosen port back into the address. EXPECT is used because the
  // ASSERT macros cannot stand in a function that returns a value.
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return fd;
}

TEST(cast_wire, refused_port_gives_the_system_error) {
  // A socket bound but not listening refuses connections to its port.
  sockaddr_in address;
  // The socket stays open until the attempt is over. Closed earlier, its port could be taken by
  // another process and the connection might succeed.
  const int bound = bound_loopback_socket(address);
  auto connection = open_cast_connection("127.0.0.1", ntohs(address.sin_port));
  ::close(bound);
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().text(), "Io(Os { code: 111, kind: ConnectionRefused, message: \"Connection refused\" })");

  // The host must be a numeric address. A name is turned down as invalid input and not looked up,
  // so this part needs no network.
  auto named = open_cast_connection("receiver.local", 8009);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().text(), "Io(Error { kind: InvalidInput, message: \"not an IP address: receiver.local\" })");
}

// What the fake sends back when a request arrives: frames whose "{id}" becomes
// the request's id.
struct Send {
  std::string ns;
  std::string json;
  // A binary reply is sent as it stands, without the request id being filled in.
  bool binary = false;
};

FakeCastReceiver::Script answering(std::vector<Send> replies) {
  // The replies are captured by value because the script runs long after this function has
  // returned. The whole list is sent, in order, for every message that carries a request id;
  // others, such as CONNECT, get no answer.
  return [replies](const FakeCastReceiver::Received& received, FakeCastReceiver::Answer& answer) {
    const auto id = request_id_of(received);
    if (!id) return;
    for (const auto& reply : replies) {
      if (reply.binary)
        answer.send_binary(reply.ns, reply.json);
      else
        answer.send(reply.ns, with_id(reply.json, *id));
    }
  };
}

// The outcome overloads turn each result type into one short line, or into the error's text. That
// is what lets requests with different return types share one table with a string column.
std::string outcome(const CastResult<Application>& r) {
  return r ? "app " + r->app_id + " " + r->transport_id : r.error().text();
}
std::string outcome(const CastResult<MediaStatusReply>& r) {
  return r ? "loaded " + std::to_string(r->status.size()) + " entries" : r.error().text();
}
std::string outcome(const CastResult<MediaStatus>& r) {
  return r ? "entry " + std::to_string(r->media_session_id) + " " + r->player_state : r.error().text();
}
std::string outcome(const CastResult<std::vector<MediaStatus>>& r) {
  return r ? "entries " + std::to_string(r->size()) : r.error().text();
}
// Level and muted are independent optionals, and an absent one reads "none": a reply with only
// muted set to true gives "volume none muted". json_number prints the level as the codec would, so
// 0.73f shows as 0.73.
std::string outcome(const CastResult<Volume>& r) {
  if (!r) return r.error().text();
  return std::string("volume ") + (r->level ? json_number(*r->level) : "none") + " " +
         (r->muted ? (*r->muted ? "muted" : "unmuted") : "none");
}
std::string outcome(const CastResult<void>& r) { return r ? "done" : r.error().text(); }
// An absent application list counts as zero, so this text cannot tell it from an empty one.
std::string outcome(const CastResult<ReceiverStatus>& r) {
  return r ? "status " + std::to_string(r->applications ? r->applications->size() : 0) + " apps" : r.error().text();
}

// The content id is the same as in kPlayingStatus. A load can be decided by a broadcast that shows
// the loaded content, so changing one without the other would leave that case waiting until its
// limit.
Media loaded_media() {
  Media media;
  media.content_id = "http://127.0.0.1/a.m3u8";
  media.stream_type = "LIVE";
  media.content_type = "video/mp2t";
  return media;
}

// One row of the table: the request to run, what the receiver sends back for it, and the line that
// outcome() must then give.
struct ReplyCase {
  std::string name;
  std::function<std::string(CastConnection&)> run;
  std::vector<Send> replies;
  std::string expected;
  std::string sent;  // the request's JSON as the receiver got it, when it matters
};

const std::string kOnReceiver(kReceiverNamespace);
const std::string kOnMedia(kMediaNamespace);
// The application that the launch and status replies list. Launch cases expect its app id and
// transport id back, and the queue test its session id.
const std::string kApp = R"({"appId":"CC1AD845","sessionId":"s-1","transportId":"t-1","displayName":"Default"})";

// Cases show by their name in test output.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class cast_wire_replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(cast_wire_replies, decide_the_request) {
  const ReplyCase& c = GetParam();
  // Each row gets its own receiver and connection, so the request under test is the first on its
  // connection and has id 1. The expected request texts rely on that.
  FakeCastReceiver receiver(answering(c.replies));
  auto connection = open_to(receiver);
  ASSERT_TRUE(connection);
  EXPECT_EQ(c.run(*connection), c.expected);
  // An empty text means that the row does not check the request. Where it is checked, the request
  // must be the very first message, so these calls may not send anything ahead of it.
  if (!c.sent.empty()) {
    ASSERT_TRUE(receiver.wait_for_received(1));
    EXPECT_EQ(receiver.received().at(0).message.payload, c.sent);
  }
}

// The rows show which replies end a wait. A broadcast with id 0 is enough if it lists the launched
// app or the loaded content. A reply with the right id is passed over if it lacks what was asked
// for: a launch reply with no applications, or a play reply for session 3 when 7 was asked for. A
// missing reason reads "Unknown", but "UNKNOWN" for a load. Row names become test names through
// the last lambda, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    table, cast_wire_replies,
    ::testing::Values(
        ReplyCase{"broadcast_listing_the_app_decides_a_launch",
                  [](CastConnection& c) { return outcome(c.launch_app("CC1AD845")); },
                  {{kOnReceiver, R"({"requestId":0,"type":"RECEIVER_STATUS","status":{"applications":[)" + kApp + "]}}"}},
                  "app CC1AD845 t-1",
                  R"({"requestId":1,"type":"LAUNCH","appId":"CC1AD845"})"},
        ReplyCase{"launch_reply_without_applications_does_not_decide",
                  [](CastConnection& c) { return outcome(c.launch_app("CC1AD845")); },
                  {{kOnReceiver, R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{"applications":[]}})"},
                   {kOnReceiver, R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{"applications":[)" + kApp + "]}}"}},
                  "app CC1AD845 t-1"},
        ReplyCase{"launch_error_without_reason",
                  [](CastConnection& c) { return outcome(c.launch_app("CC1AD845")); },
                  {{kOnReceiver, R"({"requestId":{id},"type":"LAUNCH_ERROR"})"}},
                  "Internal(\"Could not run application (Unknown).\")"},
        ReplyCase{"broadcast_with_the_loaded_content_decides_a_load",
                  [](CastConnection& c) { return outcome(c.load("t-1", "s-1", loaded_media())); },
                  {{kOnMedia, with_id(kPlayingStatus, 0)}},
                  "loaded 1 entries"},
        ReplyCase{"load_invalid_request_without_reason",
                  [](CastConnection& c) { return outcome(c.load("t-1", "s-1", loaded_media())); },
                  {{kOnMedia, R"({"requestId":{id},"type":"INVALID_REQUEST"})"}},
                  "Internal(\"Load failed because of invalid media request (reason: UNKNOWN).\")"},
        ReplyCase{"load_failed", [](CastConnection& c) { return outcome(c.load("t-1", "s-1", loaded_media())); },
                  {{kOnMedia, R"({"requestId":{id},"type":"LOAD_FAILED"})"}},
                  "Internal(\"Failed to load media.\")"},
        ReplyCase{"load_cancelled", [](CastConnection& c) { return outcome(c.load("t-1", "s-1", loaded_media())); },
                  {{kOnMedia, R"({"requestId":{id},"type":"LOAD_CANCELLED"})"}},
                  "Internal(\"Load cancelled by another request.\")"},
        ReplyCase{"play_reply_without_its_session_does_not_decide",
                  [](CastConnection& c) { return outcome(c.play("t-1", 7)); },
                  {{kOnMedia, R"({"requestId":{id},"type":"MEDIA_STATUS","status":[{"mediaSessionId":3,"playerState":"IDLE"}]})"},
                   {kOnMedia, kPlayingStatus}},
                  "entry 7 PLAYING",
                  R"({"requestId":1,"mediaSessionId":7,"type":"PLAY","customData":{}})"},
        ReplyCase{"pause_in_invalid_player_state", [](CastConnection& c) { return outcome(c.pause("t-1", 7)); },
                  {{kOnMedia, R"({"requestId":{id},"type":"INVALID_PLAYER_STATE"})"}},
                  "Internal(\"Request failed because of invalid player state.\")"},
        ReplyCase{"seek_invalid_request_with_reason", [](CastConnection& c) { return outcome(c.seek("t-1", 7, 0.73f)); },
                  {{kOnMedia, R"({"requestId":{id},"type":"INVALID_REQUEST","reason":"INVALID_MEDIA_SESSION_ID"})"}},
                  "Internal(\"Invalid request (INVALID_MEDIA_SESSION_ID).\")",
                  R"({"requestId":1,"mediaSessionId":7,"type":"SEEK","resumeState":null,"currentTime":0.73,"customData":{}})"},
        ReplyCase{"set_volume_level_writes_muted_null",
                  [](CastConnection& c) { return outcome(c.set_volume(0.73f)); },
                  {{kOnReceiver, R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{"volume":{"level":0.73,"muted":false}}})"}},
                  "volume 0.73 unmuted",
                  R"({"requestId":1,"type":"SET_VOLUME","volume":{"level":0.73,"muted":null}})"},
        ReplyCase{"set_volume_mute_writes_level_null",
                  [](CastConnection& c) { return outcome(c.set_volume(true)); },
                  {{kOnReceiver, R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{"volume":{"muted":true}}})"}},
                  "volume none muted",
                  R"({"requestId":1,"type":"SET_VOLUME","volume":{"level":null,"muted":true}})"},
        ReplyCase{"stop_app_rejected", [](CastConnection& c) { return outcome(c.stop_app("s-1")); },
                  {{kOnReceiver, R"({"requestId":{id},"type":"INVALID_REQUEST"})"}},
                  "Internal(\"Invalid request (Unknown).\")"},
        ReplyCase{"receiver_status", [](CastConnection& c) { return outcome(c.get_receiver_status()); },
                  {{kOnReceiver, R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{"applications":[)" + kApp + "]}}"}},
                  "status 1 apps"},
        ReplyCase{"binary_payload_on_the_media_namespace",
                  [](CastConnection& c) { return outcome(c.get_media_status("t-1", 7)); },
                  {{kOnMedia, "\x01\x02", true}},
                  "Internal(\"Binary payload is not supported!\")"},
        ReplyCase{"unknown_player_state",
                  [](CastConnection& c) { return outcome(c.get_media_status("t-1", 7)); },
                  {{kOnMedia, R"({"requestId":{id},"type":"MEDIA_STATUS","status":[{"mediaSessionId":7,"playerState":"FOO"}]})"}},
                  "Internal(\"Unknown player state FOO\")"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST(cast_wire, request_ids_count_per_connection_and_restart_after_a_reconnect) {
  FakeCastReceiver receiver(answering({{kOnReceiver, R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{}})"}}));
  std::vector<std::uint32_t> ids;
  for (int connection = 0; connection < 2; ++connection) {
    // The connection is local to the loop body, so the first one is destroyed before the second
    // pass opens its own.
    auto open = open_to(receiver);
    ASSERT_TRUE(open);
    ASSERT_TRUE(open->connect_virtual("receiver-0"));
    ASSERT_TRUE(open->get_receiver_status());
    ASSERT_TRUE(open->get_receiver_status());
  }
  // Six is two connections times three messages: one CONNECT and two status requests.
  ASSERT_TRUE(receiver.wait_for_received(6));
  for (const auto& received : receiver.received())
    if (auto id = request_id_of(received)) ids.push_back(*id);
  // CONNECT carries no request id and is skipped, so four ids remain. The second connection starts
  // again at 1 and does not go on with 3.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 1, 2}));
  // Positions 0 to 2 belong to the first connection, so position 3 is the first message of the
  // second. The receiver counts connections from 1.
  EXPECT_EQ(receiver.received().at(3).connection, 2);
  EXPECT_EQ(receiver.received().at(0).message.payload, R"({"type":"CONNECT","userAgent":"zelmo-tx"})");
}

TEST(cast_wire, messages_no_request_claims_wait_in_the_queue_and_pings_are_answered_during_a_wait) {
  // LAUNCH: first an application's own message, a media broadcast and a PING;
  // the reply comes only once the PONG arrived.
  FakeCastReceiver receiver([](const FakeCastReceiver::Received& received, FakeCastReceiver::Answer& answer) {
    const auto json = payload_of(received);
    // The default covers messages without a type, which then match neither branch.
    if (json.value("type", "") == "LAUNCH") {
      answer.send("urn:x-cast:com.example.custom", R"({"hello":1})", "t-1", "*");
      // Id 0 marks a broadcast. It shows media while the client waits for a launched application,
      // so the launch must leave it for a later reader.
      answer.send(kMediaNamespace, with_id(kPlayingStatus, 0));
      answer.send(kHeartbeatNamespace, R"({"type":"PING"})");
    } else if (json.value("type", "") == "PONG") {
      // The id is written out as 1 because a PONG carries none to copy; the launch is the first
      // request on this connection.
      answer.send(kReceiverNamespace,
                  R"({"requestId":1,"type":"RECEIVER_STATUS","status":{"applications":[)" + kApp + "]}}");
    }
  });
  auto connection = open_to(receiver);
  ASSERT_TRUE(connection);
  // That this returns at all shows the PING was answered in the middle of the wait, since the
  // receiver holds the reply back until the PONG arrives.
  auto launched = connection->launch_app("CC1AD845");
  ASSERT_TRUE(launched) << launched.error().text();
  EXPECT_EQ(launched->session_id, "s-1");

  // Shortens the last read below, which finds nothing and has to run into the time-out.
  connection->set_read_timeout(200ms);
  // The queue is read oldest first, so the application's own message must come before the media
  // broadcast.
  auto first = connection->receive_message();
  // The result is tested before the optional inside it, and the printed text makes the same
  // distinction: no message within the time-out, or an error.
  ASSERT_TRUE(first && *first) << (first ? "nothing" : first.error().text());
  const auto* raw = std::get_if<RawMessage>(&(*first)->kind);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->record.ns, "urn:x-cast:com.example.custom");
  EXPECT_EQ(raw->record.payload, R"({"hello":1})");
  auto second = connection->receive_message();
  ASSERT_TRUE(second && *second);
  EXPECT_TRUE(std::holds_alternative<MediaStatusReply>((*second)->kind));
  // Neither the PING nor the launch reply may turn up here: the first was answered and the second
  // was used by its request.
  auto none = connection->receive_message();
  ASSERT_TRUE(none) << none.error().text();
  EXPECT_FALSE(*none);
}

class cast_wire_write_modes : public ::testing::TestWithParam<FakeCastReceiver::WriteMode> {};

TEST_P(cast_wire_write_modes, frames_are_read_whole_however_they_are_cut) {
  // Two receiver statuses are sent for one request, first a broadcast with id 0, then the real
  // answer. Written byte by byte, even the length headers arrive in parts; written together, one
  // read can hold both frames, and the rest must be kept for the next one.
  FakeCastReceiver receiver(
      answering({{kOnReceiver, R"({"requestId":0,"type":"RECEIVER_STATUS","status":{"isStandBy":true}})"},
                 {kOnReceiver, R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{"applications":[)" + kApp + "]}}"}}),
      GetParam());
  auto connection = open_to(receiver);
  ASSERT_TRUE(connection);
  auto status = connection->get_receiver_status();
  ASSERT_TRUE(status) << status.error().text();
  // The broadcast has no applications, so reading one here shows that the request was decided by
  // the reply with its own id.
  EXPECT_EQ(status->applications->at(0).transport_id, "t-1");
  connection->set_read_timeout(200ms);
  // The broadcast that came first was set aside during the request and is still there to be read.
  auto broadcast = connection->receive_message();
  ASSERT_TRUE(broadcast && *broadcast);
  EXPECT_EQ(std::get<ReceiverStatusReply>((*broadcast)->kind).status.is_stand_by, true);
}

INSTANTIATE_TEST_SUITE_P(modes, cast_wire_write_modes,
                         ::testing::Values(FakeCastReceiver::WriteMode::one_byte_writes,
                                           FakeCastReceiver::WriteMode::frames_together));

TEST(cast_wire, frame_split_across_a_read_time_out_is_read_intact) {
  const std::string frame = FakeCastReceiver::frame("urn:x-cast:com.example.custom", R"({"type":"SPLIT","n":12345})");
  // The script holds the frame by reference. This works because the frame is declared before the
  // receiver and is therefore destroyed after it.
  FakeCastReceiver receiver([&](const FakeCastReceiver::Received&, FakeCastReceiver::Answer& answer) {
    // Two bytes are half of the length header. The next piece holds bytes 2 to 21, the rest of the
    // header and 18 bytes of the envelope, and the last piece starts at 22. The stream thus breaks
    // once inside the header and once inside the envelope.
    answer.send_bytes(frame.substr(0, 2));
    answer.pause(300ms);
    answer.send_bytes(frame.substr(2, 20));
    answer.pause(300ms);
    answer.send_bytes(frame.substr(22));
  });
  auto connection = open_to(receiver, {.read_timeout = 100ms});
  ASSERT_TRUE(connection);
  // This one message sets the script off. It goes out as plain text without a request id, since
  // the script answers whatever arrives.
  ASSERT_TRUE(connection->send_message("urn:x-cast:com.example.custom", "sender-0", "t-1", R"({"type":"GO"})"));
  // Each pause lasts 300 ms against a read time-out of 100 ms, so several reads end empty. Only
  // two are required, which leaves room for a slow machine.
  int empty_reads = 0;
  std::optional<ReceivedMessage> message;
  // The bound ends the test if the frame never completes: 50 reads of about 100 ms are some five
  // seconds.
  for (int i = 0; i < 50 && !message; ++i) {
    auto read = connection->receive_message();
    ASSERT_TRUE(read) << read.error().text();
    // A time-out in receive_message is an empty result and not an error, and the part of the frame
    // read so far must outlive it. Losing those bytes would make the next read take envelope bytes
    // for a length.
    if (*read)
      message = std::move(*read);
    else
      ++empty_reads;
  }
  ASSERT_TRUE(message);
  EXPECT_GE(empty_reads, 2);
  EXPECT_EQ(std::get<RawMessage>(message->kind).record.payload, R"({"type":"SPLIT","n":12345})");
}

TEST(cast_wire, oversized_length_closes_the_connection_with_a_protocol_error) {
  FakeCastReceiver receiver([](const FakeCastReceiver::Received&, FakeCastReceiver::Answer& answer) {
    // The 64 bytes after the impossible length are there to show that nothing is read past it:
    // once the length is refused, no later frame boundary can be known.
    answer.send_bytes("\xFF\xFF\xFF\xFF" + std::string(64, 'x'));
  });
  auto connection = open_to(receiver);
  ASSERT_TRUE(connection);
  auto status = connection->get_receiver_status();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "Io(Error { kind: InvalidData, message: \"frame of 4294967295 bytes is over the limit of 65536 bytes; "
            "connection closed\" })");
  // The closed state lasts. Later calls fail with their own error, NotConnected, and not with the
  // first one again.
  auto after = connection->ping();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().text(),
            "Io(Error { kind: NotConnected, message: \"connection closed after a protocol error\" })");
}

// A receiver that answers a status request with a flood of messages nobody
// asked for, then the reply: up to the bound they wait in the queue; past it
// the connection is closed rather than let the queue grow.
TEST(cast_wire, a_flood_of_unclaimed_messages_is_queued_up_to_its_bound_then_closes_the_connection) {
  struct Case {
    std::size_t flood;
    bool answered;
  } cases[] = {{kMaxQueuedMessages, true}, {kMaxQueuedMessages + 1, false}, {4 * kMaxQueuedMessages, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flood);
    FakeCastReceiver receiver(
        [flood = c.flood](const FakeCastReceiver::Received& received, FakeCastReceiver::Answer& answer) {
          const auto id = request_id_of(received);
          // The ping sent after the answered case has no id, so it does not start a second flood.
          if (!id) return;
          for (std::size_t i = 0; i < flood; ++i)
            answer.send("urn:x-cast:com.example.custom", R"({"n":)" + std::to_string(i) + "}", "t-1", "*");
          answer.send(kReceiverNamespace, with_id(R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{}})", *id));
        },
        FakeCastReceiver::WriteMode::frames_together);
    auto connection = open_to(receiver);
    ASSERT_TRUE(connection);
    auto status = connection->get_receiver_status();
    if (c.answered) {
      ASSERT_TRUE(status) << status.error().text();
      // The queue is exactly full and the reply was still accepted, so the message that a request
      // is waiting for does not count towards the bound.
      EXPECT_EQ(connection->queued_messages(), kMaxQueuedMessages);
      EXPECT_TRUE(connection->ping());
      continue;
    }
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "Io(Error { kind: InvalidData, message: \"more than 256 messages wait unclaimed; "
                                     "connection closed\" })");
    // Closing the connection also empties the queue; the messages that had been set aside are not
    // kept for later reads.
    EXPECT_EQ(connection->queued_messages(), 0u);
    auto after = connection->ping();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().text(),
              "Io(Error { kind: NotConnected, message: \"connection closed after a protocol error\" })");
  }
}

TEST(cast_wire, reset_by_the_receiver_gives_connection_reset) {
  FakeCastReceiver receiver(
      [](const FakeCastReceiver::Received&, FakeCastReceiver::Answer& answer) { answer.reset(); });
  auto connection = open_to(receiver);
  ASSERT_TRUE(connection);
  // The script runs when a message arrives, so it is this request that brings on the reset.
  // Opening the connection has already succeeded by then.
  auto status = connection->get_receiver_status();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "Io(Os { code: 104, kind: ConnectionReset, message: \"Connection reset by peer\" })");
}

// A clock that stands still until armed, then moves one second on each reading.
struct SteppingClock {
  // Both values are shared pointers so that the clock handed to the client and the copy in the
  // test work on the same state: arming it here is seen there. They are atomic so that reading and
  // stepping stay whole across threads.
  std::shared_ptr<std::atomic<bool>> armed = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> seconds = std::make_shared<std::atomic<int>>(0);
  CastClock clock() const {
    // The lambda holds its own shares of the state, so the returned clock stays usable even if
    // this struct is gone.
    return CastClock{[armed = armed, seconds = seconds] {
      // fetch_add returns the value from before the step, so armed readings give 0, 1, 2 and so
      // on, and the counter equals the number of readings made.
      const int at = *armed ? seconds->fetch_add(1) : seconds->load();
      return std::chrono::steady_clock::time_point{} + std::chrono::seconds(at);
    }};
  }
};

TEST(cast_wire, silent_receiver_ends_each_request_at_its_limit) {
  struct Case {
    std::string name;
    std::function<std::string(CastConnection&)> run;
    // The limit in seconds of the stepping clock, not of real time.
    int limit_seconds;
  };
  const std::vector<Case> cases = {
      {"launch", [](CastConnection& c) { return outcome(c.launch_app("CC1AD845")); }, 10},
      {"load", [](CastConnection& c) { return outcome(c.load("t-1", "s-1", loaded_media())); }, 10},
      {"receiver status", [](CastConnection& c) { return outcome(c.get_receiver_status()); }, 5},
      {"media status", [](CastConnection& c) { return outcome(c.get_media_status("t-1", 7)); }, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCastReceiver receiver;  // answers nothing
    SteppingClock clock;
    auto connection = open_to(receiver, {.clock = clock.clock()});
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->ping());  // the handshake, before the clock moves
    *clock.armed = true;
    // Real time is measured beside the stepped one, to show that the limits follow the clock that
    // was passed in.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(c.run(*connection), "Io(Os { code: 110, kind: TimedOut, message: \"Connection timed out\" })");
    // With a first reading of 0 and a limit of 10, the deadline is seen at the eleventh reading,
    // which leaves the counter at 11. The upper margin of 3 allows a few extra readings but would
    // catch a limit that is clearly too long.
    EXPECT_GE(clock.seconds->load(), c.limit_seconds);
    EXPECT_LE(clock.seconds->load(), c.limit_seconds + 3);
    // A wait has to look at the clock often enough for its steps to add up within five real
    // seconds, even where the limit is ten.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  }
}

TEST(cast_wire, connecting_gives_up_after_five_seconds) {
  // A listener whose accept queue is full drops further connection requests,
  // so the next connect waits as it would on a receiver that went away.
  sockaddr_in address;
  const int listener = bound_loopback_socket(address);
  // The smallest backlog, so that very few connections fill the queue; nothing here ever accepts
  // one.
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> queued;
  // The sockets do not block, so those that find the queue full do not hold up the test. Their
  // results are ignored, as a connection still in progress is an ordinary outcome here.
  for (int i = 0; i < 3; ++i) {
    queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // Gives the system time to finish the first handshakes, so that the queue is full before the
  // client under test tries.
  std::this_thread::sleep_for(100ms);
  // Armed before the call, unlike in the test above, because here it is the connecting itself that
  // must reach its limit.
  SteppingClock clock;
  *clock.armed = true;
  auto connection = open_cast_connection("127.0.0.1", ntohs(address.sin_port), {.clock = clock.clock()});
  // The sockets are closed before the first assertion, which would otherwise leave them open by
  // returning early.
  for (int fd : queued) ::close(fd);
  ::close(listener);
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().text(), "Io(Os { code: 110, kind: TimedOut, message: \"Connection timed out\" })");
  EXPECT_GE(clock.seconds->load(), 5);
}

TEST(cast_wire, read_time_out_ends_a_wait_as_would_block) {
  FakeCastReceiver receiver;
  // 200 ms is far below the limits of several seconds that requests have, so the read time-out
  // comes first.
  auto connection = open_to(receiver, {.read_timeout = 200ms});
  ASSERT_TRUE(connection);
  // The error is WouldBlock and not the TimedOut of a request's limit, which lets a caller tell
  // the two apart. Unlike receive_message, a request reports the time-out as an error, because it
  // has no empty result to give.
  EXPECT_EQ(outcome(connection->stop_app("s-1")),
            "Io(Os { code: 11, kind: WouldBlock, message: \"Resource temporarily unavailable\" })");
}

TEST(cast_wire, a_pinned_certificate_is_required_when_given) {
  FakeCastReceiver receiver(answering({{kOnReceiver, R"({"requestId":{id},"type":"RECEIVER_STATUS","status":{}})"}}));
  std::string seen;
  // The callback gets the hash of the certificate and decides by its answer. It copies the hash
  // into a string, since the view may not outlast the call, and refers to locals that live until
  // the end of the test.
  auto pinned = open_to(receiver, {.accept_certificate = [&](std::string_view sha256) {
                                     seen = sha256;
                                     return sha256 == receiver.certificate_sha256();
                                   }});
  ASSERT_TRUE(pinned);
  EXPECT_EQ(outcome(pinned->get_receiver_status()), "status 0 apps");
  // Shows that the callback really ran and was given this receiver's certificate; the successful
  // status alone would not prove that.
  EXPECT_EQ(seen, receiver.certificate_sha256());

  auto other = open_to(receiver, {.accept_certificate = [](std::string_view) { return false; }});
  // Opening still succeeds although the callback refuses. The TLS handshake comes with the first
  // message, so the refusal appears as the error of connect_virtual below, and a caller cannot
  // take an open connection as proof of the certificate.
  ASSERT_TRUE(other);
  EXPECT_EQ(outcome(other->connect_virtual("receiver-0")),
            "Tls(\"the receiver's certificate is not the one pinned for this device\")");
}

}  // namespace
}  // namespace zelmo::cast
