#pragma once
// The JSON messages of the four Cast namespaces the sender speaks: virtual
// connection, heartbeat, receiver and media. Every text sent here reaches a
// receiver made by another party, so keys, their order and the number forms
// are fixed: numbers in the shortest decimal form that reads back as the same
// value (32-bit floats as 32-bit floats, so 0.73 stays 0.73), a whole float
// with ".0" (0.0), an absent optional value as null.
//
// Replies are read only as far as the records below list; other members are
// ignored. Values outside a value set (a player state, an idle reason, a
// metadata type, a detailed error code) are refused as Internal errors with
// their own texts ("Unknown player state FOO").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cast/cast_error.hpp"
#include "cast/cast_frame.hpp"

namespace zelmo::base {
template <class T>
class RecordReader;
}

namespace zelmo::cast {

inline constexpr std::string_view kConnectionNamespace = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr std::string_view kHeartbeatNamespace = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr std::string_view kReceiverNamespace = "urn:x-cast:com.google.cast.receiver";
inline constexpr std::string_view kMediaNamespace = "urn:x-cast:com.google.cast.media";

// The sender's name in CONNECT and CLOSE.
inline constexpr std::string_view kSenderName = "zelmo-tx";

// ---- Records read from the receiver's replies -----------------------------

struct AppNamespace {
  std::string name;
  static const base::RecordReader<AppNamespace>& json_reader();
};

struct Application {
  std::string app_id;
  std::string session_id;
  std::string transport_id;
  std::optional<std::vector<AppNamespace>> namespaces;
  std::optional<std::string> display_name;
  std::optional<std::string> status_text;
  static const base::RecordReader<Application>& json_reader();
};

struct Volume {
  std::optional<float> level;
  std::optional<bool> muted;
  static const base::RecordReader<Volume>& json_reader();
};

struct ReceiverStatus {
  std::optional<std::vector<Application>> applications;
  std::optional<bool> is_active_input;
  std::optional<bool> is_stand_by;
  std::optional<Volume> volume;
  static const base::RecordReader<ReceiverStatus>& json_reader();
};

struct ReceiverStatusReply {
  std::uint32_t request_id = 0;
  std::string type;
  ReceiverStatus status;
  static const base::RecordReader<ReceiverStatusReply>& json_reader();
};

struct LaunchErrorReply {
  std::uint32_t request_id = 0;
  std::string type;
  std::optional<std::string> reason;
  static const base::RecordReader<LaunchErrorReply>& json_reader();
};

// On the receiver and on the media namespace.
struct InvalidRequestReply {
  std::uint32_t request_id = 0;
  std::string type;
  std::optional<std::string> reason;
  static const base::RecordReader<InvalidRequestReply>& json_reader();
};

struct Image {
  std::string url;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  static const base::RecordReader<Image>& json_reader();
};

// `metadata_type` 0 to 4; the other members in the order they are written.
struct Metadata {
  std::uint32_t metadata_type = 0;
  std::optional<std::string> title;
  std::optional<std::string> series_title;
  std::optional<std::string> album_name;
  std::optional<std::string> subtitle;
  std::optional<std::string> album_artist;
  std::optional<std::string> artist;
  std::optional<std::string> composer;
  std::optional<std::vector<Image>> images;  // written as [] when absent
  std::optional<std::string> release_date;
  std::optional<std::string> original_air_date;
  std::optional<std::string> creation_date_time;
  std::optional<std::string> studio;
  std::optional<std::string> location;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::uint32_t> season;
  std::optional<std::uint32_t> episode;
  std::optional<std::uint32_t> track_number;
  std::optional<std::uint32_t> disc_number;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  static const base::RecordReader<Metadata>& json_reader();
};

struct Media {
  std::string content_id;
  // "BUFFERED" or "LIVE"; read from either case, anything else is none.
  std::optional<std::string> stream_type;
  std::string content_type;
  std::optional<Metadata> metadata;
  std::optional<float> duration;
  static const base::RecordReader<Media>& json_reader();
};

struct ExtendedStatus {
  std::string player_state;  // "LOADING"
  std::optional<std::int32_t> media_session_id;
  std::optional<Media> media;
  static const base::RecordReader<ExtendedStatus>& json_reader();
};

struct MediaStatus {
  std::int32_t media_session_id = 0;
  std::optional<Media> media;
  std::optional<float> playback_rate;
  std::string player_state;  // "IDLE", "PLAYING", "BUFFERING" or "PAUSED"
  std::optional<std::int32_t> current_item_id;
  std::optional<std::int32_t> loading_item_id;
  std::optional<std::int32_t> preloaded_item_id;
  std::optional<std::string> idle_reason;  // "CANCELLED", "INTERRUPTED", "FINISHED" or "ERROR"
  std::optional<ExtendedStatus> extended_status;
  std::optional<float> current_time;
  std::optional<std::uint32_t> supported_media_commands;
  static const base::RecordReader<MediaStatus>& json_reader();
};

struct MediaStatusReply {
  std::uint32_t request_id = 0;
  std::string type;
  std::vector<MediaStatus> status;
  static const base::RecordReader<MediaStatusReply>& json_reader();
};

struct LoadCancelledReply {
  std::uint32_t request_id = 0;
  static const base::RecordReader<LoadCancelledReply>& json_reader();
};

struct LoadFailedReply {
  std::uint32_t request_id = 0;
  static const base::RecordReader<LoadFailedReply>& json_reader();
};

struct InvalidPlayerStateReply {
  std::uint32_t request_id = 0;
  static const base::RecordReader<InvalidPlayerStateReply>& json_reader();
};

struct MediaErrorReply {
  std::optional<std::uint32_t> detailed_error_code;
  std::string type;
  static const base::RecordReader<MediaErrorReply>& json_reader();
};

// ---- Received messages, classified -----------------------------------------

enum class Channel { connection, heartbeat, receiver, media, other };
Channel channel_of(std::string_view ns);

struct ConnectMessage {};
struct CloseMessage {};
struct PingMessage {};
struct PongMessage {};
// A `type` this module does not read, on one of the four namespaces.
struct NotImplementedMessage {
  std::string type;
  nlohmann::json value;
};
// A message on any other namespace (an application's own), as received.
struct RawMessage {
  MessageRecord record;
};

using MessageKind =
    std::variant<ConnectMessage, CloseMessage, PingMessage, PongMessage, ReceiverStatusReply, LaunchErrorReply,
                 InvalidRequestReply, MediaStatusReply, LoadCancelledReply, LoadFailedReply, InvalidPlayerStateReply,
                 MediaErrorReply, NotImplementedMessage, RawMessage>;

struct ReceivedMessage {
  Channel channel;
  MessageKind kind;
};

// Decodes a received message as the kind its namespace and `type` name.
CastResult<ReceivedMessage> classify(const MessageRecord& record);

// ---- Messages sent ---------------------------------------------------------

// Exactly one of the two is set in SET_VOLUME; the other is written as null.
using VolumeChange = std::variant<float /* level */, bool /* muted */>;

std::string connect_json();
std::string close_json();
std::string ping_json();
std::string pong_json();
CastResult<std::string> launch_json(std::uint32_t request_id, std::string_view app_id);
CastResult<std::string> stop_app_json(std::uint32_t request_id, std::string_view session_id);
std::string receiver_status_json(std::uint32_t request_id);
std::string set_volume_json(std::uint32_t request_id, VolumeChange change);
std::string media_status_json(std::uint32_t request_id, std::int32_t media_session_id);
CastResult<std::string> load_json(std::uint32_t request_id, std::string_view session_id, const Media& media);
// PLAY, PAUSE or STOP.
std::string media_command_json(std::uint32_t request_id, std::int32_t media_session_id, std::string_view type);
std::string seek_json(std::uint32_t request_id, std::int32_t media_session_id, float position);

// Number forms of the messages (see the top of this file).
std::string json_number(float value);
std::string json_number(double value);

}  // namespace zelmo::cast
