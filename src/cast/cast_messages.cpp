/*
 * Translates between the JSON text of the Cast channels and typed records, in both directions. A
 * received message enters at classify(), which picks the channel from the namespace, reads just
 * the `type`, and then parses the same text again as the record for that kind; media statuses and
 * media errors are also checked against their value sets. The json_reader() functions supply the
 * key-to-member tables for that parsing. Text to be sent is put together piece by piece, because a
 * generic JSON writer would not promise the key order and number forms, and string_text() and
 * float_text() write the variable parts. The readers are built on first use and kept; there is no
 * other state.
 */
#include "cast/cast_messages.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/json_read.hpp"
#include "base/try.hpp"

namespace zelmo::cast {

namespace {

// Parses `text` as a T and turns the reader's error into a CastError of the parsing kind, which
// keeps malformed input apart from the internal errors for refused values.
template <class T>
CastResult<T> read_record(std::string_view text) {
  auto read = base::read_json<T>(text);
  if (!read) return std::unexpected(CastError::parsing(std::move(read.error())));
  return std::move(*read);
}

// std::to_chars without a precision gives the shortest text that reads back as the same F, so the
// argument must keep its own type: 0.73 as a float gives "0.73", but widened to double first it
// would give "0.7300000190734863".
template <class F>
std::string float_text(F value) {
  // JSON has no form for infinity or NaN. Without this check they would also pass the test below
  // and come out as "inf.0" or "nan.0".
  if (!std::isfinite(value)) return "null";
  std::array<char, 64> buffer{};
  auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  std::string text(buffer.data(), end);
  // Marks a whole number as a float: 90 arrives as "90" and becomes "90.0". Text with an exponent,
  // such as "1e+20", is left alone, since a suffix there would break the number.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// A JSON string; text that is not UTF-8 cannot be written.
CastResult<std::string> string_text(std::string_view text) {
  try {
    // Yields the quoted and escaped form on one line, with non-ASCII characters left as UTF-8. The
    // strict handler throws on invalid UTF-8 instead of replacing it, and the catch turns that
    // into a serialization error.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(CastError::serialization(e.what()));
  }
}

// The members of Metadata after `metadataType`, in the order they are read
// and written: `visit(key, member pointer)` for each.
template <class Visit>
void metadata_members(Visit&& visit) {
  // One list serves both Metadata::json_reader() and metadata_text(), so a member added here is
  // read and written alike. Its place in the list is its place in the text sent.
  visit("title", &Metadata::title);
  visit("seriesTitle", &Metadata::series_title);
  visit("albumName", &Metadata::album_name);
  visit("subtitle", &Metadata::subtitle);
  visit("albumArtist", &Metadata::album_artist);
  visit("artist", &Metadata::artist);
  visit("composer", &Metadata::composer);
  visit("images", &Metadata::images);
  visit("releaseDate", &Metadata::release_date);
  visit("originalAirDate", &Metadata::original_air_date);
  visit("creationDateTime", &Metadata::creation_date_time);
  visit("studio", &Metadata::studio);
  visit("location", &Metadata::location);
  visit("latitude", &Metadata::latitude);
  visit("longitude", &Metadata::longitude);
  visit("season", &Metadata::season);
  visit("episode", &Metadata::episode);
  visit("trackNumber", &Metadata::track_number);
  visit("discNumber", &Metadata::disc_number);
  visit("width", &Metadata::width);
  visit("height", &Metadata::height);
}

CastResult<std::string> value_text(const std::string& value) { return string_text(value); }
CastResult<std::string> value_text(double value) { return float_text(value); }
// Integers have their own overload so that they get no ".0": season 2 is written as 2, latitude 2
// as 2.0. metadata_text() picks the overload by the member's value type, so a member of a new type
// needs one as well.
CastResult<std::string> value_text(std::uint32_t value) { return std::to_string(value); }

CastResult<std::string> image_text(const Image& image) {
  std::string out = "{\"url\":" + ZELMO_TRY(string_text(image.url));
  // An absent size is left out altogether, unlike the stream type in media_text(), which is
  // written as null.
  if (image.width) out += ",\"width\":" + std::to_string(*image.width);
  if (image.height) out += ",\"height\":" + std::to_string(*image.height);
  return out + "}";
}

CastResult<std::string> value_text(const std::vector<Image>& images) {
  std::string out = "[";
  for (const auto& image : images) {
    // `out` starts as "[", so a length above 1 means an image has been written and a comma is due.
    if (out.size() > 1) out += ',';
    out += ZELMO_TRY(image_text(image));
  }
  return out + "]";
}

// Writes `metadataType` first and then the members that are set. Type 0 with just the title "News"
// gives {"metadataType":0,"title":"News","images":[]}.
CastResult<std::string> metadata_text(const Metadata& metadata) {
  std::string out = "{\"metadataType\":" + std::to_string(metadata.metadata_type);
  std::optional<CastError> error;
  metadata_members([&](std::string_view key, auto member) {
    const auto& value = metadata.*member;
    using Value = typename std::remove_cvref_t<decltype(value)>::value_type;
    // The visitor cannot end the walk over the members, so the first error is kept and the
    // remaining calls return at once.
    if (error) return;
    // Absent members are skipped, except the image list, which goes on to be written as an empty
    // array.
    if (!value && !std::is_same_v<Value, std::vector<Image>>) return;
    auto text = value ? value_text(*value) : value_text(std::vector<Image>{});
    if (!text) {
      error = std::move(text.error());
      return;
    }
    out += ",\"" + std::string(key) + "\":" + *text;
  });
  if (error) return std::unexpected(std::move(*error));
  return out + "}";
}

CastResult<std::string> media_text(const Media& media) {
  std::string out = "{\"contentId\":" + ZELMO_TRY(string_text(media.content_id));
  // `streamType` is present in the text even when unset, as null, whereas `metadata` and
  // `duration` below are left out when absent.
  out += ",\"streamType\":" + (media.stream_type ? ZELMO_TRY(string_text(*media.stream_type)) : std::string("null"));
  out += ",\"contentType\":" + ZELMO_TRY(string_text(media.content_type));
  if (media.metadata) out += ",\"metadata\":" + ZELMO_TRY(metadata_text(*media.metadata));
  if (media.duration) out += ",\"duration\":" + float_text(*media.duration);
  return out + "}";
}

// ---- value sets -------------------------------------------------------------

bool one_of(std::string_view value, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// Accepts exactly two spellings of each value; a mixed form such as "Live" gives none. That is no
// error, so an unfamiliar stream type does not cost the whole message.
std::optional<std::string> normal_stream_type(const std::optional<std::string>& read) {
  if (!read) return std::nullopt;
  if (*read == "BUFFERED" || *read == "buffered") return "BUFFERED";
  if (*read == "LIVE" || *read == "live") return "LIVE";
  return std::nullopt;
}

// More than a check: it rewrites `stream_type` to its normal form in place, so callers have to
// pass the record they will hand on, not a copy.
CastResult<void> check_media(Media& media) {
  media.stream_type = normal_stream_type(media.stream_type);
  // The type is unsigned, so the upper bound is the whole test: 4 passes, 5 gives "Bad
  // metadataType 5".
  if (media.metadata && media.metadata->metadata_type > 4)
    return std::unexpected(CastError::internal("Bad metadataType " + std::to_string(media.metadata->metadata_type)));
  return {};
}

// Checks one status entry, including the media nested in it and in its extended status, whose
// stream types are normalised on the way. An absent idle reason, media or extended status passes;
// the player state is required to match, so an empty one is refused.
CastResult<void> check_status(MediaStatus& status) {
  if (!one_of(status.player_state, {"IDLE", "PLAYING", "BUFFERING", "PAUSED"}))
    return std::unexpected(CastError::internal("Unknown player state " + status.player_state));
  if (status.idle_reason && !one_of(*status.idle_reason, {"CANCELLED", "INTERRUPTED", "FINISHED", "ERROR"}))
    return std::unexpected(CastError::internal("Unknown idle reason " + *status.idle_reason));
  if (status.media) ZELMO_TRY(check_media(*status.media));
  if (status.extended_status) {
    if (status.extended_status->player_state != "LOADING")
      return std::unexpected(
          CastError::internal("Unknown extended player state " + status.extended_status->player_state));
    if (status.extended_status->media) ZELMO_TRY(check_media(*status.extended_status->media));
  }
  return {};
}

// The size has to match the number of codes. If it were larger, the spare elements would be zero
// and the search in media_error_kind() would accept code 0; if smaller, the list would not
// compile.
constexpr std::array<std::uint32_t, 40> kDetailedErrorCodes = {
    100, 101, 102, 103, 104, 110, 200, 201, 202, 203, 300, 301, 311, 312, 313, 314, 315, 316, 321, 322,
    331, 332, 400, 411, 412, 420, 421, 422, 423, 431, 500, 600, 900, 901, 902, 903, 904, 905, 906, 999};

// Used for the first of the two passes over a message: it reads nothing but `type`, which then
// decides the record for the second pass.
struct TypeField {
  std::string type;
  static const base::RecordReader<TypeField>& json_reader() {
    static const auto reader = base::RecordReader<TypeField>("TypeField").field("type", &TypeField::type);
    return reader;
  }
};

// The message read as its kind; nothing for a `type` this module does not read.
using KindRead = std::optional<CastResult<MessageKind>>;

// For kinds that need no more than parsing; those with value sets go through media_status_kind()
// or media_error_kind() instead.
template <class T>
CastResult<MessageKind> kind_of(std::string_view text) {
  return MessageKind{ZELMO_TRY(read_record<T>(text))};
}

KindRead receiver_kind(std::string_view type, std::string_view text) {
  if (type == "RECEIVER_STATUS") return kind_of<ReceiverStatusReply>(text);
  if (type == "LAUNCH_ERROR") return kind_of<LaunchErrorReply>(text);
  // media_kind() reads this type into the same record, so the kind alone does not say which side
  // refused the request; the channel in ReceivedMessage does.
  if (type == "INVALID_REQUEST") return kind_of<InvalidRequestReply>(text);
  return std::nullopt;
}

CastResult<MessageKind> media_status_kind(std::string_view text) {
  auto reply = ZELMO_TRY(read_record<MediaStatusReply>(text));
  // Taken by reference because check_status() normalises stream types in place. One refused entry
  // refuses the whole reply, even if the others are good; an empty list passes.
  for (auto& status : reply.status) ZELMO_TRY(check_status(status));
  return MessageKind{std::move(reply)};
}

CastResult<MessageKind> media_error_kind(std::string_view text) {
  auto reply = ZELMO_TRY(read_record<MediaErrorReply>(text));
  // An absent code passes, as it is optional; one that is present has to be in the table.
  if (reply.detailed_error_code &&
      std::find(kDetailedErrorCodes.begin(), kDetailedErrorCodes.end(), *reply.detailed_error_code) ==
          kDetailedErrorCodes.end())
    return std::unexpected(
        CastError::internal("Unknown detailed error code " + std::to_string(*reply.detailed_error_code)));
  return MessageKind{std::move(reply)};
}

KindRead media_kind(std::string_view type, std::string_view text) {
  if (type == "MEDIA_STATUS") return media_status_kind(text);
  if (type == "LOAD_CANCELLED") return kind_of<LoadCancelledReply>(text);
  if (type == "LOAD_FAILED") return kind_of<LoadFailedReply>(text);
  if (type == "INVALID_PLAYER_STATE") return kind_of<InvalidPlayerStateReply>(text);
  if (type == "INVALID_REQUEST") return kind_of<InvalidRequestReply>(text);
  if (type == "ERROR") return media_error_kind(text);
  return std::nullopt;
}

}  // namespace

// ---- readers ----------------------------------------------------------------

const base::RecordReader<AppNamespace>& AppNamespace::json_reader() {
  // The static is built on the first call, which C++ makes safe between threads, and it lives
  // until the program ends, so the returned reference stays valid. The other readers work the same
  // way.
  static const auto reader = base::RecordReader<AppNamespace>("AppNamespace").field("name", &AppNamespace::name);
  return reader;
}

const base::RecordReader<Application>& Application::json_reader() {
  static const auto reader = base::RecordReader<Application>("Application")
                                 .field("appId", &Application::app_id)
                                 .field("sessionId", &Application::session_id)
                                 .field("transportId", &Application::transport_id)
                                 .field("namespaces", &Application::namespaces)
                                 .field("displayName", &Application::display_name)
                                 .field("statusText", &Application::status_text);
  return reader;
}

const base::RecordReader<Volume>& Volume::json_reader() {
  static const auto reader =
      base::RecordReader<Volume>("Volume").field("level", &Volume::level).field("muted", &Volume::muted);
  return reader;
}

const base::RecordReader<ReceiverStatus>& ReceiverStatus::json_reader() {
  // The label "Status" differs from the type's name and is also used for MediaStatus, so by itself
  // it does not tell the two readers apart. The same goes for "StatusReply" further down.
  static const auto reader = base::RecordReader<ReceiverStatus>("Status")
                                 .field("applications", &ReceiverStatus::applications)
                                 .field("isActiveInput", &ReceiverStatus::is_active_input)
                                 .field("isStandBy", &ReceiverStatus::is_stand_by)
                                 .field("volume", &ReceiverStatus::volume);
  return reader;
}

const base::RecordReader<ReceiverStatusReply>& ReceiverStatusReply::json_reader() {
  static const auto reader = base::RecordReader<ReceiverStatusReply>("StatusReply")
                                 .field("requestId", &ReceiverStatusReply::request_id)
                                 .field("type", &ReceiverStatusReply::type)
                                 .field("status", &ReceiverStatusReply::status);
  return reader;
}

const base::RecordReader<LaunchErrorReply>& LaunchErrorReply::json_reader() {
  static const auto reader = base::RecordReader<LaunchErrorReply>("LaunchErrorReply")
                                 .field("requestId", &LaunchErrorReply::request_id)
                                 .field("type", &LaunchErrorReply::type)
                                 .field("reason", &LaunchErrorReply::reason);
  return reader;
}

const base::RecordReader<InvalidRequestReply>& InvalidRequestReply::json_reader() {
  static const auto reader = base::RecordReader<InvalidRequestReply>("InvalidRequestReply")
                                 .field("requestId", &InvalidRequestReply::request_id)
                                 .field("type", &InvalidRequestReply::type)
                                 .field("reason", &InvalidRequestReply::reason);
  return reader;
}

const base::RecordReader<Image>& Image::json_reader() {
  static const auto reader = base::RecordReader<Image>("Image")
                                 .field("url", &Image::url)
                                 .field("width", &Image::width)
                                 .field("height", &Image::height);
  return reader;
}

const base::RecordReader<Metadata>& Metadata::json_reader() {
  // Built inside a lambda because the shared member list adds its fields to a named reader one
  // call at a time; the static then takes the finished reader and is not changed again.
  static const auto reader = [] {
    base::RecordReader<Metadata> r("Metadata");
    r.field("metadataType", &Metadata::metadata_type);
    metadata_members([&r](std::string_view key, auto member) { r.field(std::string(key), member); });
    return r;
  }();
  return reader;
}

const base::RecordReader<Media>& Media::json_reader() {
  static const auto reader = base::RecordReader<Media>("Media")
                                 .field("contentId", &Media::content_id)
                                 .field("streamType", &Media::stream_type)
                                 .field("contentType", &Media::content_type)
                                 .field("metadata", &Media::metadata)
                                 .field("duration", &Media::duration);
  return reader;
}

const base::RecordReader<ExtendedStatus>& ExtendedStatus::json_reader() {
  static const auto reader = base::RecordReader<ExtendedStatus>("ExtendedStatus")
                                 .field("playerState", &ExtendedStatus::player_state)
                                 .field("mediaSessionId", &ExtendedStatus::media_session_id)
                                 .field("media", &ExtendedStatus::media);
  return reader;
}

const base::RecordReader<MediaStatus>& MediaStatus::json_reader() {
  static const auto reader = base::RecordReader<MediaStatus>("Status")
                                 .field("mediaSessionId", &MediaStatus::media_session_id)
                                 .field("media", &MediaStatus::media)
                                 .field("playbackRate", &MediaStatus::playback_rate)
                                 .field("playerState", &MediaStatus::player_state)
                                 .field("currentItemId", &MediaStatus::current_item_id)
                                 .field("loadingItemId", &MediaStatus::loading_item_id)
                                 .field("preloadedItemId", &MediaStatus::preloaded_item_id)
                                 .field("idleReason", &MediaStatus::idle_reason)
                                 .field("extendedStatus", &MediaStatus::extended_status)
                                 .field("currentTime", &MediaStatus::current_time)
                                 .field("supportedMediaCommands", &MediaStatus::supported_media_commands);
  return reader;
}

const base::RecordReader<MediaStatusReply>& MediaStatusReply::json_reader() {
  static const auto reader = base::RecordReader<MediaStatusReply>("StatusReply")
                                 .field("requestId", &MediaStatusReply::request_id)
                                 .field("type", &MediaStatusReply::type)
                                 .field("status", &MediaStatusReply::status);
  return reader;
}

const base::RecordReader<LoadCancelledReply>& LoadCancelledReply::json_reader() {
  static const auto reader = base::RecordReader<LoadCancelledReply>("LoadCancelledReply")
                                 .field("requestId", &LoadCancelledReply::request_id);
  return reader;
}

const base::RecordReader<LoadFailedReply>& LoadFailedReply::json_reader() {
  static const auto reader =
      base::RecordReader<LoadFailedReply>("LoadFailedReply").field("requestId", &LoadFailedReply::request_id);
  return reader;
}

const base::RecordReader<InvalidPlayerStateReply>& InvalidPlayerStateReply::json_reader() {
  static const auto reader = base::RecordReader<InvalidPlayerStateReply>("InvalidPlayerStateReply")
                                 .field("requestId", &InvalidPlayerStateReply::request_id);
  return reader;
}

const base::RecordReader<MediaErrorReply>& MediaErrorReply::json_reader() {
  static const auto reader = base::RecordReader<MediaErrorReply>("MediaErrorReply")
                                 .field("detailedErrorCode", &MediaErrorReply::detailed_error_code)
                                 .field("type", &MediaErrorReply::type);
  return reader;
}

// ---- classification -----------------------------------------------------------

Channel channel_of(std::string_view ns) {
  // Namespaces are compared whole and with case, so one that merely begins like a known namespace
  // counts as `other`.
  if (ns == kConnectionNamespace) return Channel::connection;
  if (ns == kHeartbeatNamespace) return Channel::heartbeat;
  if (ns == kReceiverNamespace) return Channel::receiver;
  if (ns == kMediaNamespace) return Channel::media;
  return Channel::other;
}

// Gives an error for a binary payload on a known channel, for text that cannot be read and for
// refused values. An unfamiliar `type` is still a success, as NotImplementedMessage.
CastResult<ReceivedMessage> classify(const MessageRecord& record) {
  const Channel channel = channel_of(record.ns);
  // Has to come before the binary check: an application's own namespace may carry binary data,
  // which is passed on as received, and its text need not be JSON.
  if (channel == Channel::other) return ReceivedMessage{channel, RawMessage{record}};
  if (record.payload_type == PayloadType::binary)
    return std::unexpected(CastError::internal("Binary payload is not supported!"));
  const std::string_view text = record.payload;
  const std::string type = ZELMO_TRY(read_record<TypeField>(text)).type;
  // Stays empty unless one of the cases below recognises `type`.
  KindRead kind;
  switch (channel) {
    case Channel::connection:
      // For connection and heartbeat messages the `type` is all that is used; other members are
      // not looked at.
      if (type == "CONNECT") kind = MessageKind{ConnectMessage{}};
      if (type == "CLOSE") kind = MessageKind{CloseMessage{}};
      break;
    case Channel::heartbeat:
      if (type == "PING") kind = MessageKind{PingMessage{}};
      if (type == "PONG") kind = MessageKind{PongMessage{}};
      break;
    case Channel::receiver: kind = receiver_kind(type, text); break;
    case Channel::media: kind = media_kind(type, text); break;
    case Channel::other: break;
  }
  if (!kind) {
    // The text is parsed once more, this time as plain JSON, so that the message is handed on with
    // all its members.
    auto value = base::read_json<nlohmann::json>(text);
    if (!value) return std::unexpected(CastError::parsing(std::move(value.error())));
    return ReceivedMessage{channel, NotImplementedMessage{type, std::move(*value)}};
  }
  // The outer optional was tested just above, so it may be dereferenced here; this looks at the
  // result inside, the case of a known `type` with unacceptable content.
  if (!*kind) return std::unexpected(std::move(kind->error()));
  return ReceivedMessage{channel, std::move(**kind)};
}

// ---- messages sent ------------------------------------------------------------

std::string json_number(float value) { return float_text(value); }
// A separate overload from the float one, so that each value is written from its own type and a
// float is not widened first.
std::string json_number(double value) { return float_text(value); }

// The name goes in without escaping, here and in close_json(), so kSenderName must not contain a
// quote, a backslash or a control character.
std::string connect_json() { return R"({"type":"CONNECT","userAgent":")" + std::string(kSenderName) + "\"}"; }
std::string close_json() { return R"({"type":"CLOSE","userAgent":")" + std::string(kSenderName) + "\"}"; }
std::string ping_json() { return R"({"type":"PING"})"; }
std::string pong_json() { return R"({"type":"PONG"})"; }

// Fails when `app_id` is not valid UTF-8; the fixed parts and the number cannot fail.
CastResult<std::string> launch_json(std::uint32_t request_id, std::string_view app_id) {
  return "{\"requestId\":" + std::to_string(request_id) + R"(,"type":"LAUNCH","appId":)" +
         ZELMO_TRY(string_text(app_id)) + "}";
}

// This STOP names a `sessionId` and ends an app. The one from media_command_json() has the same
// type but names a `mediaSessionId` and ends playback, so the two are not interchangeable.
CastResult<std::string> stop_app_json(std::uint32_t request_id, std::string_view session_id) {
  return "{\"requestId\":" + std::to_string(request_id) + R"(,"type":"STOP","sessionId":)" +
         ZELMO_TRY(string_text(session_id)) + "}";
}

std::string receiver_status_json(std::uint32_t request_id) {
  return "{\"requestId\":" + std::to_string(request_id) + R"(,"type":"GET_STATUS"})";
}

std::string set_volume_json(std::uint32_t request_id, VolumeChange change) {
  // The alternative held by the variant decides which member gets a value. A level of 0.5 gives
  // "volume":{"level":0.5,"muted":null}, a mute flag of true gives
  // "volume":{"level":null,"muted":true}.
  const std::string level = std::holds_alternative<float>(change) ? float_text(std::get<float>(change)) : "null";
  const std::string muted =
      std::holds_alternative<bool>(change) ? (std::get<bool>(change) ? "true" : "false") : "null";
  return "{\"requestId\":" + std::to_string(request_id) + R"(,"type":"SET_VOLUME","volume":{"level":)" + level +
         ",\"muted\":" + muted + "}}";
}

// Same type as in receiver_status_json(), but with a media session id, so it asks about that one
// session.
std::string media_status_json(std::uint32_t request_id, std::int32_t media_session_id) {
  return "{\"requestId\":" + std::to_string(request_id) + R"(,"type":"GET_STATUS","mediaSessionId":)" +
         std::to_string(media_session_id) + "}";
}

// Playback starts by itself and from the beginning, as `autoplay` and `currentTime` are fixed.
// Text that is not UTF-8 in the session id, the media or its metadata makes the whole message
// fail.
CastResult<std::string> load_json(std::uint32_t request_id, std::string_view session_id, const Media& media) {
  return "{\"requestId\":" + std::to_string(request_id) + ",\"sessionId\":" + ZELMO_TRY(string_text(session_id)) +
         R"(,"type":"LOAD","media":)" + ZELMO_TRY(media_text(media)) +
         R"(,"currentTime":0.0,"customData":{},"autoplay":true})";
}

// `type` is written as it stands, without escaping, so callers must pass a plain command word and
// not outside text.
std::string media_command_json(std::uint32_t request_id, std::int32_t media_session_id, std::string_view type) {
  return "{\"requestId\":" + std::to_string(request_id) + ",\"mediaSessionId\":" + std::to_string(media_session_id) +
         ",\"type\":\"" + std::string(type) + R"(","customData":{}})";
}

// `position` is written as a float, so 90 is sent as 90.0. `resumeState` is sent as null, which
// leaves out any request to play or pause after the seek.
std::string seek_json(std::uint32_t request_id, std::int32_t media_session_id, float position) {
  return "{\"requestId\":" + std::to_string(request_id) + ",\"mediaSessionId\":" + std::to_string(media_session_id) +
         R"(,"type":"SEEK","resumeState":null,"currentTime":)" + float_text(position) + R"(,"customData":{}})";
}

}  // namespace zelmo::cast
